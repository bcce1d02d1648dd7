// The route of diagnostics into the trace while a database layer's entry
// point runs.
#include "kernel/foundation/zel_diagnostics_trace.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "kernel/foundation/zel_msg.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_diagnostics_trace_test {

// An ASCII converter that stops at any character it cannot convert, in both
// directions, instead of substituting.
struct StoppingAsciiConverter {
    StoppingAsciiConverter() {
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open("US-ASCII", &status);
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    ~StoppingAsciiConverter() { ucnv_close(converter); }
    UConverter* converter = nullptr;
};

// A note whose trace line the message object's converter cannot write: the
// failed conversion writes a note of its own, which must not come back into
// the route (it would write to the trace from inside the trace, and a note
// that failed again would never end).
TEST(DiagnosticsToTrace, ANoteThatFailsItsConversionWritesNoNestedNote) {
    ScratchDir dir;
    const std::string trace = dir.file("trace.log");
    StoppingAsciiConverter ascii;
    ASSERT_NE(nullptr, ascii.converter);
    ASSERT_EQ(0, ZELMsg::init(nullptr, dir.file("messages.log").c_str(), nullptr, ZELDiagnosticsToTrace::cvLevel,
                              trace.c_str(), ascii.converter, nullptr));
    errno = 0;
    {
        ZELDiagnosticsToTrace route;
        zelDiagnostic("caf\xC3\xA9 opened");   // é has no ASCII form
        zelDiagnostic("plain note");
    }
    ZELMsg::exit();
    const std::string text = readFile(trace);
    EXPECT_EQ(std::string::npos, text.find("could not convert")) << text;
    EXPECT_NE(std::string::npos, text.find("2099 (T) SQL Function: plain note")) << text;
}

}  // namespace zel_diagnostics_trace_test
