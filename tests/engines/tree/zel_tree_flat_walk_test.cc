#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_flat_walk.h"
#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/engines/tree/zel_tree_random_model.h"

namespace zel_tree_flat_walk_test {

using zeltreetest::randomTree;

// The flat walk adds the same class counts as the node walk, for known and
// unknown values, categories inside and outside every set, and codes that
// name no category.
TEST(TreeFlatWalk, CountsWhatTheNodeWalkCounts) {
    std::mt19937 random(17);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        OpenModel model(randomTree(seed), OpenModel::KeepNodeTree{});
        ASSERT_EQ(0, model.status) << seed;
        TreeClassifier& classifier = *model.handle->classifier;
        const TreeWalkContext& context = classifier.walkContext();
        TreeFlatWalk flat;
        flat.build(*classifier.root, context.classCount, context.state);
        ASSERT_FALSE(flat.empty());
        std::vector<int> byNodes(static_cast<size_t>(context.classCount)), byArray(byNodes.size());
        for (int r = 0; r < 500; ++r) {
            float record[3] = {static_cast<float>(random() % 110) - 5.0f, static_cast<float>(random() % 8) - 1.0f, 0.0f};
            if (random() % 7 == 0) record[1] = 1e10f;
            int known[3] = {random() % 4 != 0, random() % 4 != 0, 1};
            std::fill(byNodes.begin(), byNodes.end(), 0);
            std::fill(byArray.begin(), byArray.end(), 0);
            float label = 0.0f;
            classifier.root->route(record, known, byNodes.data(), label, false, 1, context);
            flat.route(record, known, byArray.data());
            EXPECT_EQ(byNodes, byArray) << "seed " << seed << " x " << record[0] << " c " << record[1]
                                        << " known " << known[0] << known[1];
        }
    }
}

// An open scores a split-mode classification tree through the flat walk
// alone and releases its nodes: every row scores as with the nodes kept.
// Trees the flat walk does not take (generic predicates, regression) keep
// their nodes, which their walk reads.
TEST(TreeFlatWalk, OpenReleasesTheNodesOnlyWhereTheFlatWalkScores) {
    std::mt19937 random(5);
    for (unsigned seed = 1; seed <= 10; ++seed) {
        const std::string doc = randomTree(seed);
        OpenModel released(doc);
        OpenModel kept(doc, OpenModel::KeepNodeTree{});
        ASSERT_EQ(0, released.status) << seed;
        ASSERT_EQ(0, kept.status) << seed;
        EXPECT_EQ(nullptr, released.handle->classifier->root) << seed;
        ASSERT_NE(nullptr, kept.handle->classifier->root) << seed;
        for (int r = 0; r < 200; ++r) {
            std::string x = std::to_string(static_cast<int>(random() % 110) - 5);
            const char* c = random() % 6 == 0 ? "zz" : zeltreetest::kCategories[random() % 5];
            std::string text = row({{"X", random() % 4 != 0 ? x.c_str() : nullptr},
                                    {"C", random() % 4 != 0 ? c : nullptr}});
            auto a = released.fetch(text);
            auto b = kept.fetch(text);
            EXPECT_EQ(b.status, a.status) << text;
            EXPECT_EQ(b.label, a.label) << text;
            EXPECT_EQ(b.confidence, a.confidence) << text;
            EXPECT_EQ(b.confidenceSet, a.confidenceSet) << text;
        }
    }
    const std::string ownName = "<Application name=\"zel scoring kernel\" version=\"1.0\"/>";
    for (const std::string& doc : {edited(randomTree(3), {{ownName, "<Application name=\"x\"/>"}}),
                                   readFixture("regression_tree.pmml")}) {
        OpenModel model(doc);
        ASSERT_EQ(0, model.status);
        EXPECT_NE(nullptr, model.handle->classifier->root);
    }
}

}  // namespace zel_tree_flat_walk_test
