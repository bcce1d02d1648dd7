// Failures inside the neural engine's entry points (injected at their fault
// points) leave this call's message as the thread's latest report, not the
// previous row's warning.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/neural/zel_neural_classification.h"
#include "tests/kernel/data/zel_test_source.h"
#include "kernel/params/zel_mining_parameters.h"
#include "tests/engines/neural/zel_neural_test_model.h"
#include "kernel/foundation/zel_msg_count.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/engines/neural/zel_neural_training_test_util.h"
#include "engines/neural/zel_neural_classif_training.h"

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

// The import writes its document as a whole: a failure after the document
// was written leaves the file that stood at the output path byte for byte,
// and no part of the new one beside it.
TEST(NeuralEntryFailures, AFailedImportLeavesTheEarlierOutputAsItWas) {
    MessageScope messages;
    const std::string input = std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/test_model_colours.res";
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zel_import_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir.data()));
    const std::string output = dir + "/model.pmml";
    { std::ofstream(output, std::ios::binary) << "earlier model\r\n"; }
    {
        InjectedFault fault("convert", EngineFault::exception);
        EXPECT_EQ(-3, zelNeuralClassifImportResultFile(input.c_str(), output.c_str()));
    }
    EXPECT_EQ(2530, messages.number());
    std::ifstream in(output, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ("earlier model\r\n", text.str());
    long entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(1, entries);
    std::filesystem::remove_all(dir);
}

}  // namespace zel_neural_entry_failures_test

namespace zel_neural_entry_failures_test {

// A training run's data source, left in the parameters, is not the input of
// a scoring handle's agent: open sets the handle's feeder.
TEST(NeuralScoringIsolation, AnAgentStartsWithoutTheTrainingRunsDataSource) {
    TestSource trainingSource({"x1"}, {{1.0}});
    // An earlier run's data source stays owned by the parameters: put it back.
    ZELDataSourceInput* earlier = ZELMiningParameters::pcvDataSourceInput.exchange(&trainingSource);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ZELMiningParameters::pcvDataSourceInput.store(earlier);
    EXPECT_EQ(nullptr, agent.baseInput);
    EXPECT_EQ(nullptr, agent.chainHead);
}

}  // namespace zel_neural_entry_failures_test

namespace zel_neural_entry_failures_test {

// A network that fails on a row gives that failure, not the previous row's
// class.
TEST(NeuralFetch, ANetworkFailureFailsTheRow) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = model.pmml();
    ZELNeuralClassifHandle* handle = nullptr;
    ASSERT_EQ(0, zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr,
                                           &handle));
    const char* row = "<row><column name=\"x1\">1</column><column name=\"x2\">2</column>"
                      "<column name=\"colour\">red</column></row>";
    ZELModelPredictedClass* record = nullptr;
    ASSERT_EQ(0, zelNeuralClassifModelFetch(handle, row, &record));
    ASSERT_EQ(1, record->classLabelSet);

    auto* network = static_cast<BackPropNetwork*>(handle->agent->model->network);
    TVKFloatBuffer* linked = network->getInputBuffer();
    TVKFloatBuffer shrinking(IString("shrinking"));
    ASSERT_EQ(0, shrinking.setSize(network->getInputCount()));
    ASSERT_EQ(0, network->linkInputBuffer(&shrinking));
    ASSERT_EQ(0, shrinking.setSize(0));
    const unsigned long before = zelMsgReportCount();
    EXPECT_EQ(-2, zelNeuralClassifModelFetch(handle, row, &record));
    EXPECT_GT(zelMsgReportCount(), before);
    EXPECT_EQ(-2, messages.worst());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0, record->classLabelSet);
    EXPECT_EQ(nullptr, record->classLabel);

    ASSERT_EQ(0, network->linkInputBuffer(linked));
    EXPECT_EQ(0, zelNeuralClassifModelFetch(handle, row, &record));
    EXPECT_EQ(1, record->classLabelSet);
    EXPECT_EQ(1, zelNeuralClassifModelFree(handle));
}

}  // namespace zel_neural_entry_failures_test

namespace zel_neural_entry_failures_test {

// The close of the output cursor writes its output parameter file; when that
// fails the run fails with the cursor's message.
TEST(NeuralTrainingRunOutput, AFailedCloseOfTheOutputCursorFailsTheRun) {
    neuraltest::TrainingRun run;
    run.useIris();
    neuraltest::RunSettings s;
    s.options = "-seed 7";
    s.maxPasses = "5";
    s.output = true;
    run.write(s);
    // A directory where the output parameter file goes: it cannot be written.
    std::filesystem::create_directory(run.file("out.par"));
    ClassificationAgent agent(IString("ClassificationAgent"));
    EXPECT_EQ(-2, zelNeuralClassifRun(agent, run.argc(), run.argv())) << run.messageText();
    const std::vector<long> numbers = run.messages();
    EXPECT_NE(numbers.end(), std::find(numbers.begin(), numbers.end(), 2005)) << run.messageText();
}

}  // namespace zel_neural_entry_failures_test
