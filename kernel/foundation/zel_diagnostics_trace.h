// kernel/foundation/zel_diagnostics_trace.h
// Scope object of the database layers' entry points: while it lives, the
// texts that kernel and engines write for a person watching (model-open
// notes such as the number of regions of an RBF model, rows without a value)
// go to the calling thread's trace at level 2 (message 2099, component
// "SQL Function"), never to the host's standard streams. Below trace level 2,
// or on a thread whose messaging has not started, they are dropped. The
// thread's previous route is put back at the end of the scope; a sink the
// thread set is passed over while the scope lives. A text that comes while
// the thread writes a note to its trace (a conversion of the note that fails
// writes one) is dropped, so the route never calls itself.
#ifndef ZEL_DIAGNOSTICS_TRACE_H
#define ZEL_DIAGNOSTICS_TRACE_H

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDiagnosticsToTrace {
public:
    // The trace level from which the texts are written.
    static constexpr long cvLevel = 2;

    ZELDiagnosticsToTrace();
    ~ZELDiagnosticsToTrace();
    ZELDiagnosticsToTrace(const ZELDiagnosticsToTrace&) = delete;
    ZELDiagnosticsToTrace& operator=(const ZELDiagnosticsToTrace&) = delete;

private:
    ZELDiagnosticRoute previous;
};

#endif
