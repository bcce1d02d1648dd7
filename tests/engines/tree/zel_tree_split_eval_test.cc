// Tests of split evaluation, subset search, the stop test and expansion.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_split_eval.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/tree/zel_tree_growth_util.h"
#include "tests/engines/tree/zel_tree_test_util.h"

namespace zel_tree_split_eval_test {

// A node that records the sets offered to it and keeps them as usual.
class RecordingNode : public TreeNode {
public:
    // The node starts at class position 0 with no split, so after a search its split is the best
    // of what was offered.
    explicit RecordingNode(int classes) : TreeNode(classes, 0) {}
    // The codes are copied before the base class decides, so refused sets are recorded too. They
    // keep the order they have in the set, which is why a test can expect {2, 1} and not {1, 2}.
    bool setCategoricalSplit(TreeAttribute* attribute, const Set& set, const int* left, const int* right,
                             double leftSum, double rightSum, double leftSquares, double rightSquares) override {
        std::vector<int> codes;
        for (int i = 0; i < set.size(); ++i) codes.push_back(set[i]);
        offered.push_back(codes);
        return TreeNode::setCategoricalSplit(attribute, set, left, right, leftSum, rightSum, leftSquares,
                                             rightSquares);
    }
    std::vector<std::vector<int>> offered;
};

// Googletest builds a new fixture object for each test, so both guards are constructed before the
// test body and destroyed after it. The bodies write to the global tree settings and growth
// context in between.
class TreeSplitEval : public ::testing::Test {
protected:
    TreeOptionsGuard options;
    GrowthContextGuard growth;
};

// The best index of a subset search over the rows (two classes).
double bestSubsetIndex(const std::vector<std::vector<int>>& rows, int subsettingCode) {
    // This stays set after the function returns; a caller that needs another search method
    // afterwards has to set the code again.
    treeSettings().subsettingCode = subsettingCode;
    RecordingNode node(2);
    CategoricalTreeAttribute attribute(ZELString("c"), FEATURE_CATEGORICAL);
    std::vector<int*> pointers;
    // The search takes writable int pointers while the rows are const, so it works on a copy. The
    // copy is not resized after the pointers are taken, which keeps them valid.
    std::vector<std::vector<int>> copy = rows;
    int right[2] = {0, 0};
    // The search starts with every record on the right and none on the left, so right is the
    // column sum of the rows: {1, 0}, {0, 1} and {1, 1} give {2, 2}.
    for (auto& row : copy) {
        pointers.push_back(row.data());
        right[0] += row[0];
        right[1] += row[1];
    }
    int left[2] = {0, 0};
    const int total[2] = {right[0], right[1]};
    double sums[4] = {0, 0, 0, 0};
    searchSubsets(node, &attribute, static_cast<int>(rows.size()), pointers.data(), left, right, sums[0], sums[1],
                  sums[2], sums[3], nullptr, nullptr);
    EXPECT_EQ(0, left[0] + left[1]);  // the scratch comes back as given
    EXPECT_EQ(total[0], right[0]);
    EXPECT_EQ(total[1], right[1]);
    // A search that kept nothing yields noSplitIndex, so callers can tell it from a poor but real
    // split.
    return node.split ? node.split->indexValue : noSplitIndex;
}

TEST_F(TreeSplitEval, Indexes) {
    TreeNode node(2, 0);
    // The node's own counts match the sides used below: 4 records of each class, 8 in all, so that
    // (3, 1) and (1, 3) add up to the parent.
    node.counts[0] = node.counts[1] = 4;
    node.records = 8;
    const int pureL[] = {4, 0}, pureR[] = {0, 4}, halfL[] = {2, 2}, halfR[] = {2, 2};
    const int mixedL[] = {3, 1}, mixedR[] = {1, 3}, empty[] = {0, 0};
    EXPECT_EQ(0.0, splitIndex(node, pureL, pureR, 0, 0, 0, 0));
    // The comparison with 0.0 holds for both zeros, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(splitIndex(node, pureL, pureR, 0, 0, 0, 0)));  // -0
    // Each half has a gini impurity of 1/2, giving -(4 × 1/2 + 4 × 1/2) / 8 = -0.5.
    EXPECT_EQ(-0.5, splitIndex(node, halfL, halfR, 0, 0, 0, 0));
    EXPECT_EQ(noSplitIndex, splitIndex(node, empty, pureR, 0, 0, 0, 0));
    // (3, 1) | (1, 3): d = 1, nL = nR = 4, n = 8; H(left) = H(right).
    const double hLeft = -(0.75 * std::log(0.75) + 0.25 * std::log(0.25));
    struct Case {
        int code;
        double expected;
    };
    // The gain ratio comes to about 0.189: the parent's entropy is log 2, about 0.693, each side
    // has about 0.562, and the divisor for two equal halves is log 2 again.
    const Case cases[] = {
        {0, -0.375},                                        // gini: -(4 × 3/8 + 4 × 3/8) / 8
        {1, 0.25 * 16.0 / 64.0},                            // twoing
        {3, 2.0 * 16.0 / 64.0},                             // without end-cut preference
        {4, (std::log(2.0) - hLeft) / std::log(2.0)},       // gain ratio
        {2, 0.0},                                           // MDL
    };
    for (const Case& c : cases) {
        treeSettings().splitIndexCode = c.code;
        EXPECT_DOUBLE_EQ(c.expected, splitIndex(node, mixedL, mixedR, 0, 0, 0, 0)) << c.code;
    }
    // With regression on, each side's count array has one entry, its record count, and the sums
    // and squares come into play. Left is 10 - 4 × 4 / 2 = 2, right is 100 - 10 × 10 / 1 = 0. The
    // divisor 3 is the records of the two sides; node.records is still 8.
    treeGrowthContext().regression = true;
    // Left 1, 3 (mean 2), right 10: -(2 + 0) / 3.
    const int nL[] = {2}, nR[] = {1};
    EXPECT_DOUBLE_EQ(-2.0 / 3.0, splitIndex(node, nL, nR, 4.0, 10.0, 10.0, 100.0));
}

TEST_F(TreeSplitEval, KeepingCandidates) {
    TreeAttribute a(ZELString("a"), FEATURE_CONTINUOUS), b(ZELString("b"), FEATURE_CONTINUOUS);
    // The columns settle ties between equal index values: b, with the lower column, has to win
    // whichever of the two is offered first.
    a.column = 3;
    b.column = 1;
    const int left[] = {3, 1}, right[] = {1, 3}, better[] = {4, 0}, betterR[] = {0, 4}, none[] = {0, 0};
    TreeNode node(2, 0);
    EXPECT_FALSE(node.setContinuousSplit(&a, 1.0f, none, better, 0, 0, 0, 0));  // one-sided
    EXPECT_EQ(nullptr, node.split);
    for (bool aFirst : {true, false}) {
        TreeNode tie(2, 0);
        tie.setContinuousSplit(aFirst ? &a : &b, 1.0f, left, right, 0, 0, 0, 0);
        tie.setContinuousSplit(aFirst ? &b : &a, 2.0f, left, right, 0, 0, 0, 0);
        EXPECT_EQ(&b, tie.split->getAttribute()) << aFirst;
    }
    TreeNode weighted(2, 0);
    // A weight of 0 rules the attribute out even for the pure partition (4, 0) | (0, 4).
    a.weight = 0.0f;
    EXPECT_FALSE(weighted.setContinuousSplit(&a, 1.0f, better, betterR, 0, 0, 0, 0));
    a.weight = 2.0f;
    // The index is negative, so dividing by a weight of 2 raises it from -0.375 to -0.1875. A
    // heavier attribute is thereby preferred.
    EXPECT_TRUE(weighted.setContinuousSplit(&a, 1.0f, left, right, 0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(-0.375 / 2.0, weighted.split->indexValue);
    EXPECT_FALSE(weighted.setContinuousSplit(&b, 1.0f, left, right, 0, 0, 0, 0));  // -0.375 < -0.1875
    // The split search state takes the left side of what is kept.
    treeSettings().unified = true;
    TreeNode searched(2, 0);
    // The node owns the search state; the cast below is valid because exactly this type is stored
    // here.
    searched.splitSearch = std::make_unique<SPRINTCore>(&searched, 2);
    EXPECT_TRUE(searched.setContinuousSplit(&b, 1.0f, left, right, 0, 0, 0, 0));
    auto* core = static_cast<SPRINTCore*>(searched.splitSearch.get());
    EXPECT_EQ(4, core->leftCount);
    EXPECT_EQ(3, core->leftClassCounts[0]);
    EXPECT_EQ(1, core->leftClassCounts[1]);
}

TEST_F(TreeSplitEval, EnumerationOverThreeValues) {
    RecordingNode node(2);
    CategoricalTreeAttribute attribute(ZELString("c"), FEATURE_CATEGORICAL);
    std::vector<int> rows[3] = {{1, 0}, {0, 1}, {1, 1}};
    int* pointers[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    // The right side must hold the column sums of the three rows, here 2 and 2.
    int left[2] = {0, 0}, right[2] = {2, 2};
    double s[4] = {0, 0, 0, 0};
    searchSubsets(node, &attribute, 3, pointers, left, right, s[0], s[1], s[2], s[3], nullptr, nullptr);
    // Three values have 2^2 - 1 = 3 ways to be parted in two. Offering one side of each is enough,
    // since {2, 1} already stands for {0} as well. The order of the offers is part of the check.
    EXPECT_EQ((std::vector<std::vector<int>>{{2}, {2, 1}, {2, 0}}), node.offered);
    ASSERT_NE(nullptr, node.split);
    // Under gini {2, 1} and {2, 0} both come to -1/3 and {2} to -1/2, so this also requires that
    // the earlier of two equal offers is kept.
    EXPECT_TRUE(node.split->getSet()->contains(1));  // {1, 2} | {0} is the purest
    EXPECT_EQ(0, left[0] + left[1]);
    // One value has no proper subset, so nothing may be offered.
    RecordingNode single(2);
    searchSubsets(single, &attribute, 1, pointers, left, right, s[0], s[1], s[2], s[3], nullptr, nullptr);
    EXPECT_TRUE(single.offered.empty());
}

TEST_F(TreeSplitEval, GreedyAgainstEnumeration) {
    // Separable: codes 0, 3, 6, ... hold class 0, the others class 1. Both
    // searches find the pure partition.
    std::vector<std::vector<int>> separable;
    // Code 0 gets {5, 0}, code 1 {0, 3}, code 2 {0, 4}, code 3 {8, 0}. Sixteen values are enough
    // for code 1 to use the greedy search.
    for (int k = 0; k < 16; ++k) separable.push_back(k % 3 == 0 ? std::vector<int>{5 + k, 0} : std::vector<int>{0, 2 + k});
    EXPECT_EQ(0.0, bestSubsetIndex(separable, 1));
    EXPECT_EQ(0.0, bestSubsetIndex(separable, 0));
    // Mixed counts on 15 and 17 values: greedy never beats enumeration and
    // finds a proper split.
    for (int v : {15, 17}) {
        std::vector<std::vector<int>> mixed;
        // The formulas give fixed counts of at least 1, such as {1, 1}, {3, 4} and {5, 3}, so no
        // value is pure and no perfect partition exists.
        for (int k = 0; k < v; ++k) mixed.push_back({(k * 7) % 5 + 1, (k * 3) % 4 + 1});
        const double greedyBest = bestSubsetIndex(mixed, 1);
        const double enumerated = bestSubsetIndex(mixed, 0);
        EXPECT_GT(greedyBest, noSplitIndex) << v;
        // Enumeration looks at every partition, so its best is an upper bound. The next check
        // limits how far greedy may fall behind.
        EXPECT_LE(greedyBest, enumerated) << v;
        EXPECT_GE(greedyBest, enumerated - 0.05) << v;
    }
    // Below 15 values "-sub g" still enumerates: 2^13 - 1 offers for 14.
    std::vector<std::vector<int>> fourteen(14, std::vector<int>{1, 1});
    treeSettings().subsettingCode = 1;
    RecordingNode node(2);
    CategoricalTreeAttribute attribute(ZELString("c"), FEATURE_CATEGORICAL);
    std::vector<int*> pointers;
    for (auto& row : fourteen) pointers.push_back(row.data());
    int left[2] = {0, 0}, right[2] = {14, 14};
    double s[4] = {0, 0, 0, 0};
    searchSubsets(node, &attribute, 14, pointers.data(), left, right, s[0], s[1], s[2], s[3], nullptr, nullptr);
    // The 2^14 subsets halve to 2^13 because a set and its complement are the same split, less one
    // for the empty side. All rows are equal, so the offers tie, yet each is still recorded.
    EXPECT_EQ(8191u, node.offered.size());
}

TEST_F(TreeSplitEval, MaySplitStopTests) {
    // The root has depth 0, so with a limit of 5 the nodes at depth 4 are the last and stay
    // leaves.
    treeSettings().growthDepth = 5;
    struct Case {
        const char* name;
        std::vector<int> counts;
        int depth;
        bool splits;
    };
    const Case cases[] = {
        {"mixed", {6, 4}, 0, true},
        {"fewer records than growthSize", {2, 2}, 0, false},
        {"depth 4 with growthDepth 5", {6, 4}, 4, false},
        {"depth 3", {6, 4}, 3, true},
        {"pure", {10, 0}, 0, false},
        {"no records", {0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        auto node = countedNode(c.counts, 1);
        node->depth = c.depth;
        // The condition names no attribute, as no record is routed here; only the decision, the
        // child count and the label are looked at.
        node->split = std::make_unique<SplitCondition>(nullptr, 0.5f, 0.0);
        EXPECT_EQ(c.splits, maySplit(node.get()) != nullptr) << c.name;
        EXPECT_EQ(c.splits ? 2 : 0, node->childCount) << c.name;
        // A node without records has no majority class, so its label is not checked. On a tie such
        // as {2, 2} the lower class gives the label.
        if (c.counts[0] + c.counts[1] > 0) {
            EXPECT_EQ(c.counts[0] >= c.counts[1] ? 0.0f : 1.0f, node->label) << c.name;
        }
    }
    // The larger class holds 6 of 10 records, so its share just reaches the limit; reaching it is
    // enough to stop.
    treeSettings().growthPurity = 0.6f;
    auto share = countedNode({6, 4}, 0);
    EXPECT_EQ(nullptr, maySplit(share.get()));
    treeSettings().growthPurity = 1.0f;
    auto parent = countedNode({6, 4}, 0);
    parent->setChild(0, countedNode({6, 4}, 0));
    EXPECT_EQ(nullptr, maySplit(parent->child(0)));  // all of its parent's records
    treeGrowthContext().regression = true;
    auto mean = std::make_unique<TreeNode>(1, 0);
    // The sum is 12 over 6 records, a mean of 2. The child below also has mean 2, with five
    // records: enough for a growthSize of 5, and fewer than the parent's six, so neither of those
    // rules is what stops it.
    for (float v : {1.0f, 3.0f, 1.0f, 3.0f, 1.0f, 3.0f}) mean->addRecord(v, false);
    auto same = std::make_unique<TreeNode>(1, 0);
    for (float v : {2.0f, 2.0f, 2.0f, 2.0f, 2.0f}) same->addRecord(v, false);
    mean->setChild(0, std::move(same));
    EXPECT_EQ(nullptr, maySplit(mean->child(0)));   // same mean as its parent
    EXPECT_EQ(mean.get(), maySplit(mean.get()));
}

TEST_F(TreeSplitEval, ExpandAndExpandLevel) {
    TreeAttribute x(ZELString("x"), FEATURE_CONTINUOUS);
    TreeNode root(3, 2);
    EXPECT_EQ(-3, root.expand());  // no split condition
    root.split = std::make_unique<SplitCondition>(&x, 0.5f, 0.0);
    BoundedArray<TreeNode*> level(0, nullptr);
    // The root has no children yet and lies above the requested depth, so there is nothing to
    // expand and nothing is appended.
    EXPECT_EQ(0, root.expandLevel(1, level));  // a leaf above the depth
    EXPECT_EQ(0, level.size());
    EXPECT_EQ(0, root.expandLevel(0, level));
    ASSERT_EQ(2, level.size());
    // A child takes the class count and class position from its parent, is one level deeper, and
    // starts with its slot number as label.
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(root.child(slot), level[slot]);
        EXPECT_EQ(&root, level[slot]->parent);
        EXPECT_EQ(1, level[slot]->depth);
        EXPECT_EQ(3, level[slot]->classCount);
        EXPECT_EQ(2, level[slot]->classPosition);
        EXPECT_EQ(static_cast<float>(slot), level[slot]->label);
    }
    // The children have no split: -3 is passed back and ignored by the root.
    EXPECT_EQ(0, root.expandLevel(1, level));
    EXPECT_EQ(2, level.size());
    // Set up only now, so the text compared below comes from the one call that reports.
    ZELDiagnosticCapture capture;
    EXPECT_EQ(-2, root.expandLevel(0, level));  // leaves below the depth
    EXPECT_EQ("Error: expandLevel for child 0 failed \n", capture.text());
    // After this the root answers like a node that was given no condition, as at the top of the
    // test.
    root.makeLeaf();
    EXPECT_EQ(-3, root.expand());
}

}  // namespace zel_tree_split_eval_test
