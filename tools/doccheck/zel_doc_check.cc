// tools/doccheck/zel_doc_check.cc
// Checks that what the documentation names exists: README.md and docs/*.md
// may name only programs and libraries that the build defines and paths that
// the repository holds.
//
//   zel_doc_check ROOT OUTPUTS
// ROOT is the repository; OUTPUTS lists what the build defines, one path
// relative to the build folder a line (bin/nbxrun, lib/libnbclassify.so;
// written by cmake/zel_build_outputs.cmake). Read are the inline code spans
// of every document and its fenced blocks marked `sh` (commands; blocks of
// program output are not read), and the targets of its links:
//   build/bin/NAME, build/lib/NAME (and build-*/...)  in OUTPUTS;
//   NAME_tests, NAME_bench, NAME_fuzz, libNAME.so      a program or library
//                                                      of OUTPUTS;
//   any other word with a slash (kernel/, .ci/run)     a file or folder below
//                                                      ROOT;
//   a link's target                                    relative to its
//                                                      document.
// A folder of the build is found when an output lies in it. Words with a
// placeholder or a pattern (<family>, *, $TMPDIR), absolute paths, web
// addresses and benchmark names with their arguments (BM_ApplyRow/1) are not
// names. Each fault (document, line, the
// name, what is missing) and a summary go to standard output. Exit status 0
// when everything exists, 1 when not, 2 when ROOT or OUTPUTS cannot be read.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outputs {
    std::set<std::string> paths;   // bin/nbxrun
    std::set<std::string> names;   // nbxrun
};

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool readOutputs(const fs::path& file, Outputs& outputs) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        outputs.paths.insert(line);
        outputs.names.insert(fs::path(line).filename().string());
    }
    return true;
}

// The characters of a name; a word with any other (<, *, $, ^, ...) is a
// placeholder or a pattern.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '+' || c == '/';
}

bool isBuildFolder(const std::string& top) { return top == "build" || startsWith(top, "build-"); }

class Checker {
public:
    Checker(const fs::path& root, const Outputs& outputs) : root(root), outputs(outputs) {}

    // Checks one word of code text.
    void word(const std::string& document, long line, std::string w) {
        while (!w.empty() && (w.back() == '.' || w.back() == ':')) w.pop_back();
        if (w.empty() || !std::all_of(w.begin(), w.end(), isNameChar)) return;
        if (w.find('/') == std::string::npos) {
            if (isProgramOrLibraryName(w)) {
                ++references;
                if (!outputs.names.count(w)) fault(document, line, w, "no such program or library in the build");
            }
            return;
        }
        if (w[0] == '/' || w[0] == '-' || startsWith(w, "../") || startsWith(w, "BM_") ||
            w.find("//") != std::string::npos)
            return;
        const std::string top = w.substr(0, w.find('/'));
        if (isBuildFolder(top)) {
            std::string inside = w.substr(top.size() + 1);
            while (!inside.empty() && inside.back() == '/') inside.pop_back();
            if (!startsWith(inside, "bin/") && !startsWith(inside, "lib/")) return;   // the folder itself
            ++references;
            if (!isOutputOrFolder(inside)) fault(document, line, w, "no such program or library in the build");
            return;
        }
        ++references;
        if (!exists(root / w)) fault(document, line, w, "no such file or folder in the repository");
    }

    // Checks a link's target, relative to its document.
    void link(const std::string& document, long line, std::string target) {
        if (target.empty() || target[0] == '#' || target.find("://") != std::string::npos ||
            startsWith(target, "mailto:"))
            return;
        target = target.substr(0, target.find('#'));
        ++references;
        if (!exists(root / fs::path(document).parent_path() / target))
            fault(document, line, target, "the link's target does not exist");
    }

    long references = 0;
    long faults = 0;

private:
    static bool isProgramOrLibraryName(const std::string& w) {
        return endsWith(w, "_tests") || endsWith(w, "_bench") || endsWith(w, "_fuzz") ||
               (startsWith(w, "lib") && endsWith(w, ".so"));
    }
    bool isOutputOrFolder(const std::string& path) const {
        auto after = outputs.paths.lower_bound(path);
        return after != outputs.paths.end() && (*after == path || startsWith(*after, path + "/"));
    }
    static bool exists(const fs::path& path) {
        std::error_code error;
        return fs::exists(path, error);
    }
    void fault(const std::string& document, long line, const std::string& name, const char* what) {
        ++faults;
        std::cout << document << ":" << line << ": " << name << ": " << what << "\n";
    }

    const fs::path& root;
    const Outputs& outputs;
};

// Splits code text into words at blanks, quotes and punctuation that no
// name holds.
void checkCode(Checker& checker, const std::string& document, long line, const std::string& code) {
    std::string w;
    for (char c : code + " ") {
        if (std::string(" \t\"'`,;:()[]{}=|").find(c) != std::string::npos) {
            checker.word(document, line, w);
            w.clear();
        } else {
            w += c;
        }
    }
}

// The inline code spans and the link targets of one line of prose.
void checkProse(Checker& checker, const std::string& document, long line, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '`') {
            std::size_t ticks = text.find_first_not_of('`', i) - i;
            if (i + ticks >= text.size()) break;
            const std::string fence(ticks, '`');
            std::size_t close = text.find(fence, i + ticks);
            if (close == std::string::npos) break;
            checkCode(checker, document, line, text.substr(i + ticks, close - i - ticks));
            i = close + ticks;
        } else if (text.compare(i, 2, "](") == 0) {
            std::size_t close = text.find(')', i + 2);
            if (close == std::string::npos) break;
            checker.link(document, line, text.substr(i + 2, close - i - 2));
            i = close + 1;
        } else {
            ++i;
        }
    }
}

void checkDocument(Checker& checker, const fs::path& root, const std::string& document) {
    std::ifstream in(root / document);
    std::string text;
    bool inFence = false;
    bool commands = false;
    for (long line = 1; std::getline(in, text); ++line) {
        const std::size_t start = text.find_first_not_of(" \t");
        if (start != std::string::npos && text.compare(start, 3, "```") == 0) {
            if (!inFence) {
                std::string info = text.substr(start + 3);
                info.erase(std::remove(info.begin(), info.end(), ' '), info.end());
                commands = info == "sh";
            }
            inFence = !inFence;
            continue;
        }
        if (inFence) {
            if (commands) checkCode(checker, document, line, text);
        } else {
            checkProse(checker, document, line, text);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zel_doc_check ROOT OUTPUTS\n";
        return 2;
    }
    const fs::path root = argv[1];
    Outputs outputs;
    if (!readOutputs(argv[2], outputs)) {
        std::cerr << "zel_doc_check: cannot read " << argv[2] << "\n";
        return 2;
    }
    std::vector<std::string> documents;
    if (fs::is_regular_file(root / "README.md")) documents.push_back("README.md");
    std::error_code error;
    for (auto it = fs::directory_iterator(root / "docs", error); !error && it != fs::directory_iterator();
         it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".md")
            documents.push_back("docs/" + it->path().filename().string());
    if (error || documents.empty()) {
        std::cerr << "zel_doc_check: cannot read the documents of " << root << "\n";
        return 2;
    }
    std::sort(documents.begin(), documents.end());
    Checker checker(root, outputs);
    for (const std::string& document : documents) checkDocument(checker, root, document);
    std::cout << documents.size() << " documents, " << checker.references << " names, " << checker.faults
              << " faults\n";
    return checker.faults == 0 ? 0 : 1;
}
