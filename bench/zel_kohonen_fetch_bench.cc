// bench/zel_kohonen_fetch_bench.cc
// zelNeuralClusteringModelFetch on an open handle: a Kohonen clustering
// model over the ten benchmark columns (7 numeric, 3 categorical of 4
// values: 19 input cells) with a 3 x 3 map, normalisation on; about one row
// in ten lacks a column. Reports rows per second and heap allocations per
// row (target: none), on one thread and on 8 threads with a handle each.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_rows.h"
#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_xml_ostream.h"

namespace {

const std::vector<const char*> kCategories = {"north", "south", "east", "west"};

// The model's PMML text: fields seen from 0 to 100 (mean 50), categories
// seen once each, the map's weights spread over 0 .. 1.
std::string model() {
    std::vector<std::unique_ptr<ZELField>> fields;
    ZELArray<ZELNumericField*> continuous(nullptr, 7);
    ZELArray<ZELField*> discrete(nullptr, 3);
    ZELArray<ZELField*> inputs(nullptr, 10);
    for (int c = 0; c < 10; ++c) {
        if (zelbench::isNumeric(c)) {
            auto* field = new ZELNumericField(zelbench::columnName(c), 0, ZEL_CONTINUOUS);
            ZELContinuousStatistics stats(10, 0.0, 0.0, 100.0, ZEL_ABSOLUTE);
            stats.update(0.0, 1, 1);
            stats.update(100.0, 1, 1);
            stats.complete1();
            field->setStatistics(stats);
            continuous.addAsLast(field);
            fields.emplace_back(field);
        } else {
            auto* field = new ZELCategoricalField(zelbench::columnName(c), 10, ZEL_CATEGORICAL);
            ZELArray<char*> range(nullptr, 4);
            for (const char* v : kCategories) range.addAsLast(const_cast<char*>(v));
            field->setValueRange(&range);
            ZELArray<long> frequencies(0, 4);
            for (int v = 0; v < 4; ++v) frequencies.addAsLast(1);
            (void)field->setStatistics(&frequencies, 0, 4);
            discrete.addAsLast(field);
            fields.emplace_back(field);
        }
    }
    for (long i = 0; i < continuous.size(); ++i) inputs.addAsLast(continuous.get(i));
    for (long i = 0; i < discrete.size(); ++i) inputs.addAsLast(discrete.get(i));

    SegmentationAgent agent(IString("SegmentationAgent"));
    auto* result = new ZELDNeuralClusteringResult();
    result->updateName("bench");
    (void)result->initialize(&continuous, &discrete, nullptr, nullptr);
    result->resultType = ZEL_NEURAL_CLUSTERING_RESULT;
    for (int k = 0; k < 9; ++k) {
        short status = 0;
        new ZELDCluster(status, std::to_string(k).c_str(), result, ZEL_CLUSTER_BOTH);
    }
    (void)agent.addObject(new Import(IString("Import")));
    auto* map = new KohonenMapNetwork(IString("KMapNetwork"));
    (void)map->setNetArchitecture(19, 3, 3);
    std::vector<double> weights;
    for (int u = 0; u < 9; ++u)
        for (int i = 0; i < 19; ++i) weights.push_back(static_cast<double>((u * 7 + i * 3) % 11) / 10.0);
    (void)map->setWeights(weights.data(), static_cast<long>(weights.size()));
    (void)agent.addObject(map);
    agent.model = new ZELNeuralClusteringModel();
    (void)zelNeuralBindClusteringModel(*agent.model, &agent, result);
    agent.setInputFields(&inputs, 1);
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        (void)agent.model->writePMML(out);
    }
    // The agent (and with it the result) goes before the fields it refers to.
    return text.str();
}

void BM_KohonenFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    static const std::string text = model();
    const std::vector<std::string> rows = zelbench::rows(kCategories);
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
