/*
 * Small trees built by hand are walked, queried, changed and deleted, and the results are compared
 * with values worked out beforehand. For scoring, the root is set first, then the cost matrix or
 * test-run flag, and prepareScoring comes before the walk context is used. classify and route then
 * pass a record down from the root, following both branches where the split value is unknown. The
 * remaining tests work on nodes directly, without preparing a classifier.
 */
#include <cfloat>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/engines/tree/zel_tree_test_model.h"
#include "tests/engines/tree/zel_tree_test_util.h"

namespace zel_tree_node_test {

// The account is compared after the test body, so models and trees have to be locals; a node,
// split or matrix that kept its charge would fail the test.
class TreeNodeTest : public ::testing::Test {
protected:
    void SetUp() override { base = memoryInUse(); }
    void TearDown() override { EXPECT_EQ(base, memoryInUse()); }
    int64_t base = 0;
};

TEST_F(TreeNodeTest, ClassifiesHandBuiltTrees) {
    struct Case {
        const char* name;
        // The builder receives the model because a tree's splits refer to that model's attributes,
        // and each case gets a fresh model.
        std::function<std::unique_ptr<TreeNode>(const TestModel&)> tree;
        float age;
        int ageKnown;
        const char* label;
        double confidence;
    } cases[] = {
        {"root is a leaf", [](const TestModel& m) { return m.leaf({3, 1, 0}); }, 50, 1, "A", 0.75},
        {"split value missing adds both leaves",
         [](const TestModel& m) { return m.byAge(40, m.leaf({30, 0, 0}), m.leaf({0, 10, 0})); }, 0, 0, "A", 0.75},
        {"known value takes one leaf",
         [](const TestModel& m) { return m.byAge(40, m.leaf({30, 0, 0}), m.leaf({0, 10, 0})); }, 40, 1, "B", 1.0},
        {"equal counts: the lower class", [](const TestModel& m) { return m.leaf({0, 5, 5}); }, 1, 1, "B", 0.5},
        {"all counts zero", [](const TestModel& m) { return m.leaf({0, 0, 0}); }, 1, 1, "A", 0.0},
    };
    for (const auto& c : cases) {
        TestModel model;
        model.classifier->setRoot(c.tree(model));
        model.classifier->prepareScoring();
        float record[] = {c.age, 0, 0};
        int known[] = {c.ageKnown, 1, 1};
        ZELModelPredictedClass result;
        // Outside a test run the returned cost is 0; the prediction is delivered through the
        // result.
        EXPECT_EQ(0.0, model.classifier->root->classify(record, known, model.classifier->walkContext(), &result));
        EXPECT_STREQ(c.label, result.classLabel) << c.name;
        EXPECT_FLOAT_EQ(static_cast<float>(c.confidence), static_cast<float>(result.confidence)) << c.name;
    }
}

TEST_F(TreeNodeTest, RegressionLabelIsTheRunningPairwiseMeanOfTheLeaves) {
    TestModel model(false);
    model.classifier->setRoot(model.byAge(40, model.byAge(20, model.leaf({1}, 1.0f), model.leaf({1}, 2.0f)),
                                          model.leaf({1}, 4.0f)));
    model.classifier->prepareScoring();
    float record[] = {0, 0, 0};
    int known[] = {0, 1, 1};
    int counts[1] = {0};
    // FLT_MAX has to mean that there is no label yet. Averaged in as a number, it would swamp the
    // labels of the leaves.
    float label = FLT_MAX;
    TreeNode* stop = model.classifier->root->route(record, known, counts, label, true, 1,
                                                   model.classifier->walkContext());
    EXPECT_EQ(model.classifier->root.get(), stop);
    // The walk averages in pairs as it goes: 1 and 2 give 1.5, then 1.5 and 4 give 2.75. The plain
    // mean of the three leaves would be about 2.33, so the order of the leaves matters.
    EXPECT_FLOAT_EQ(2.75f, label);
    EXPECT_EQ(3, counts[0]);
}

TEST_F(TreeNodeTest, TestRunCountsTheTrueClassAndReturnsTheCost) {
    TestModel model(true, 2);
    model.classifier->setRoot(model.leaf({1, 3}));
    // Set before prepareScoring, which gets the nodes ready for counting test records: the leaf's
    // counts of 1 and 3 are gone below, yet it still predicts B.
    model.classifier->state().testRun = true;
    model.classifier->prepareScoring();
    const TreeWalkContext& context = model.classifier->walkContext();
    TreeNode& root = *model.classifier->root;
    // The last field is the true class, and 5 lies outside the two classes. The record costs 1 and
    // enters no class count, but it is included in the 3 records and 3 visits at the end.
    float outOfRange[] = {1, 0, 5};
    int known[] = {1, 1, 1};
    EXPECT_EQ(1.0, root.classify(outOfRange, known, context, nullptr));
    EXPECT_EQ(0, root.counts[0] + root.counts[1]);  // nothing counted
    float trueA[] = {1, 0, 0};
    EXPECT_EQ(1.0, root.classify(trueA, known, context, nullptr));  // B predicted
    float trueB[] = {1, 0, 1};
    EXPECT_EQ(0.0, root.classify(trueB, known, context, nullptr));
    EXPECT_EQ(1, root.counts[0]);
    EXPECT_EQ(1, root.counts[1]);
    EXPECT_EQ(3, root.records);
    EXPECT_EQ(3, root.visits);
}

TEST_F(TreeNodeTest, CostMatrixDecidesTheClass) {
    TestModel model(true, 2);
    model.classifier->setRoot(model.leaf({6, 4}));
    auto costs = std::make_unique<Matrix>(2, 2);
    costs->element(0, 1) = 1.0;  // a true A predicted as B
    costs->element(1, 0) = 2.0;  // a true B predicted as A: cost(A) = 4 × 2 > cost(B) = 6 × 1
    model.classifier->setCostMatrix(std::move(costs));
    model.classifier->prepareScoring();
    float record[] = {0, 0, 0};
    int known[] = {1, 1, 1};
    ZELModelPredictedClass result;
    model.classifier->root->classify(record, known, model.classifier->walkContext(), &result);
    EXPECT_STREQ("B", result.classLabel);
    // Costs change the choice of class but not the confidence, which stays the share of B in the
    // counts, 4 / 10.
    EXPECT_FLOAT_EQ(0.4f, static_cast<float>(result.confidence));
}

TEST_F(TreeNodeTest, QueriesCountLeavesNodesAndDepth) {
    TestModel model;
    auto root = model.byAge(40, model.byColor({0}, model.leaf({1}), model.leaf({1})), model.leaf({1}));
    EXPECT_EQ(3, root->leafCount());
    EXPECT_EQ(2, root->internalNodeCount());
    EXPECT_EQ(5, root->nodeCount());
    // The subtree depth counts levels, three here, while a node's depth starts at 0 for the root,
    // so the lowest leaf has depth 2.
    EXPECT_EQ(3, root->depthOfSubtree());
    EXPECT_EQ(2, root->child(0)->child(1)->depth);
    EXPECT_EQ(root.get(), root->child(1)->parent);
    // The first child takes values below the threshold, and 39 is below 40.
    EXPECT_EQ(root->child(0), root->childFor(39.0f));
    root->deleteChildren();
    EXPECT_EQ(1, root->nodeCount());
    EXPECT_EQ(nullptr, root->childFor(0.0f));
}

TEST_F(TreeNodeTest, AddRecordCountsClassesAndTargets) {
    TreeNode classes(3, 2);
    classes.addRecord(2.0f, true);
    // The fraction is cut off and not rounded, so 2.7 counts for class 2 like 2.0.
    classes.addRecord(2.7f, true);
    classes.addRecord(7.0f, true);  // no such class: only the record
    EXPECT_EQ(3, classes.records);
    EXPECT_EQ(2, classes.counts[2]);
    EXPECT_EQ(2, classes.distribution[2]);
    // seen is a flag and not a count: two records of class 2 leave it at 1.
    EXPECT_EQ(1, classes.seen[2]);
    EXPECT_EQ(0, classes.seen[0]);

    TreeNode target(1, 2);
    target.addRecord(3.0f, false);
    target.addRecord(-1.0f, false);
    EXPECT_EQ(2, target.counts[0]);
    EXPECT_EQ(2.0, target.sum);
    // 3 × 3 plus -1 × -1 makes 10, while the plain sum is 3 - 1 = 2.
    EXPECT_EQ(10.0, target.sumOfSquares);
}

TEST_F(TreeNodeTest, DeepTreesAreDeletedWithoutRecursion) {
    TestModel model;
    auto root = model.leaf({1, 0, 0});
    TreeNode* last = root.get();
    for (int i = 0; i < 200000; ++i) {
        last->split = std::make_unique<SplitCondition>(model.age, 1.0f, 0.0);
        // Only the second child is set, which yields a chain of 200000 levels with an empty first
        // child at each. Deletion that called itself once per level could exhaust the stack here.
        last->setChild(1, model.leaf({1, 0, 0}));
        last = last->child(1);
    }
    root.reset();
}

// The leaf that each category code reaches.
std::vector<const TreeNode*> leavesByCode(const TestModel& model, TreeNode* root) {
    // The leaves are compared by address, so two lists are equal only if every code in the
    // dictionary reaches the very same node.
    std::vector<const TreeNode*> reached;
    for (int code = 0; code < model.color->valueCount(); ++code) reached.push_back(root->childFor(float(code)));
    return reached;
}

TEST_F(TreeNodeTest, NormalisingKeepsTheSmallerSideOfEverySetSplit) {
    TestModel model;
    for (const char* t : {"black", "white"}) model.color->values().lookupOrAdd(t, false);  // 5 values
    // Of five values, the set 0, 2, 4 covers three, so it becomes the other two, 1 and 3, and the
    // children change places. In the third case the duplicate 1 and the unknown 9 do not count: 0,
    // 1 and 2 are three of five, which leaves 3 and 4.
    struct Case { std::vector<int> set; std::vector<int> expected; bool swapped; } cases[] = {
        {{0, 2, 4}, {1, 3}, true},
        {{1, 3}, {1, 3}, false},
        {{0, 1, 1, 2, 9}, {3, 4}, true},   // duplicates and a code outside the dictionary
        {{3, 3, 3}, {3, 3, 3}, false},     // one distinct code: stays
    };
    for (const auto& c : cases) {
        auto node = std::make_unique<TreeNode>(3, 2);
        node->split = std::make_unique<SplitCondition>(model.color, Set(int(c.set.size()), c.set.data()), 0.0);
        node->setChild(0, model.leaf({1}));
        node->setChild(1, model.leaf({2}));
        TreeNode* first = node->child(0);
        // Taken before the change. Replacing the set without exchanging the children, or the
        // reverse, would send codes to the wrong leaf.
        auto before = leavesByCode(model, node.get());
        normaliseSetSplits(node.get());
        Set* set = node->split->getSet();
        EXPECT_EQ(c.expected, std::vector<int>(set->data(), set->data() + set->size()));
        EXPECT_EQ(c.swapped, node->child(1) == first);
        EXPECT_EQ(before, leavesByCode(model, node.get()));
    }
    auto four = std::make_unique<TestModel>();
    four->color->values().lookupOrAdd("black", false);
    // Two of four values is exactly half. Neither side is smaller, so the set stays as it is, and
    // normalising again would not flip it back and forth.
    auto node = four->byColor({0, 2}, four->leaf({1}), four->leaf({2}));
    normaliseSetSplits(node.get());
    EXPECT_EQ(2, node->split->getSet()->size());
    EXPECT_EQ(0, node->split->getSet()->data()[0]);
}

}  // namespace zel_tree_node_test
