// bench/zel_rbf_fetch_bench.cc
// Scores row strings through zelRBFPredictionModelFetch on an open handle:
// an RBF model over the 10 benchmark columns (7 continuous, 3 categorical of
// 4 categories: 19 dimensions) with a balanced tree of 31 regions that all
// carry centres, and a variant whose 4 leaves are constant (so that predict
// walks the tree). Rows as in the other fetch benchmarks. Reports rows per
// second and heap allocations per row; the threaded run opens one handle per
// thread, as statements do. The pieces of a fetch are measured alone too:
// the feeder, the centres (predict without constant regions) and the leaf
// walk. BM_RBFOpen opens balanced models of 1,001 and 8,001 regions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engines/predict/zel_rbf_engine.h"
#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"
#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_rbf_model.h"
#include "bench/zel_bench_rows.h"
#include "tests/engines/predict/zel_rbf_document.h"

namespace {

std::string model(int regions, int constantLeaves) {
    return rbfdoc::stored(zelbench::rbfDocument(regions, constantLeaves));
}

std::vector<std::string> rows() { return zelbench::rbfRows(); }

struct Open {
    explicit Open(const std::string& pmml) {
        if (zelRBFPredictionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) != 0)
            handle = nullptr;
    }
    ~Open() { (void)zelRBFPredictionModelFree(handle); }
    ZELRBFPredictionHandle* handle = nullptr;
};

void fetchRows(benchmark::State& state, int constantLeaves) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    zelSetThreadDiagnosticSink([](std::string_view) {});   // rows without a value say so
    const std::string pmml = model(31, constantLeaves);
    const std::vector<std::string> texts = rows();
    Open open(pmml);
    if (open.handle == nullptr) state.SkipWithError("model not opened");
    ZELModelPredictedValue* result = nullptr;
    for (const auto& text : texts) (void)zelRBFPredictionModelFetch(open.handle, text.c_str(), &result);
    long before = zelBenchAllocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelRBFPredictionModelFetch(open.handle, texts[i].c_str(), &result));
        if (++i == texts.size()) i = 0;
    }
    long after = zelBenchAllocations();
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1)
        state.counters["allocs_per_row"] =
            benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    zelSetThreadDiagnosticSink(nullptr);
    ZELMsg::exit();
}

void BM_RBFFetch(benchmark::State& state) { fetchRows(state, 0); }
void BM_RBFFetchConstantLeaves(benchmark::State& state) { fetchRows(state, 4); }

// The pieces: 0 the feeder alone, 1 predict (markMissingFields and the
// centres), 2 the leaf walk alone.
void BM_RBFFetchPiece(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const std::string pmml = model(31, 0);
    const std::vector<std::string> texts = rows();
    Open open(pmml);
    if (open.handle == nullptr) state.SkipWithError("model not opened");
    ZELDSingleRecordFeeder& feeder = *open.handle->feeder;
    ZELRBFNetwork& network = *open.handle->predictor->network;
    for (const auto& text : texts) (void)feeder.setRecordValues(text.c_str());
    size_t i = 0;
    const int piece = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (piece == 0) {
            benchmark::DoNotOptimize(feeder.setRecordValues(texts[i].c_str()));
            if (++i == texts.size()) i = 0;
        } else if (piece == 1) {
            int predicted = 0;
            double distance = 0;
            benchmark::DoNotOptimize(network.predict(predicted, distance));
        } else {
            benchmark::DoNotOptimize(network.root->findLeaf());
        }
    }
    state.SetItemsProcessed(state.iterations());
    ZELMsg::exit();
}

void BM_RBFOpen(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    zelSetThreadDiagnosticSink([](std::string_view) {});
    const std::string pmml = model(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        Open open(pmml);
        if (open.handle == nullptr) state.SkipWithError("model not opened");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["model_MB"] = static_cast<double>(pmml.size()) / 1e6;
    zelSetThreadDiagnosticSink(nullptr);
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_RBFFetch)->UseRealTime();
BENCHMARK(BM_RBFFetch)->Threads(8)->UseRealTime();
BENCHMARK(BM_RBFFetchConstantLeaves)->UseRealTime();
BENCHMARK(BM_RBFFetchPiece)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_RBFOpen)->Arg(1001)->Arg(8001)->Unit(benchmark::kMillisecond)->Iterations(3);
