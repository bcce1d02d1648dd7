/*
 * Exercises the per-node statistics tables of a decision tree: binning of continuous values,
 * counting of records into rows and columns, the text form, packing into arrays, and behaviour
 * when memory runs out. Tests build a small tree from the shared model, attach tables with
 * initTables, feed records through updateTables or TreeNode::route, then inspect cells. Tables
 * must exist before they are updated, read or unpacked, so initTables comes first, also on the
 * copies that receive data. Row 0 of a table counts records of every class, and row n + 1 those of
 * class n.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_tables.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/tree/zel_tree_test_model.h"
#include "tests/engines/tree/zel_tree_test_util.h"

namespace zel_tree_tables_test {

class TreeTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model member is constructed before SetUp runs, so its memory is already part of the
        // baseline and only what the test itself allocates is measured.
        base = memoryInUse();
        // The range 0 to 10 makes each of the ten age bins one unit wide, so age 2.0 is counted in
        // bin 2.
        model.age->maximum = 10.0;
        model.age->minimum = 0.0;
    }
    void TearDown() override {
        // The tree and the tables hanging from it must go before the comparison, otherwise they
        // would show up as a leak.
        root.reset();
        EXPECT_EQ(base, memoryInUse());
    }
    int64_t base = 0;
    TestModel model;
    std::unique_ptr<TreeNode> root;

    // AGE < 5 with two leaves labelled A and B.
    void twoLeaves() {
        root = model.byAge(5.0f, model.leaf({1, 0, 0}, 0.0f), model.leaf({0, 1, 0}, 1.0f));
    }
    // Dereferences the node's statistics without a check, so call it only after initTables has
    // succeeded; the pointer is null when tables were not created.
    NodeTables& grid(const TreeNode& node) { return static_cast<NodeTables&>(*node.statistics); }
};

TEST_F(TreeTablesTest, HistogramBinsAreClampedToTheRange) {
    struct Case {
        double value;
        int bin;
    } cases[] = {
        {0.0, 0}, {5.0, 5}, {9.99, 9}, {10.0, 9}, {-3.0, 0}, {12.0, 9},
        {std::nextafter(10.0f, 0.0f), 9}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // Arguments are bin count, maximum, minimum. The maximum itself belongs to the last bin rather
    // than a tenth one past the end, values outside the range go to the nearest edge bin, and NaN
    // goes to bin 0.
    Histogram histogram(10, 10.0f, 0.0f);
    for (const auto& c : cases) EXPECT_EQ(c.bin, histogram.binOf(c.value)) << c.value;

    // With maximum equal to minimum the range has no width to divide by, so each value falls in
    // the last bin, whichever side of 3 it lies on.
    Histogram flat(10, 3.0f, 3.0f);
    for (double value : {-1.0, 3.0, 7.0}) EXPECT_EQ(9, flat.binOf(value)) << value;
    Histogram single(1, 3.0f, 3.0f);
    EXPECT_EQ(0, single.binOf(3.0));
}

TEST_F(TreeTablesTest, HistogramKeepsMeanLargestAndSmallestThroughItsText) {
    Histogram histogram(10, 10.0f, 0.0f);
    for (double value : {1.0, 2.5, 9.25}) histogram.add(value);
    std::ostringstream out;
    histogram.write(out);
    // The line holds largest, smallest, mean, then the ten counts: (1 + 2.5 + 9.25) / 3 = 4.25,
    // with one value each in bins 1, 2 and 9.
    EXPECT_EQ("9.25 1 4.25 0 1 1 0 0 0 0 0 0 1 \r\n", out.str());

    Histogram back(10, 10.0f, 0.0f);
    ASSERT_TRUE(back.read(out.str()));
    EXPECT_FLOAT_EQ(9.25f, back.largest);
    EXPECT_FLOAT_EQ(1.0f, back.smallest);
    EXPECT_DOUBLE_EQ(4.25, back.mean());
    EXPECT_EQ(1, back.counts[9]);
}

TEST_F(TreeTablesTest, UpdateCountsRowZeroAndTheClassRow) {
    twoLeaves();
    ASSERT_TRUE(initTables(*root, model.classifier->attributes, 3));
    // Outside a test run the class column takes the node's label.
    float record[] = {2.0f, 1.0f, 2.0f};
    // The last argument is the weight, so one call adds 2 to each count; the call further down
    // omits it and adds 1.
    updateTables(*root->child(1), model.classifier->attributes, record, true, false, 2);
    NodeTables& g = grid(*root->child(1));
    EXPECT_EQ(4, g.rows);
    auto* ageAll = static_cast<Histogram*>(g.cell(0, 0));
    EXPECT_EQ(2, ageAll->counts[2]);
    EXPECT_EQ(2, static_cast<Histogram*>(g.cell(2, 0))->counts[2]);   // label B: row 2
    EXPECT_EQ(2, g.cell(0, 1)->counts[1]);
    EXPECT_EQ(2, g.cell(0, 2)->counts[1]);
    // The record says class 2, but the node's label 1 was counted, so the row for class 2 stays
    // empty.
    EXPECT_EQ(0, g.cell(3, 2)->counts[2]);

    // A test run takes the record's true class.
    updateTables(*root->child(1), model.classifier->attributes, record, true, true);
    EXPECT_EQ(1, static_cast<Histogram*>(g.cell(3, 0))->counts[2]);
}

TEST_F(TreeTablesTest, CodeAboveTheValueCountLeavesTheColumnUnchanged) {
    twoLeaves();
    ASSERT_TRUE(initTables(*root, model.classifier->attributes, 3));
    float record[] = {2.0f, 7.0f, 0.0f};
    // Colour has three values, so code 7 has no counter. It must be skipped in all rows, while the
    // age column of the same record is still counted.
    updateTables(*root, model.classifier->attributes, record, true, false);
    NodeTables& g = grid(*root);
    for (int row = 0; row < g.rows; ++row)
        for (int code = 0; code < 3; ++code) EXPECT_EQ(0, g.cell(row, 1)->counts[code]) << row;
    EXPECT_EQ(1, static_cast<Histogram*>(g.cell(0, 0))->values);
}

TEST_F(TreeTablesTest, RoutingFillsTheTablesOfEveryNodePassed) {
    twoLeaves();
    ASSERT_TRUE(initTables(*root, model.classifier->attributes, 2));
    TreeWalkContext context = model.classifier->walkContext();
    TreeRunState state;
    state.statisticsTables = true;
    int counts[3] = {};
    context.state = &state;
    context.classCounts = counts;
    context.classCount = 3;
    context.classPosition = 2;
    context.tableAttributes = &model.classifier->attributes;
    float record[] = {7.0f, 0.0f, 0.0f};
    float label = 3.4028235e38f;
    // Age 7 is not below 5, so the record passes the root and child 1, and child 0 must stay at
    // zero.
    root->route(record, nullptr, counts, label, true, 1, context);
    EXPECT_EQ(1, grid(*root).cell(0, 1)->counts[0]);
    EXPECT_EQ(1, grid(*root->child(1)).cell(0, 1)->counts[0]);
    EXPECT_EQ(0, grid(*root->child(0)).cell(0, 1)->counts[0]);
}

TEST_F(TreeTablesTest, WrittenTablesReadBackAndPackRoundTrips) {
    twoLeaves();
    ASSERT_TRUE(initTables(*root, model.classifier->attributes, 3));
    for (float age : {1.0f, 6.0f, 8.5f}) {
        float record[] = {age, 2.0f, 0.0f};
        updateTables(*root, model.classifier->attributes, record, true, false);
        // Each call updates the one node it is given, so the root and the chosen leaf are updated
        // in turn: age 1 goes to child 0, ages 6 and 8.5 to child 1.
        updateTables(*root->child(age < 5.0f ? 0 : 1), model.classifier->attributes, record, true, false);
    }
    std::ostringstream out;
    writeTables(*root, out);

    auto copy = model.byAge(5.0f, model.leaf({1, 0, 0}, 0.0f), model.leaf({0, 1, 0}, 1.0f));
    ASSERT_TRUE(initTables(*copy, model.classifier->attributes, 3));
    std::istringstream in(out.str());
    ASSERT_EQ(0, readTables(*copy, in, "copy.distr"));
    std::ostringstream again;
    writeTables(*copy, again);
    EXPECT_EQ(out.str(), again.str());

    TablePacking arrays;
    packTables(*root, arrays);
    auto unpacked = model.byAge(5.0f, model.leaf({0, 0, 0}), model.leaf({0, 0, 0}));
    ASSERT_TRUE(initTables(*unpacked, model.classifier->attributes, 3));
    ASSERT_TRUE(unpackTables(*unpacked, arrays));
    // Unpacking advances the read position in the arrays; ending exactly at the size shows that
    // nothing was left over.
    EXPECT_EQ(arrays.ints.size(), arrays.intAt);
    // The ages 1, 6 and 8.5 add up to 15.5 over three records.
    EXPECT_DOUBLE_EQ(15.5 / 3, static_cast<Histogram*>(grid(*unpacked).cell(0, 0))->mean());
    TablePacking repacked;
    packTables(*unpacked, repacked);
    EXPECT_EQ(arrays.ints, repacked.ints);
    EXPECT_EQ(arrays.sums, repacked.sums);
    TablePacking shortArrays = arrays;
    shortArrays.ints.pop_back();
    EXPECT_FALSE(unpackTables(*unpacked, shortArrays));

    root->records = 3;
    root->visits = 4;
    root->child(1)->counts[1] = 2;
    std::vector<int> ints;
    packNodeCounts(*root, ints);
    // Five numbers per node, parent before children: records, visits, then three class counts.
    // Child 1 starts at index 10, so its count for class 1 is at index 13.
    EXPECT_EQ((std::vector<int>{3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}), ints);
    size_t at = 0;
    ASSERT_TRUE(unpackNodeCounts(*unpacked, ints, at));
    EXPECT_EQ(2, unpacked->child(1)->counts[1]);
    // Starting one place late leaves 14 numbers where the three nodes need 15.
    at = 1;
    EXPECT_FALSE(unpackNodeCounts(*unpacked, ints, at));
}

TEST_F(TreeTablesTest, DamagedDistributionFileFailsWithItsLine) {
    twoLeaves();
    ASSERT_TRUE(initTables(*root, model.classifier->attributes, 2));
    std::ostringstream out;
    writeTables(*root, out);
    std::string good = out.str();
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    struct Case {
        std::string text;
        const char* line;
    } cases[] = {
        {"", "1"},
        {good.substr(0, good.find("\r\n") - 6) + "\r\n", "1"},                // a short line
        {"1 2 3 0 0 0 0 0 0 0 0 0 0 \r\n0 -1 0 \r\n", "2"},                  // a negative count
        {"1 2 3 0 0 0 0 0 0 0 0 0 0 \r\n0 99999999999 0 \r\n", "2"},         // beyond int
        {"x 2 3 0 0 0 0 0 0 0 0 0 0 \r\n", "1"},                              // not a number
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(-2, readTables(*root, in, "bad.distr")) << c.text;
        EXPECT_EQ(8680, ZELMsg::getLastMessageNumber()) << c.text;
        EXPECT_STREQ("bad.distr", ZELMsg::getLastMessageArg1().c_str());
        EXPECT_STREQ(c.line, ZELMsg::getLastMessageArg2().c_str()) << c.text;
    }
    ZELMsg::exit();
}

TEST_F(TreeTablesTest, MemoryLimitLeavesNoTables) {
    MemorySettingsGuard guard;
    twoLeaves();
    treeSettings().memory.relaxation = 1.0f;
    // Taken after the tree is built, so the allowance of 300 is left for the tables alone. They do
    // not fit, and a failed initTables must leave no node with a partial table.
    treeSettings().memory.memoryLimit = memoryInUse() + 300;
    EXPECT_FALSE(initTables(*root, model.classifier->attributes, 3));
    EXPECT_EQ(nullptr, root->statistics);
    EXPECT_EQ(nullptr, root->child(0)->statistics);
}

}  // namespace zel_tree_tables_test
