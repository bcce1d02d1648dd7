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

#include "bench/zel_bench_fetch.h"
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
    zelBenchFetchRows(state, texts, [&](const char* row) { return zelDemoClusteringModelFetch(m.handle, row, &result); });
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_DemoClusteringFetch)->UseRealTime();
BENCHMARK(BM_DemoClusteringFetch)->Threads(8)->UseRealTime();
