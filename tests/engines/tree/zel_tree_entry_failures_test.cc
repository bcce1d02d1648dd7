// Failures inside the tree engine's entry points (injected at their fault
// points) leave this call's message as the thread's latest report, whatever
// was reported before.
#include <string>

#include <gtest/gtest.h>

#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_entry_failures_test {


// The previous row's warning, as the layer would find it on the thread.
void reportEarlierWarning() { ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 8651); }

TEST(TreeEntryFailures, EachInjectedFailureReportsItsOwnMessage) {
    const std::string pmml = readFixture("credit_tree.pmml");
    const std::string scored = row({{"AGE", "25"}, {"COLOR", "red"}});
    for (const EngineFaultCase& c : engineFaultCases(8505)) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.message));
        MessageLog log;
        reportEarlierWarning();
        TreeScoringHandle* handle = nullptr;
        short status = 0;
        if (std::string(c.where) == "open") {
            InjectedFault fault(c.where, c.fault);
            status = zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                             nullptr, &handle);
        } else {
            ASSERT_EQ(0, zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                                 nullptr, &handle));
            InjectedFault fault(c.where, c.fault);
            ZELModelPredictedClass* result = nullptr;
            status = zelTreeClassifModelFetch(handle, scored.c_str(), &result);
            ASSERT_NE(nullptr, result);
            EXPECT_EQ(nullptr, result->classLabel);
        }
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber());
        EXPECT_EQ(c.status, ZELMsg::worstExceptionCode());
        EXPECT_EQ(0, zelTreeClassifModelFree(handle));
    }
}

TEST(TreeEntryFailures, ASilentFailureOfTheConverterIsReported) {
    MessageLog log;
    reportEarlierWarning();
    InjectedFault fault("convert", EngineFault::exception);
    const std::string input = std::string(ZEL_TEST_DATA_DIR) + "/tree/convert/classification.txt";
    const std::string output = testing::TempDir() + "zel_tree_entry_failures.pmml";
    EXPECT_EQ(-3, zelTreeClassConvertV6XML(input.c_str(), output.c_str()));
    EXPECT_EQ(2530, ZELMsg::getLastMessageNumber());
    std::remove(output.c_str());
}

}  // namespace zel_tree_entry_failures_test

namespace zel_tree_entry_failures_test {

// A stored model's text (UTF-16BE) with a zero character after the root
// element is refused at open, as at import.
TEST(TreeOpenText, AZeroCharacterAfterTheRootElementIsRefused) {
    MessageLog log;
    std::string text = readFixture("credit_tree.pmml") + std::string("\0<junk/>", 8);
    std::string units;
    for (char c : text) units += std::string{'\0', c};
    ZELLangContext context;
    context.isUTF16BE = true;
    TreeScoringHandle* handle = nullptr;
    EXPECT_EQ(-2, zelTreeClassifModelOpen(units.data(), static_cast<long>(units.size()), 0, nullptr, &context,
                                          &handle));
    EXPECT_EQ(2497, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(0, zelTreeClassifModelFree(handle));
}

}  // namespace zel_tree_entry_failures_test
