// fuzz/zel_codegen_fuzz.cc
// The scoring code generator over PMML documents: the driver of the
// generator's tests reads a TreeModel or a linear RegressionModel with the
// kernel's DOM and writes its scoring program in C, C++ and Java. Each
// program is either refused (the writer's status -2, with message 2590 or
// 2591; 2592 and no text at all for input fields that share a name) or
// compiles: on a sample of the accepted programs, C with
// -std=c99 and C++ with -std=c++17 (-Wall -Wextra -Werror, syntax only) and,
// more rarely, Java with javac -Werror.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/zel_fuzz_support.h"
#include "tests/kernel/codegen/zel_gen_model_writer.h"

namespace {

using zelgentest::GenLanguage;

// A file name as one shell word (the names here hold no quote).
std::string word(const std::string& text) { return "'" + text + "'"; }

// Compiles the program; false with the compiler's messages in the log file.
bool compiles(GenLanguage language, const std::string& text) {
    const char* role = language == GenLanguage::C ? "model.c" : language == GenLanguage::Cpp ? "model.cc" : "java";
    std::string path = zelfuzz::tempName("zel_codegen_fuzz", role);
    const std::string log = zelfuzz::tempName("zel_codegen_fuzz", "log");
    std::string command;
    if (language == GenLanguage::Java) {
        if (std::system(("mkdir -p " + word(path)).c_str()) != 0) return false;
        const std::string source = path + "/ZELScore.java";
        zelfuzz::writeFile(source, text.data(), text.size());
        command = std::string(ZEL_FUZZ_JAVAC) + " -encoding ISO-8859-1 -Xlint:all -Werror -d " + word(path) + " " +
                  word(source);
        path = source;
    } else {
        zelfuzz::writeFile(path, text.data(), text.size());
        command = language == GenLanguage::C
                      ? std::string(ZEL_FUZZ_CC) + " -std=c99 -DZEL_INCLUDE_CODE -DZEL_INCLUDE_MAIN"
                      : std::string(ZEL_FUZZ_CXX) + " -std=c++17 -DZEL_INCLUDE_CODE";
        command += " -Wall -Wextra -Werror -fsyntax-only " + word(path);
    }
    int status = std::system((command + " > " + word(log) + " 2>&1").c_str());
    if (status == 0) return true;
    std::fprintf(stderr, "%s\n%s\n(source in %s)\n", command.c_str(), zelfuzz::readFile(log).c_str(), path.c_str());
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    static unsigned long accepted = 0;
    const zelgentest::GenModel model =
        zelgentest::readGenModel(std::string(reinterpret_cast<const char*>(data), size));
    if (model.kind == zelgentest::GenModel::None) return 0;
    for (GenLanguage language : {GenLanguage::C, GenLanguage::Cpp, GenLanguage::Java}) {
        const zelgentest::GenProgram program = zelgentest::writeGenProgram(model, language);
        if (program.status != 0) {
            const long number = ZELMsg::getLastMessageNumber();
            zelfuzz::require(program.status == -2 && (number == 2590 || number == 2591 || number == 2592),
                             "a refused program is reported with 2590, 2591 or 2592");
            zelfuzz::require(number != 2592 || program.text.empty(), "a program refused whole is not written");
            continue;
        }
        const unsigned long every = language == GenLanguage::Java ? 8192 : 512;
        if (accepted++ % every != 0) continue;
        zelfuzz::require(compiles(language, program.text), "an accepted program compiles without a warning");
    }
    return 0;
}
