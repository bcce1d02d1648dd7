// tests/kernel/codegen/zel_gen_test_util.h
// Helpers of the code generator's tests: a writer of each language over a
// string, and running a compiler or a generated program.
#ifndef ZEL_GEN_TEST_UTIL_H
#define ZEL_GEN_TEST_UTIL_H

#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/codegen/zel_gen_c_model.h"
#include "kernel/codegen/zel_gen_cpp_model.h"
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

// The banner time of every skeleton in the tests.
constexpr std::time_t skeletonTime = 1797000000;

// The banner's time line as the C library's ctime writes it.
inline std::string ctimeLine(std::time_t time) {
    std::string text = std::ctime(&time);
    return text;
}

struct Field {
    ZEL_TYP type;
    std::string name;
};

// A whole skeleton of the type through the skeleton class Model and the
// writer Program, in the order a driver calls them: name, input fields,
// type, beginCode(1); with a body, the scoring function's opening, the body
// and its end; endCode. Numbers are written with the given precision.
template <typename Model, typename Program>
std::string skeleton(int type, const std::vector<Field>& fields, const char* modelName,
                     const std::function<void(ZELDGenProgram&)>& body, int precision = 6) {
    std::ostringstream text;
    text.precision(precision);
    Program program(text);
    Model model(program);
    model.setTime(skeletonTime);
    if (modelName) model.setName(modelName);
    ZELDGenArgList list;
    for (const Field& field : fields) list.add(ZELDGenTypeIdent(field.type), ZELDGenIdent(field.name.c_str()));
    model.setInputFields(list);
    model.setModelType(type);
    model.beginCode(1);
    if (body) {
        model.writeApplyFuncBegin();
        body(program);
        program.writeFuncEnd();
    }
    model.endCode();
    return text.str();
}

inline std::string cSkeleton(int type, const std::vector<Field>& fields, const char* modelName,
                             const std::function<void(ZELDGenProgram&)>& body, int precision = 6) {
    return skeleton<ZELDGenCModel, ZELDGenCProgram>(type, fields, modelName, body, precision);
}

inline std::string cppSkeleton(int type, const std::vector<Field>& fields, const char* modelName,
                               const std::function<void(ZELDGenProgram&)>& body, int precision = 6) {
    return skeleton<ZELDGenCppModel, ZELDGenCppProgram>(type, fields, modelName, body, precision);
}

// A body of fixed text.
inline std::function<void(ZELDGenProgram&)> textBody(const char* text) {
    return [text](ZELDGenProgram& program) { program.emit(text); };
}

// A C string literal of the bytes, every one as an octal escape.
inline std::string octalLiteral(const std::string& bytes) {
    std::string literal = "\"";
    for (unsigned char c : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", c);
        literal += escape;
    }
    return literal + "\"";
}

// Compiles sources (joined by blanks, already quoted) into program; the
// compiler's exit status, its messages in output.
inline int compile(const std::string& compiler, const std::string& flags, const std::string& sources,
                   const std::string& program, std::string* output) {
    return run(quoted(compiler) + " " + flags + " -o " + quoted(program) + " " + sources + " -lm", output);
}

// Compiles source into program and runs it with standard input from
// inputPath: what it wrote, or the compiler's messages when the compile
// failed ("no compiler at ..." when there is none).
inline std::string compileAndRun(const std::string& compiler, const std::string& flags, const std::string& source,
                                 const std::string& program, const std::string& inputPath) {
    if (!std::filesystem::exists(compiler)) return "no compiler at " + compiler;
    std::string output;
    if (compile(compiler, flags, quoted(source), program, &output) != 0) return output;
    run(quoted(program) + " < " + quoted(inputPath), &output);
    return output;
}

}  // namespace zelgentest

#endif
