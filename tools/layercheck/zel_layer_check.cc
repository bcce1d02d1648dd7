// tools/layercheck/zel_layer_check.cc
// Checks that the two database layers stand side by side: neither reaches
// the other's headers or the other database's stand-in, what both share
// reaches neither, and the layers build on nothing of the bindings, which
// build on them. A file's rule is its place:
//   NBX      udf/, libs/nb*/, tools/nbxrun/, and the files of bindings/ whose
//            name says "nbx": must not reach the Oracle side;
//   Oracle   oracle/, libs/ora*/, and the files of bindings/ whose name says
//            "oracle": must not reach the NBX side;
//   neither  kernel/, engines/, statres/, bstat/, stored/ and every other
//            file of bindings/ (the engine tables): must reach neither side.
// The NBX side is the NBX files and platform/nbx/, the Oracle side the
// Oracle files and platform/oci/. On top, udf/ and oracle/ must not reach
// bindings/.
//
// "Reach" follows includes transitively, both #include "..." and
// #include <...>: a path names the repository's file that the compiler
// would find (a "..." path beside the including file first, then from the
// root, a <...> path from the root); a path that names no file of the
// repository (a system header, or a file that does not exist) is judged by
// its text and followed no further. The files that a file reaches are worked
// out once per group of files that include each other, and every file reached
// is judged by its own place as well.
//
//   zel_layer_check ROOT
// Every .cc and .h below ROOT is read, except in tests/, bench/, fuzz/,
// build*/ and hidden folders. Each fault goes to standard output: the file,
// the line of the include, the include as written, the rule, and the chain
// of includes from that include to the file that breaks the rule; then a
// summary. Exit status 0 when everything holds, 1 when not, 2 when ROOT
// cannot be read.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/common/zel_source_files.h"

namespace fs = std::filesystem;

namespace {

enum class Rule { none, nbx, oracle, neither };

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

Rule ruleOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (startsWith(path, "bindings/")) {
        if (name.find("nbx") != std::string::npos) return Rule::nbx;
        if (name.find("oracle") != std::string::npos) return Rule::oracle;
        return Rule::neither;
    }
    if (startsWith(path, "udf/") || startsWith(path, "libs/nb") || startsWith(path, "tools/nbxrun/")) return Rule::nbx;
    if (startsWith(path, "oracle/") || startsWith(path, "libs/ora")) return Rule::oracle;
    for (const char* folder : {"kernel/", "engines/", "statres/", "bstat/", "stored/"})
        if (startsWith(path, folder)) return Rule::neither;
    return Rule::none;
}

bool nbxSide(const std::string& path) { return ruleOf(path) == Rule::nbx || startsWith(path, "platform/nbx/"); }
bool oracleSide(const std::string& path) {
    return ruleOf(path) == Rule::oracle || startsWith(path, "platform/oci/");
}
bool layer(const std::string& path) { return startsWith(path, "udf/") || startsWith(path, "oracle/"); }

// What a file must not reach, each with the text of its fault.
struct Ban {
    const char* fault;
    bool (*applies)(const std::string& file);
    bool (*banned)(const std::string& reached);
};

const Ban kBans[] = {
    {"an NBX file reaches the Oracle side", [](const std::string& f) { return ruleOf(f) == Rule::nbx; }, oracleSide},
    {"an Oracle file reaches the NBX side", [](const std::string& f) { return ruleOf(f) == Rule::oracle; }, nbxSide},
    {"a file of neither layer reaches a layer", [](const std::string& f) { return ruleOf(f) == Rule::neither; },
     [](const std::string& r) { return nbxSide(r) || oracleSide(r); }},
    {"a layer reaches the bindings, which build on it", layer,
     [](const std::string& r) { return startsWith(r, "bindings/"); }},
};

struct Include {
    long line;
    std::string written;   // as it stands between the quotes or brackets
    int target;            // the node it names
};

// A file of the repository, or a path that names none (not followed).
struct Node {
    std::string path;
    bool file = false;
    std::vector<Include> includes;
};

// The path of an #include "..." or #include <...> line, with its form
// ('"' or '<'); empty for any other line.
std::string includedPath(const std::string& line, char& form) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    const std::size_t open = line.find_first_not_of(" \t", i + 7);
    if (open == std::string::npos || (line[open] != '"' && line[open] != '<')) return "";
    form = line[open];
    const std::size_t close = line.find(form == '"' ? '"' : '>', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

class IncludeGraph {
public:
    explicit IncludeGraph(fs::path root) : root_(std::move(root)) {}

    // The node of a path relative to the root; a file's includes are read
    // when its node is made. A path outside the root names no file.
    int node(const std::string& path) {
        const auto found = index_.find(path);
        if (found != index_.end()) return found->second;
        const int id = static_cast<int>(nodes_.size());
        index_.emplace(path, id);
        const bool inside = !startsWith(path, "..") && !fs::path(path).is_absolute();
        nodes_.push_back({path, inside && fs::is_regular_file(root_ / path), {}});
        if (nodes_[id].file) readIncludes(id);
        return id;
    }

    const Node& operator[](int id) const { return nodes_[id]; }
    int size() const { return static_cast<int>(nodes_.size()); }

    // Whether `from` reaches (or is) a node that kBans[ban] bans. What each
    // node reaches is worked out once.
    bool reaches(int from, std::size_t ban) {
        closeAll();
        return (reached_[component_[from]] >> ban & 1u) != 0;
    }

    // The shortest chain of includes from `from` to a node for which banned
    // holds, or empty.
    std::vector<int> chainTo(int from, bool (*banned)(const std::string&)) const {
        std::vector<int> previous(nodes_.size(), -2);
        std::vector<int> queue{from};
        previous[from] = -1;
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const int id = queue[at];
            if (banned(nodes_[id].path)) {
                std::vector<int> chain;
                for (int step = id; step != -1; step = previous[step]) chain.push_back(step);
                std::reverse(chain.begin(), chain.end());
                return chain;
            }
            for (const Include& include : nodes_[id].includes) {
                if (previous[include.target] != -2) continue;
                previous[include.target] = id;
                queue.push_back(include.target);
            }
        }
        return {};
    }

private:
    void readIncludes(int id) {
        const std::string path = nodes_[id].path;
        std::ifstream in(root_ / path);
        std::string line;
        for (long number = 1; std::getline(in, line); ++number) {
            char form = 0;
            const std::string written = includedPath(line, form);
            if (written.empty()) continue;
            const int target = node(resolve(path, written, form));
            nodes_[id].includes.push_back({number, written, target});
        }
    }

    // The path from the root that the compiler finds for an include of
    // `from`; the written path where it names no file of the repository.
    std::string resolve(const std::string& from, const std::string& written, char form) const {
        std::vector<fs::path> candidates;
        if (form == '"') candidates.push_back((fs::path(from).parent_path() / written).lexically_normal());
        candidates.push_back(fs::path(written).lexically_normal());
        for (const fs::path& candidate : candidates) {
            const std::string text = candidate.generic_string();
            if (text.empty() || startsWith(text, "..") || candidate.is_absolute()) continue;
            if (fs::is_regular_file(root_ / candidate)) return text;
        }
        return fs::path(written).lexically_normal().generic_string();
    }

    // The bans that a node's own path breaks, one bit per entry of kBans.
    static uint32_t bansOf(const std::string& path) {
        uint32_t bits = 0;
        for (std::size_t ban = 0; ban < std::size(kBans); ++ban)
            if (kBans[ban].banned(path)) bits |= 1u << ban;
        return bits;
    }

    // Groups the nodes into strongly connected components (Tarjan); what a
    // group reaches is what its members are and what the groups they include
    // reach, which the algorithm has finished before it.
    void closeAll() {
        if (static_cast<int>(component_.size()) == size()) return;
        const int n = size();
        component_.assign(n, -1);
        reached_.clear();
        std::vector<int> order(n, -1), low(n, 0), stack;
        std::vector<bool> onStack(n, false);
        int counter = 0;
        std::function<void(int)> visit = [&](int v) {
            order[v] = low[v] = counter++;
            stack.push_back(v);
            onStack[v] = true;
            for (const Include& include : nodes_[v].includes) {
                const int w = include.target;
                if (order[w] == -1) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], order[w]);
                }
            }
            if (low[v] != order[v]) return;
            const int group = static_cast<int>(reached_.size());
            std::vector<int> members;
            int w = -1;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[w] = false;
                component_[w] = group;
                members.push_back(w);
            } while (w != v);
            uint32_t reached = 0;
            for (int member : members) {
                reached |= bansOf(nodes_[member].path);
                for (const Include& include : nodes_[member].includes)
                    if (component_[include.target] != group) reached |= reached_[component_[include.target]];
            }
            reached_.push_back(reached);
        };
        for (int v = 0; v < n; ++v)
            if (order[v] == -1) visit(v);
    }

    fs::path root_;
    std::vector<Node> nodes_;
    std::map<std::string, int> index_;
    std::vector<int> component_;   // node -> its group
    std::vector<uint32_t> reached_;   // group -> the bans it reaches
};

// Reports the faults of one file: one per include and broken rule, with the
// shortest chain to a file that breaks it.
int checkFile(IncludeGraph& graph, int id) {
    const Node& node = graph[id];
    int faults = 0;
    for (std::size_t index = 0; index < std::size(kBans); ++index) {
        const Ban& ban = kBans[index];
        if (!ban.applies(node.path)) continue;
        for (const Include& include : node.includes) {
            if (!graph.reaches(include.target, index)) continue;
            ++faults;
            std::cout << node.path << ":" << include.line << ": includes \"" << include.written
                      << "\": " << ban.fault << ":";
            const std::vector<int> chain = graph.chainTo(include.target, ban.banned);
            for (std::size_t i = 0; i < chain.size(); ++i)
                std::cout << (i == 0 ? " " : " -> ") << graph[chain[i]].path;
            std::cout << "\n";
        }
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
    IncludeGraph graph(root);
    for (const fs::path& file : files) graph.node(file.generic_string());
    // Every file reached is judged, the ones outside the walk too, in the
    // order of their paths.
    std::vector<int> judged;
    for (int id = 0; id < graph.size(); ++id)
        if (graph[id].file) judged.push_back(id);
    std::sort(judged.begin(), judged.end(), [&](int a, int b) { return graph[a].path < graph[b].path; });
    int faults = 0;
    for (int id : judged) faults += checkFile(graph, id);
    std::cout << judged.size() << " files, " << faults << " faults\n";
    return faults == 0 ? 0 : 1;
}
