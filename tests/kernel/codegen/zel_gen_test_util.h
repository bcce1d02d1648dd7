// tests/kernel/codegen/zel_gen_test_util.h
// Helpers of the code generator's tests: a writer of each language over a
// string, and running a compiler or a generated program.
#ifndef ZEL_GEN_TEST_UTIL_H
#define ZEL_GEN_TEST_UTIL_H

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/codegen/zel_gen_languages.h"

namespace zelgentest {

enum class Language { C, Cpp, Java };

inline const char* languageName(Language language) {
    switch (language) {
    case Language::C: return "C";
    case Language::Cpp: return "C++";
    case Language::Java: return "Java";
    }
    return "?";
}

// A writer of the language over its own text.
struct Writer {
    explicit Writer(Language language) {
        switch (language) {
        case Language::C: program = std::make_unique<ZELDGenCProgram>(text); break;
        case Language::Cpp: program = std::make_unique<ZELDGenCppProgram>(text); break;
        case Language::Java: program = std::make_unique<ZELDGenJavaProgram>(text); break;
        }
    }
    ZELDGenProgram& operator*() { return *program; }
    ZELDGenProgram* operator->() { return program.get(); }
    std::string str() const { return text.str(); }

    std::ostringstream text;
    std::unique_ptr<ZELDGenProgram> program;
};

// Runs a shell command; its exit status (-1 when it did not run) and, when
// output is given, what it wrote to standard output and standard error.
inline int run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string collected;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) collected.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = collected;
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A text as a single-quoted shell word.
inline std::string quoted(const std::string& text) {
    std::string word = "'";
    for (char c : text) {
        if (c == '\'') word += "'\\''";
        else word += c;
    }
    return word + "'";
}

}  // namespace zelgentest

#endif
