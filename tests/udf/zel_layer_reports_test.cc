// The layer's own reports never go to standard error: on a thread whose
// messaging never started (its first call failed before), a report starts
// messaging with the error log.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_msg_count.h"
#include "tests/udf/zel_udf_test_util.h"
#include "udf/zel_udf_messages.h"

namespace zel_layer_reports_test {

class LayerReports : public UdfTest {};

TEST_F(LayerReports, AReportOnAThreadWithoutMessagingGoesToTheErrorLog) {
    bool startedBefore = true, startedAfter = false;
    std::string text;
    testing::internal::CaptureStderr();
    std::thread call([&] {
        startedBefore = zelMsgStarted();
        char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
        char message[NBX_MESSAGE_TEXT_SIZE] = "";
        (void)zelReportLayerMessage(38905, sqlstate, message, nullptr, nullptr);
        startedAfter = zelMsgStarted();
        text = message;
        ZELMsg::exit();
    });
    call.join();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(startedBefore);
    EXPECT_TRUE(startedAfter);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("38905")) << readFile(errorLog());
}

}  // namespace zel_layer_reports_test
