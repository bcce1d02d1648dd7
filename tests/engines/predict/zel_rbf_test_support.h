// tests/engines/predict/zel_rbf_test_support.h
// Helpers of the RBF engine's tests: an open handle on a document (closed at
// the end), the network and model behind it, and the folder's data files.
#ifndef ZEL_RBF_TEST_SUPPORT_H
#define ZEL_RBF_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engines/predict/zel_rbf_engine.h"
#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"
#include "engines/predict/zel_rbf_predictor.h"
#include "tests/engines/predict/zel_rbf_document.h"
#include "tests/engines/predict/zel_regression_test_support.h"

namespace rbftest {

using rbfdoc::Field;
using rbfdoc::Kind;
using rbfdoc::Region;
using regressiontest::MessageScope;
using regressiontest::predictData;
using regressiontest::row;
using regressiontest::TempFile;

inline short open(const std::string& text, ZELRBFPredictionHandle** handle) {
    const std::string bytes = rbfdoc::stored(text);
    return zelRBFPredictionModelOpen(bytes.data(), static_cast<long>(bytes.size()), 0, nullptr, nullptr, handle);
}

// A handle on a document, freed at the end.
struct RBFHandle {
    explicit RBFHandle(const std::string& text) { status = open(text, &handle); }
    ~RBFHandle() { EXPECT_EQ(0, zelRBFPredictionModelFree(handle)); }
    RBFHandle(const RBFHandle&) = delete;
    RBFHandle& operator=(const RBFHandle&) = delete;

    // Scores one row; the record's quantiles are never set.
    ZELModelPredictedValue fetch(const std::string& rowString, short expectedStatus = 0) {
        ZELModelPredictedValue* result = nullptr;
        EXPECT_EQ(expectedStatus, zelRBFPredictionModelFetch(handle, rowString.c_str(), &result)) << rowString;
        EXPECT_EQ(&handle->result, result);
        EXPECT_EQ(-1.0, result->lowerQuantile);
        EXPECT_EQ(-1.0, result->upperQuantile);
        EXPECT_EQ(0, result->lowerQuantileSet);
        EXPECT_EQ(0, result->upperQuantileSet);
        return *result;
    }
    ZELRBFModel& model() { return *handle->model; }
    ZELRBFNetwork& network() { return *handle->predictor->network; }

    ZELRBFPredictionHandle* handle = nullptr;
    short status = -1;
};

// "id(centre index)" of every node in pre-order, constant regions marked c.
inline std::string tree(ZELRBFTreeNode* root) {
    std::string text;
    for (ZELRBFTreeNode* n = root->first(0); n != nullptr; n = ZELRBFTreeNode::next(n, 0)) {
        const ZELRBFRegion* region = n->getRegion();
        text += std::to_string(region->getId()) + "(" + std::to_string(region->centreIndex) + ")" +
                (region->isConstant ? "c " : " ");
    }
    return text;
}

inline std::string rbfData(const std::string& name) { return predictData(name); }

// Rows of the twin fixture (rbf_twin.pmml): x, c and d, some of them missing.
inline std::vector<std::string> twinRows() {
    std::vector<std::string> rows;
    const char* colours[] = {"red", "blue", "green"};
    for (int i = 0; i < 36; ++i) {
        std::vector<std::pair<std::string, std::string>> columns;
        if (i % 7 != 3) columns.emplace_back("x", std::to_string(i * 3 % 100) + ".25");
        if (i % 5 != 4) columns.emplace_back("c", colours[i % 3]);
        if (i % 4 != 1) columns.emplace_back("d", std::to_string(i % 3 + 1));
        rows.push_back(row(columns));
    }
    return rows;
}

// What a fetch gives of a row.
struct Scored {
    double value;
    int valued;
    int region;
    bool operator==(const Scored& o) const { return value == o.value && valued == o.valued && region == o.region; }
};

// The rows scored one by one; empty after a failed fetch.
inline std::vector<Scored> scoreAll(ZELRBFPredictionHandle* handle, const std::vector<std::string>& rows) {
    std::vector<Scored> scores;
    for (const std::string& r : rows) {
        ZELModelPredictedValue* result = nullptr;
        const short status = zelRBFPredictionModelFetch(handle, r.c_str(), &result);
        if (status < 0 || result == nullptr) return {};
        scores.push_back({result->predictedValue, result->predictedValueSet, result->regionId});
    }
    return scores;
}

}  // namespace rbftest

#endif
