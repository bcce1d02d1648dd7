// bench/zel_sort_filter_bench.cc
// Sort filters over 1,000,000 records made on the fly (one numeric key, 5
// further numeric and 3 categorical fields): a keyed input sort filter that
// delivers every record, with all records in memory and with a memory limit
// that makes about 100 pages; and an output sort filter without key that
// collects one field's values and gives the quantiles 0..100 percent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/zel_bench_generated_input.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/foundation/zel_array.h"

namespace {

const long kRecords = 1000000;

// One numeric key, 5 further numeric and 3 categorical fields.
class GeneratedInput : public ZELBenchGeneratedInput {
public:
    explicit GeneratedInput(long n) : ZELBenchGeneratedInput(n) {
        for (int i = 0; i < 6; ++i) addNumeric("n");
        for (int i = 0; i < 3; ++i) addCategorical("c");
        allValuesAreValid(0);
    }
    ZELNumericField* key() { return numeric[0].get(); }

private:
    void fill(uint64_t h) override {
        for (size_t i = 0; i < numeric.size(); ++i) {
            numeric[i]->value = static_cast<double>((h >> (8 * i)) & 0xFFFFF);
            numeric[i]->setValidity(1);
        }
        static const char* texts[] = {"red", "green", "blue", "cyan", "magenta", "yellow",
                                      "black", "white"};
        for (size_t i = 0; i < categorical.size(); ++i) {
            categorical[i]->setValue(texts[(h >> (40 + 3 * i)) & 7]);
            categorical[i]->setValidity(1);
        }
    }
};

// The input alone, for comparison: what reading the records costs.
void BM_GeneratedInputOnly(benchmark::State& state) {
    GeneratedInput input(kRecords);
    for (auto _ : state) {
        input.open();
        long n = 0;
        while (input.getNextRecord()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_GeneratedInputOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument: the memory limit of the record buffer in KB (0: none).
void BM_InSortFilterKeyed(benchmark::State& state) {
    GeneratedInput input(kRecords);
    for (auto _ : state) {
        ZELInSortFilter filter(&input);
        filter.sortFilter.limitRecordMemoryKB(state.range(0));
        filter.sortFilter.setSortKey(input.key(), ZELSortFilter::ZEL_ASCENDING);
        if (filter.open() < 0) state.SkipWithError("open failed");
        long n = 0;
        while (filter.getNextRecord()) ++n;
        if (n != kRecords) state.SkipWithError("records lost");
        filter.close();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
// 60-byte records, ceil(1.02 x 1,000,000) of them: 612 KB pages make 100.
BENCHMARK(BM_InSortFilterKeyed)->Arg(0)->Arg(612)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OutSortFilterQuantiles(benchmark::State& state) {
    GeneratedInput input(kRecords);
    ZELArray<ZELNumericField*> values(nullptr, 1);
    values.addAsLast(input.key());
    ZELArray<long> percents(0, 101);
    for (long p = 0; p <= 100; ++p) percents.addAsLast(p);
    for (auto _ : state) {
        ZELOutSortFilter out;
        out.sortFilter.setSortValueFields(&values);
        out.open(kRecords);
        input.open();
        while (input.getNextRecord()) out.putRecordRC();
        std::unique_ptr<ZELArray<double>> q(out.sortFilter.GetQuantiles(input.key(), &percents));
        benchmark::DoNotOptimize(q->get(50));
        out.close();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_OutSortFilterQuantiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
