// A neural classification test model built field by field: numeric inputs
// "x1" (values seen 0 and 10, mean 5) and "x2" (0 and 4, mean 2), a
// categorical input "colour" ({red, green, blue}, or {red, green}), and the
// categorical target "class" {a, b, c}; an agent holding an Import object and
// a BackPropNetwork "ClassificationNetwork" without hidden layer, with the
// weights below. Shared with the tests of the scoring libraries.
//
// Semantics the expectations are computed from (never from the code under
// test): with normalisation an input cell holds x1 / 10 and x2 / 4 (linear
// through (lo, 0), (mean, 0.5), (hi, 1)); raw values without it. The colour
// cells follow: with three categories category i sets cell 2 + 2 - i (blue
// cell 2, green 3, red 4); with two, one cell holding the index. Output unit
// k = logistic(sum of weight[k][j] x cell j), no bias; the winner is the
// largest output, a decision when it is at least 0.5; unit k stands for
// class 2 - k (unit 0 is "c").
#ifndef ZEL_NEURAL_TEST_MODEL_H
#define ZEL_NEURAL_TEST_MODEL_H

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_classification.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace neuraltest {

struct TestModelOptions {
    int normalize = 1;          // the agent's normalize-data setting
    bool threeColours = true;   // {red, green, blue}, else {red, green}
    long outputs = 3;           // output units (3 match the target)
};

// Weights per output unit, one per input cell (at most five cells).
inline const double kWeights[3][5] = {
    {2.0, -1.0, 0.5, -0.5, 1.0},    // unit 0: class c
    {-1.0, 2.0, -0.5, 1.5, 0.25},   // unit 1: class b
    {0.5, 0.5, 1.5, -1.0, -2.0},    // unit 2: class a
};

struct TestModel {
    std::vector<std::unique_ptr<ZELField>> fields;
    ClassificationAgent agent{IString("ClassificationAgent")};
    long inputCells = 0;

    explicit TestModel(TestModelOptions options = {}) {
        fields.emplace_back(zeltest::continuousField("x1", 2, 0, 10, {0, 10}));
        fields.emplace_back(zeltest::continuousField("x2", 2, 0, 4, {0, 4}));
        if (options.threeColours) {
            fields.emplace_back(zeltest::categoricalField("colour", {"red", "green", "blue"}, {1, 1, 1}, 0, 3));
        } else {
            fields.emplace_back(zeltest::categoricalField("colour", {"red", "green"}, {2, 1}, 0, 3));
        }
        fields.emplace_back(zeltest::categoricalField("class", {"a", "b", "c"}, {1, 1, 1}, 0, 3));
        inputCells = options.threeColours ? 5 : 3;

        auto* result = new ZELDNeuralClassificationResult();
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(static_cast<ZELNumericField*>(fields[0].get()));
        continuous.addAsLast(static_cast<ZELNumericField*>(fields[1].get()));
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(fields[2].get());
        discrete.addAsLast(fields[3].get());
        std::unique_ptr<ZELArray<long>> discreteUse(zeltest::array<long>({0, -4}));
        result->updateName("colours");
        result->setClassFieldName("class");
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, nullptr, discreteUse.get()));
        result->resultType = ZEL_NEURAL_CLASSIFICATION_RESULT;

        agent.setNormalizeData(options.normalize);
        auto* import = new Import(IString("Import"));
        EXPECT_EQ(0, agent.addObject(import));
        auto* network = new BackPropNetwork(IString("ClassificationNetwork"));
        EXPECT_EQ(0, network->setNetArchitecture(inputCells, 0, 0, 0, options.outputs, 0));
        std::vector<double> weights;
        for (long k = 0; k < options.outputs; ++k)
            for (long j = 0; j < inputCells; ++j) weights.push_back(kWeights[static_cast<size_t>(k)][j]);
        EXPECT_EQ(0, network->setWeights(1, weights.data(), static_cast<long>(weights.size())));
        EXPECT_EQ(0, agent.addObject(network));

        agent.model = new ZELNeuralClassificationModel();
        ZELNeuralClassificationModel& container = *agent.model;
        container.result = result;
        container.networkResult = result;
        result->model = &container;
        container.agent = &agent;
        container.importObject = import;
        container.network = network;
        container.target = fields[3].get();
        ZELArray<ZELField*> inputs(nullptr, 2);
        for (int i : {0, 1, 2}) inputs.addAsLast(fields[i].get());
        agent.setInputAndTargetFields(&inputs, options.normalize, fields[3].get(), 0);
    }

    std::string pmml() {
        std::ostringstream text;
        {
            ZELUXMLostream out(text);
            EXPECT_EQ(0, agent.model->writePMML(out));
        }
        return text.str();
    }

    // The PMML document into a file: the agent's writeResultFile status.
    short writePMMLFile(const std::string& path) { return agent.writeResultFile(path.c_str()); }

    // An old classification result file with the agent appended: 0, or the
    // first failing status.
    short writeOldResultFile(const std::string& path) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const short status = agent.model->networkResult->saveResultsV6(out);
            if (status < 0 || !out) return status < 0 ? status : -2;
        }
        return agent.appendToFile(path.c_str()) == 1 ? 0 : -2;
    }
};

// The expected class ("" for no decision) and confidence of a row, from the
// semantics at the top. colour is "red", "green", "blue" or "" (missing).
struct Expected {
    std::string label;
    double confidence;
};

inline Expected expectedClass(double x1, double x2, const std::string& colour,
                              TestModelOptions options = {}) {
    std::vector<double> cells;
    cells.push_back(options.normalize ? x1 / 10 : x1);
    cells.push_back(options.normalize ? x2 / 4 : x2);
    if (options.threeColours) {
        cells.push_back(colour == "blue" ? 1 : 0);
        cells.push_back(colour == "green" ? 1 : 0);
        cells.push_back(colour == "red" ? 1 : 0);
    } else {
        cells.push_back(colour == "red" ? 0 : colour == "green" ? 1 : 0.5);
    }
    double best = -1;
    int winner = -1;
    for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (size_t j = 0; j < cells.size(); ++j) sum += kWeights[k][j] * cells[j];
        const double out = 1 / (1 + std::exp(-sum));
        if (out > best) {
            best = out;
            winner = k;
        }
    }
    const char* labels[] = {"c", "b", "a"};
    return {best >= 0.5 ? labels[winner] : "", static_cast<double>(static_cast<float>(best))};
}

}  // namespace neuraltest

#endif
