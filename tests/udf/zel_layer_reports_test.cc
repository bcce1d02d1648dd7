// The layer's own reports never go to standard error: on a thread whose
// messaging never started (its first call failed before), a report starts
// messaging with the error log. A report on one thread never switches the
// trace of the others off.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_msg_count.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_udf_test_util.h"
#include "udf/zel_apply.h"
#include "udf/zel_result_getters.h"
#include "stored/zel_stored_model.h"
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

// Thread A scores rows traced at level 4; between two of its rows thread B
// gets 38919 from a getter (a class label longer than the getter's result).
// A's later rows are still traced.
TEST_F(LayerReports, AGetterOverflowOnAnotherThreadLeavesTheTraceOn) {
    setenv("ZEL_MX_TRACE", "DEFAULT", 1);
    setenv("ZEL_MX_TRACELEVEL", "4", 1);
    std::u16string name = u"m", text = u"<PMML/>";
    size_t length = 0;
    unsigned char* bytes = zelNewStoredModel(4, 7, name.data(), name.size(), text.data(), text.size(), length);
    ApplyStatement s;
    s.models = {std::string(reinterpret_cast<char*>(bytes), length)};
    delete[] bytes;
    for (int i = 0; i < 6; ++i) s.rows.push_back("traced-row-" + std::to_string(i));
    std::string overflow;
    s.beforeCall = [&](int i) {
        if (i != 3) return;
        std::thread other([&] {
            const std::string result = "<ClassID>" + std::string(NBX_GETTER_TEXT_LEN + 1, 'x') + "</ClassID>";
            std::vector<char> label(NBX_GETTER_TEXT_SIZE);
            char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
            char message[NBX_MESSAGE_TEXT_SIZE] = "";
            sqludf_nullind in = 0, out = 0;
            udf_getPredClass(result.c_str(), label.data(), &in, &out, sqlstate, "DM_getPredClass", "s", message);
            overflow = sqlstate;
            ZELMsg::exit();
        });
        other.join();
    };
    auto records = runApply(udf_applyClassifMdl, s);
    EXPECT_EQ("38919", overflow);
    const std::string trace = readFile(file("zelMXTrace.log"));
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(std::string::npos, trace.find("traced-row-" + std::to_string(i))) << i << trace;
    }
    EXPECT_EQ(4, ZELMsg::cvTraceLevel.load());
}

}  // namespace zel_layer_reports_test
