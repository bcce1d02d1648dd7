// statres/zel_stat_trace.cc
#include "statres/zel_stat_trace.h"

#include "kernel/foundation/zel_msg.h"

// Gates, writes and formats trace lines; the level must be positive as well as above the
// threshold, so a negative threshold writes nothing at level 0.
bool zelStatTracing(long above) {
    long level = ZELMsg::cvTraceLevel.load();
    return level > 0 && level > above;
}

void zelStatTrace(const char* source, const ZELString& text) {
    ZELDTrace::trace(ZEL_STATISTICS, source, text.c_str());
}

ZELString zelStatTraceReal(double value) {
    int ok = 0;
    return ZELString::fromRealNLS(value, ok, ZELString::getDefaultLocale(), 15, 100);
}
