// statres/zel_stat_trace.h
// Trace lines of the statistics code: component 3 (Statistics) through
// ZELDTrace::trace, written only when the process-wide trace level is above
// the level a caller names. Callers test zelStatTracing first, so that a text
// is built only when it will be written. Numbers are formatted with the
// calling thread's ZELLocale (precision 15, width 100); nothing here touches
// the process locale. Internal to zelstatres and the engines linked with it.
#ifndef ZEL_STAT_TRACE_H
#define ZEL_STAT_TRACE_H

#include "kernel/foundation/zel_string.h"

// True when the trace level is above `above`.
bool zelStatTracing(long above);
// Writes "<source>: <text>" as a trace line of component 3.
void zelStatTrace(const char* source, const ZELString& text);
// A real in trace form.
ZELString zelStatTraceReal(double value);

#endif
