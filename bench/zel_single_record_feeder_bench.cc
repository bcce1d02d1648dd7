// bench/zel_single_record_feeder_bench.cc
// Feeds row strings of a 10-field model (7 numeric, 3 categorical, one value
// with an entity) through the single-record feeder, with the columns in the
// fields' order and in a shuffled order. Reports rows per second and the
// heap allocations per row (malloc, operator new included) on the steady path.
// Also builds the same row with the row-string writer, and rows of 400
// columns, whose cost per row should be near 40 times that of 10 columns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_row_string.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"
#include "bench/zel_bench_allocations.h"

namespace {

struct Column {
    const char* name;
    bool numeric;
    const char* value;
};

const Column kColumns[] = {
    {"AGE", true, "42"},
    {"INCOME", true, "52341.75"},
    {"CITY", false, "Saint-Malo"},
    {"CHILDREN", true, "2"},
    {"BALANCE", true, "-1234.5"},
    {"SEGMENT", false, "Retail &amp; Trade"},
    {"TENURE", true, "17"},
    {"SCORE", true, "0.8125"},
    {"REGION", false, "NW"},
    {"VISITS", true, "1.2e3"},
};
const int kShuffled[] = {7, 2, 9, 0, 5, 3, 8, 1, 6, 4};

struct Fixture {
    std::vector<ZELField*> fields;
    ZELDSingleRecordFeeder feeder;

    Fixture() {
        ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        ZELArray<ZELField*> list(nullptr, 10);
        for (const Column& c : kColumns) {
            ZELField* f = c.numeric
                              ? static_cast<ZELField*>(new ZELNumericField(c.name, 12, ZEL_CONTINUOUS))
                              : new ZELCategoricalField(c.name, 20, ZEL_CATEGORICAL);
            fields.push_back(f);
            list.addAsLast(f);
        }
        feeder.setFields(&list);
        feeder.allValuesAreValid(0);
    }
    ~Fixture() {
        for (ZELField* f : fields) delete f;
        ZELMsg::exit();
    }
};

std::string row(bool shuffled) {
    std::string text = "<row>";
    for (int i = 0; i < 10; ++i) {
        const Column& c = kColumns[shuffled ? kShuffled[i] : i];
        text += "<column name=\"";
        text += c.name;
        text += "\">";
        text += c.value;
        text += "</column>";
    }
    return text + "</row>";
}

void feedRows(benchmark::State& state, bool shuffled) {
    Fixture f;
    const std::string text = row(shuffled);
    // The first row reports and sets up; the steady path starts after it.
    if (f.feeder.setRecordValues(text.c_str()) != 0) state.SkipWithError("row not parsed");
    long before = zelBenchAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.feeder.setRecordValues(text.c_str()));
        benchmark::DoNotOptimize(f.feeder.getNextRecord());
    }
    const long made = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
    zelBenchCountAllocations(state, "allocs_per_row", made);
}

void BM_FeedRowInFieldOrder(benchmark::State& state) { feedRows(state, false); }
void BM_FeedRowShuffled(benchmark::State& state) { feedRows(state, true); }

// Every row in another order than the one before: the field cache's worst case.
void BM_FeedRowAlternatingOrder(benchmark::State& state) {
    Fixture f;
    const std::string texts[] = {row(false), row(true)};
    f.feeder.setRecordValues(texts[0].c_str());
    long i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.feeder.setRecordValues(texts[++i & 1].c_str()));
    state.SetItemsProcessed(state.iterations());
}

// Builds a row of `columns` columns, the 10 columns of the model repeated,
// with the writer's own numbers (16 significant digits) and texts.
void BM_WriteRow(benchmark::State& state) {
    const long columns = state.range(0);
    std::vector<std::string> names;
    for (long i = 0; i < columns; ++i) names.push_back(kColumns[i % 10].name + std::to_string(i / 10));
    const double numbers[] = {42, 52341.75, 0, 2, -1234.5, 0, 17, 0.8125, 0, 1.2e3};
    long before = zelBenchAllocations();
    for (auto _ : state) {
        char* row = nullptr;
        for (long i = 0; i < columns; ++i) {
            const Column& c = kColumns[i % 10];
            row = c.numeric ? zelRecordDataNum(row, names[i].c_str(), numbers[i % 10])
                            : zelRecordDataStr(row, names[i].c_str(), c.value);
        }
        benchmark::DoNotOptimize(row);
        zelRecordDataFree(row);
    }
    const long made = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs_per_row", made);
}

}  // namespace

BENCHMARK(BM_WriteRow)->Arg(10)->Arg(400);
BENCHMARK(BM_FeedRowInFieldOrder);
BENCHMARK(BM_FeedRowShuffled);
BENCHMARK(BM_FeedRowAlternatingOrder);
