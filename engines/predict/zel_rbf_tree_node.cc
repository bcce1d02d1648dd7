// engines/predict/zel_rbf_tree_node.cc
#include "engines/predict/zel_rbf_tree_node.h"

#include <locale>
#include <sstream>
#include <utility>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_region.h"
#include "kernel/foundation/zel_diagnostics.h"

// A new node has room for two sons but no entries yet; getSon gives null for them all the same.
ZELRBFTreeNode::ZELRBFTreeNode()
    : number(0), sons(new ZELArray<ZELRBFTreeNode*>(nullptr, 2)), position(0), parent(nullptr), region(nullptr) {}

// Deletes the whole subtree of nodes but none of their regions; deleteWithRegions has to be called
// first if those are to go as well. The sons are released before the array that holds them, and
// the parent's slot is cleared last so that it does not keep a pointer to this node.
ZELRBFTreeNode::~ZELRBFTreeNode() {
    destroyBelow(false);
    delete sons;
    sons = nullptr;
    detachFromParent();
}

void ZELRBFTreeNode::detachFromParent() {
    if (parent == nullptr || parent->sons == nullptr) return;
    // The slot is cleared only if it still holds this node, because addSon may have put another
    // one there since.
    if (position >= 0 && position < parent->sons->size() && parent->sons->get(position) == this) {
        parent->sons->replaceAtPosition(position, nullptr);
    }
    parent = nullptr;
}

// Deletes all nodes below this one with a stack of its own instead of recursion, so a deep tree
// cannot exhaust the call stack. A region goes only if every step down to it was along son 0 or 1:
// below a son at position 2, all regions stay.
void ZELRBFTreeNode::destroyBelow(bool withRegions) {
    // (node, whether its region goes with it): regions go along sons 0 and 1.
    std::vector<std::pair<ZELRBFTreeNode*, bool>> pending;
    auto takeSons = [&pending](ZELRBFTreeNode* node, bool regions) {
        for (long i = 0; i < node->sons->size(); ++i) {
            ZELRBFTreeNode* son = node->sons->get(i);
            if (son == nullptr) continue;
            pending.emplace_back(son, regions && i <= 1);
            // The slot is emptied at once, so the destructor of this node finds no sons and does
            // not delete them a second time.
            node->sons->replaceAtPosition(i, nullptr);
        }
    };
    takeSons(this, withRegions);
    while (!pending.empty()) {
        auto [node, regions] = pending.back();
        pending.pop_back();
        takeSons(node, regions);
        // The parent may already be deleted here. Clearing the pointer unread keeps the destructor
        // from following it.
        node->parent = nullptr;
        if (regions) {
            delete node->region;
            node->region = nullptr;
        }
        delete node;   // no sons and no parent left: nothing more happens
    }
}

// Empties the node without deleting it: the node itself, its number and its place in the parent
// remain.
void ZELRBFTreeNode::deleteWithRegions() {
    destroyBelow(true);
    delete region;
    region = nullptr;
}

// Null means either an empty slot or an index out of range, so callers may pass -1 or ask for a
// son that was never set.
ZELRBFTreeNode* ZELRBFTreeNode::getSon(long index) const {
    if (index < 0 || index >= sons->size()) return nullptr;
    return sons->get(index);
}

// Sets the slot only. The son's parent and position are left alone, which is why addSon sets them,
// and a node that was in the slot before is not deleted.
void ZELRBFTreeNode::setSon(ZELRBFTreeNode* node, long index) {
    if (index < 0) return;
    if (index < sons->size()) {
        sons->replaceAtPosition(index, node);
        return;
    }
    sons->replaceAtPosition(index, node);   // grows by doubling, new entries null
}

void ZELRBFTreeNode::addSon(long index, ZELRBFTreeNode* node) {
    node->parent = this;
    node->position = index;
    setSon(node, index);
}

// Every slot counts, also those beyond 0 and 1, which the traversals do not visit.
int ZELRBFTreeNode::isLeaf() const {
    for (long i = 0; i < sons->size(); ++i) {
        if (sons->get(i) != nullptr) return 0;
    }
    return 1;
}

ZELRBFTreeNode* ZELRBFTreeNode::getRoot() {
    ZELRBFTreeNode* node = this;
    while (node->parent != nullptr) node = node->parent;
    return node;
}

// Searches this node and everything below it in preorder. If a number occurs twice, the first one
// in that order is returned; null means there is none.
ZELRBFTreeNode* ZELRBFTreeNode::findNumber(int n) {
    std::vector<ZELRBFTreeNode*> pending{this};
    while (!pending.empty()) {
        ZELRBFTreeNode* node = pending.back();
        pending.pop_back();
        if (node->number == n) return node;
        // Pushed from last to first, so that son 0 is the next to be taken from the stack.
        for (long i = node->sons->size() - 1; i >= 0; --i) {
            if (ZELRBFTreeNode* son = node->sons->get(i)) pending.push_back(son);
        }
    }
    return nullptr;
}

// Finds where a walk through this subtree begins: order 0 is preorder and starts at the node
// itself, 1 is inorder and starts at the leftmost node, 2 is postorder and starts at the leaf
// reached by going left where possible and right otherwise.
ZELRBFTreeNode* ZELRBFTreeNode::descend(int order) {
    ZELRBFTreeNode* node = this;
    if (order == 1) {
        while (node->getSon(0) != nullptr) node = node->getSon(0);
    } else if (order == 2) {
        for (;;) {
            if (ZELRBFTreeNode* left = node->getSon(0)) {
                node = left;
            } else if (ZELRBFTreeNode* right = node->getSon(1)) {
                node = right;
            } else {
                break;
            }
        }
    }
    return node;
}

ZELRBFTreeNode* ZELRBFTreeNode::first(int order) { return descend(order); }

// Finds the successor from the links alone, so a walk needs no stack and no stored state. Only
// sons 0 and 1 are visited. The climb follows the parents up to the root, so a walk begun inside a
// tree goes on past the subtree where it started. Null marks the end; an order other than 0, 1 or
// 2 returns the same node.
ZELRBFTreeNode* ZELRBFTreeNode::next(ZELRBFTreeNode* node, int order) {
    if (node == nullptr) return nullptr;
    switch (order) {
        case 0: {
            if (ZELRBFTreeNode* left = node->getSon(0)) return left;
            if (ZELRBFTreeNode* right = node->getSon(1)) return right;
            // Climbs to the nearest ancestor that still has an unvisited right son. In the tree of
            // selfTest, node 11 climbs through 7, 3 and 1, which offer none, to root 0 and gives
            // node 2.
            for (ZELRBFTreeNode* n = node; n->parent != nullptr; n = n->parent) {
                if (n->position == 0 && n->parent->getSon(1) != nullptr) return n->parent->getSon(1);
            }
            return nullptr;
        }
        case 1: {
            if (ZELRBFTreeNode* right = node->getSon(1)) return right->descend(1);
            if (node->parent != nullptr && node->position == 0) return node->parent;
            // After a right son the whole subtree is done, so the climb passes all right sons. In
            // the tree of selfTest, node 11 climbs over 7 to 3, which is a left son, and gives its
            // parent 1.
            ZELRBFTreeNode* n = node;
            while (n != nullptr && n->position != 0) n = n->parent;
            return n != nullptr ? n->parent : nullptr;
        }
        case 2: {
            if (node->position == 1 && node->parent != nullptr) return node->parent;
            for (ZELRBFTreeNode* n = node; n != nullptr; n = n->parent) {
                if (n->position == 0 && n->parent != nullptr) {
                    // A left son is followed by the start of its sibling's subtree, or by the
                    // parent if there is no sibling. In the tree of selfTest, node 6 has the
                    // sibling 7, whose walk starts at node 14.
                    ZELRBFTreeNode* right = n->parent->getSon(1);
                    return right != nullptr ? right->descend(2) : n->parent;
                }
            }
            return nullptr;
        }
        default:
            return node;
    }
}

// Follows the split tests for the current record. splitSide gives 1 or 2 for sons 0 and 1; where
// the chosen son does not exist, the descent stops and the region of that inner node is the
// result, so the region returned need not belong to a leaf. The record's fields must have been
// marked with markMissingFields before.
ZELRBFRegion* ZELRBFTreeNode::findLeaf() const {
    const ZELRBFTreeNode* node = this;
    while (!node->isLeaf()) {
        const ZELRBFTreeNode* son =
            node->region != nullptr ? node->getSon(node->region->splitSide() - 1) : nullptr;
        if (son == nullptr) break;
        node = son;
    }
    return node->region;
}

// ---- debug prints ---------------------------------------------------------------------

namespace {

// The classic locale keeps the printed numbers the same on every system, without digit grouping.
std::ostringstream classicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// The value -1 is also the mark for an empty cell in the grid, so a node without a region prints
// as blank.
int regionId(const ZELRBFTreeNode* node) { return node->getRegion() != nullptr ? node->getRegion()->getId() : -1; }

}  // namespace

void ZELRBFTreeNode::print() const {
    std::ostringstream out = classicStream();
    out << "\nNode number \t\t\t= " << number << "\nParent \t\t\t\t= " << static_cast<const void*>(parent)
        << "\nPosition \t\t\t= " << position << "\nArray of sons :" << "\n"
        << "Number of Elements :\t\t" << sons->size() << "\nSize of Array :\t\t\t" << sons->capacity
        << "\nInitial Value :\t\t\t" << static_cast<const void*>(sons->defaultValue) << "\n\n";
    zelDiagnostic(out.str());
}

void ZELRBFTreeNode::fillGrid(int level, int column, int row, int (&grid)[40][40]) const {
    // Rows bound the depth (40 levels at most), so the recursion stays small.
    if (row < 0 || row >= 40) return;
    if (column >= 0 && column < 40) grid[row][column] = regionId(this);
    const int k = level + 1;
    // Sons are set half of 40 / 2^k columns to each side, with the division rounded down. From
    // column 20 the first sons go to 10 and 30, the next to 5, 15, 25 and 35. From k = 6 on the
    // width is 0, both sons fall into the parent's column and the right one overwrites the left.
    const long long width = k < 62 ? 40LL / (1LL << k) : 0;
    if (const ZELRBFTreeNode* left = getSon(0)) {
        left->fillGrid(k, static_cast<int>(column - static_cast<double>(width) * 0.5), row + 1, grid);
    }
    if (const ZELRBFTreeNode* right = getSon(1)) {
        right->fillGrid(k, static_cast<int>(column + static_cast<double>(width) * 0.5), row + 1, grid);
    }
}

void ZELRBFTreeNode::printGrid() const { zelDiagnostic(gridText()); }

std::string ZELRBFTreeNode::gridText() const {
    int grid[40][40];
    for (auto& line : grid) {
        for (int& cell : line) cell = -1;
    }
    fillGrid(0, 20, 0, grid);
    std::ostringstream out = classicStream();
    out << "\n";
    for (const auto& line : grid) {
        bool held = false;
        for (int cell : line) {
            // Cells are two characters wide; an id of 100 or more shifts the rest of its row.
            if (cell == -1) {
                out << "  ";
            } else {
                held = true;
                if (cell < 10) out << " ";
                out << cell;
            }
        }
        out << "\n";
        // The first row without an id ends the picture, after it has been printed as a blank line.
        if (!held) break;
    }
    return out.str();
}

// Builds a fixed tree of 17 nodes under this one, prints it and walks it in the three orders. Use
// it on a scratch node without parent or sons: it replaces the node's number and region and
// deletes everything below at the end.
void ZELRBFTreeNode::selfTest() {
    // The regions of the test nodes need a model: one without dimensions, in
    // application mode, so that they build no statistics.
    ZELRBFModel model;
    model.useMode = 2;
    model.numberOfDimensions = 0;
    model.numberOfContinuous = model.numberOfDiscreteNumeric = model.numberOfCategorical = 0;

    struct Step {
        int parent;
        int position;
        const char* text;
    };
    // The nodes get the numbers 1 to 16 in the order of this table. A step may only name a parent
    // made by an earlier step, because the result of findNumber is used without a null test.
    static constexpr Step kSteps[] = {
        {0, 0, "Create left son of root 0 : \t"},  {0, 1, "Create right son of root 0 : \t"},
        {1, 0, "Create left son of node 1 : \t"},  {2, 0, "Create left son of node 2 : \t"},
        {2, 1, "Create right son of node 2 : \t"}, {3, 0, "Create left son of node 3 : \t"},
        {3, 1, "Create right son of node 3 : \t"}, {4, 1, "Create right son of node 4 : \t"},
        {5, 0, "Create left son of node 5 : \t"},  {7, 0, "Create left son of node 7 : \t"},
        {7, 1, "Create right son of node 7: \t"},  {9, 0, "Create left son of node 9 : \t"},
        {9, 1, "Create right son of node 9 : \t"}, {10, 0, "Create left son of node 10 : \t"},
        {10, 1, "Create right son of node 10 : \t"}, {13, 1, "Create right son of node 13 : \t"},
    };
    std::ostringstream out = classicStream();
    out << "\nTree Test Program :\n\n";
    // The steps look for the root under number 0.
    number = 0;
    delete region;
    region = new ZELRBFRegion(0, -1, &model);
    out << "Create root node : \t\t" << number << "\n";
    int made = 0;
    for (const Step& step : kSteps) {
        auto* node = new ZELRBFTreeNode();
        node->number = ++made;
        node->region = new ZELRBFRegion(made, -1, &model);
        findNumber(step.parent)->addSon(step.position, node);
        out << step.text << node->number << "\n";
    }
    out << "\n" << "Print tree : \n";
    zelDiagnostic(out.str());
    printGrid();

    struct Walk {
        const char* firstText;
        const char* walkText;
    };
    static constexpr Walk kWalks[] = {
        {"Get first node of tree (preorder) : \t", "PreOrder traversal :  "},
        {"\n\nGet first node of tree (inorder) : \t", "InOrder traversal :   "},
        {"\n\nGet first node of tree (postorder) : \t", "PostOrder traversal : "},
    };
    // The first part has been printed already; a fresh stream keeps it from appearing twice.
    out = classicStream();
    for (int order = 0; order < 3; ++order) {
        out << kWalks[order].firstText << first(order)->number << "\n" << kWalks[order].walkText;
        // The expected preorder is 0 1 3 6 7 10 14 15 11 2 4 8 5 9 12 13 16, and the postorder
        // begins with 6 14 15 10 11 7 3 1 and ends with 0.
        for (ZELRBFTreeNode* node = first(order); node != nullptr; node = next(node, order)) {
            out << node->number << "  ";
        }
    }
    // findLeaf runs the split tests, which read the values kept by this call.
    model.markMissingFields();
    const ZELRBFRegion* owner = findLeaf();
    out << "\n\nDetermineOwner of root node : " << (owner != nullptr ? owner->getId() : -1) << "\n\n";
    zelDiagnostic(out.str());
    // The regions were built with a pointer to the local model, so they are deleted while it still
    // exists.
    deleteWithRegions();
}
