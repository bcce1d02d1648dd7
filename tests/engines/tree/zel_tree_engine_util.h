// Helpers of the tree engine's entry-point tests: PMML fixtures, an open
// handle that frees itself, and row strings.
#ifndef ZEL_TREE_ENGINE_UTIL_H
#define ZEL_TREE_ENGINE_UTIL_H

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engines/tree/zel_tree_engine.h"

inline std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/tree/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with the first occurrence of each `from` replaced by `to`.
inline std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) {
        size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

class OpenModel {
public:
    explicit OpenModel(const std::string& pmml) {
        status = zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle);
    }
    // Keeps the node tree that scoring through the flat walk releases.
    struct KeepNodeTree {};
    OpenModel(const std::string& pmml, KeepNodeTree) {
        status = openTreeModel(pmml.data(), static_cast<long>(pmml.size()), nullptr, &handle, true);
    }
    ~OpenModel() { (void)zelTreeClassifModelFree(handle); }
    OpenModel(const OpenModel&) = delete;
    OpenModel& operator=(const OpenModel&) = delete;

    struct Scored {
        short status;
        std::string label;   // "(null)" for a null label
        double confidence;
        int labelSet;
        int confidenceSet;
    };
    Scored fetch(const std::string& row) {
        ZELModelPredictedClass* result = nullptr;
        short s = zelTreeClassifModelFetch(handle, row.c_str(), &result);
        return {s, result->classLabel != nullptr ? result->classLabel : "(null)", result->confidence,
                result->classLabelSet, result->confidenceSet};
    }

    short status;
    TreeScoringHandle* handle = nullptr;
};

// <row><column name="AGE">25</column>...</row>; a null value leaves the
// column out.
inline std::string row(std::initializer_list<std::pair<const char*, const char*>> columns) {
    std::string text = "<row>";
    for (const auto& [name, value] : columns) {
        if (value == nullptr) continue;
        text += std::string("<column name=\"") + name + "\">" + value + "</column>";
    }
    return text + "</row>";
}

#endif
