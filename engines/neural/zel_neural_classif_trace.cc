// engines/neural/zel_neural_classif_trace.cc
#include "engines/neural/zel_neural_classif_trace.h"

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

// Writes the run's trace lines when the process trace level reaches their level, and formats real
// numbers for trace and status texts. A process level of zero or less turns off every line, even
// one of level 0.
bool zelNeuralTraceOn(long level) {
    const long traceLevel = ZELMsg::cvTraceLevel.load();
    return traceLevel > 0 && traceLevel >= level;
}

void zelNeuralClassifTrace(long number, long level, const std::string& text) {
    if (!zelNeuralTraceOn(level)) return;
    ZELMsg::getInstance().itrace(ZEL_KERNEL, level, number, text.c_str());
}

std::string zelNeuralTraceReal(double v) {
    int ok = 0;
    return ZELString::fromRealC(v, ok, 6, 40).c_str();
}

std::string zelNeuralTwoDecimals(double v) { return ZELString::fromRealCDecimal(v, 2).c_str(); }
