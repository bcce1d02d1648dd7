// tests/engines/predict/zel_rbf_tree_node_test.cc
// The tree of regions: son lists, the three walk orders, destruction, and
// the debug prints with their exact texts.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_region.h"
#include "engines/predict/zel_rbf_tree_node.h"
#include "kernel/foundation/zel_diagnostics.h"

namespace zel_rbf_tree_node_test {

// The tree of the self-test, built here: node n + 1 hangs at (parent,
// position) of links[n].
struct TestTree {
    // Numbers run from 1 in the order of links, while top keeps the 0 it was born with. The third
    // pair {1, 0} therefore makes node 3 and hangs it as son 0 of node 1.
    TestTree() {
        const int links[][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 1},
                                {5, 0}, {7, 0}, {7, 1}, {9, 0}, {9, 1}, {10, 0}, {10, 1}, {13, 1}};
        int number = 0;
        for (const auto& link : links) {
            auto* node = new ZELRBFTreeNode();
            node->setNumber(++number);
            // The father must already hang in the tree, because the result of findNumber is used
            // without a test. Each pair names a lower number than the node it places, so a new
            // pair has to follow the one that creates its father.
            top.findNumber(link[0])->addSon(link[1], node);
        }
    }
    ZELRBFTreeNode& root() { return top; }
    ZELRBFTreeNode top;   // owns the others
};

// Collects the numbers in the sequence given by first and next, with order 0 for preorder, 1 for
// inorder and 2 for postorder. A blank follows the last number too, so the expected strings end in
// one.
std::string walk(ZELRBFTreeNode& root, int order) {
    std::string numbers;
    for (ZELRBFTreeNode* n = root.first(order); n != nullptr; n = ZELRBFTreeNode::next(n, order)) {
        numbers += std::to_string(n->getNumber()) + " ";
    }
    return numbers;
}

TEST(RBFTreeNode, WalksInTheThreeOrders) {
    TestTree tree;
    EXPECT_EQ("0 1 3 6 7 10 14 15 11 2 4 8 5 9 12 13 16 ", walk(tree.root(), 0));
    // Node 4 has only son 1, so inorder gives 4 before 8, whereas postorder below gives 8 before
    // 4.
    EXPECT_EQ("6 3 14 10 15 7 11 1 0 4 8 2 12 9 13 16 5 ", walk(tree.root(), 1));
    EXPECT_EQ("6 14 15 10 11 7 3 1 8 4 12 16 13 9 5 2 0 ", walk(tree.root(), 2));
    // In-order starts at a node without son 0 even when it has son 1.
    ZELRBFTreeNode* four = tree.root().findNumber(4);
    ASSERT_NE(nullptr, four);
    EXPECT_EQ(nullptr, four->getSon(0));
    EXPECT_NE(nullptr, four->getSon(1));
    EXPECT_EQ(four, four->first(1));
    // 16 is the highest number in the tree, so the search runs through it without a match and
    // yields null.
    EXPECT_EQ(nullptr, tree.root().findNumber(17));
    EXPECT_EQ(&tree.root(), four->getRoot());
}

TEST(RBFTreeNode, SetSonBeyondTheListFillsTheGapWithNull) {
    ZELRBFTreeNode parent;
    auto* son = new ZELRBFTreeNode();
    parent.addSon(5, son);
    // The list is as long as its highest position plus one: a son at 5 makes 6 entries.
    ASSERT_EQ(6, parent.getSons()->size());
    for (long i = 0; i < 5; ++i) EXPECT_EQ(nullptr, parent.getSon(i)) << i;
    EXPECT_EQ(son, parent.getSon(5));
    // Positions past the end and below zero read as null, so callers may probe for a son without
    // asking for the size.
    EXPECT_EQ(nullptr, parent.getSon(6));
    EXPECT_EQ(nullptr, parent.getSon(-1));
    // One son is enough to make the node an inner one, whatever number of null entries stands
    // before it.
    EXPECT_EQ(0, parent.isLeaf());
    parent.setSon(nullptr, -1);   // nothing
    EXPECT_EQ(6, parent.getSons()->size());
}

TEST(RBFTreeNode, DestroyingASonClearsOnlyItsEntry) {
    ZELRBFTreeNode parent;
    auto* left = new ZELRBFTreeNode();
    auto* right = new ZELRBFTreeNode();
    parent.addSon(0, left);
    parent.addSon(1, right);
    left->addSon(0, new ZELRBFTreeNode());   // goes with its father
    // The destructor of a son nulls its entry in the father. Without that, parent would delete the
    // same node again when it goes out of scope. The list does not close up: right keeps position
    // 1.
    delete left;
    EXPECT_EQ(nullptr, parent.getSon(0));
    EXPECT_EQ(right, parent.getSon(1));
    EXPECT_EQ(0, parent.isLeaf());
    delete right;
    // A node counts as a leaf again once its sons are gone, though it once had some.
    EXPECT_EQ(1, parent.isLeaf());
}

TEST(RBFTreeNode, APrintShowsTheNodeAndItsSonList) {
    ZELRBFTreeNode node;
    node.setNumber(7);
    node.setPosition(1);
    ZELDiagnosticCapture captured;
    node.print();
    // The node and its son list arrive as one diagnostic, not one for each line.
    EXPECT_EQ(1, captured.count());
    std::ostringstream parent;
    // How a null pointer prints depends on the standard library, so the expected text takes it
    // from a stream instead of spelling it out.
    parent << static_cast<const void*>(nullptr);
    EXPECT_EQ("\nNode number \t\t\t= 7\nParent \t\t\t\t= " + parent.str() +
                  "\nPosition \t\t\t= 1\nArray of sons :\nNumber of Elements :\t\t0\nSize of Array :\t\t\t2"
                  "\nInitial Value :\t\t\t" + parent.str() + "\n\n",
              captured.text());
}

TEST(RBFTreeNode, TheGridOfASingleRootIsOneRowAndAnEmptyOne) {
    // Declared before root, the model outlives both the node and the region that was given its
    // address.
    ZELRBFModel model;
    model.useMode = 2;
    model.numberOfDimensions = 0;
    ZELRBFTreeNode root;
    root.setRegion(new ZELRBFRegion(1, 0, &model));
    ZELDiagnosticCapture captured;
    root.printGrid();
    // A row has 80 characters. The root's cell starts at 40, and 40 + 2 + 38 makes 80. The 1 is
    // the region's id; the node's own number is still 0.
    const std::string row = std::string(40, ' ') + " 1" + std::string(38, ' ');
    EXPECT_EQ("\n" + row + "\n" + std::string(80, ' ') + "\n", captured.text());
    root.deleteWithRegions();
}

TEST(RBFTreeNode, TheSelfTestPrintsItsTreeAndWalks) {
    ZELRBFTreeNode root;
    ZELDiagnosticCapture captured;
    root.selfTest();
    const std::string text = captured.text();
    // The grid: ids at columns 20; 10 and 30; 5, 25 and 35; ... two
    // characters a cell.
    auto cells = [](std::initializer_list<std::pair<int, int>> placed) {
        // 80 blanks are 40 cells of two characters, and cells that are not named stay blank.
        std::string line(80, ' ');
        for (const auto& [column, id] : placed) {
            const std::string cell = id < 10 ? " " + std::to_string(id) : std::to_string(id);
            // Column 20 with id 0 overwrites characters 40 and 41 with " 0". The cell has to be
            // exactly two characters wide or the row would change its length.
            line.replace(static_cast<size_t>(2 * column), 2, cell);
        }
        return line + "\n";
    };
    // The columns draw together with depth until they coincide: 15 stands in column 6 right under
    // its father 10, and 16 in column 33 under 13. The blank row after the last level also ends
    // the grid of a single root.
    const std::string grid = "\n" + cells({{20, 0}}) + cells({{10, 1}, {30, 2}}) + cells({{5, 3}, {25, 4}, {35, 5}}) +
                             cells({{2, 6}, {7, 7}, {27, 8}, {32, 9}}) + cells({{6, 10}, {8, 11}, {31, 12}, {33, 13}}) +
                             cells({{5, 14}, {6, 15}, {33, 16}}) + std::string(80, ' ') + "\n";
    // The text is compared to the last blank, including the uneven "node 7:" without a blank
    // before its colon.
    const std::string expected =
        "\nTree Test Program :\n\nCreate root node : \t\t0\n"
        "Create left son of root 0 : \t1\nCreate right son of root 0 : \t2\n"
        "Create left son of node 1 : \t3\nCreate left son of node 2 : \t4\n"
        "Create right son of node 2 : \t5\nCreate left son of node 3 : \t6\n"
        "Create right son of node 3 : \t7\nCreate right son of node 4 : \t8\n"
        "Create left son of node 5 : \t9\nCreate left son of node 7 : \t10\n"
        "Create right son of node 7: \t11\nCreate left son of node 9 : \t12\n"
        "Create right son of node 9 : \t13\nCreate left son of node 10 : \t14\n"
        "Create right son of node 10 : \t15\nCreate right son of node 13 : \t16\n"
        "\nPrint tree : \n" +
        grid +
        "Get first node of tree (preorder) : \t0\n"
        "PreOrder traversal :  0  1  3  6  7  10  14  15  11  2  4  8  5  9  12  13  16  "
        "\n\nGet first node of tree (inorder) : \t6\n"
        "InOrder traversal :   6  3  14  10  15  7  11  1  0  4  8  2  12  9  13  16  5  "
        "\n\nGet first node of tree (postorder) : \t6\n"
        "PostOrder traversal : 6  14  15  10  11  7  3  1  8  4  12  16  13  9  5  2  0  "
        "\n\nDetermineOwner of root node : 5\n\n";
    EXPECT_EQ(expected, text);
    // The test tree is gone again.
    EXPECT_EQ(1, root.isLeaf());
    // The root belongs to the caller and survives the self-test, so it must come back without sons
    // and without a region.
    EXPECT_EQ(nullptr, root.getRegion());
}

}  // namespace zel_rbf_tree_node_test
