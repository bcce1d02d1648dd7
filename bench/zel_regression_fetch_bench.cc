// bench/zel_regression_fetch_bench.cc
// Scores row strings through zelRegressionModelFetch on an open handle: a
// regression model over 10 columns (7 numeric predictors with exponents 1
// and 2, 3 categorical predictors of 5 values each). A fixed set of rows;
// about one row in ten lacks one column (its mean term, or 0, is used).
// Reports rows per second and the heap allocations per row on the steady
// path; the threaded run opens one handle per thread, as statements do.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engines/predict/zel_regression_engine.h"
#include "kernel/foundation/zel_msg.h"

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_rows.h"

namespace {

const char* const kCategories[] = {"north", "south", "east", "west", "centre"};

using zelbench::columnName;
using zelbench::isNumeric;

// The stored form: UTF-16 big-endian.
std::string model() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><PMML version=\"1.1\"><DataDictionary>";
    for (int c = 0; c < 10; ++c) text += "<DataField name=\"" + std::string(columnName(c)) + "\"/>";
    text += "</DataDictionary><RegressionModel targetVariableName=\"Y\"><RegressionTable intercept=\"3.5\">";
    for (int c = 0; c < 7; ++c) {
        for (int e = 1; e <= 2; ++e)
            text += "<NumericPredictor name=\"" + std::string(columnName(c)) + "\" exponent=\"" + std::to_string(e) +
                    "\" coefficient=\"" + std::to_string(0.25 * (c + 1) / e) + "\" mean=\"" +
                    std::to_string(10 * c + e) + "\"/>";
    }
    for (int c = 7; c < 10; ++c) {
        for (int v = 0; v < 5; ++v)
            text += "<CategoricalPredictor name=\"" + std::string(columnName(c)) + "\" value=\"" + kCategories[v] +
                    "\" coefficient=\"" + std::to_string(v - 2.5) + "\"/>";
    }
    text += "</RegressionTable></RegressionModel></PMML>";
    std::string bytes;
    for (char ch : text) {
        bytes += '\0';
        bytes += ch;
    }
    return bytes;
}

std::vector<std::string> rows() { return zelbench::rows({std::begin(kCategories), std::end(kCategories)}); }

void BM_RegressionFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const std::string pmml = model();
    const std::vector<std::string> texts = rows();
    ZELRegressionHandle* handle = nullptr;
    if (zelRegressionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) != 0)
        state.SkipWithError("model not opened");
    ZELModelPredictedValue* result = nullptr;
    for (const auto& text : texts) zelRegressionModelFetch(handle, text.c_str(), &result);   // first rows report
    long before = zelBenchAllocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelRegressionModelFetch(handle, texts[i].c_str(), &result));
        if (++i == texts.size()) i = 0;
    }
    long after = zelBenchAllocations();
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1)
        state.counters["allocs_per_row"] =
            benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    zelRegressionModelFree(handle);
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_RegressionFetch)->UseRealTime();
BENCHMARK(BM_RegressionFetch)->Threads(8)->UseRealTime();
