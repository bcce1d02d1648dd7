// kernel/data/zel_data_support.cc
#include "kernel/data/zel_data_support.h"

#include <memory>

#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_msg.h"

// Routes this component's errors through ZELMsg and turns tokens into numbers, with the message
// severity or the tokenizer's status handed back as the result so that callers can return it
// directly.
short zelDataReport(short severity, long number, const char* arg1, const char* arg2,
                    const char* arg3, const char* arg4) {
    return ZELMsg::exception(severity, ZEL_DATA_ACCESS_API, number, arg1, arg2, arg3, arg4);
}

short zelDataRefuse(long fieldMessage, const char* fieldName, long number, const char* arg1,
                    const char* arg2) {
    if (fieldName != nullptr) zelDataReport(-2, fieldMessage, fieldName);
    return zelDataReport(-2, number, arg1, arg2);
}

short zelReadNumberToken(std::istream& in, double& value, bool whole) {
    char* token = nullptr;
    short status = ZELBuffer::readToken(in, token);
    // Takes over the token before the status is tested, so it is freed on every way out, including
    // a failed read.
    std::unique_ptr<char[]> owned(token);
    if (status < 0) return status;
    int ok = 0;
    double v = 0;
    if (token != nullptr && *token != '\0') {
        v = whole ? static_cast<double>(zelStringToInteger(token, ok)) : zelStringToRealC(token, ok);
    }
    // value is written only here, so the caller's number survives a missing or malformed token.
    if (ok) {
        value = v;
        return 0;
    }
    return zelDataReport(-2, 2002, token != nullptr ? token : "",
                         whole ? "a whole number" : "a number");
}
