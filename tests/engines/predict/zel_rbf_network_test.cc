// tests/engines/predict/zel_rbf_network_test.cc
// Networks built from the small models of tests/data/engines/predict: the
// tree that the regions' parent names give, refused region lists, and the
// region arrays in the model's dimension order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/predict/zel_rbf_test_support.h"

namespace zel_rbf_network_test {

using namespace rbftest;

std::vector<double> items(const ZELArray<double>* array) {
    std::vector<double> values;
    for (long i = 0; array != nullptr && i < array->size(); ++i) values.push_back(array->get(i));
    return values;
}

TEST(RBFNetwork, BuildsTheTreeThatTheParentNamesGive) {
    struct Case {
        const char* file;
        short status;
        std::vector<std::string> messages;   // of a failed open
        const char* tree;
        long centres;
        int constant;
    } cases[] = {
        {"rbf_root_only.pmml", 0, {}, "1(0) ", 1, 0},
        {"rbf_two_sons.pmml", 0, {}, "1(0) 2(-1)c 3(1) ", 2, 1},
        // List order decides the sons; position says otherwise.
        {"rbf_out_of_order.pmml", 0, {}, "1(0) 3(1) 5(3) 4(4) 2(2) ", 5, 0},
        // Two leaves named 2: the first in pre-order takes the first pair.
        {"rbf_repeated_ids.pmml", 0, {}, "1(0) 2(1) 4(3) 6(4) 2(2) 5(5) 7(6) ", 7, 0},
        {"rbf_odd_regions.pmml", -2, {"3233 (E)"}, "", 0, 0},
        {"rbf_parent_not_leaf.pmml", -2, {"3233 (E)"}, "", 0, 0},
        // An active categorical field without categories: the reader refuses it.
        {"rbf_no_categories.pmml", -2, {"2523 (E)", "3226 (E)"}, "", 0, 0},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDiagnosticCapture quiet;
        RBFHandle h(regressiontest::readFile(rbfData(c.file)));
        EXPECT_EQ(c.status, h.status) << c.file;
        if (c.status < 0) {
            EXPECT_EQ(nullptr, h.handle) << c.file;
            EXPECT_EQ(c.messages, messages.reported()) << c.file;
            continue;
        }
        ASSERT_NE(nullptr, h.handle) << c.file;
        ZELRBFNetwork& network = h.network();
        EXPECT_EQ(c.tree, tree(network.root)) << c.file;
        EXPECT_EQ(c.centres, network.centres->size()) << c.file;
        EXPECT_EQ(c.constant, network.hasConstantRegions) << c.file;
        for (long i = 0; i < network.centres->size(); ++i) EXPECT_EQ(i, network.centres->get(i)->centreIndex);
        // Every region was used up.
        EXPECT_EQ(0, h.model().predictionResult->partitions->size()) << c.file;
        EXPECT_EQ(network.rootRegion->distanceUnits, h.model().defaultDistanceUnits) << c.file;
    }
}

TEST(RBFNetwork, RegionArraysFollowTheModelsDimensionOrder) {
    MessageScope messages;
    ZELDiagnosticCapture quiet;
    struct Case {
        const char* file;
        std::vector<double> centre;
        std::vector<double> units;
    } cases[] = {
        // Input positions x 0, c 1 to 3, d 4; dimensions x, d, c.
        {"rbf_categorical_first.pmml", {10, 14, 11, 12, 13}, {1, 5, 2, 3, 4}},
        // c1 0 and 1, a supplementary field, d 2, c2 3 and 4; dimensions d,
        // c1, c2: the block of c1 ends with its categories.
        {"rbf_supplementary_between.pmml", {7, 0.1, 0.2, 0.3, 0.4}, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        RBFHandle h(regressiontest::readFile(rbfData(c.file)));
        ASSERT_EQ(0, h.status) << c.file;
        EXPECT_EQ(static_cast<int>(c.centre.size()), h.model().numberOfDimensions) << c.file;
        EXPECT_EQ(c.centre, items(h.network().rootRegion->coordinates)) << c.file;
        EXPECT_EQ(c.units, items(h.network().rootRegion->distanceUnits)) << c.file;
    }
    RBFHandle h(regressiontest::readFile(rbfData("rbf_categorical_first.pmml")));
    ASSERT_EQ(0, h.status);
    // x = 10 and d = 2 sit on the centre; c = "g" adds (12 - 1)^2.
    h.fetch(row({{"x", "10"}, {"d", "2"}, {"c", "g"}}));
    EXPECT_EQ(0.0 + 121.0 + (14 - 2.0) * (14 - 2.0) / 5, h.network().rootRegion->squaredDistance());
}

TEST(RBFNetwork, AShortArrayReadsZeroAndTheDefaultUnitServes) {
    MessageScope messages;
    ZELDiagnosticCapture quiet;
    RBFHandle h(regressiontest::readFile(rbfData("rbf_short_array.pmml")));
    ASSERT_EQ(0, h.status);
    const ZELRBFRegion* son = h.network().centres->get(1);
    ASSERT_EQ(2, son->getId());
    EXPECT_EQ((std::vector<double>{1, 0}), items(son->distanceUnits));
    h.fetch(row({{"x", "3"}, {"y", "4"}}));
    EXPECT_EQ((1 - 3.0) * (1 - 3.0) / 1 + (1 - 4.0) * (1 - 4.0) / 9, son->squaredDistance());
}

TEST(RBFNetwork, ACategoricalFieldWithoutCategoriesCountsMinusOne) {
    ZELRBFModel model;
    model.continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    model.discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    model.categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
    model.continuousFields->addAsLast(new ZELNumericField("x", 0, ZEL_CONTINUOUS));
    auto* bare = new ZELCategoricalField("c", 0, ZEL_CATEGORICAL);
    delete bare->valueTable;
    bare->valueTable = nullptr;
    model.categoricalFields->addAsLast(bare);
    model.countDimensions();
    EXPECT_EQ(-1, model.categoryCounts->get(0));
    EXPECT_EQ(1, model.categoryOffsets->get(0));
    EXPECT_EQ(0, model.numberOfDimensions);
}

TEST(RBFNetwork, RegionNamesReadAsIntegers) {
    struct Case {
        const char* name;
        int number;
    } cases[] = {
        {"12", 12},      {"  7x", 7},           {"-3", -3},  {"+4", 4},
        {"", 0},         {"abc", 0},            {"0012", 12}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.number, zelRBFRegionNumber(c.name)) << c.name;
    EXPECT_EQ(0, zelRBFRegionNumber(nullptr));
}

}  // namespace zel_rbf_network_test
