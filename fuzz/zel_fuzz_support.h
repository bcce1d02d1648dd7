// fuzz/zel_fuzz_support.h
// What every fuzz target sets up once: a message object whose file is
// /dev/null (reports are formatted but not kept), diagnostics discarded, and
// a check that stops the run with the failing property; and the files of
// the targets that work on files.
#ifndef ZEL_FUZZ_SUPPORT_H
#define ZEL_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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

// A file of this process in /tmp: /tmp/<target>.<pid>.<role>.
inline std::string tempName(const char* target, const char* role) {
    return std::string("/tmp/") + target + "." + std::to_string(getpid()) + "." + role;
}

// Replaces the file's content with the bytes.
inline void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The file's bytes ("" when it cannot be read).
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zelfuzz

#endif
