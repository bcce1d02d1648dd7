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

// A node of another producer's tree: each child carries its own predicate,
// the second child the complement of the first (which the reader ignores):
// "lessThan" and "greaterOrEqual" on a numeric column; on a categorical one
// a set of two categories ("or" of "equal") and an "and" of "notEqual".
inline void genericTreeNode(std::string& out, int depth, int maxDepth, unsigned path, bool first) {
    const TreeColumn& c = kColumns[(depth - 1 + 10) % 10];
    const std::string field = "field=\"" + std::string(c.name) + "\" ";
    out += "<Node score=\"";
    out += kClasses[path % 3];
    out += "\" recordCount=\"" + std::to_string(20 + path % 97) + "\">";
    if (depth == 0) {
        out += "<True/>";
    } else if (c.numeric) {
        out += "<Predicate " + field + "operator=\"" + (first ? "lessThan" : "greaterOrEqual") + "\" value=\"" +
               std::to_string(50 + ((path / 2) * 37) % 50) + ".5\"/>";
    } else {
        const char* a = kCategories[(path / 2) % 4];
        const char* b = kCategories[(path / 2 + 1) % 4];
        out += std::string("<CompoundPredicate booleanOperator=\"") + (first ? "or" : "and") + "\">";
        for (const char* v : {a, b})
            out += "<Predicate " + field + "operator=\"" + (first ? "equal" : "notEqual") + "\" value=\"" + v +
                   "\"/>";
        out += "</CompoundPredicate>";
    }
    for (int k = 0; k < 3; ++k) {
        out += "<ScoreDistribution value=\"" + std::string(kClasses[k]) + "\" recordCount=\"" +
               std::to_string(1 + (path + static_cast<unsigned>(k) * 5) % 17) + "\"/>";
    }
    if (depth < maxDepth) {
        genericTreeNode(out, depth + 1, maxDepth, path * 2, true);
        genericTreeNode(out, depth + 1, maxDepth, path * 2 + 1, false);
    }
    out += "</Node>";
}

// Another producer's tree document (generic predicate mode, its own
// Application in the header). Depth 11 is about 1.2 MB.
inline std::string genericTreeDocument(int depth) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"1.1\">"
                      "<Header copyright=\"c\"><Application name=\"another producer\" version=\"4.2\"/></Header>"
                      "<DataDictionary numberOfFields=\"11\">";
    for (const TreeColumn& c : kColumns) {
        doc += "<DataField name=\"" + std::string(c.name) + "\" optype=\"" +
               (c.numeric ? "continuous" : "categorical") + "\"/>";
    }
    doc += "<DataField name=\"CLASS\" optype=\"categorical\"/></DataDictionary>"
           "<TreeModel modelName=\"bench\" functionName=\"classification\"><MiningSchema>";
    for (const TreeColumn& c : kColumns) doc += "<MiningField name=\"" + std::string(c.name) + "\"/>";
    doc += "<MiningField name=\"CLASS\" usageType=\"predicted\"/></MiningSchema>\n";
    genericTreeNode(doc, 0, depth, 1, true);
    return doc + "</TreeModel></PMML>\n";
}

}  // namespace zelbench

#endif
