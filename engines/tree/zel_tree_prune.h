// engines/tree/zel_tree_prune.h
// Pruning of a grown tree and the node costs it uses: the minimum-cost
// label, error measures, the MDL code lengths and the three MDL procedures,
// pruning by record count, depth and accuracy, removal of degenerate splits
// and the prune marks.
//
// Costs are 32-bit floats; 2147483648 is the cost of a node that holds all
// its parent's records, so that its parent never keeps that split. The data
// cost is divided by "-pruneFactor" when it is positive. The MDL state is 0
// (full MDL), 1 (partial MDL) or 3 (second phase after a full MDL prune).
//
// Reads treeSettings() and treeGrowthContext() (zel_tree_split_eval.h).
// Training is single-threaded by contract.
#ifndef ZEL_TREE_PRUNE_H
#define ZEL_TREE_PRUNE_H

#include <vector>

#include "engines/tree/zel_tree_node.h"

inline constexpr float keepNoSplitCost = 2147483648.0f;

// Classification: the class with the lowest misclassification cost (first
// minimum); regression: the mean, 0 without records.
float minimumCostLabel(const TreeNode& node);
float nodeError(const TreeNode& node);
float subtreeError(const TreeNode& node);
double regressionResidualSum(const TreeNode& node);
double regressionSquaredResidualSum(const TreeNode& node);
// D: the data cost of the node's records under the label.
float dataCost(const TreeNode& node, float label);
float leafStructureCost(int mdlState);
float leafCost(const TreeNode& node, int mdlState);

// Full MDL (state 0): returns the cost, pruning where the leaf costs no more.
float fullMdlPrune(TreeNode& node, const int* values);
// Partial MDL (state 1): stores the cost in mdlCost, marks children to prune.
float partialMdlPrune(TreeNode& node, const int* values);
// Second phase (state 3): stores the cost, marks children to prune.
float secondPhasePrune(TreeNode& node, const int* values);
void applyPruneMarks(TreeNode& node);
void clearPruneMarks(TreeNode& node);

void pruneBySize(TreeNode& node);
void pruneByDepth(TreeNode& node);
void pruneByAccuracy(TreeNode& node);
void removeDegenerateSplits(TreeNode& node);

// Per attribute (by attribute index), the distinct set objects of the
// categorical splits of the subtree, in pre-order.
std::vector<std::vector<const Set*>> collectSplitSets(const TreeNode& root, int attributeCount);

// The prune step of a run: MDL pruning by "-pruning" when "-mdl" is on and
// the prune factor positive; then, with a positive prune factor, pruning by
// size, by depth and by accuracy (classification).
void pruneTree(TreeNode& root, int attributeCount);

#endif
