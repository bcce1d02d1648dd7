// The generator of the Iris clustering examples (examples/iris/): a
// demographic model with one cluster per species and a 1 x 3 Kohonen map
// whose unit k is the mean of species k's normalized measurements, both made
// from iris.csv. The test checks that the files in the examples are what the
// generator makes; with ZEL_REGENERATE_IRIS_CLUSTER_MODELS=1 it writes them:
//   ZEL_REGENERATE_IRIS_CLUSTER_MODELS=1 build/bin/bindings_segment_tests --gtest_filter='IrisClusterModels.*'
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/neural/zel_neural_test_files.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_iris_cluster_models_test {

const char* const kMeasurements[] = {"sepal_length", "sepal_width", "petal_length", "petal_width"};
constexpr long kBuckets = 10;

struct Iris {
    std::vector<std::vector<double>> values{4};   // per measurement, every row
    std::vector<std::string> species;             // in order of first appearance
    std::vector<int> speciesOfRow;
    double lowest(int m) const { return *std::min_element(values[m].begin(), values[m].end()); }
    double highest(int m) const { return *std::max_element(values[m].begin(), values[m].end()); }
    double mean(int m) const {
        double sum = 0;
        for (double v : values[m]) sum += v;
        return sum / static_cast<double>(values[m].size());
    }
    // The sample standard deviation.
    double deviation(int m) const {
        const double mu = mean(m);
        double sum = 0;
        for (double v : values[m]) sum += (v - mu) * (v - mu);
        return std::sqrt(sum / static_cast<double>(values[m].size() - 1));
    }
    std::vector<double> ofSpecies(int m, int s) const {
        std::vector<double> picked;
        for (size_t r = 0; r < speciesOfRow.size(); ++r) {
            if (speciesOfRow[r] == s) picked.push_back(values[m][r]);
        }
        return picked;
    }
};

Iris readIris() {
    Iris iris;
    std::ifstream in(ZEL_EXAMPLES_DIR "/iris/iris.csv");
    std::string line;
    std::getline(in, line);   // the header
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream cells(line);
        std::string cell;
        for (int m = 0; m < 4; ++m) {
            std::getline(cells, cell, ',');
            iris.values[m].push_back(std::strtod(cell.c_str(), nullptr));
        }
        std::getline(cells, cell);
        if (!cell.empty() && cell.back() == '\r') cell.pop_back();
        auto at = std::find(iris.species.begin(), iris.species.end(), cell);
        if (at == iris.species.end()) at = iris.species.insert(at, cell);
        iris.speciesOfRow.push_back(static_cast<int>(at - iris.species.begin()));
    }
    return iris;
}

// One cluster per species, each holding its rows; every measurement as
// continuous statistics over 10 buckets between the population's smallest
// and largest value; distance units half the standard deviation.
std::string demographicModel(const Iris& iris) {
    zelclustermodel::ModelBuilder b;
    for (int m = 0; m < 4; ++m) b.continuousField(kMeasurements[m], kBuckets, iris.lowest(m), iris.highest(m), iris.values[m]);
    b.begin();
    b.result.updateName("iris_demographic");
    ZELArray<double> units(0.0, 4);
    for (int m = 0; m < 4; ++m) units.addAsLast(iris.deviation(m) / 2);
    EXPECT_EQ(0, b.result.setContFieldDistanceUnits(&units));
    for (size_t s = 0; s < iris.species.size(); ++s) {
        std::vector<std::vector<double>> rows;
        for (int m = 0; m < 4; ++m) rows.push_back(iris.ofSpecies(m, static_cast<int>(s)));
        b.cluster(iris.species[s].c_str(), {}, rows);
    }
    (void)b.utf16();
    return b.utf8;
}

// The normalized value of an input: piecewise linear through (lowest, 0),
// (mean, 0.5) and (highest, 1), as the network's input filter makes it.
double normalized(const Iris& iris, int m, double v) {
    const double lo = iris.lowest(m), mid = iris.mean(m), hi = iris.highest(m);
    return v <= mid ? 0.5 * (v - lo) / (mid - lo) : 0.5 + 0.5 * (v - mid) / (hi - mid);
}

// A 1 x 3 map over the four normalized measurements: unit k is the mean of
// species k's normalized rows; cluster k is named after species k.
std::string kohonenModel(const Iris& iris) {
    std::vector<std::unique_ptr<ZELField>> fields;
    ZELArray<ZELNumericField*> continuous(nullptr, 4);
    ZELArray<ZELField*> inputs(nullptr, 4);
    for (int m = 0; m < 4; ++m) {
        ZELNumericField* field = new ZELNumericField(kMeasurements[m], 0, ZEL_CONTINUOUS);
        field->setStatistics(
            zelclustermodel::ModelBuilder::histogram(kBuckets, iris.lowest(m), iris.highest(m), iris.values[m]));
        fields.emplace_back(field);
        continuous.addAsLast(field);
        inputs.addAsLast(field);
    }
    auto* result = new ZELDNeuralClusteringResult();
    ZELArray<ZELField*> discrete(nullptr, 1);
    result->updateName("iris_kohonen");
    EXPECT_EQ(0, result->initialize(&continuous, &discrete, nullptr, nullptr));
    result->resultType = ZEL_NEURAL_CLUSTERING_RESULT;
    for (const std::string& name : iris.species) {
        short status = 0;
        new ZELDCluster(status, name.c_str(), result, ZEL_CLUSTER_BOTH);
        EXPECT_EQ(0, status);
    }
    std::vector<double> weights;
    for (size_t s = 0; s < iris.species.size(); ++s) {
        for (int m = 0; m < 4; ++m) {
            double sum = 0;
            const std::vector<double> rows = iris.ofSpecies(m, static_cast<int>(s));
            for (double v : rows) sum += normalized(iris, m, v);
            weights.push_back(sum / static_cast<double>(rows.size()));
        }
    }
    SegmentationAgent agent{IString("SegmentationAgent")};
    agent.setNormalizeData(1);
    EXPECT_EQ(0, agent.addObject(new Import(IString("Import"))));
    auto* map = new KohonenMapNetwork(IString("KMapNetwork"));
    EXPECT_EQ(0, map->setNetArchitecture(4, 1, 3));
    EXPECT_EQ(0, map->setWeights(weights.data(), static_cast<long>(weights.size())));
    EXPECT_EQ(0, agent.addObject(map));
    agent.model = new ZELNeuralClusteringModel();
    EXPECT_EQ(0, zelNeuralBindClusteringModel(*agent.model, &agent, result));
    agent.setInputFields(&inputs, 1);
    return neuraltest::pmmlText(*agent.model);
}

TEST(IrisClusterModels, TheExamplesAreWhatTheGeneratorMakes) {
    const Iris iris = readIris();
    ASSERT_EQ(150u, iris.speciesOfRow.size());
    ASSERT_EQ(3u, iris.species.size());
    const std::map<std::string, std::string> files = {
        {ZEL_EXAMPLES_DIR "/iris/iris_demographic.pmml", demographicModel(iris)},
        {ZEL_EXAMPLES_DIR "/iris/iris_kohonen.pmml", kohonenModel(iris)},
    };
    const char* regenerate = std::getenv("ZEL_REGENERATE_IRIS_CLUSTER_MODELS");
    for (const auto& [path, text] : files) {
        if (regenerate != nullptr && std::string(regenerate) == "1") {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        }
        EXPECT_EQ(zeltest::readFile(path), text) << path;
    }
}

}  // namespace zel_iris_cluster_models_test
