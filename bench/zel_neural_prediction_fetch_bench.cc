// bench/zel_neural_prediction_fetch_bench.cc
// Scores row strings through zelNeuralPredictionModelFetch on an open
// handle: a neural prediction model over 10 columns (7 numeric, 3
// categorical of 4 categories: 19 input cells), normalised, with one hidden
// layer of 8 units and one output (160 weights, 9 logistic units per row).
// The model (bench/zel_bench_neural_prediction_model.h) is written as PMML
// once. A fixed set
// of rows; about one row in ten lacks one column. Reports rows per second
// and the heap allocations per row on the steady path (feeder, normalisation
// and network included); the threaded run opens one handle per thread, as
// statements do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engines/predict/zel_neural_prediction_engine.h"
#include "kernel/foundation/zel_msg.h"

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_neural_prediction_model.h"

namespace {

std::string model() { return zelbench::neuralPredictionDocument(); }

std::vector<std::string> rows() { return zelbench::neuralPredictionRows(); }

void BM_NeuralPredictionFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const std::string pmml = model();
    const std::vector<std::string> texts = rows();
    ZELNeuralPredictionHandle* handle = nullptr;
    if (zelNeuralPredictionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) != 0)
        state.SkipWithError("model not opened");
    ZELModelPredictedValue* result = nullptr;
    for (const auto& text : texts) (void)zelNeuralPredictionModelFetch(handle, text.c_str(), &result);   // first rows report
    long before = zelBenchAllocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelNeuralPredictionModelFetch(handle, texts[i].c_str(), &result));
        if (++i == texts.size()) i = 0;
    }
    long after = zelBenchAllocations();
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1)
        state.counters["allocs_per_row"] =
            benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    (void)zelNeuralPredictionModelFree(handle);
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_NeuralPredictionFetch)->UseRealTime();
BENCHMARK(BM_NeuralPredictionFetch)->Threads(8)->UseRealTime();
