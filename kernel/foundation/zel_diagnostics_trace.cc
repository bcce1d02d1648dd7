// kernel/foundation/zel_diagnostics_trace.cc
#include "kernel/foundation/zel_diagnostics_trace.h"

#include <string>
#include <string_view>

#include "kernel/foundation/zel_msg.h"

namespace {

constexpr long kTraceMessage = 2099;

// Set while the calling thread writes a note to its trace: writing it may
// fail a conversion, whose note would come back here (zelDiagnostic asks
// the route first) and so on without end.
thread_local bool writingNote = false;

void toTrace(std::string_view text) {
    if (writingNote) return;   // a note about the writing of a note is dropped
    if (ZELMsg::cvTraceLevel.load() < ZELDiagnosticsToTrace::cvLevel || !ZELMsg::hasInstance()) return;
    writingNote = true;
    try {
        const std::string copy(text);
        ZELMsg::trace(ZEL_SQL_FUNCTION, ZELDiagnosticsToTrace::cvLevel, kTraceMessage, copy.c_str());
    } catch (...) {
        // A trace line that cannot be written is dropped.
    }
    writingNote = false;
}

}  // namespace

ZELDiagnosticsToTrace::ZELDiagnosticsToTrace() : previous(zelSetThreadDiagnosticRoute(&toTrace)) {}

ZELDiagnosticsToTrace::~ZELDiagnosticsToTrace() { zelSetThreadDiagnosticRoute(previous); }
