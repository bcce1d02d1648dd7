// Tests of the split search state, the probes and the random numbers.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_search.h"
#include "tests/engines/tree/zel_tree_growth_util.h"
#include "tests/engines/tree/zel_tree_test_util.h"

namespace zel_tree_search_test {

// A node that records every threshold candidate with its left counts.
class ThresholdNode : public TreeNode {
public:
    // The class count also sets how many left counts are copied per candidate; the regression test
    // passes 1.
    explicit ThresholdNode(int classes) : TreeNode(classes, 0) {}
    // Notes the candidate and then hands it to the base class, so the node still chooses its best
    // split as it would in real growth.
    bool setContinuousSplit(TreeAttribute* attribute, float threshold, const int* left, const int* right,
                            double leftSum, double rightSum, double leftSquares, double rightSquares) override {
        thresholds.push_back(threshold);
        // Copied, not kept as a pointer, because the counts go on changing as entries move from
        // right to left.
        leftCounts.push_back(std::vector<int>(left, left + classCount));
        sums.push_back({leftSum, rightSum, leftSquares, rightSquares});
        return TreeNode::setContinuousSplit(attribute, threshold, left, right, leftSum, rightSum, leftSquares,
                                            rightSquares);
    }
    // The three lists run in parallel: position i in each belongs to the i-th candidate offered.
    std::vector<float> thresholds;
    std::vector<std::vector<int>> leftCounts;
    std::vector<std::vector<double>> sums;
};

struct Entry {
    float value;
    float target;
};

// Feeds the entries of one continuous attribute to a fresh Core.
void feed(ThresholdNode& node, const std::vector<Entry>& entries) {
    // The node receives its records before the pass starts, since the right side begins with the
    // node's totals. Entries must be given in ascending value, because candidates arise where the
    // value changes from one entry to the next.
    for (const Entry& e : entries) node.addRecord(e.target, !treeGrowthContext().regression);
    TreeAttribute x(ZELString("x"), FEATURE_CONTINUOUS);
    Core core(&node);
    core.allocateHistograms();
    core.beginAttribute(&x);
    for (const Entry& e : entries) core.addEntry(&x, e.value, e.target);
    core.endAttribute(&x);
    core.releaseHistograms();
}

TEST(TreeSearch, ContinuousCandidates) {
    GrowthContextGuard growth;
    ThresholdNode node(2);
    feed(node, {{1, 0}, {1, 1}, {2, 0}, {3, 1}});
    // Thresholds are midpoints between distinct neighbours: 1 and 2 give 1.5, 2 and 3 give 2.5,
    // and the repeated 1 gives none. At 1.5 both sides hold one record of each class; at 2.5 the
    // right side is pure, so 2.5 wins.
    EXPECT_EQ((std::vector<float>{1.5f, 2.5f}), node.thresholds);
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 1}, {2, 1}}), node.leftCounts);
    ASSERT_NE(nullptr, node.split);
    EXPECT_EQ(2.5f, node.split->getThreshold());

    ThresholdNode flat(2);
    feed(flat, {{4, 0}, {4, 1}, {4, 1}});
    EXPECT_TRUE(flat.thresholds.empty());

    const float low = 1.0f;
    // No float lies between these two values, so a midpoint can't separate them; the upper value
    // is expected as the threshold.
    const float high = std::nextafter(low, 2.0f);
    ThresholdNode adjacent(2);
    feed(adjacent, {{low, 0}, {high, 1}});
    EXPECT_EQ((std::vector<float>{high}), adjacent.thresholds);
}

TEST(TreeSearch, RegressionSumsMoveBetweenSides) {
    GrowthContextGuard growth;
    // Must be set before feed(), which reads it to decide how records are added to the node.
    treeGrowthContext().regression = true;
    ThresholdNode node(1);
    feed(node, {{1, 2.0f}, {2, 3.0f}, {3, 5.0f}});
    ASSERT_EQ(2u, node.sums.size());
    // The targets 2, 3 and 5 sum to 10 and their squares to 38. With the first record on the left,
    // that leaves 8 and 34 on the right; with two, the left has 5 and 13 and the right 5 and 25.
    EXPECT_EQ((std::vector<double>{2.0, 8.0, 4.0, 34.0}), node.sums[0]);
    EXPECT_EQ((std::vector<double>{5.0, 5.0, 13.0, 25.0}), node.sums[1]);
    EXPECT_EQ((std::vector<std::vector<int>>{{1}, {2}}), node.leftCounts);
}

TEST(TreeSearch, CategoricalCountsAndSubsets) {
    GrowthContextGuard growth;
    CategoricalTreeAttribute colour(ZELString("colour"), FEATURE_CATEGORICAL);
    // Codes follow the order of insertion: red 0, green 1, blue 2. Green gets no entry below.
    for (const char* name : {"red", "green", "blue"}) colour.values().lookupOrAdd(name, false);
    TreeNode node(2, 0);
    for (float c : {0.0f, 1.0f, 1.0f}) node.addRecord(c, true);
    const int64_t before = memoryInUse();
    {
        Core core(&node);
        EXPECT_EQ(before + 40, memoryInUse());
        core.allocateHistograms();
        core.beginAttribute(&colour);
        core.addEntry(&colour, 0.0f, 0.0f);
        core.addEntry(&colour, 2.0f, 1.0f);
        core.addEntry(&colour, 2.0f, 1.0f);
        core.addEntry(&colour, 7.0f, 1.0f);  // no such code: ignored
        ASSERT_NE(nullptr, core.countMatrix);
        EXPECT_EQ(1, core.countMatrix[0][0]);
        EXPECT_EQ(0, core.countMatrix[1][0]);  // unseen value: a zero row
        EXPECT_EQ(0, core.countMatrix[1][1]);
        EXPECT_EQ(2, core.countMatrix[2][1]);
        // Categorical entries are counted in the matrix alone. The histograms stay as at the
        // start: nothing on side 0 and the node's one and two records on side 1.
        EXPECT_EQ(0, core.histograms[0][0] + core.histograms[0][1]);
        EXPECT_EQ(1, core.histograms[1][0]);
        EXPECT_EQ(2, core.histograms[1][1]);
        core.endAttribute(&colour);
        EXPECT_EQ(nullptr, core.countMatrix);
        ASSERT_NE(nullptr, node.split);
        // Red holds only class 0 and blue only class 1, so the split is perfect. The comparison is
        // by value, and -0.0 equals 0.0.
        EXPECT_EQ(-0.0, node.split->indexValue);
        EXPECT_TRUE(node.split->getSet()->contains(2));
        EXPECT_FALSE(node.split->getSet()->contains(0));
    }
    // The split belongs to the node and outlives Core, so it is released before the memory is
    // compared.
    node.split.reset();
    EXPECT_EQ(before, memoryInUse());
}

TEST(TreeSearch, ProbeSizesAndChoice) {
    EXPECT_EQ(146, bitProbeBytes(1000));
    EXPECT_EQ(1044, hashProbeBytes(166));
    EXPECT_EQ(0, bitProbeBytes(0));
    EXPECT_EQ(0, hashProbeBytes(-1));
    // The table is larger than the number of ids, 8 slots for 5 and 16 for 8, so empty slots
    // remain to end a search for an absent id.
    EXPECT_EQ(8, hashProbeSlots(5));
    EXPECT_EQ(16, hashProbeSlots(8));
    auto small = chooseProbe(1000, 900, 100);
    ASSERT_NE(nullptr, small);
    EXPECT_STREQ("BitProbe", small->name());
    auto large = chooseProbe(1000000, 999900, 100);
    ASSERT_NE(nullptr, large);
    EXPECT_STREQ("HashProbe", large->name());
    // The hash table is sized for the smaller side, 100 ids, whereas one bit for each of a million
    // records would take 125,000 bytes. With 1000 records the bits are the smaller choice.
    EXPECT_EQ(256, large->tableSize);
    TreeOptionsGuard options;
    // The classifier's own chooseProbe takes only the two side counts; the total comes from this
    // setting.
    treeSettings().trainingRecordCount = 1000000;
    SPRINTClassifier classifier(true);
    EXPECT_STREQ("HashProbe", classifier.chooseProbe(999900, 100)->name());
}

TEST(TreeSearch, ProbeSetAndLookup) {
    BitProbe bits(10);
    EXPECT_FALSE(bits.set(-1, 1));
    EXPECT_FALSE(bits.set(10, 1));
    // An id out of range gives -1 here, so it differs from an unset one, which gives 0. HashProbe
    // below gives 0 in both cases.
    EXPECT_EQ(-1, bits.lookup(10));
    EXPECT_EQ(-1, bits.lookup(-1));
    EXPECT_TRUE(bits.set(0, 1));
    EXPECT_TRUE(bits.set(9, 1));
    EXPECT_EQ(1, bits.lookup(0));
    EXPECT_EQ(1, bits.lookup(9));
    EXPECT_EQ(0, bits.lookup(8));
    EXPECT_TRUE(bits.set(9, 0));
    EXPECT_EQ(0, bits.lookup(9));
    bits.clear();
    EXPECT_EQ(0, bits.lookup(0));

    HashProbe hash(5);
    EXPECT_EQ(8, hash.tableSize);
    EXPECT_FALSE(hash.set(-1, 1));
    EXPECT_TRUE(hash.set(3, 0));       // flag 0 stores nothing
    EXPECT_EQ(0, hash.lookup(3));
    // 7, 15 and 2147483647 leave the same remainder modulo the 8 slots, so they compete for one
    // place, and the last is also the largest int.
    for (int id : {0, 7, 15, 2147483646, 2147483647}) EXPECT_TRUE(hash.set(id, 1)) << id;
    EXPECT_FALSE(hash.set(100, 1));    // five ids stored: full
    for (int id : {0, 7, 15, 2147483646, 2147483647}) EXPECT_EQ(1, hash.lookup(id)) << id;
    EXPECT_EQ(0, hash.lookup(-5));
    EXPECT_EQ(0, hash.lookup(23));     // collides with 7 and 15, not stored
    hash.clear();
    EXPECT_EQ(0, hash.count);
    EXPECT_EQ(0, hash.lookup(7));
    IndexProbe index(3);
    EXPECT_STREQ("IndexProbe", index.name());
    EXPECT_TRUE(index.set(1, 1));
    EXPECT_EQ(1, index.lookup(1));
}

TEST(TreeSearch, RandomNumbers) {
    setRandomSeed(1);  // the state at load
    EXPECT_DOUBLE_EQ(0.5138700781390071, uniformRandom());
    EXPECT_DOUBLE_EQ(0.1757413032464683, uniformRandom());
    EXPECT_DOUBLE_EQ(0.3086515162140131, uniformRandom());
    setRandomSeed(1);
    // The same step as the first uniform number above: 1103527590 divided by 2 to the power 31 is
    // 0.51387.
    EXPECT_EQ(1103527590, nextRandom());
}

}  // namespace zel_tree_search_test
