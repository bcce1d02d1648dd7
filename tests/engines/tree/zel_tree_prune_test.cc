// Tests of pruning and node costs on small hand-built trees.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_prune.h"
#include "tests/engines/tree/zel_tree_growth_util.h"
#include "tests/engines/tree/zel_tree_test_util.h"

namespace zel_tree_prune_test {

class TreePrune : public ::testing::Test {
protected:
    TreeOptionsGuard options;
    GrowthContextGuard growth;
    TreeAttribute x{ZELString("x"), FEATURE_CONTINUOUS};
    int values[2] = {0, 0};

    void SetUp() override { x.index = 0; }

    // Root (6, rootClass1) labelled 0 over leaves (6, 0) and (0, 4).
    std::unique_ptr<TreeNode> twoLeaves(int rootClass1) {
        auto root = countedNode({6, rootClass1}, 0);
        splitNode(root.get(), &x, countedNode({6, 0}, 0), countedNode({0, 4}, 1));
        return root;
    }
    // Root (10, 10) labelled 0 over leaves (0, 2) and (0, 2) labelled 1:
    // partial MDL gives P1 = P2 = B = 7 < L = 12.
    std::unique_ptr<TreeNode> equalCosts() {
        auto root = countedNode({10, 10}, 0);
        splitNode(root.get(), &x, countedNode({0, 2}, 1), countedNode({0, 2}, 1));
        return root;
    }
};

TEST_F(TreePrune, MinimumCostLabelAndErrors) {
    auto node = countedNode({3, 5, 5}, 0);
    EXPECT_EQ(1.0f, minimumCostLabel(*node));  // first of the equal minima
    Matrix costs(3, 3);
    // cost(actual, predicted): predicting 2 costs 3 + 5, 0 or 1 costs 100 or 80.
    costs.element(1, 0) = costs.element(2, 0) = costs.element(0, 1) = costs.element(2, 1) = 10.0;
    costs.element(0, 2) = costs.element(1, 2) = 1.0;
    treeGrowthContext().costMatrix = &costs;
    EXPECT_EQ(2.0f, minimumCostLabel(*node));
    treeGrowthContext().costMatrix = nullptr;
    node->label = 1;
    EXPECT_EQ(8.0f, nodeError(*node));
    auto root = twoLeaves(4);
    EXPECT_EQ(0.0f, subtreeError(*root));
    EXPECT_EQ(4.0f, nodeError(*root));
}

TEST_F(TreePrune, RegressionCosts) {
    treeGrowthContext().regression = true;
    auto node = std::make_unique<TreeNode>(1, 0);
    for (float v : {1.0f, 2.0f, 6.0f}) node->addRecord(v, false);
    EXPECT_EQ(3.0f, minimumCostLabel(*node));
    node->label = 3.0f;
    EXPECT_FLOAT_EQ(14.0f, nodeError(*node));    // 4 + 1 + 9
    EXPECT_FLOAT_EQ(14.0f, dataCost(*node, 3.0f));
    EXPECT_DOUBLE_EQ(0.0, regressionResidualSum(*node));
    EXPECT_DOUBLE_EQ(41.0 - 27.0, regressionSquaredResidualSum(*node));
    TreeNode empty(1, 0);
    EXPECT_EQ(0.0f, minimumCostLabel(empty));
}

TEST_F(TreePrune, PruneFactorScalesTheDataCost) {
    auto root = twoLeaves(4);
    EXPECT_EQ(4.0f, dataCost(*root, 0));
    treeSettings().pruneFactor = 2.0;
    EXPECT_EQ(2.0f, dataCost(*root, 0));
    treeSettings().pruneFactor = 0.0;
    EXPECT_EQ(4.0f * 2147483648.0f, dataCost(*root, 0));
    // No MDL pruning (nor any other) without a positive factor, though full
    // MDL would make this root a leaf.
    auto tree = twoLeaves(3);
    pruneTree(*tree, 1);
    EXPECT_TRUE(tree->hasChildren());
}

TEST_F(TreePrune, FullMdl) {
    // L = 3 + 1 equals S = (1 + 1) + 1 + 1: the leaf wins.
    auto equal = twoLeaves(3);
    EXPECT_EQ(4.0f, fullMdlPrune(*equal, values));
    EXPECT_FALSE(equal->hasChildren());
    EXPECT_EQ(0, equal->childCount);
    EXPECT_EQ(nullptr, equal->split);
    // L = 5 > S = 4: the split stays.
    auto kept = twoLeaves(4);
    EXPECT_EQ(4.0f, fullMdlPrune(*kept, values));
    EXPECT_TRUE(kept->hasChildren());
    // A child with all of its parent's records costs 2^31.
    auto all = countedNode({5, 5}, 0);
    splitNode(all.get(), &x, countedNode({5, 5}, 0), countedNode({0, 0}, 0));
    EXPECT_EQ(keepNoSplitCost, fullMdlPrune(*all->child(0), values));
    EXPECT_EQ(6.0f, fullMdlPrune(*all, values));
    EXPECT_FALSE(all->hasChildren());
}

TEST_F(TreePrune, PartialMdlMarksTheFirstChildOnEqualCosts) {
    auto root = equalCosts();
    EXPECT_EQ(7.0f, partialMdlPrune(*root, values));
    EXPECT_EQ(7.0f, root->mdlCost);
    EXPECT_EQ(1, root->child(0)->pruneMark);
    EXPECT_EQ(0, root->child(1)->pruneMark);
    applyPruneMarks(*root);
    EXPECT_EQ(0, root->child(0)->pruneMark);
    EXPECT_EQ(0.0f, root->child(0)->label);   // labelled like its parent
    EXPECT_EQ(1.0f, root->child(1)->label);
}

TEST_F(TreePrune, AlgorithmsGiveTheTreesWorkedOutByHand) {
    struct Case {
        char letter;
        int code;
        bool equalCostsFirstLabel;  // label of the first child afterwards
        bool twoLeavesKept;         // twoLeaves(3) keeps its split
    };
    // equalCosts: full MDL keeps (L 11 > S 4); the second phase keeps too
    // (B = 1 + ln 3 below P1 = B + 2); partial MDL marks the first child.
    // twoLeaves(3): full MDL prunes (L = S = 4); partial MDL prunes too
    // (L = 3 + 2 = 5 <= o = min(B 7, P1 5, P2 9)).
    const Case cases[] = {{'m', 0, true, false}, {'M', 1, false, false}, {'B', 2, true, false}};
    for (const Case& c : cases) {
        treeSettings().pruningCode = c.code;
        auto root = equalCosts();
        pruneTree(*root, 1);
        ASSERT_TRUE(root->hasChildren()) << c.letter;
        EXPECT_EQ(c.equalCostsFirstLabel ? 1.0f : 0.0f, root->child(0)->label) << c.letter;
        EXPECT_EQ(1.0f, root->child(1)->label) << c.letter;
        auto other = twoLeaves(3);
        pruneTree(*other, 1);
        EXPECT_EQ(c.twoLeavesKept, other->hasChildren()) << c.letter;
    }
}

TEST_F(TreePrune, SecondPhaseMarksAChildCheaperToPrune) {
    // Leaves cost D in state 3; the split costs 1 + ln 3. The first child,
    // labelled 1 over (2, 0), costs 2 as is but 0 under its parent's label 0.
    auto root = countedNode({10, 10}, 0);
    splitNode(root.get(), &x, countedNode({2, 0}, 1), countedNode({0, 2}, 1));
    const float structure = 1.0f + static_cast<float>(std::log(3.0));
    EXPECT_FLOAT_EQ(structure + 0.0f + 0.0f, secondPhasePrune(*root, values));
    EXPECT_EQ(1, root->child(0)->pruneMark);
    clearPruneMarks(*root);
    EXPECT_EQ(0, root->child(0)->pruneMark);
}

TEST_F(TreePrune, SizeDepthAccuracyAndDegenerateSplits) {
    // Accuracy 0.9: 100 records with 95 in the label class make a leaf;
    // with 85 the children are pruned in turn and stay.
    treeSettings().accuracy = 0.9f;
    for (int inLabel : {95, 85}) {
        auto root = countedNode({inLabel, 100 - inLabel}, 0);
        splitNode(root.get(), &x, countedNode({inLabel, 0}, 0), countedNode({0, 100 - inLabel}, 1));
        pruneByAccuracy(*root);
        EXPECT_EQ(inLabel == 85, root->hasChildren()) << inLabel;
    }
    // Size 5: the child of 4 records loses its children.
    treeSettings().pruneSize = 5;
    auto sized = countedNode({6, 4}, 0);
    auto small = countedNode({0, 4}, 1);
    splitNode(small.get(), &x, countedNode({0, 2}, 1), countedNode({0, 2}, 1));
    splitNode(sized.get(), &x, countedNode({6, 0}, 0), std::move(small));
    pruneBySize(*sized);
    EXPECT_TRUE(sized->hasChildren());
    EXPECT_FALSE(sized->child(1)->hasChildren());
    // Depth 1: nodes at depth 1 lose their children.
    treeSettings().pruneDepth = 1;
    auto deep = countedNode({6, 4}, 0);
    auto inner = countedNode({0, 4}, 1);
    splitNode(inner.get(), &x, countedNode({0, 2}, 1), countedNode({0, 2}, 1));
    splitNode(deep.get(), &x, countedNode({6, 0}, 0), std::move(inner));
    pruneByDepth(*deep);
    EXPECT_TRUE(deep->hasChildren());
    EXPECT_FALSE(deep->child(1)->hasChildren());
    // A child with all the records: the node becomes a leaf with the
    // minimum-cost label; elsewhere the subtree is searched.
    auto degenerate = countedNode({1, 9}, 0);
    auto whole = countedNode({0, 4}, 1);
    splitNode(whole.get(), &x, countedNode({0, 0}, 0), countedNode({0, 4}, 1));
    splitNode(degenerate.get(), &x, countedNode({1, 5}, 1), std::move(whole));
    removeDegenerateSplits(*degenerate);
    EXPECT_TRUE(degenerate->hasChildren());
    EXPECT_FALSE(degenerate->child(1)->hasChildren());
    EXPECT_EQ(1.0f, degenerate->child(1)->label);
    auto top = countedNode({1, 9}, 0);
    splitNode(top.get(), &x, countedNode({1, 9}, 0), countedNode({0, 0}, 0));
    removeDegenerateSplits(*top);
    EXPECT_FALSE(top->hasChildren());
    EXPECT_EQ(1.0f, top->label);
}

TEST_F(TreePrune, SplitSetsAreCollectedOncePerObject) {
    CategoricalTreeAttribute colour(ZELString("colour"), FEATURE_CATEGORICAL);
    colour.index = 1;
    const int codes[] = {0, 2};
    Set set(2, codes);
    auto root = countedNode({6, 4}, 0);
    root->split = std::make_unique<SplitCondition>(&colour, set, 0.0);
    auto inner = countedNode({0, 4}, 1);
    inner->split = std::make_unique<SplitCondition>(&colour, set, 0.0);
    inner->setChild(0, countedNode({0, 2}, 1));
    inner->setChild(1, countedNode({0, 2}, 1));
    root->setChild(0, countedNode({6, 0}, 0));
    root->setChild(1, std::move(inner));
    const auto sets = collectSplitSets(*root, 2);
    EXPECT_EQ(0u, sets[0].size());
    EXPECT_EQ(2u, sets[1].size());  // two set objects of equal content
    EXPECT_EQ(root->split->getSet(), sets[1][0]);
}

}  // namespace zel_tree_prune_test
