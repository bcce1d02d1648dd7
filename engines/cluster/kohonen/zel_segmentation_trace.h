// engines/cluster/kohonen/zel_segmentation_trace.h
// Trace lines (message 4402, component 2) and status-file entries
// (quality measure 4448) of the Kohonen training road.
#ifndef ZEL_SEGMENTATION_TRACE_H
#define ZEL_SEGMENTATION_TRACE_H

#include <string>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_mining_parameters.h"

namespace zelsegtrain {

// A trace line written when the process trace level reaches level.
inline void trace(long level, const std::string& text) {
    if (ZELMsg::cvTraceLevel.load() < level) return;
    ZELMsg::getInstance().itrace(ZEL_KERNEL, level, 4402, text.c_str());
}

inline void status(long phase, long iteration, double progress, double quality, long message,
                   const char* arg = nullptr) {
    ZELMiningParameters::writeStatus(phase, iteration, progress, 4448, quality, message, arg, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Whether the progress is written after the n-th record of an input of
// recordCount records: after every tenth of the input, after every record of
// an input of fewer than 10, never for an input that cannot tell its size.
inline bool progressDue(long n, long recordCount) {
    if (recordCount <= 0) return false;
    const long step = recordCount / 10;
    return step == 0 || n % step == 0;
}

// A real in the thread's locale with 15 digits (option and record traces).
inline std::string realNLS(double v) {
    int ok = 0;
    return ZELString::fromRealNLS(v, ok, ZELString::getDefaultLocale(), 15, 100).c_str();
}

}  // namespace zelsegtrain

#endif
