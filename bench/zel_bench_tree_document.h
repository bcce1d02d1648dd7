// bench/zel_bench_tree_document.h
// The tree model the apply and open benchmarks score: a full binary tree of
// the given depth over ten columns (7 numeric, 3 categorical), three classes
// with a ScoreDistribution per node. Depth 10 is about 420 KB of PMML; each
// further level doubles it.
#ifndef ZEL_BENCH_TREE_DOCUMENT_H
#define ZEL_BENCH_TREE_DOCUMENT_H

#include <string>

namespace zelbench {

struct TreeColumn {
    const char* name;
    bool numeric;
};

inline const TreeColumn kColumns[] = {
    {"AGE", true},     {"INCOME", true}, {"CITY", false},  {"CHILDREN", true}, {"BALANCE", true},
    {"SEGMENT", false}, {"TENURE", true}, {"SCORE", true}, {"REGION", false},   {"VISITS", true},
};
inline const char* const kCategories[] = {"north", "south", "east", "west"};
inline const char* const kClasses[] = {"good", "fair", "poor"};

// A node at depth d tests column d % 10: a numeric column "lessThan" a
// threshold that depends on the path, a categorical one "equal" a category.
inline void treeNode(std::string& out, int depth, int maxDepth, unsigned path, bool first) {
    const TreeColumn& c = kColumns[(depth - 1 + 10) % 10];
    out += "<Node score=\"";
    out += kClasses[path % 3];
    out += "\">";
    if (depth == 0 || !first) {
        out += "<True/>";
    } else if (c.numeric) {
        out += "<Predicate field=\"" + std::string(c.name) + "\" operator=\"lessThan\" value=\"" +
               std::to_string(50 + (path * 37) % 50) + "\"/>";
    } else {
        out += "<Predicate field=\"" + std::string(c.name) + "\" operator=\"equal\" value=\"" +
               kCategories[path % 4] + "\"/>";
    }
    for (int k = 0; k < 3; ++k) {
        out += "<ScoreDistribution value=\"" + std::string(kClasses[k]) + "\" recordCount=\"" +
               std::to_string(1 + (path + static_cast<unsigned>(k) * 5) % 17) + "\"/>";
    }
    if (depth < maxDepth) {
        treeNode(out, depth + 1, maxDepth, path * 2, true);
        treeNode(out, depth + 1, maxDepth, path * 2 + 1, false);
    }
    out += "</Node>";
}

// With the system's own application name in the header the engine compiles
// the predicates into split conditions (as for a converted old result);
// without it, it evaluates them per row (a document of another producer).
inline std::string treeDocument(bool splitMode, int depth) {
    std::string doc = "<?xml version=\"1.0\"?><PMML version=\"1.1\">";
    if (splitMode) doc += "<Header><Application name=\"zel scoring kernel\" version=\"1.0\"/></Header>";
    doc += "<DataDictionary>";
    for (const TreeColumn& c : kColumns) {
        doc += "<DataField name=\"" + std::string(c.name) + "\" optype=\"" +
               (c.numeric ? "continuous" : "categorical") + "\"/>";
    }
    doc += "<DataField name=\"CLASS\" optype=\"categorical\"/></DataDictionary>"
           "<TreeModel modelName=\"bench\"><MiningSchema>";
    for (const TreeColumn& c : kColumns) doc += "<MiningField name=\"" + std::string(c.name) + "\"/>";
    doc += "<MiningField name=\"CLASS\" usageType=\"predicted\"/></MiningSchema>";
    treeNode(doc, 0, depth, 1, true);
    return doc + "</TreeModel></PMML>";
}

}  // namespace zelbench

#endif
