// engines/tree/zel_tree_flat_walk.h
// The scoring walk of a split-condition classification tree over one array:
// nodes in pre-order with their split inline (attribute position, threshold
// or the set's codes in a shared pool) and the class counts that a leaf
// adds. Built once from the node tree when a scoring handle opens; counts a
// record into the same class counts as TreeNode::route does in scoring
// mode (no test run, no statistics tables, no output, split conditions):
// a known value takes the branch its condition picks, an unknown one walks
// both branches, and a node where the walk stops adds its counts. It writes
// nothing but the class counts (the node tree's record and visit counters
// are not kept up), so it serves scoring only.
// Thread safety: read-only after build; a handle uses it on one thread.
#ifndef ZEL_TREE_FLAT_WALK_H
#define ZEL_TREE_FLAT_WALK_H

#include <cstdint>
#include <vector>

#include "engines/tree/zel_tree_node.h"

class TreeFlatWalk {
public:
    // Lays out the tree below root; the counts of a stopping node are those
    // TreeNode::collect would add under the state (counts or distribution).
    // May throw std::bad_alloc.
    void build(const TreeNode& root, int classCount, const TreeRunState* state);
    bool empty() const { return nodes.empty(); }
    // Adds the record's class counts to classCounts (classCount ints).
    void route(const float* record, const int* known, int* classCounts) const;

private:
    enum Kind : uint8_t { Leaf, Continuous, Categorical, SecondChild };
    struct Node {
        Kind kind;
        int32_t position;      // the split attribute's position in the record; -1 none
        float threshold;       // continuous
        int32_t codes;         // categorical: first code in the pool
        int32_t codeCount;
        int32_t child[2];      // -1 for none
        int32_t counts;        // first class count in the pool
    };
    std::vector<Node> nodes;
    std::vector<int32_t> codePool;
    std::vector<int> countPool;
    int classes = 0;
    mutable std::vector<int32_t> pending;   // scratch of route, sized at build
};

#endif
