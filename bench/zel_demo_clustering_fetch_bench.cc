// bench/zel_demo_clustering_fetch_bench.cc
// zelDemoClusteringModelFetch on an open handle: a model of 10 columns (7
// continuous with 10 inner buckets, 3 categorical of 4 values) and 5
// clusters, with distance units and field weights; the rows reach every
// cluster, about one in ten with a null column. Reports rows per second and
// heap allocations per row (target: none), on one thread and on 8 threads
// with a handle each.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"

namespace {

const char* const kCategories[] = {"north", "south", "east", "west"};

std::string continuousName(int c) { return "measure" + std::to_string(c); }
std::string categoricalName(int c) { return "region" + std::to_string(c); }

// A value of cluster k for continuous field c.
double clusterValue(std::mt19937& random, int k, int c) {
    return 10.0 + 20.0 * k + static_cast<double>(random() % 100) / 10.0 - 5.0 + c % 3;
}

std::string model() {
    std::mt19937 random(7);
    zelclustermodel::ModelBuilder b;
    std::vector<std::vector<double>> population(7);
    std::vector<std::vector<std::vector<double>>> values(5, std::vector<std::vector<double>>(7));
    for (int k = 0; k < 5; ++k) {
        for (int c = 0; c < 7; ++c) {
            for (int r = 0; r < 40; ++r) {
                double x = clusterValue(random, k, c);
                values[k][c].push_back(x);
                population[c].push_back(x);
            }
        }
    }
    std::vector<std::vector<std::vector<long>>> counts(5, std::vector<std::vector<long>>(3, std::vector<long>(4, 5)));
    std::vector<long> total(4, 0);
    for (int k = 0; k < 5; ++k) {
        for (int c = 0; c < 3; ++c) counts[k][c][static_cast<size_t>((k + c) % 4)] = 25;
    }
    for (int c = 0; c < 3; ++c) {
        std::vector<long> sum(4, 0);
        for (int k = 0; k < 5; ++k) {
            for (int v = 0; v < 4; ++v) sum[static_cast<size_t>(v)] += counts[k][c][static_cast<size_t>(v)];
        }
        b.categorical(categoricalName(c).c_str(), {"north", "south", "east", "west"}, sum);
    }
    for (int c = 0; c < 7; ++c) b.continuousField(continuousName(c).c_str(), 10, 0.0, 100.0, population[c]);
    b.begin();
    auto units = zelclustermodel::ModelBuilder::list({4, 5, 6, 4, 5, 6, 4});
    b.result.setContFieldDistanceUnits(units.get());
    auto continuousWeights = zelclustermodel::ModelBuilder::list({1, 1.5, 1, 0.5, 1, 2, 1});
    b.result.setContFieldWeights(continuousWeights.get());
    auto discreteWeights = zelclustermodel::ModelBuilder::list({1, 2, 0.5});
    b.result.setDiscrFieldWeights(discreteWeights.get());
    for (int k = 0; k < 5; ++k) b.cluster(std::to_string(k).c_str(), counts[k], values[k]);
    return b.utf16();
}

std::vector<std::string> rows() {
    std::mt19937 random(42);
    std::vector<std::string> out;
    for (int r = 0; r < 100; ++r) {
        const int k = r % 5;
        const int skipped = r % 10 == 9 ? static_cast<int>(random() % 10) : -1;
        std::string text = "<row>";
        for (int c = 0; c < 3; ++c) {
            if (c == skipped) continue;
            text += zelclustermodel::column(categoricalName(c).c_str(), kCategories[(k + c) % 4]);
        }
        for (int c = 0; c < 7; ++c) {
            if (c + 3 == skipped) continue;
            text += zelclustermodel::column(continuousName(c).c_str(), std::to_string(clusterValue(random, k, c)).c_str());
        }
        out.push_back(text + "</row>");
    }
    return out;
}

void BM_DemoClusteringFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    static const std::string text = model();
    const std::vector<std::string> texts = rows();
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
