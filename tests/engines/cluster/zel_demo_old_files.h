// Old demographic clustering result files for the import tests, written by
// the result's own old-form writer (saveResultsV6) from results built field
// by field, and the checked-in copies of them under
// tests/data/engines/cluster/. Regenerate those with
//   ZEL_REGENERATE_DEMO_MODELS=1 build/bin/engines_cluster_tests --gtest_filter='DemoTestFiles.*'
#ifndef ZEL_DEMO_OLD_FILES_H
#define ZEL_DEMO_OLD_FILES_H

#include <memory>
#include <string>
#include <vector>

#include "engines/cluster/zel_demo_kernel.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/results/zel_clustering_result.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zeldemofiles {

using zelclustermodel::ModelBuilder;

// The full model: discrete numeric "rooms" {1, 2, 3, 4}, categorical
// "color" {red, green, blue}, supplementary categorical "region", continuous
// "income" (10 buckets from 0 to 100); three clusters; field weights,
// distance units and weighting types; 5 passes. With emptyMiddle, cluster
// "1" holds no record.
inline void buildFull(ModelBuilder& b, bool emptyMiddle = false) {
    b.discreteNumeric("rooms", {1, 2, 3, 4}, {10, 12, 8, 6});
    b.categorical("color", {"red", "green", "blue"}, {14, 12, 10});
    b.categorical("region", {"north", "south"}, {20, 16});
    b.supplementary();
    const std::vector<double> low = {5, 12, 15, 18, 22, 25, 8, 14, 19, 11, 16, 21};
    const std::vector<double> middle = {45, 52, 48, 55, 41, 58, 50, 47, 44, 53, 49, 51};
    const std::vector<double> high = {75, 82, 91, 68, 88, 79, 85, 95, 72, 77, 84, 90};
    std::vector<double> all = low;
    if (!emptyMiddle) all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), high.begin(), high.end());
    b.continuousField("income", 10, 0.0, 100.0, all);
    b.begin();
    b.cluster("0", {{6, 4, 1, 1}, {9, 2, 1}, {8, 4}}, {low});
    if (emptyMiddle) {
        b.cluster("1", {{0, 0, 0, 0}, {0, 0, 0}, {0, 0}}, {{}});
    } else {
        b.cluster("1", {{3, 6, 2, 1}, {3, 8, 1}, {6, 6}}, {middle});
    }
    b.cluster("2", {{1, 2, 5, 4}, {2, 2, 8}, {6, 6}}, {high});
    ZELDClusteringResult& r = b.result;
    r.setNbOfPasses(5);
    r.setAccuracy(0.75);
    r.setDiscrFieldDistanceUnits(ModelBuilder::list({1.5}).get());
    r.setContFieldDistanceUnits(ModelBuilder::list({12.0}).get());
    r.setDiscrFieldWeights(ModelBuilder::list({1.5, 0.75}).get());
    r.setContFieldWeights(ModelBuilder::list({2.0}).get());
    ZELArray<ZEL_WeightingType> discreteTypes(ZEL_WEIGHTING_NONE, 2);
    discreteTypes.addAsLast(ZEL_WEIGHTING_PROB);
    discreteTypes.addAsLast(ZEL_WEIGHTING_INFO);
    r.setDiscrValueWeightingTypes(&discreteTypes);
    ZELArray<ZEL_WeightingType> continuousTypes(ZEL_WEIGHTING_NONE, 2);
    continuousTypes.addAsLast(ZEL_WEIGHTING_PROB);
    r.setContValueWeightingTypes(&continuousTypes);
}

// The small model of the value-similarity part's tests: categorical "a"
// {x, y} and "b" {p, q, r}, discrete numeric "n" {1, 2, 3}; two clusters.
inline void buildSmall(ModelBuilder& b) {
    b.categorical("a", {"x", "y"}, {5, 3});
    b.categorical("b", {"p", "q", "r"}, {3, 3, 2});
    b.discreteNumeric("n", {1, 2, 3}, {4, 2, 2});
    b.begin();
    b.cluster("0", {{4, 1}, {2, 2, 1}, {3, 1, 1}});
    b.cluster("1", {{1, 2}, {1, 1, 1}, {1, 1, 1}});
    b.result.setNbOfPasses(2);
    b.result.setDiscrFieldDistanceUnits(ModelBuilder::list({1.0}).get());
}

// A value-similarity part for "color" that makes green close to red.
inline const char* colorPart() { return "1\r\ncolor\r\n3\r\n1\r\n0.9 1\r\n0 0.2 1\r\n"; }

inline std::string fullText(bool emptyMiddle = false) {
    ModelBuilder b;
    buildFull(b, emptyMiddle);
    return b.oldResultText();
}

inline std::string smallText() {
    ModelBuilder b;
    buildSmall(b);
    return b.oldResultText();
}

inline std::string dataPath(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/engines/cluster/" + name;
}

// The checked-in files: name and the text the builders write.
struct CheckedIn {
    const char* name;
    std::string (*text)();
};
inline const CheckedIn kCheckedIn[] = {
    {"demo_full_62.res", [] { return fullText(); }},
    {"demo_full_62_part.res", [] { return fullText() + colorPart(); }},
    {"demo_empty_cluster_62.res", [] { return fullText(true); }},
    {"demo_small_62.res", [] { return smallText(); }},
};

// A kernel loaded from an old result file (application mode), with the
// feeder that scores rows as the engine's open does.
struct LoadedFile {
    short status = 0;
    std::unique_ptr<ZELDemoClusteringKernel> kernel;
    std::unique_ptr<ZELDClusteringResult> result;
    std::unique_ptr<ZELDSingleRecordFeeder> feeder;
    ZELModelAssignedCluster record{};

    LoadedFile(const std::string& path, int importSetUp) {
        kernel = std::make_unique<ZELDemoClusteringKernel>(status, 2);
        ZELDClusteringResult* loaded = nullptr;
        status = kernel->loadResultFile(path.c_str(), loaded, importSetUp);
        result.reset(loaded);
        if (status < 0) return;
        ZELArray<ZELField*> fields(nullptr, 2);
        for (long i = 0; i < kernel->categoricalFields->size(); ++i) fields.addAsLast(kernel->categoricalFields->get(i));
        for (long i = 0; i < kernel->discreteNumericFields->size(); ++i) {
            fields.addAsLast(kernel->discreteNumericFields->get(i));
        }
        for (long i = 0; i < kernel->continuousFields->size(); ++i) fields.addAsLast(kernel->continuousFields->get(i));
        feeder = std::make_unique<ZELDSingleRecordFeeder>();
        (void)feeder->setFields(&fields);
        feeder->allValuesAreValid(0);
    }
    ~LoadedFile() {
        feeder.reset();
        kernel.reset();
        result.reset();
    }
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;

    const ZELModelAssignedCluster* fetch(const std::string& row) {
        if (feeder->setRecordValues(row.c_str()) < 0) return nullptr;
        (void)kernel->scoreRecord(record);
        return &record;
    }
};

// A row of the full model; a null value leaves its column out.
inline std::string row(const char* rooms, const char* color, const char* income, const char* region = nullptr) {
    std::string text;
    if (rooms != nullptr) text += zelclustermodel::column("rooms", rooms);
    if (color != nullptr) text += zelclustermodel::column("color", color);
    if (income != nullptr) text += zelclustermodel::column("income", income);
    if (region != nullptr) text += zelclustermodel::column("region", region);
    return text;
}

// Rows of the full model: known, unknown, missing and out-of-range values.
inline const std::vector<std::string>& rows() {
    static const std::vector<std::string> all = {
        row("1", "red", "12"),       row("2", "green", "50", "south"), row("4", "blue", "88"),
        row("3", "green", "75"),     row("1", "blue", "47"),           row(nullptr, "red", "90"),
        row("2", nullptr, nullptr),  row("4", "purple", "-20"),        row("3", "red", "250"),
        row(nullptr, nullptr, "33"), row("2", "green", nullptr, "north"),
    };
    return all;
}

// Both scorings of one row gave the same clusters, scores and confidence.
inline void expectSameRecord(const ZELModelAssignedCluster* a, const ZELModelAssignedCluster* b, const std::string& text) {
    ASSERT_NE(nullptr, a) << text;
    ASSERT_NE(nullptr, b) << text;
    EXPECT_EQ(a->clusterId1Set, b->clusterId1Set) << text;
    EXPECT_EQ(a->clusterId1, b->clusterId1) << text;
    EXPECT_NEAR(a->score1, b->score1, 1e-12) << text;
    EXPECT_EQ(a->clusterId2Set, b->clusterId2Set) << text;
    EXPECT_EQ(a->clusterId2, b->clusterId2) << text;
    EXPECT_NEAR(a->score2, b->score2, 1e-12) << text;
    EXPECT_EQ(a->confidenceSet, b->confidenceSet) << text;
    EXPECT_NEAR(a->confidence, b->confidence, 1e-12) << text;
}

// The PMML file as the UTF-16BE text a database stores.
inline std::string storedText(const std::string& path) {
    return zelclustermodel::pmmlAsUTF16(zeltest::readFile(path));
}

}  // namespace zeldemofiles

#endif
