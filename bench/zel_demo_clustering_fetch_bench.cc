// bench/zel_demo_clustering_fetch_bench.cc
// zelDemoClusteringModelFetch on an open handle: a model of 10 columns (7
// continuous with 10 inner buckets, 3 categorical of 4 values) and 5
// clusters, with distance units and field weights; the rows reach every
// cluster, about one in ten with a null column. Reports rows per second and
// heap allocations per row (target: none), on one thread and on 8 threads
// with a handle each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_demo_model.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"

namespace {

void BM_DemoClusteringFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    static const std::string text = zelbench::demoModel();
    const std::vector<std::string> texts = zelbench::demoRows();
    zelclustermodel::Opened m(text);
    if (m.handle == nullptr) state.SkipWithError("model not opened");
    ZELModelAssignedCluster* result = nullptr;
    for (const auto& row : texts) zelDemoClusteringModelFetch(m.handle, row.c_str(), &result);
    const long before = zelBenchAllocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelDemoClusteringModelFetch(m.handle, texts[i].c_str(), &result));
        if (++i == texts.size()) i = 0;
    }
    const long after = zelBenchAllocations();
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1) {
        state.counters["allocs_per_row"] =
            benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    }
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_DemoClusteringFetch)->UseRealTime();
BENCHMARK(BM_DemoClusteringFetch)->Threads(8)->UseRealTime();
