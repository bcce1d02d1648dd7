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

#include "bench/zel_bench_fetch.h"
#include "bench/zel_bench_regression_model.h"

namespace {

// The stored form: UTF-16 big-endian.
std::string model() {
    const std::string text = zelbench::regressionDocument("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    std::string bytes;
    for (char ch : text) {
        bytes += '\0';
        bytes += ch;
    }
    return bytes;
}

std::vector<std::string> rows() { return zelbench::regressionRows(); }

void BM_RegressionFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const std::string pmml = model();
    const std::vector<std::string> texts = rows();
    ZELRegressionHandle* handle = nullptr;
    if (zelRegressionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) != 0)
        state.SkipWithError("model not opened");
    ZELModelPredictedValue* result = nullptr;
    zelBenchFetchRows(state, texts, [&](const char* row) { return zelRegressionModelFetch(handle, row, &result); });
    zelRegressionModelFree(handle);
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_RegressionFetch)->UseRealTime();
BENCHMARK(BM_RegressionFetch)->Threads(8)->UseRealTime();
