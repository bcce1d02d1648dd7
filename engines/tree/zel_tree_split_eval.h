// engines/tree/zel_tree_split_eval.h
// Split evaluation of a tree-growing run: the split indexes that score a
// candidate, the subset search over a categorical attribute's values, the
// stop test of a node and the expansion of a level.
//
// A node keeps the best candidate offered to it (TreeNode::setContinuousSplit
// and TreeNode::setCategoricalSplit): a higher index wins; the index is
// divided by the attribute's weight, and an attribute whose weight is not
// positive never splits; on an equal index the attribute with the lower
// column keeps the split. A candidate with an empty side never splits.
//
// The run settings read here are those of treeSettings() ("-i", "-sub",
// "-growthSize", "-growthDepth", "-growthPurity") and the growth context
// below. Training is single-threaded by contract; nothing here runs while
// scoring.
#ifndef ZEL_TREE_SPLIT_EVAL_H
#define ZEL_TREE_SPLIT_EVAL_H

#include "engines/tree/zel_tree_node.h"

// What a growing run tells the node operations about its tree.
struct TreeGrowthContext {
    bool regression = false;              // regression tree: one count, sums of the target
    const Matrix* costMatrix = nullptr;   // misclassification costs; null: 1 off the diagonal
};

// The context of the current growing run (process-wide, set by the run).
TreeGrowthContext& treeGrowthContext();

// The index of a candidate with an empty side: minus the largest float.
inline constexpr double noSplitIndex = -3.4028234663852886e38;
// Categorical attributes with fewer values are always searched by enumeration.
inline constexpr int greedySubsetMinimumValues = 15;

// The run's split index of a candidate (higher is better), or noSplitIndex.
double splitIndex(const TreeNode& node, const int* left, const int* right, double leftSum, double rightSum,
                  double leftSquares, double rightSquares);
// 0 when total is 0 or the record count of the node's parent; else the
// entropy (natural logarithm) of the counts.
double entropy(const TreeNode& node, int total, const int* counts);
void subtractCounts(int* a, const int* b, int classCount);
void addCounts(int* a, const int* b, int classCount);

// Offers subsets of a categorical attribute's values (codes 0..valueCount-1)
// to node.setCategoricalSplit: enumeration below 15 values or with "-sub e",
// else the greedy search. valueCounts holds one count row per value (one
// count per class; regression one count); left and right are the side
// counts, left empty and right holding every record; valueSums and
// valueSquares are the per-value target sums (regression, else may be null).
// left, right and the sums are used as scratch and come back as given.
void searchSubsets(TreeNode& node, TreeAttribute* attribute, int valueCount, int* const* valueCounts, int* left,
                   int* right, double& leftSum, double& rightSum, double& leftSquares, double& rightSquares,
                   const double* valueSums, const double* valueSquares);

// The stop test of a node whose counts are complete: sets its label to the
// minimum-cost label; returns the node, or null after making it a leaf.
TreeNode* maySplit(TreeNode* node);

#endif
