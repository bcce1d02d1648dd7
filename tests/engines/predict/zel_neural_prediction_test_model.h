// A neural value-prediction test model built field by field, with the
// expected predictions of its rows. Shared with the tests of the scoring
// libraries, which read the two files it writes
// (tests/data/engines/predict/neural_prediction_colours.pmml and .res).
//
// The model: numeric inputs "x1" (values seen 0 and 10, mean 5) and "x2"
// (0 and 4, mean 2), the categorical input "colour" {red, green, blue}, and
// the continuous target "amount" (values seen 0, 0 and 30: minimum 0, mean
// 10, maximum 30). An agent "ValuePredictionAgent" holds an Import object
// and a BackPropNetwork "PredictionNetwork" of 5 inputs, one hidden layer of
// 2 units and 1 output, with the weights below.
//
// Semantics the expectations are computed from (never from the code under
// test): with normalisation an input cell holds x1 / 10 and x2 / 4 (linear
// through (lo, 0), (mean, 0.5), (hi, 1)), clipped to 0 .. 1, and 0.5 for a
// missing value; the
// colour cells follow, category i setting cell 2 + 2 - i (blue cell 2, green
// 3, red 4), none for a missing or unknown colour. Every unit is
// logistic(sum of weight x value of the previous layer), no bias. The output
// o maps back to the target's range: o > 0.5 gives 10 + (30 - 10) x (o - 0.5)
// x 2.5, else 0 + (10 - 0) x (o - 0.1) x 2.5.
#ifndef ZEL_NEURAL_PREDICTION_TEST_MODEL_H
#define ZEL_NEURAL_PREDICTION_TEST_MODEL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/predict/zel_neural_prediction_engine.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/engines/neural/zel_neural_test_util.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace neuralpredicttest {

struct TestModelOptions {
    int normalize = 1;        // the agent's normalize-data setting
    long inputs = 5;          // network input units (5 match the Import object)
    bool layout = true;       // false: a network that never got a layout
    bool threeColours = true; // {red, green, blue}, else {red, green} (one cell)
};

// Hidden unit j's weights, one per input cell; the output unit's weights.
inline const double kHiddenWeights[2][5] = {
    {2.0, -1.0, 0.5, -0.5, 1.0},
    {-1.0, 2.0, -0.5, 1.5, 0.25},
};
inline const double kOutputWeights[2] = {4.0, -3.0};

// A missing numeric value.
inline const double kMissing = std::nan("");

inline double logistic(double s) { return 1 / (1 + std::exp(-s)); }

// The expected prediction of a row (see the top); colour "" is missing.
inline double expectedValue(double x1, double x2, const std::string& colour) {
    auto scaled = [](double v, double hi) { return std::isnan(v) ? 0.5 : std::clamp(v / hi, 0.0, 1.0); };
    const double cells[5] = {scaled(x1, 10), scaled(x2, 4),
                             colour == "blue" ? 1.0 : 0.0, colour == "green" ? 1.0 : 0.0,
                             colour == "red" ? 1.0 : 0.0};
    double out = 0;
    for (int j = 0; j < 2; ++j) {
        double sum = 0;
        for (int k = 0; k < 5; ++k) sum += kHiddenWeights[j][k] * cells[k];
        out += kOutputWeights[j] * logistic(sum);
    }
    const double o = logistic(out);
    return o > 0.5 ? 10 + 20 * (o - 0.5) * 2.5 : 10 * (o - 0.1) * 2.5;
}

struct TestModel {
    std::vector<std::unique_ptr<ZELField>> fields;
    ValuePredictionAgent agent{IString("ValuePredictionAgent")};
    BackPropNetwork* network = nullptr;   // the agent's

    explicit TestModel(TestModelOptions options = {}) {
        fields.emplace_back(zeltest::continuousField("x1", 2, 0, 10, {0, 10}));
        fields.emplace_back(zeltest::continuousField("x2", 2, 0, 4, {0, 4}));
        if (options.threeColours) {
            fields.emplace_back(zeltest::categoricalField("colour", {"red", "green", "blue"}, {1, 1, 1}, 0, 3));
        } else {
            fields.emplace_back(zeltest::categoricalField("colour", {"red", "green"}, {2, 1}, 0, 3));
        }
        fields.emplace_back(zeltest::continuousField("amount", 3, 0, 30, {0, 0, 30}));

        auto* result = new ZELDNeuralPredictionResult();
        ZELArray<ZELNumericField*> continuous(nullptr, 3);
        for (int i : {0, 1, 3}) continuous.addAsLast(static_cast<ZELNumericField*>(fields[static_cast<size_t>(i)].get()));
        ZELArray<ZELField*> discrete(nullptr, 1);
        discrete.addAsLast(fields[2].get());
        std::unique_ptr<ZELArray<long>> continuousUse(zeltest::array<long>({0, 0, -2}));
        result->updateName("amounts");
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, continuousUse.get(), nullptr));
        result->setPredictedFieldName("amount");
        result->resultType = ZEL_NEURAL_PREDICTION_RESULT;

        agent.setNormalizeData(options.normalize);
        auto* import = new Import(IString("Import"));
        EXPECT_EQ(0, agent.addObject(import));
        network = new BackPropNetwork(IString("PredictionNetwork"));
        if (options.layout) {
            EXPECT_EQ(0, network->setNetArchitecture(options.inputs, 2, 0, 0, 1, 0));
            std::vector<double> hidden;
            for (const auto& unit : kHiddenWeights)
                for (long k = 0; k < options.inputs; ++k) hidden.push_back(unit[k % 5]);
            EXPECT_EQ(0, network->setWeights(1, hidden.data(), static_cast<long>(hidden.size())));
            EXPECT_EQ(0, network->setWeights(2, kOutputWeights, 2));
        }
        EXPECT_EQ(0, agent.addObject(network));

        agent.model = new ZELNeuralPredictionModel();
        ZELNeuralPredictionModel& container = *agent.model;
        linkNeuralContainer(container, result, &agent, import, network);
        container.target = fields[3].get();
        ZELArray<ZELField*> inputs(nullptr, 3);
        for (int i : {0, 1, 2}) inputs.addAsLast(fields[static_cast<size_t>(i)].get());
        agent.setInputAndTargetFields(&inputs, options.normalize, fields[3].get(), options.normalize);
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

    // An old neural prediction result file (the result's save, result type
    // 18) with the agent appended: 0, or the first failing status.
    short writeOldResultFile(const std::string& path) {
        ZELDNeuralPredictionResult* result = agent.model->networkResult;
        short status = result->updateResultFile(path.c_str());
        if (status >= 0) status = result->save();
        if (status < 0) return status;
        return agent.appendToFile(path.c_str()) == 1 ? 0 : -2;
    }
};

}  // namespace neuralpredicttest

#endif
