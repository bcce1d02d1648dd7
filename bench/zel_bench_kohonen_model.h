// bench/zel_bench_kohonen_model.h
// The Kohonen clustering model of the clustering benchmarks: the ten
// benchmark columns (7 numeric, 3 categorical of 4 values: 19 input cells)
// with a 3 x 3 map, normalisation on, as UTF-8 PMML.
#ifndef ZEL_BENCH_KOHONEN_MODEL_H
#define ZEL_BENCH_KOHONEN_MODEL_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/zel_bench_rows.h"
#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_xml_ostream.h"

namespace zelbench {

// Assembles a small Kohonen clustering model in memory, without training, and returns only its
// PMML text. kohonenModel makes the fields with their statistics, a result with one cluster per
// map unit, and an agent holding an import object and the map; it then binds model, agent and
// result together and writes the model out. The objects point at one another and at locals, so the
// order of declaration and the binding before the write both matter.
inline const std::vector<const char*> kKohonenCategories = {"north", "south", "east", "west"};

// The model's PMML text: fields seen from 0 to 100 (mean 50), categories
// seen once each, the map's weights spread over 0 .. 1.
inline std::string kohonenModel() {
    // Owns the fields; the arrays below hold plain pointers to them. Locals are destroyed in
    // reverse order, so this must stay declared above agent.
    std::vector<std::unique_ptr<ZELField>> fields;
    ZELArray<ZELNumericField*> continuous(nullptr, 7);
    ZELArray<ZELField*> discrete(nullptr, 3);
    ZELArray<ZELField*> inputs(nullptr, 10);
    for (int c = 0; c < 10; ++c) {
        if (isNumeric(c)) {
            auto* field = new ZELNumericField(columnName(c), 0, ZEL_CONTINUOUS);
            ZELContinuousStatistics stats(10, 0.0, 0.0, 100.0, ZEL_ABSOLUTE);
            stats.update(0.0, 1, 1);
            stats.update(100.0, 1, 1);
            // Called once both values are in and before the statistics are handed to the field.
            stats.complete1();
            field->setStatistics(stats);
            continuous.addAsLast(field);
            fields.emplace_back(field);
        } else {
            auto* field = new ZELCategoricalField(columnName(c), 10, ZEL_CATEGORICAL);
            ZELArray<char*> range(nullptr, 4);
            for (const char* v : kKohonenCategories) range.addAsLast(const_cast<char*>(v));
            field->setValueRange(&range);
            ZELArray<long> frequencies(0, 4);
            for (int v = 0; v < 4; ++v) frequencies.addAsLast(1);
            (void)field->setStatistics(&frequencies, 0, 4);
            discrete.addAsLast(field);
            fields.emplace_back(field);
        }
    }
    // Numeric fields come first and categorical ones after them, whatever their order among the
    // columns.
    for (long i = 0; i < continuous.size(); ++i) inputs.addAsLast(continuous.get(i));
    for (long i = 0; i < discrete.size(); ++i) inputs.addAsLast(discrete.get(i));

    SegmentationAgent agent(IString("SegmentationAgent"));
    auto* result = new ZELDNeuralClusteringResult();
    result->updateName("bench");
    (void)result->initialize(&continuous, &discrete, nullptr, nullptr);
    result->resultType = ZEL_NEURAL_CLUSTERING_RESULT;
    // Nine clusters, named 0 to 8, match the 3 x 3 units of the map set up below; change both
    // together.
    for (int k = 0; k < 9; ++k) {
        short status = 0;
        new ZELDCluster(status, std::to_string(k).c_str(), result, ZEL_CLUSTER_BOTH);
    }
    (void)agent.addObject(new Import(IString("Import")));
    auto* map = new KohonenMapNetwork(IString("KMapNetwork"));
    (void)map->setNetArchitecture(19, 3, 3);
    // Filled unit by unit, 19 weights each, 171 in all, which must agree with the architecture set
    // above. Unit 1, input 2 gets (7 + 6) % 11 / 10 = 0.2.
    std::vector<double> weights;
    for (int u = 0; u < 9; ++u)
        for (int i = 0; i < 19; ++i) weights.push_back(static_cast<double>((u * 7 + i * 3) % 11) / 10.0);
    (void)map->setWeights(weights.data(), static_cast<long>(weights.size()));
    (void)agent.addObject(map);
    // Must be set before the binding call, which dereferences it.
    agent.model = new ZELNeuralClusteringModel();
    (void)zelNeuralBindClusteringModel(*agent.model, &agent, result);
    agent.setInputFields(&inputs, 1);
    std::ostringstream text;
    {
        // The inner block destroys the writer before the text is read, so nothing it may still
        // write at its end is lost.
        ZELUXMLostream out(text);
        (void)agent.model->writePMML(out);
    }
    // The agent (and with it the result) goes before the fields it refers to.
    return text.str();
}

}  // namespace zelbench

#endif
