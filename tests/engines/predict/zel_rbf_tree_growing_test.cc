// Growing an RBF network's tree pass by pass: leaves that stay, become
// constant, split or are cut back, the checks of the first split, and the
// centre list kept dense by removeCentre.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/engines/predict/zel_rbf_test_support.h"
#include "tests/engines/predict/zel_rbf_training_support.h"

namespace zel_rbf_tree_growing_test {

using namespace rbftraining;
using rbftest::tree;
using zeltest::MessageScope;

// The ids of the centres in list order; each centre's index is its place.
std::string centres(const ZELRBFNetwork& network) {
    std::string text;
    for (long i = 0; i < network.centres->size(); ++i) {
        const ZELRBFRegion* region = network.centres->get(i);
        EXPECT_EQ(i, region->centreIndex);
        text += std::to_string(region->getId()) + " ";
    }
    return text;
}

// Then 3 split into 4 and 5.
void splitRootAndThree(ZELRBFNetwork& network) {
    // The root must split first, since region 3 exists only after that. The second split then
    // gives the new sons the ids 4 and 5 and leaves 2 a leaf, because prepare clears needsUpdate
    // on every region but the one it feeds.
    splitRoot(network);
    prepare(network, 3, kSpread, 10, 3);
    int unchanged = 0;
    ASSERT_EQ(0, network.growTree(0, unchanged));
}

// Each case grows a fresh network by one pass and compares status, messages, tree and centre list.
// The model's minRegionSize is 2, so an in-sample count of 2 or 3 stays below the 4 that two sons
// would need. These counts are set by hand in prepare, independent of the three records fed. A
// root whose targets are all equal ends in an error, whereas a deeper leaf in that state becomes
// constant.
TEST(RBFTreeGrowing, SettlesEachLeafAsItsRecordsSay) {
    struct Case {
        const char* name;
        std::function<void(ZELRBFNetwork&)> setUp;
        int pass;
        short status;
        // Expected to be 0 only where the pass splits a leaf; turning a leaf constant or cutting
        // sons back still gives 1.
        int unchanged;
        std::vector<std::string> messages;
        // In the format of tree(), whose trailing space belongs to the expected text.
        const char* tree;
        const char* centres;
    } cases[] = {
        {"in-sample exactly the minimum: no split",
         [](ZELRBFNetwork& n) { prepare(n, 1, kSpread, 2, 1); }, 0, 0, 1, {"3243 (I)"}, "1(0) ", "1 "},
        {"below twice the minimum: no split",
         [](ZELRBFNetwork& n) { prepare(n, 1, kSpread, 3, 1); }, 0, 0, 1, {"3243 (I)"}, "1(0) ", "1 "},
        {"split of the root", [](ZELRBFNetwork& n) { prepare(n, 1, kSpread, 10, 3); }, 0, 0, 0, {},
         "1(0) 2(1) 3(2) ", "1 2 3 "},
        {"negative pass: copies", [](ZELRBFNetwork& n) { prepare(n, 1, kSpread, 10, 3); }, -1, 0, 0, {},
         "1(0) 2(1) 3(2) ", "1 2 3 "},
        {"constant leaf leaves the centres; the last takes its place",
         [](ZELRBFNetwork& n) {
             // After the root's split the centres are 1, 2, 3 at places 0, 1, 2. Equal targets of
             // 5 make region 2 constant, so it gets index -1 and region 3 moves from place 2 to
             // place 1.
             splitRoot(n);
             prepare(n, 2, {{10, 0, 0, 5}, {30, 1, 1, 5}, {20, 2, 0, 5}}, 10, 3);
         },
         1, 0, 1, {"3234 (I)"}, "1(0) 2(-1)c 3(1) ", "1 3 "},
        {"second level split",
         [](ZELRBFNetwork& n) {
             splitRoot(n);
             prepare(n, 3, kSpread, 10, 3);
             // Far from accurate, and as bad on both sides: no overfitting.
             ZELRBFRegionErrors& errors = regionOf(n, 3)->errors;
             errors.addError(5, 0, 0);
             for (int i = 0; i < 3; ++i) errors.addError(5, 0, 1);
         },
         1, 0, 0, {}, "1(0) 2(1) 3(2) 4(3) 5(4) ", "1 2 3 4 5 "},
        {"too small leaf cuts its parent's sons",
         [](ZELRBFNetwork& n) {
             // One in-sample record is below the minimum of 2. Both sons of 3 go, not just the
             // small one, and 3 is a leaf and centre again.
             splitRootAndThree(n);
             prepare(n, 4, kSpread, 1, 1);
         },
         0, 0, 1, {"3243 (I)"}, "1(0) 2(1) 3(2) ", "1 2 3 "},
        {"too few out-of-sample records after pass 0",
         [](ZELRBFNetwork& n) {
             // The in-sample count of 10 would be enough; the out-of-sample count of 0 is what
             // cuts the sons on pass 1.
             splitRootAndThree(n);
             prepare(n, 5, kSpread, 10, 0);
         },
         1, 0, 1, {"3248 (I)"}, "1(0) 2(1) 3(2) ", "1 2 3 "},
        {"too small son of the root ends training",
         [](ZELRBFNetwork& n) {
             // Here the parent is the root, so its sons are kept and growTree returns -2 instead
             // of cutting back.
             splitRoot(n);
             prepare(n, 2, kSpread, 1, 1);
         },
         0, -2, 1, {"3243 (I)", "3274 (E)"}, "1(0) 2(1) 3(2) ", "1 2 3 "},
        {"root without target variance at the first split",
         [](ZELRBFNetwork& n) { prepare(n, 1, {{10, 0, 0, 5}, {30, 1, 1, 5}}, 10, 3); }, 0, -2, 1,
         {"3237 (E)"}, "1(0) ", "1 "},
        {"root with a unit of 0 at the first split",
         [](ZELRBFNetwork& n) { prepare(n, 1, {{10, 0, 0, 5}, {10, 1, 1, 6}}, 10, 3); }, 0, -2, 1,
         {"3236 (E)"}, "1(0) ", "1 "},
    };
    for (const Case& c : cases) {
        TrainingModel m;
        ZELRBFNetwork network(&m.model);
        c.setUp(network);
        // Opened after the set-up, so that only messages of the growTree call under test are
        // compared.
        MessageScope messages;
        // Neither expected value, so the check fails if growTree leaves it unwritten.
        int unchanged = -1;
        EXPECT_EQ(c.status, network.growTree(c.pass, unchanged)) << c.name;
        EXPECT_EQ(c.unchanged, unchanged) << c.name;
        EXPECT_EQ(c.messages, messages.reported()) << c.name;
        EXPECT_EQ(c.tree, tree(network.root)) << c.name;
        EXPECT_EQ(c.centres, centres(network)) << c.name;
        if (c.status == 0) {
            for (ZELRBFTreeNode* n = network.root->first(0); n != nullptr; n = ZELRBFTreeNode::next(n, 0)) {
                // Only new sons wait for statistics.
                if (!n->isLeaf()) {
                    EXPECT_EQ(0, n->getRegion()->needsUpdate) << c.name;
                }
            }
        }
    }
}

TEST(RBFTreeGrowing, SonsOfASplitStandOnBothSidesOfTheParent) {
    for (int pass : {0, -1}) {
        TrainingModel m;
        ZELRBFNetwork network(&m.model);
        prepare(network, 1, kSpread, 10, 3);
        int unchanged = 0;
        ASSERT_EQ(0, network.growTree(pass, unchanged));
        const ZELRBFRegion& root = *network.rootRegion;
        const ZELRBFRegion& side1 = *network.root->getSon(0)->getRegion();
        const ZELRBFRegion& side2 = *network.root->getSon(1)->getRegion();
        EXPECT_EQ(2, side1.getId());
        EXPECT_EQ(3, side2.getId());
        EXPECT_EQ(3, network.numberOfRegions);
        EXPECT_EQ(1, side1.needsUpdate);
        EXPECT_EQ(0, root.needsUpdate);
        EXPECT_EQ(items(root.distanceUnits), items(side1.distanceUnits));
        // On a normal pass the sons move apart along the split weights: with a target variance of
        // 4 the step is 0.3, and a weight of 0.5 puts them 0.15 above and below the parent. A
        // negative pass leaves both on the parent's coordinates.
        const double step = pass < 0 ? 0.0 : 0.6 / std::sqrt(root.targetVariance);
        for (long d = 0; d < 4; ++d) {
            const double w = root.splitWeights->get(d);
            EXPECT_DOUBLE_EQ(root.coordinates->get(d) + w * step, side1.coordinates->get(d)) << pass << " " << d;
            EXPECT_DOUBLE_EQ(root.coordinates->get(d) - w * step, side2.coordinates->get(d)) << pass << " " << d;
        }
        if (pass < 0) {
            // A copy keeps the parent's split weights, while a son that was moved starts from
            // zeros.
            EXPECT_EQ(items(root.splitWeights), items(side1.splitWeights));
        } else {
            EXPECT_EQ(std::vector<double>(4, 0.0), items(side1.splitWeights));
        }
    }
}

TEST(RBFTreeGrowing, ConstantLeafTakesTheMeanTarget) {
    TrainingModel m;
    ZELRBFNetwork network(&m.model);
    splitRoot(network);
    // Region 3 is the last centre, so removing it moves no other; its value is the mean (7 + 7) /
    // 2.
    prepare(network, 3, {{10, 0, 0, 7}, {30, 1, 1, 7}}, 10, 3);
    int unchanged = 0;
    ASSERT_EQ(0, network.growTree(1, unchanged));
    const ZELRBFRegion* leaf = regionOf(network, 3);
    EXPECT_EQ(1, leaf->isConstant);
    EXPECT_EQ(7.0, leaf->value);
    EXPECT_EQ(-1, leaf->centreIndex);
    EXPECT_EQ(1, network.hasConstantRegions);
    EXPECT_EQ("1 2 ", centres(network));
}

TEST(RBFTreeGrowing, RemoveCentreKeepsTheListDense) {
    TrainingModel m;
    ZELRBFNetwork network(&m.model);
    splitRootAndThree(network);
    ASSERT_EQ("1 2 3 4 5 ", centres(network));
    ZELRBFRegion* first = regionOf(network, 1);
    // The last centre, 5, fills the freed place 0, so the list order no longer follows the ids.
    network.removeCentre(first);
    EXPECT_EQ(-1, first->centreIndex);
    EXPECT_EQ("5 2 3 4 ", centres(network));
    // Region 4 now stands last, so the list just gets shorter. The region itself stays in the
    // tree, and the pointer remains usable for the repeated call.
    ZELRBFRegion* last = regionOf(network, 4);
    network.removeCentre(last);
    EXPECT_EQ(-1, last->centreIndex);
    EXPECT_EQ("5 2 3 ", centres(network));
    network.removeCentre(last);   // no centre: nothing changes
    EXPECT_EQ("5 2 3 ", centres(network));
}

TEST(RBFTreeGrowing, NextLeafWalksTheLeavesInPostOrder) {
    TrainingModel m;
    ZELRBFNetwork network(&m.model);
    splitRoot(network);
    prepare(network, 2, kSpread, 10, 3);
    int unchanged = 0;
    ASSERT_EQ(0, network.growTree(0, unchanged));   // 1 (2 (4 5) 3)
    std::string leaves;
    ZELRBFTreeNode* cursor = network.root->first(2);
    // The cursor already stands on leaf 4, so it is read before the first advance. nextLeaf passes
    // over the inner nodes 2 and 1, and sets the cursor to null when no leaf is left.
    do {
        leaves += std::to_string(cursor->getRegion()->getId()) + " ";
    } while (ZELRBFNetwork::nextLeaf(cursor) == 1);
    EXPECT_EQ("4 5 3 ", leaves);
    EXPECT_EQ(nullptr, cursor);
}

}  // namespace zel_rbf_tree_growing_test
