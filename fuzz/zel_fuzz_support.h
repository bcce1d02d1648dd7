// fuzz/zel_fuzz_support.h
// What every fuzz target sets up: a message object whose file is emptied as
// it grows (reports are formatted but not kept), diagnostics discarded, and
// a check that stops the run with the failing property; the files of the
// targets that work on files; and the property that every import of old
// result files keeps.
#ifndef ZEL_FUZZ_SUPPORT_H
#define ZEL_FUZZ_SUPPORT_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"

struct ZELLangContext;

namespace zelfuzz {

// A file of this process in /tmp: /tmp/<target>.<pid>.<role>.
inline std::string tempName(const char* target, const char* role) {
    return std::string("/tmp/") + target + "." + std::to_string(getpid()) + "." + role;
}

// Called for every input. The message file is a regular file of this process
// (the messages refuse any other kind and would go to standard error); it is
// appended to, so emptying it lets the next report start it again.
inline void quietKernel() {
    static const std::string messages = tempName("zelfuzz", "msg");
    static bool done = [] {
        std::remove(messages.c_str());
        ZELMsg::init(nullptr, messages.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
        zelSetDiagnosticSink([](std::string_view) {});
        std::atexit([] { std::remove(messages.c_str()); });
        return true;
    }();
    (void)done;
    struct stat info {};
    if (stat(messages.c_str(), &info) == 0 && info.st_size > (1 << 20)) (void)truncate(messages.c_str(), 0);
}

// A property that must hold for every input; a failure is a finding.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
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

// The import of an old result file (the bytes) into a PMML file, as every
// engine's import runs it: a status from -3 to 1; a refusal leaves no file;
// a file that imports (0 or a warning) opens in its engine, because an import
// stores what the conversion writes and a document that open refuses would be
// a stored model that never scores.
template <typename Handle, typename Free>
void importOpens(const char* target, const uint8_t* data, std::size_t size,
                 short (*import)(const char*, const char*),
                 short (*open)(const void*, long, int, const char*, ZELLangContext*, Handle**), Free free) {
    quietKernel();
    static const std::string input = tempName(target, "in"), output = tempName(target, "out");
    writeFile(input, data, size);
    std::remove(output.c_str());
    const short status = import(input.c_str(), output.c_str());
    require(status >= -3 && status <= 1, "the import answers a status");
    if (status < 0) {
        require(!std::ifstream(output).good(), "a refused import leaves no file");
        return;
    }
    const std::string pmml = readFile(output);
    std::remove(output.c_str());
    Handle* handle = nullptr;
    const short opened = open(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle);
    if (opened >= 0) (void)free(handle);
    require(opened >= 0, "an imported result opens in its engine");
}

}  // namespace zelfuzz

#endif
