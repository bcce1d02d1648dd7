// A neural classification test model built field by field (the fields, the
// weights and the semantics are described in zel_neural_test_expected.h):
// an agent holding an Import object and a BackPropNetwork
// "ClassificationNetwork" without hidden layer, which writes the model's
// PMML document and an old result file with the agent appended.
#ifndef ZEL_NEURAL_TEST_MODEL_H
#define ZEL_NEURAL_TEST_MODEL_H

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_classification.h"
#include "tests/engines/neural/zel_neural_test_expected.h"
#include "tests/engines/neural/zel_neural_test_files.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/engines/neural/zel_neural_test_util.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace neuraltest {

struct TestModel {
    std::vector<std::unique_ptr<ZELField>> fields;
    ClassificationAgent agent{IString("ClassificationAgent")};
    long inputCells = 0;

    explicit TestModel(TestModelOptions options = {}) {
        addColourInputs(fields, options.threeColours);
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
        linkNeuralContainer(container, result, &agent, import, network);
        container.target = fields[3].get();
        ZELArray<ZELField*> inputs(nullptr, 2);
        for (int i : {0, 1, 2}) inputs.addAsLast(fields[i].get());
        agent.setInputAndTargetFields(&inputs, options.normalize, fields[3].get(), 0);
    }

    std::string pmml() { return pmmlText(*agent.model); }

    // The PMML document into a file: the agent's writeResultFile status.
    short writePMMLFile(const std::string& path) { return agent.writeResultFile(path.c_str()); }

    // An old classification result file with the agent appended: 0, or the
    // first failing status.
    short writeOldResultFile(const std::string& path) {
        return neuraltest::writeOldResultFile(agent, *agent.model->networkResult, path);
    }
};

}  // namespace neuraltest

#endif
