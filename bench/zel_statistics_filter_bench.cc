// bench/zel_statistics_filter_bench.cc
// Records of 8 numeric fields and 4 categorical fields (20 values each),
// made from their number in memory, read through a statistics filter: the
// first pass (counts, extremes, sums, absolute histograms, category counts)
// and the second pass (histograms of one standard deviation). Reports items
// per second and heap allocations per record once every category was seen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_generated_input.h"
#include "kernel/results/zel_statistics_filter.h"

namespace {

const long kRecords = 100000;

class GeneratedInput : public ZELBenchGeneratedInput {
public:
    explicit GeneratedInput(long n) : ZELBenchGeneratedInput(n) {
        for (int i = 0; i < 8; ++i) {
            ZELNumericField* f = addNumeric(("n" + std::to_string(i)).c_str());
            f->numberOfBuckets = 10;
            if (i < 4) {   // absolute: counted in the first pass
                f->lowestLimit = 0;
                f->highestLimit = 1048576;
            } else {       // one standard deviation: counted in the second pass
                f->bucketWidth = 1;
                f->widthUnit = ZEL_STAND_DEV;
            }
        }
        for (int i = 0; i < 20; ++i) texts.push_back("value" + std::to_string(i));
        for (int i = 0; i < 4; ++i) addCategorical(("c" + std::to_string(i)).c_str());
        allValuesAreValid(0);
    }

private:
    void fill(uint64_t h) override {
        for (size_t i = 0; i < numeric.size(); ++i) {
            numeric[i]->value = static_cast<double>((h >> (5 * i)) & 0xFFFFF);
            numeric[i]->setValidity(1);
        }
        for (size_t i = 0; i < categorical.size(); ++i) {
            categorical[i]->setValue(texts[((h >> (40 + 5 * i)) & 0xFFFF) % 20].c_str());
            categorical[i]->setValidity(1);
        }
    }

    std::vector<std::string> texts;
};

// pass 1: the first pass; pass 2: the second pass after a first one.
void runPass(benchmark::State& state, int pass) {
    double allocationsPerRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GeneratedInput input(kRecords);
        ZELInStatisticsFilter filter(&input);
        filter.open();
        if (pass == 2) {
            while (filter.getNextRecord()) {
            }
            filter.rewind();
        } else {
            for (int i = 0; i < 1000 && filter.getNextRecord(); ++i) {
            }   // every category seen
        }
        long before = zelBenchAllocations();
        state.ResumeTiming();
        long n = 0;
        while (filter.getNextRecord()) ++n;
        state.PauseTiming();
        allocationsPerRecord = static_cast<double>(zelBenchAllocations() - before) / static_cast<double>(n);
        filter.close();
        state.SetItemsProcessed(state.items_processed() + n);
        state.ResumeTiming();
    }
    state.counters["allocations_per_record"] = allocationsPerRecord;
}

// The input alone, for comparison: what the filter adds is the difference.
void BM_GeneratedInputAlone(benchmark::State& state) {
    double allocationsPerRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GeneratedInput input(kRecords);
        input.open();
        for (int i = 0; i < 1000 && input.getNextRecord(); ++i) {
        }
        long before = zelBenchAllocations();
        state.ResumeTiming();
        long n = 0;
        while (input.getNextRecord()) ++n;
        state.PauseTiming();
        allocationsPerRecord = static_cast<double>(zelBenchAllocations() - before) / static_cast<double>(n);
        state.SetItemsProcessed(state.items_processed() + n);
        state.ResumeTiming();
    }
    state.counters["allocations_per_record"] = allocationsPerRecord;
}

void BM_StatisticsFilterFirstPass(benchmark::State& state) { runPass(state, 1); }
void BM_StatisticsFilterSecondPass(benchmark::State& state) { runPass(state, 2); }

BENCHMARK(BM_GeneratedInputAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsFilterFirstPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsFilterSecondPass)->Unit(benchmark::kMillisecond);

}  // namespace
