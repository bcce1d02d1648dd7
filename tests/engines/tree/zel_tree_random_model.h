// A random split-mode tree model for the scoring tests of the tree engine.
#ifndef ZEL_TREE_RANDOM_MODEL_H
#define ZEL_TREE_RANDOM_MODEL_H

#include <random>
#include <string>

namespace zeltreetest {

inline const char* const kCategories[] = {"a", "b", "c", "d", "e"};

// A random split-mode tree over X (continuous) and C (categorical): first
// children test X < t, C equal one category, or C in a set ("or" of
// equals); some nodes are leaves without a distribution.
inline void randomNode(std::string& out, std::mt19937& random, int depth, bool first) {
    out += std::string("<Node score=\"") + (random() % 2 ? "yes" : "no") + "\">";
    if (first) {
        switch (random() % 3) {
            case 0:
                out += "<Predicate field=\"X\" operator=\"lessThan\" value=\"" + std::to_string(random() % 100) + "\"/>";
                break;
            case 1:
                out += std::string("<Predicate field=\"C\" operator=\"equal\" value=\"") + kCategories[random() % 5] + "\"/>";
                break;
            default:
                out += std::string("<CompoundPredicate booleanOperator=\"or\">") +
                       "<Predicate field=\"C\" operator=\"equal\" value=\"" + kCategories[random() % 5] + "\"/>" +
                       "<Predicate field=\"C\" operator=\"equal\" value=\"" + kCategories[random() % 5] + "\"/>" +
                       "</CompoundPredicate>";
        }
    } else {
        out += "<True/>";
    }
    if (random() % 5 != 0) {
        out += "<ScoreDistribution value=\"yes\" recordCount=\"" + std::to_string(random() % 20) + "\"/>";
        out += "<ScoreDistribution value=\"no\" recordCount=\"" + std::to_string(random() % 20) + "\"/>";
    }
    if (depth < 7 && random() % 4 != 0) {
        randomNode(out, random, depth + 1, true);
        randomNode(out, random, depth + 1, false);
    }
    out += "</Node>";
}

inline std::string randomTree(unsigned seed) {
    std::mt19937 random(seed);
    std::string doc =
        "<PMML version=\"1.1\"><Header><Application name=\"zel scoring kernel\" version=\"1.0\"/></Header>"
        "<DataDictionary><DataField name=\"X\" optype=\"continuous\"/><DataField name=\"C\" optype=\"categorical\"/>"
        "<DataField name=\"Y\" optype=\"categorical\"/></DataDictionary><TreeModel><MiningSchema>"
        "<MiningField name=\"X\"/><MiningField name=\"C\"/><MiningField name=\"Y\" usageType=\"predicted\"/>"
        "</MiningSchema>";
    randomNode(doc, random, 0, false);
    return doc + "</TreeModel></PMML>";
}

}  // namespace zeltreetest

#endif
