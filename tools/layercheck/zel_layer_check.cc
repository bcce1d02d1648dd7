// tools/layercheck/zel_layer_check.cc
// Checks that the two database layers stand side by side: neither includes
// the other's headers or the other database's stand-in, and what both share
// includes neither. A file's side is its place:
//   NBX      udf/, libs/nb*/, tools/nbxrun/, and the files of bindings/ whose
//            name says "nbx": must not include oracle/ or platform/oci/;
//   Oracle   oracle/, libs/ora*/, and the files of bindings/ whose name says
//            "oracle": must not include udf/, platform/nbx/ or tools/nbxrun/;
//   shared   stored/ and every other file of bindings/ (the engine tables):
//            must include neither layer nor either stand-in.
// Only #include "..." lines count (the project includes by the path from the
// repository's root).
//
//   zel_layer_check ROOT
// Every .cc and .h below ROOT is read, except in tests/, bench/, fuzz/,
// build*/ and hidden folders. Each fault (file, line, the include and the
// rule) and a summary go to standard output. Exit status 0 when everything
// holds, 1 when not, 2 when ROOT cannot be read.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/zel_source_files.h"

namespace fs = std::filesystem;

namespace {

enum class Side { none, nbx, oracle, shared };

const char* const kNbx[] = {"udf/", "platform/nbx/", "tools/nbxrun/"};
const char* const kOracle[] = {"oracle/", "platform/oci/"};

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

Side sideOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (startsWith(path, "bindings/")) {
        if (name.find("nbx") != std::string::npos) return Side::nbx;
        if (name.find("oracle") != std::string::npos) return Side::oracle;
        return Side::shared;
    }
    if (startsWith(path, "udf/") || startsWith(path, "libs/nb") || startsWith(path, "tools/nbxrun/")) return Side::nbx;
    if (startsWith(path, "oracle/") || startsWith(path, "libs/ora")) return Side::oracle;
    if (startsWith(path, "stored/")) return Side::shared;
    return Side::none;
}

template <std::size_t N>
const char* matchOf(const std::string& include, const char* const (&prefixes)[N]) {
    for (const char* prefix : prefixes)
        if (startsWith(include, prefix)) return prefix;
    return nullptr;
}

// The path of an #include "..." line; empty for any other line.
std::string includedPath(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    const std::size_t open = line.find('"', i + 7);
    if (open == std::string::npos || line.find_first_not_of(" \t", i + 7) != open) return "";
    const std::size_t close = line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

int checkFile(const fs::path& root, const std::string& path) {
    const Side side = sideOf(path);
    if (side == Side::none) return 0;
    std::ifstream in(root / path);
    std::string line;
    int faults = 0;
    for (long number = 1; std::getline(in, line); ++number) {
        const std::string include = includedPath(line);
        if (include.empty()) continue;
        const char* nbx = matchOf(include, kNbx);
        const char* oracle = matchOf(include, kOracle);
        const char* rule = nullptr;
        if (side == Side::nbx && oracle != nullptr) rule = "an NBX file includes the Oracle side";
        if (side == Side::oracle && nbx != nullptr) rule = "an Oracle file includes the NBX side";
        if (side == Side::shared && (nbx != nullptr || oracle != nullptr))
            rule = "a file both layers share includes a layer";
        if (rule == nullptr) continue;
        ++faults;
        std::cout << path << ":" << number << ": includes \"" << include << "\": " << rule << " ("
                  << (nbx != nullptr ? nbx : oracle) << ")\n";
    }
    return faults;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zel_layer_check ROOT\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code error;
    const std::vector<fs::path> files = zelSourceFiles(root, error);
    if (error) {
        std::cerr << "zel_layer_check: cannot read " << root << ": " << error.message() << "\n";
        return 2;
    }
    int faults = 0;
    for (const fs::path& file : files) faults += checkFile(root, file.generic_string());
    std::cout << files.size() << " files, " << faults << " faults\n";
    return faults == 0 ? 0 : 1;
}
