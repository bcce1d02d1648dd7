// Small hand-built nodes for the tests of pruning, split evaluation and the
// split search.
#ifndef ZEL_TREE_GROWTH_UTIL_H
#define ZEL_TREE_GROWTH_UTIL_H

#include <memory>
#include <vector>

#include "engines/tree/zel_tree_node.h"
#include "engines/tree/zel_tree_split_eval.h"

// A classification node with these class counts (every class seen).
inline std::unique_ptr<TreeNode> countedNode(const std::vector<int>& counts, float label) {
    auto node = std::make_unique<TreeNode>(static_cast<int>(counts.size()), 0);
    for (size_t c = 0; c < counts.size(); ++c) {
        node->counts[c] = counts[c];
        node->seen[c] = 1;
        node->records += counts[c];
    }
    node->label = label;
    return node;
}

// Splits the node on the attribute (threshold 0.5) with these children.
inline TreeNode* splitNode(TreeNode* node, TreeAttribute* attribute, std::unique_ptr<TreeNode> first,
                           std::unique_ptr<TreeNode> second) {
    node->split = std::make_unique<SplitCondition>(attribute, 0.5f, 0.0);
    node->childCount = 2;
    node->setChild(0, std::move(first));
    node->setChild(1, std::move(second));
    return node;
}

// Keeps the growth context and puts it back.
class GrowthContextGuard {
public:
    GrowthContextGuard() : saved(treeGrowthContext()) {}
    ~GrowthContextGuard() { treeGrowthContext() = saved; }
    GrowthContextGuard(const GrowthContextGuard&) = delete;
    GrowthContextGuard& operator=(const GrowthContextGuard&) = delete;

private:
    TreeGrowthContext saved;
};

#endif
