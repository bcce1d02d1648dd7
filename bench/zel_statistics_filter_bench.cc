// bench/zel_statistics_filter_bench.cc
// Records of 8 numeric fields and 4 categorical fields (20 values each),
// made from their number in memory, read through a statistics filter: the
// first pass (counts, extremes, sums, absolute histograms, category counts)
// and the second pass (histograms of one standard deviation). Reports items
// per second and heap allocations per record once every category was seen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/results/zel_statistics_filter.h"

namespace {

const long kRecords = 100000;

class GeneratedInput : public ZELDataInput {
public:
    explicit GeneratedInput(long n) : records(n) {
        for (int i = 0; i < 8; ++i) {
            numeric.push_back(std::make_unique<ZELNumericField>(("n" + std::to_string(i)).c_str(), 12, ZEL_CONTINUOUS));
            ZELNumericField* f = numeric.back().get();
            f->numberOfBuckets = 10;
            if (i < 4) {   // absolute: counted in the first pass
                f->lowestLimit = 0;
                f->highestLimit = 1048576;
            } else {       // one standard deviation: counted in the second pass
                f->bucketWidth = 1;
                f->widthUnit = ZEL_STAND_DEV;
            }
            numericFields->addAsLast(f);
        }
        for (int i = 0; i < 20; ++i) texts.push_back("value" + std::to_string(i));
        for (int i = 0; i < 4; ++i) {
            categorical.push_back(std::make_unique<ZELCategoricalField>(("c" + std::to_string(i)).c_str(), 10, ZEL_CATEGORICAL));
            categoricalFields->addAsLast(categorical.back().get());
        }
        allValuesAreValid(0);
    }

    ZEL_TableType getBaseTableType() override { return ZEL_TABLE_FLAT_FILE; }
    ZELDataInput* getLowerLevelInput() override { return nullptr; }
    short open() override {
        position = 0;
        state = ZEL_STATE_OPEN;
        return 0;
    }
    long getInputSize() override { return records; }
    int getNextRecord() override {
        if (position >= records) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        uint64_t h = static_cast<uint64_t>(position++) * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < numeric.size(); ++i) {
            numeric[i]->value = static_cast<double>((h >> (5 * i)) & 0xFFFFF);
            numeric[i]->setValidity(1);
        }
        for (size_t i = 0; i < categorical.size(); ++i) {
            categorical[i]->setValue(texts[((h >> (40 + 5 * i)) & 0xFFFF) % 20].c_str());
            categorical[i]->setValidity(1);
        }
        return 1;
    }
    int skipRecord(long n) override {
        position += n;
        return position <= records;
    }
    ZEL_State getState() override { return state; }
    short rewind() override { return open(); }
    void close() override { state = ZEL_STATE_CLOSED; }
    long getRecordNumber() const override { return position; }

private:
    std::vector<std::unique_ptr<ZELNumericField>> numeric;
    std::vector<std::unique_ptr<ZELCategoricalField>> categorical;
    std::vector<std::string> texts;
    long records;
    long position = 0;
    ZEL_State state = ZEL_STATE_CLOSED;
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
