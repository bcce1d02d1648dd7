// Failures inside the neural engine's entry points (injected at their fault
// points) leave this call's message as the thread's latest report, not the
// previous row's warning.
#include <string>

#include <gtest/gtest.h>

#include "engines/neural/zel_neural_classification.h"
#include "tests/kernel/data/zel_test_source.h"
#include "kernel/params/zel_mining_parameters.h"
#include "tests/engines/neural/zel_neural_test_model.h"
#include "tests/engines/zel_engine_fault.h"

namespace zel_neural_entry_failures_test {

using neuraltest::TestModel;
using zeltest::MessageScope;


// A row without its colour: the fetch warns (status 1).
const char* const kWarningRow = "<row><column name=\"x1\">1</column><column name=\"x2\">2</column></row>";

TEST(NeuralEntryFailures, EachInjectedFailureReportsItsOwnMessage) {
    TestModel model;
    const std::string pmml = model.pmml();
    for (const EngineFaultCase& c : engineFaultCases(1003)) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.message));
        MessageScope messages;
        ZELNeuralClassifHandle* handle = nullptr;
        short status = 0;
        if (std::string(c.where) == "open") {
            ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 8651);
            InjectedFault fault(c.where, c.fault);
            status = zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                               nullptr, &handle);
            EXPECT_EQ(nullptr, handle);
        } else {
            ASSERT_EQ(0, zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                                   nullptr, &handle));
            ZELModelPredictedClass* record = nullptr;
            ASSERT_EQ(1, zelNeuralClassifModelFetch(handle, kWarningRow, &record));
            InjectedFault fault(c.where, c.fault);
            status = zelNeuralClassifModelFetch(handle, kWarningRow, &record);
        }
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.message, messages.number());
        EXPECT_EQ(c.status, messages.worst());
        if (handle != nullptr) {
            EXPECT_EQ(1, zelNeuralClassifModelFree(handle));
        }
    }
}

TEST(NeuralEntryFailures, AnUnwritableImportOutputNamesThePath) {
    MessageScope messages;
    const std::string input = std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/test_model_colours.res";
    const std::string output = "/nonexistent-directory/zel_neural.pmml";
    EXPECT_EQ(-2, zelNeuralClassifImportResultFile(input.c_str(), output.c_str()));
    EXPECT_EQ(2023, messages.number());
    EXPECT_EQ(output, messages.arg(1));
}

}  // namespace zel_neural_entry_failures_test

namespace zel_neural_entry_failures_test {

// A training run's data source, left in the parameters, is not the input of
// a scoring handle's agent: open sets the handle's feeder.
TEST(NeuralScoringIsolation, AnAgentStartsWithoutTheTrainingRunsDataSource) {
    TestSource trainingSource({"x1"}, {{1.0}});
    ZELMiningParameters::pcvDataSourceInput.store(&trainingSource);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ZELMiningParameters::pcvDataSourceInput.store(nullptr);
    EXPECT_EQ(nullptr, agent.baseInput);
    EXPECT_EQ(nullptr, agent.chainHead);
}

}  // namespace zel_neural_entry_failures_test
