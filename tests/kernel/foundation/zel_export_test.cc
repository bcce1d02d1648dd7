// The shared kernel library exports its interface and hides its helpers: it
// loads into database servers beside other code, where a helper's name could
// clash with the host's or another library's.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The demangled names of the library's exported (dynamic, defined) symbols.
std::set<std::string> exportedNames(const std::string& library) {
    std::set<std::string> names;
    // -D reads the dynamic symbol table, --defined-only leaves out symbols the library merely
    // imports, and -C demangles the names so that they can be compared as C++ signatures. Errors
    // are discarded; a failed run shows only as an empty set.
    std::string command = "nm -D --defined-only -C '" + library + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // "<address> <type> <name>"
        size_t first = text.find(' ');
        // A line without a first space leaves second at npos as well, so it is skipped below.
        size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        // Everything after the second space is kept, since demangled names contain spaces
        // themselves, as in "operator+(char const*, ZELString const&)". For "0010 T f(char
        // const*)" the spaces are at 4 and 6, and the name starts at 7.
        if (second != std::string::npos) names.insert(text.substr(second + 1));
    }
    pclose(pipe);
    return names;
}

// A prefix that ends in "(" fixes the whole function name but leaves the parameters open, so a
// changed signature still matches.
bool anyStartsWith(const std::set<std::string>& names, const std::string& prefix) {
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Searches the whole name, because a helper may also show up inside a longer one, such as a vtable
// entry or a template argument.
bool anyContains(const std::set<std::string>& names, const std::string& part) {
    for (const std::string& name : names) {
        if (name.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(KernelExports, InterfaceIsExportedAndHelpersAreNot) {
    std::set<std::string> names = exportedNames(ZEL_KERNEL_LIBRARY);
    // An empty set would fail every interface check and let every internal check pass without
    // proving anything, so the test is skipped instead.
    if (names.empty()) GTEST_SKIP() << "nm cannot list " << ZEL_KERNEL_LIBRARY;

    const char* interface[] = {
        "zelDiagnostic(",
        "zelReplaceFile(",
        "zelRecordDataStr(",
        "zelStringToRealC(",
        "XWrongType(",
        "ZELString::ZELString(",
        "operator+(char const*, ZELString const&)",
        "ZELMsg::getInstance(",
        "ZELDOMDocument::parseDocument(",
        "ZELDSingleRecordFeeder::setRecordValues(",
        "ZELDBasicDescrStatsResult::initialize(",
        "ZELDResult::readCommonHeader(",
        "vtable for ZELField",
        "typeinfo for ZELMemoryException",
        "ZELDGenIdent::makeId(",
        "ZELDGenProgram::writeFuncBegin(",
        "vtable for ZELDGenCProgram",
        "ZELDGenArrayInitializer::ZELDGenArrayInitializer(",
        "ZELDGenModel::ModelId::forNames(",
        "ZELDGenUtil::cvtTypeName(",
        "ZELDUStdString::append(",
        "ZELDGenCModel::beginCode(",
        "vtable for ZELDGenCppModel",
        "zelGenLiteralText",
        "zelGenCommentText",
    };
    for (const char* name : interface) EXPECT_TRUE(anyStartsWith(names, name)) << name;

    const char* internal[] = {
        "zelstr::",                 // string and code-page helpers
        "zelDataReport(",           // data-folder helpers
        "zelDataRefuse(",
        "(anonymous namespace)",
        "ThreadDefaults",
    };
    for (const char* name : internal) EXPECT_FALSE(anyContains(names, name)) << name;
}

}  // namespace
