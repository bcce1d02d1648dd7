// bench/zel_nbsegment_apply_bench.cc
// One statement of the NBX clustering library: a stored clustering model
// over 10 columns (7 continuous with 10 inner buckets, 3 categorical of 4
// values) applied row by row through udf_applyClusterMdl of nbsegment and
// the stand-in's locators, the rows prepared as locators beforehand.
// Argument 0: the demographic model of 5 clusters; 1: the Kohonen model
// with a 3 x 3 map (the models of zel_demo_clustering_fetch_bench and
// zel_kohonen_fetch_bench, which measure the engines' fetch alone). Reports
// rows per second and heap allocations per row, on one thread and on eight
// threads (one statement each).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_demo_model.h"
#include "bench/zel_bench_kohonen_model.h"
#include "bench/zel_bench_nbx.h"
#include "bench/zel_bench_rows.h"
#include "udf/zel_apply.h"
#include "udf/zel_model_import.h"

namespace {

// The stored models, imported once for the process.
const std::string& storedModel(bool kohonen) {
    static const std::string demographic = [] {
        std::string utf8;
        (void)zelbench::demoModel(&utf8);
        return zelbench::importStoredModel(udf_impClusterModel, utf8);
    }();
    static const std::string map = zelbench::importStoredModel(udf_impClusterModel, zelbench::kohonenModel());
    return kohonen ? map : demographic;
}

std::vector<std::string> rowTexts(bool kohonen) {
    return kohonen ? zelbench::rows(zelbench::kKohonenCategories) : zelbench::demoRows();
}

void BM_ApplyClusterRow(benchmark::State& state) {
    const bool kohonen = state.range(0) != 0;
    if (storedModel(kohonen).empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    const std::vector<std::string> rows = rowTexts(kohonen);
    zelbench::NbxStatement s(udf_applyClusterMdl, "DM_applyClusModel", storedModel(kohonen), rows);
    if (!s.call(NBX_FIRST_CALL, 0)) {
        state.SkipWithError(("first call: " + std::string(s.sqlstate) + " " + s.message).c_str());
        return;
    }
    // Once around the rows, so that the statement's one warning is behind.
    for (size_t i = 1; i < rows.size(); ++i) s.call(NBX_NORMAL_CALL, i);
    size_t i = 0;
    const long before = zelBenchAllocations();
    for (auto _ : state) {
        s.call(NBX_NORMAL_CALL, i);
        if (++i == rows.size()) i = 0;
    }
    const long perThread = zelBenchAllocations() - before;
    s.call(NBX_FINAL_CALL, 0);
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1) {
        state.counters["allocs/row"] =
            benchmark::Counter(static_cast<double>(perThread) / static_cast<double>(state.iterations()));
    }
    if (std::strcmp(s.sqlstate, "00000") != 0) state.SkipWithError(s.message);
}
BENCHMARK(BM_ApplyClusterRow)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
