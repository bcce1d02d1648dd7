// engines/predict/zel_rbf_tree_node.h
// ZELRBFTreeNode: a node of the binary tree that holds the regions of an RBF
// network. An expanded node has a son at position 0 and one at position 1;
// each node holds one ZELRBFRegion. A node is a leaf when no entry of its son
// list is set.
//
// Orders of the walks (first, next, descend): 0 pre-order, 1 in-order,
// 2 post-order; next gives null after the last node of the order.
//
// Ownership: a node owns its son list and its sons. Its region is owned only
// through deleteWithRegions (the network's destructor uses it); the plain
// destructor leaves regions alone. Destroying a node destroys its subtree and
// clears its entry in its parent. Destruction, deleteWithRegions and
// findNumber work without recursion, so a chain as deep as the tree's region
// count is freed on a small stack.
//
// The debug prints (print, printGrid, selfTest) write through zelDiagnostic.
// Not thread-safe: a tree belongs to one network.
#ifndef ZEL_RBF_TREE_NODE_H
#define ZEL_RBF_TREE_NODE_H

#include <string>

#include "kernel/foundation/zel_array.h"

class ZELRBFRegion;

class ZELRBFTreeNode {
public:
    ZELRBFTreeNode();
    ~ZELRBFTreeNode();
    ZELRBFTreeNode(const ZELRBFTreeNode&) = delete;
    ZELRBFTreeNode& operator=(const ZELRBFTreeNode&) = delete;

    // Deletes the sons at positions 0 and 1 with their regions, then this
    // node's region, then does the destructor's work on this node (its other
    // sons go without their regions); the caller frees the node.
    void deleteWithRegions();

    // The son at index, or null (negative index or beyond the list).
    ZELRBFTreeNode* getSon(long index) const;
    // Stores node at index: nothing for a negative index; beyond the list the
    // capacity doubles until index fits and the new entries are null.
    void setSon(ZELRBFTreeNode* node, long index);
    // node's parent becomes this node and its position index, then setSon.
    void addSon(long index, ZELRBFTreeNode* node);

    ZELRBFTreeNode* getParent() const { return parent; }
    void setParent(ZELRBFTreeNode* node) { parent = node; }
    long getPosition() const { return position; }
    void setPosition(long p) { position = p; }
    int getNumber() const { return number; }
    void setNumber(int n) { number = n; }
    ZELRBFRegion* getRegion() const { return region; }
    void setRegion(ZELRBFRegion* r) { region = r; }
    const ZELArray<ZELRBFTreeNode*>* getSons() const { return sons; }

    int isRoot() const { return parent == nullptr ? 1 : 0; }
    int isLeaf() const;
    ZELRBFTreeNode* getRoot();

    // The first node of this subtree in pre-order whose number is n; null
    // when none.
    ZELRBFTreeNode* findNumber(int n);

    // first (order): the subtree's first node of the order (order 1 follows
    // son 0; order 2 goes to son 0, else son 1, while there is one; any other
    // order gives the node itself). descend does the same from the node.
    ZELRBFTreeNode* first(int order);
    ZELRBFTreeNode* descend(int order);
    // The node after node in the order, or null; any other order gives node.
    static ZELRBFTreeNode* next(ZELRBFTreeNode* node, int order);

    // The region of the leaf that the current record reaches: from this node,
    // son (splitSide - 1) of each node's region until a leaf. A node whose
    // chosen son is missing (only the self-test builds such nodes) ends the
    // walk with its own region. The model must hold the record's values
    // (ZELRBFModel::markMissingFields).
    ZELRBFRegion* findLeaf() const;

    // Debug prints.
    void print() const;
    // Places the subtree's region ids into grid (40 rows of 40 columns, -1
    // for none) from (row, column) at level; nodes in row 40 or below, or
    // outside the columns, are not placed.
    void fillGrid(int level, int column, int row, int (&grid)[40][40]) const;
    void printGrid() const;
    // The text that printGrid writes.
    std::string gridText() const;
    // Builds the 17-node test tree under this node (number 0), prints it and
    // its three orders, and removes it again (this node becomes a leaf with
    // no region). Each node gets a region whose id is its number.
    void selfTest();

private:
    // Frees every node below this one (with their regions when withRegions
    // is set) without recursion; this node's son list is left empty.
    void destroyBelow(bool withRegions);
    void detachFromParent();

    int number;
    ZELArray<ZELRBFTreeNode*>* sons;   // owned with the sons
    long position;
    ZELRBFTreeNode* parent;            // not owned
    ZELRBFRegion* region;              // owned only by deleteWithRegions
};

#endif
