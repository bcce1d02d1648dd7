// bench/zel_kohonen_fetch_bench.cc
// zelNeuralClusteringModelFetch on an open handle: a Kohonen clustering
// model over the ten benchmark columns (7 numeric, 3 categorical of 4
// values: 19 input cells) with a 3 x 3 map, normalisation on; about one row
// in ten lacks a column. Reports rows per second and heap allocations per
// row (target: none), on one thread and on 8 threads with a handle each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_kohonen_model.h"
#include "bench/zel_bench_rows.h"
#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "kernel/foundation/zel_msg.h"

namespace {

void BM_KohonenFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    static const std::string text = zelbench::kohonenModel();
    const std::vector<std::string> rows = zelbench::rows(zelbench::kKohonenCategories);
    ZELNeuralClusteringHandle* handle = nullptr;
    if (zelNeuralClusteringModelOpen(text.data(), static_cast<long>(text.size()), 0, nullptr, nullptr, &handle) != 0) {
        state.SkipWithError("model not opened");
        ZELMsg::exit();
        return;
    }
    ZELModelAssignedCluster* record = nullptr;
    for (const auto& row : rows) (void)zelNeuralClusteringModelFetch(handle, row.c_str(), &record);
    const long before = zelBenchAllocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelNeuralClusteringModelFetch(handle, rows[i].c_str(), &record));
        if (++i == rows.size()) i = 0;
    }
    const long after = zelBenchAllocations();
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1) {
        state.counters["allocs_per_row"] =
            benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    }
    (void)zelNeuralClusteringModelFree(handle);
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_KohonenFetch)->UseRealTime();
BENCHMARK(BM_KohonenFetch)->Threads(8)->UseRealTime();
