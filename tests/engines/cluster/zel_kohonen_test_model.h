// A Kohonen clustering test model built field by field, and the expected
// scores of its rows. Shared with the tests of the clustering libraries.
//
// Fields: numeric inputs "x1" (values seen 0 and 10, mean 5) and "x2" (0
// and 4, mean 2) and a categorical input "colour" ({red, green, blue}, or
// {red, green}). A SegmentationAgent holds an Import object and a 2 x 2
// KohonenMapNetwork "KMapNetwork" with the fixed weights below; the
// clusters are named after the units, "0" to "3".
//
// Semantics the expectations are computed from (never from the code under
// test): with normalisation an input cell holds x1 / 10 and x2 / 4 (linear
// through (lo, 0), (mean, 0.5), (hi, 1)), raw values without it; a missing
// number holds 0.5. The colour cells follow: with three categories category
// i sets cell 2 + 2 - i (blue cell 2, green 3, red 4), a missing or unknown
// colour none; with two, one cell holding the index (red 0, green 1), else
// 0.5. The score of a unit is the squared Euclidean distance between the
// cells and its weights; the winner has the lowest score, the second the
// lowest of the others (the lower unit on ties). With n input cells, s1 the
// winner's and s2 the second's score, the confidence is
// ((sqrt s2 - sqrt s1) / sqrt n + 1) / 2 when s2 < n, else 1 - sqrt s1 / sqrt n.
#ifndef ZEL_KOHONEN_TEST_MODEL_H
#define ZEL_KOHONEN_TEST_MODEL_H

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "tests/engines/neural/zel_neural_test_files.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace kohonentest {

struct TestModelOptions {
    int normalize = 1;          // the agent's normalize-data setting
    bool threeColours = true;   // {red, green, blue}, else {red, green}
};

// Units of the map over the cells x1, x2, blue, green, red (three colours).
// Multiples of 1/8, so that scores of rows at such cells are exact.
inline const std::vector<double> kUnitsThreeColours = {
    0.125, 0.125, 0, 0, 1,     // unit 0: low, red
    0.875, 0.25,  0, 1, 0,     // unit 1: large x1, green
    0.25,  0.75,  1, 0, 0,     // unit 2: large x2, blue
    0.75,  0.875, 0, 0, 0.5,   // unit 3: both large
};
// Units over the cells x1, x2, colour (two colours), for raw values.
inline const std::vector<double> kUnitsTwoColours = {
    1, 1,   0,     // unit 0
    9, 1,   1,     // unit 1
    2, 3,   0.5,   // unit 2
    8, 3.5, 0,     // unit 3
};

// A row: texts of the columns, null for a column the row lacks.
struct Row {
    const char* x1;
    const char* x2;
    const char* colour;
};

inline std::string rowString(const Row& r) {
    std::string text = "<row>";
    auto add = [&text](const char* name, const char* value) {
        if (value != nullptr) text += std::string("<column name=\"") + name + "\">" + value + "</column>";
    };
    add("x1", r.x1);
    add("x2", r.x2);
    add("colour", r.colour);
    return text + "</row>";
}

struct Expected {
    int winner;
    double winnerScore;
    int second;
    double secondScore;
    double confidence;
};

// The expected record of a row, from the semantics at the top.
inline Expected expectedCluster(const Row& r, TestModelOptions options = {}) {
    auto number = [](const char* text, double scale) {
        return text == nullptr ? 0.5 : std::strtod(text, nullptr) / scale;
    };
    const std::string colour = r.colour != nullptr ? r.colour : "";
    std::vector<double> cells = {number(r.x1, options.normalize ? 10 : 1), number(r.x2, options.normalize ? 4 : 1)};
    if (options.threeColours) {
        for (const char* c : {"blue", "green", "red"}) cells.push_back(colour == c ? 1 : 0);
    } else {
        cells.push_back(colour == "red" ? 0 : colour == "green" ? 1 : 0.5);
    }
    const std::vector<double>& units = options.threeColours ? kUnitsThreeColours : kUnitsTwoColours;
    const size_t n = cells.size();
    std::vector<double> scores;
    for (size_t u = 0; u < units.size() / n; ++u) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += (cells[i] - units[u * n + i]) * (cells[i] - units[u * n + i]);
        scores.push_back(sum);
    }
    int winner = 0;
    for (int u = 1; u < static_cast<int>(scores.size()); ++u)
        if (scores[u] < scores[winner]) winner = u;
    int second = winner == 0 ? 1 : 0;
    for (int u = 0; u < static_cast<int>(scores.size()); ++u)
        if (u != winner && scores[u] < scores[second]) second = u;
    const double s1 = scores[winner], s2 = scores[second], width = static_cast<double>(n);
    const double confidence = s2 < width ? ((std::sqrt(s2) - std::sqrt(s1)) / std::sqrt(width) + 1) * 0.5
                                         : 1 - std::sqrt(s1) / std::sqrt(width);
    return {winner, s1, second, s2, confidence};
}

struct TestModel {
    std::vector<std::unique_ptr<ZELField>> fields;
    SegmentationAgent agent{IString("SegmentationAgent")};
    long inputCells = 0;

    explicit TestModel(TestModelOptions options = {}) {
        neuraltest::addColourInputs(fields, options.threeColours);
        inputCells = options.threeColours ? 5 : 3;

        auto* result = new ZELDNeuralClusteringResult();
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(static_cast<ZELNumericField*>(fields[0].get()));
        continuous.addAsLast(static_cast<ZELNumericField*>(fields[1].get()));
        ZELArray<ZELField*> discrete(nullptr, 1);
        discrete.addAsLast(fields[2].get());
        result->updateName("colours");
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, nullptr, nullptr));
        result->resultType = ZEL_NEURAL_CLUSTERING_RESULT;
        for (const char* name : {"0", "1", "2", "3"}) {
            short status = 0;
            new ZELDCluster(status, name, result, ZEL_CLUSTER_BOTH);
            EXPECT_EQ(0, status);
        }

        agent.setNormalizeData(options.normalize);
        auto* import = new Import(IString("Import"));
        EXPECT_EQ(0, agent.addObject(import));
        auto* map = new KohonenMapNetwork(IString("KMapNetwork"));
        EXPECT_EQ(0, map->setNetArchitecture(inputCells, 2, 2));
        const std::vector<double>& units = options.threeColours ? kUnitsThreeColours : kUnitsTwoColours;
        EXPECT_EQ(0, map->setWeights(units.data(), static_cast<long>(units.size())));
        EXPECT_EQ(0, agent.addObject(map));
        agent.model = new ZELNeuralClusteringModel();
        EXPECT_EQ(0, zelNeuralBindClusteringModel(*agent.model, &agent, result));
        ZELArray<ZELField*> inputs(nullptr, 3);
        for (const auto& f : fields) inputs.addAsLast(f.get());
        agent.setInputFields(&inputs, options.normalize);
    }

    std::string pmml() { return neuraltest::pmmlText(*agent.model); }

    // The PMML document into a file: the agent's writeResultFile status.
    short writePMMLFile(const std::string& path) { return agent.writeResultFile(path.c_str()); }

    // An old neural clustering result file with the agent appended (CR LF):
    // 0, or the first failing status.
    short writeOldResultFile(const std::string& path) {
        return neuraltest::writeOldResultFile(agent, *agent.model->networkResult, path);
    }
};

}  // namespace kohonentest

#endif
