// bindings/common/zel_oracle_binding_support.cc
#include "bindings/common/zel_oracle_binding_support.h"

#include <cstring>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"

namespace {
constexpr long kTraceMessage = 2099;
}

bool zelOraBindingTracing(long level) {
    const long current = ZELMsg::cvTraceLevel.load();
    // A process level of 0 or below switches tracing off, even for a requested level of 0. With a
    // process level of 2, levels 1 and 2 pass and 3 does not.
    return current > 0 && current >= level;
}

void zelOraBindingTrace(long level, const char* text) {
    if (zelOraBindingTracing(level)) ZELMsg::trace(ZEL_SQL_FUNCTION, level, kTraceMessage, text);
}

std::size_t zelOraUnitCount(const unsigned char* text) {
    std::size_t n = 0;
    while (text[2 * n] != 0 || text[2 * n + 1] != 0) ++n;
    return n;
}

// The model text in the thread's code page.
void zelOraTraceModelText(const unsigned char* text, std::size_t units) {
    // The copy has UChar alignment and one extra zero unit at its end. memcpy moves the bytes as
    // they are, so the units stay big-endian.
    std::vector<UChar> copy(units + 1, 0);
    std::memcpy(copy.data(), text, 2 * units);
    ZELString converted(ZELUTF16BEptr(copy.data()), static_cast<unsigned>(units),
                        ZELString::getDefaultConverter());
    zelOraBindingTrace(1, converted.c_str());
}

short zelOraNoEngine(ContextObject& object, const char* row) {
    zelGenerateSqlZelException(object, "20007", ZEL_ORA_NO_ENGINE, ZEL_STATUS_SEVERE, nullptr);
    zelOraBindingTrace(1, row);
    return ZEL_STATUS_SEVERE;
}

void zelOraTraceFetch(short engineStatus, const char* row, const char* resultText) {
    if (engineStatus == ZEL_STATUS_WARNING) {
        zelOraBindingTrace(2, row);
        zelOraBindingTrace(2, resultText);
    } else {
        zelOraBindingTrace(3, resultText);
    }
}
