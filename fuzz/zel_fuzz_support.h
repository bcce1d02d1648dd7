// fuzz/zel_fuzz_support.h
// What every fuzz target sets up once: a message object whose file is
// /dev/null (reports are formatted but not kept), diagnostics discarded, and
// a check that stops the run with the failing property.
#ifndef ZEL_FUZZ_SUPPORT_H
#define ZEL_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"

namespace zelfuzz {

inline void quietKernel() {
    static bool done = [] {
        ZELMsg::init(nullptr, "/dev/null", nullptr, 0, nullptr, nullptr, nullptr);
        zelSetDiagnosticSink([](std::string_view) {});
        return true;
    }();
    (void)done;
}

// A property that must hold for every input; a failure is a finding.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

}  // namespace zelfuzz

#endif
