// kernel/foundation/zel_diagnostics_trace.cc
#include "kernel/foundation/zel_diagnostics_trace.h"

#include <string>
#include <string_view>

#include "kernel/foundation/zel_msg.h"

namespace {

constexpr long kTraceMessage = 2099;

void toTrace(std::string_view text) {
    if (ZELMsg::cvTraceLevel.load() < ZELDiagnosticsToTrace::cvLevel || !ZELMsg::hasInstance()) return;
    try {
        const std::string copy(text);
        ZELMsg::trace(ZEL_SQL_FUNCTION, ZELDiagnosticsToTrace::cvLevel, kTraceMessage, copy.c_str());
    } catch (...) {
        // A trace line that cannot be written is dropped.
    }
}

}  // namespace

ZELDiagnosticsToTrace::ZELDiagnosticsToTrace() : previous(zelSetThreadDiagnosticRoute(&toTrace)) {}

ZELDiagnosticsToTrace::~ZELDiagnosticsToTrace() { zelSetThreadDiagnosticRoute(previous); }
