// kernel/foundation/zel_diagnostics.h
// The one way kernel and engine code writes texts meant for a person watching
// the process (wrong-tag notices, print and show methods, model-open prints).
// Each call hands over one whole text; it reaches the sink in one piece, so
// the lines of concurrent threads never interleave.
//
// Where a text goes, in order of precedence:
//   1. the calling thread's route, which a database layer's entry point sets
//      for the length of a call (ZELDiagnosticsToTrace);
//   2. the calling thread's sink (tests capture with ZELDiagnosticCapture);
//   3. the process-wide sink a host installed;
//   4. standard error, written with one write call per text.
// Thread-safe. Sinks are called on the reporting thread and must not call
// zelDiagnostic themselves.
#ifndef ZEL_DIAGNOSTICS_H
#define ZEL_DIAGNOSTICS_H

#include <functional>
#include <string>
#include <string_view>

#include "kernel/foundation/zel_export.h"

using ZELDiagnosticSink = std::function<void(std::string_view text)>;
using ZELDiagnosticRoute = void (*)(std::string_view text);

// Writes one whole text; no line end is added.
ZEL_EXPORT void zelDiagnostic(std::string_view text);

// Replaces the calling thread's sink (an empty function removes it) and
// returns the one it replaced.
ZEL_EXPORT ZELDiagnosticSink zelSetThreadDiagnosticSink(ZELDiagnosticSink sink);

// Replaces the calling thread's route (null removes it) and returns the one
// it replaced. A plain function, so that setting it per call costs nothing
// that a row would notice.
ZEL_EXPORT ZELDiagnosticRoute zelSetThreadDiagnosticRoute(ZELDiagnosticRoute route);

// Replaces the process-wide sink (an empty function restores standard error).
ZEL_EXPORT void zelSetDiagnosticSink(ZELDiagnosticSink sink);

// Collects what the calling thread writes while it lives, then puts the
// thread's previous sink back.
class ZEL_EXPORT ZELDiagnosticCapture {
public:
    ZELDiagnosticCapture();
    ~ZELDiagnosticCapture();
    ZELDiagnosticCapture(const ZELDiagnosticCapture&) = delete;
    ZELDiagnosticCapture& operator=(const ZELDiagnosticCapture&) = delete;

    const std::string& text() const { return captured; }
    // Texts received, one entry per zelDiagnostic call.
    int count() const { return calls; }
    void clear() { captured.clear(); calls = 0; }

private:
    std::string captured;
    int calls = 0;
    ZELDiagnosticSink previous;
};

#endif
