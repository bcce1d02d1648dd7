/*
 * Checks the values the static mining parameters have before a parameter file is read, and the way
 * a failed assertion takes into the message log. For the latter, messaging is started on a scratch
 * file, the assertion handler is installed, and a failure is reported by hand.
 */
#include "kernel/params/zel_mining_parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/foundation/zel_assert.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_classification_parameters.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_mining_parameters_test {

TEST(MiningParameters, StartWithoutDirectoriesAndTraceLevelZero) {
    EXPECT_EQ(nullptr, ZELMiningParameters::pcvWorkingDirectory);
    EXPECT_EQ(nullptr, ZELMiningParameters::pcvTempDirectory);
    EXPECT_EQ(0, ZELMiningParameters::pcvTraceLevel);
}

TEST(MiningParameters, StaticsReadByScoringAreNullWithoutAParameterFile) {
    EXPECT_EQ(nullptr, ZELMiningParameters::pcvDataSourceInput.load());
    EXPECT_EQ(nullptr, ZELMiningParameters::pcvStatisticsFields.load());
    EXPECT_EQ(nullptr, ZELClassificationParameters::pcvInputResultFile.load());
}

TEST(MiningParameters, FailedAssertionIsReportedAsMessage2184) {
    ScratchDir dir;
    EnvGuard tmp("TMPDIR", dir.path().c_str());
    std::string messages = dir.file("messages.log");
    ASSERT_EQ(0, ZELMsg::init(nullptr, messages.c_str(), nullptr, 0, nullptr, nullptr,
                              nullptr));
    // Clears the handler and keeps the former one, so that the handler found at the end must have
    // been set by the next call.
    ZELAssertHandlerFunction saved = zelSetAssertHandler(nullptr);

    ZELMiningParameters__initDacc();
    zelCatchAssertException("count >= 0", "zel_field.cc", 314);   // reports, returns

    EXPECT_EQ(2184, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(-2, ZELMsg::worstExceptionCode());
    EXPECT_EQ(ZEL_DATA_ACCESS_API, ZELMsg::getLastComponent());
    // The arguments arrive as file, line and condition, not in the order in which they were
    // passed.
    EXPECT_STREQ("zel_field.cc", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("314", ZELMsg::getLastMessageArg2().c_str());
    EXPECT_STREQ("count >= 0", ZELMsg::getLastMessageArg3().c_str());
    // Messaging is ended before the log file is read back.
    ZELMsg::exit();
    EXPECT_NE(std::string::npos, readFile(messages).find("2184 (E)"));

    // Restores the former handler; the returned one shows that ZELMiningParameters__initDacc had
    // installed ZELMsg_AssertHandler.
    EXPECT_EQ(ZELMsg_AssertHandler, zelSetAssertHandler(saved));
}

}  // namespace zel_mining_parameters_test
