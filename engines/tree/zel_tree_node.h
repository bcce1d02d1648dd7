// engines/tree/zel_tree_node.h
// TreeNode, the node of every decision tree of the tree code, and the walk
// that scores one record.
//
// A node owns its children, split condition, per-class arrays, statistics
// tables and split search state; deleting a node deletes its subtree. A node
// with children tests either a split condition (split mode) or a PMML
// predicate element (generic predicate mode); the first child is taken when
// the test is true. A node counts 5 bytes per class plus 96, its children
// array 8 more.
//
// The walk reads only the TreeWalkContext that its classifier hands in: the
// count mode, the confidence and test-run flags, the cost matrix and the
// class names belong to the classifier, never to process-wide settings. It
// allocates nothing: the class-count array is the context's scratch. It is
// iterative along the path and recursive only where a missing split value
// sends the record into both children; tree depth is bounded when a model
// is read, and the recursive queries stay within that bound.
//
// With missing values, a regression label is the running pairwise mean of
// the leaf labels in the order the leaves are reached (labels 1, 2, 4 give
// ((1 + 2) / 2 + 4) / 2 = 2.75), not the mean of all of them.
//
// The records and visits counters, the only state scoring changes, saturate
// at INT_MAX. A tree is used by one thread at a time.
#ifndef ZEL_TREE_NODE_H
#define ZEL_TREE_NODE_H

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "engines/tree/zel_tree_arrays.h"
#include "engines/tree/zel_tree_split.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/results/zel_result_records.h"

class TreeNode;
class ZELDOMDocument;

// What the reader of Node elements needs (handed in by the TreeModel reader).
struct TreeReadContext {
    BoundedArray<TreeAttribute*>* attributes = nullptr;
    int predicateMode = 0;
    int32_t* confidenceFlag = nullptr;   // the result's confidence-set flag
    ValueDictionary* classes = nullptr;  // null for a regression tree
};

// Levels a tree read from a model may have (the root is level 1; the chain
// nodes of an n-ary Node count).
inline constexpr int maxTreeLevels = 1000;

// Run settings that the walk and the record conversion read; each
// classifier keeps its own copy.
struct TreeRunState {
    int countMode = 2;                 // 2: stored distribution, else current counts
    bool confidenceWanted = true;
    bool newCategoriesUsable = true;   // categories not in the model stay usable
    int useMode = 2;                   // 0 training, 1 test, 2 application
    int runPhase = 0;
    int confidenceOnlyClass = -1;      // "-confidenceOnlyforClass" resolved; -1 off
    bool statisticsTables = false;
    bool applyOutput = false;
    bool testRun = false;
    bool rejectRowOnMissing = false;   // "ZEL_MISS_VAL_X_ROW", read by a training load
    bool missingStaysUnknown = false;  // "ZEL_MISS_VAL_X_COL", read by a training load
    double errorSum = 0.0;             // test runs of regression trees
    double squaredErrorSum = 0.0;
};

// Evaluates a node's predicate in generic predicate mode: 1 true, 0 false,
// 2 undecided, anything else stops the walk.
using TreePredicateEvaluator = int (*)(const void* data, const TreeNode& node, const float* record,
                                       const int* known);

// What the walk of a test or application run reports besides its result
// (the run's output, zel_tree_output.h); scoring has none.
class TreeRunSink {
public:
    virtual ~TreeRunSink() = default;
    // A classified record of a test run: its true and its predicted class.
    virtual void countPrediction(int trueClass, int predictedClass) = 0;
    // One record of the apply output: the predicted class (classification),
    // the label and the confidence.
    virtual void writeApplyRecord(int predictedClass, float label, float confidence) = 0;
};

// What one walk reads, handed in by the classifier.
struct TreeWalkContext {
    int classCount = 0;
    int classPosition = 0;             // of the class attribute, in the record
    bool classification = true;        // false: regression tree
    const Matrix* costMatrix = nullptr;
    TreeRunState* state = nullptr;
    int predicateMode = 0;             // 0 split conditions, 1 predicate elements
    TreePredicateEvaluator evaluate = nullptr;
    const void* evaluateData = nullptr;
    int* classCounts = nullptr;        // scratch of classCount ints
    const std::string* classNames = nullptr;  // per class index; the result's label
    // Runs only: the attributes of the statistics tables (updated while the
    // state's statisticsTables is on) and the run's output.
    const BoundedArray<TreeAttribute*>* tableAttributes = nullptr;
    TreeRunSink* sink = nullptr;
    bool countRecords = true;          // classify counts records and test counts
};

// One of a node's per-class arrays, inside the block that the node's counts
// own.
template <class T>
class TreeClassValues {
public:
    T& operator[](size_t i) const { return values[i]; }
    T* get() const { return values; }

private:
    friend class TreeNode;
    T* values = nullptr;
};

// Training state of a node's split search (defined with tree growing).
class TreeSplitSearchState {
public:
    virtual ~TreeSplitSearchState() = default;
};

// Per-node statistics tables (defined with the statistics tables).
class TreeNodeStatistics {
public:
    virtual ~TreeNodeStatistics() = default;
};

class TreeNode {
public:
    TreeNode(int classCount, int classPosition);
    virtual ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // 0 or 1 by the split condition; 2 when known is given and the split
    // attribute's value is not known.
    virtual int childBySplit(const float* record, const int* known) const;
    // -1 without known flags or predicate; else 0 true, 1 false,
    // 2 undecided, -1 for anything else.
    virtual int childByPredicate(const float* record, const int* known,
                                 const TreeWalkContext& context) const;
    // Text tree (zel_tree_text.cc, zel_tree_text.h): writes this node's block
    // and its subtree in pre-order, skipping prune-marked nodes and their
    // subtrees; mode 2 leaves out the class counts.
    virtual void writeTree(const BoundedArray<TreeAttribute*>& attributes, int mode, std::ostream& out) const;
    // One rule per leaf of the subtree, left to right.
    virtual void writeRules(const BoundedArray<TreeAttribute*>& attributes, std::ostream& out) const;
    // Training (zel_tree_prune.cc, zel_tree_split_eval.cc): the code length
    // of the split condition in the MDL state (0, 1 or 3; 0 in any other).
    virtual float splitCost(const int* valuesPerAttribute, int mdlState) const;
    // Deletes the split condition; the child count becomes 0.
    virtual void makeLeaf();
    // Keeps a threshold candidate on a continuous attribute when it scores
    // better than the current split (see zel_tree_split_eval.h).
    virtual bool setContinuousSplit(TreeAttribute* attribute, float threshold, const int* left, const int* right,
                                    double leftSum, double rightSum, double leftSquares, double rightSquares);
    // Makes the two children of a node that has a split: 0, else -3.
    virtual int expand();
    // Keeps a set candidate on a categorical attribute (a copy of the set).
    virtual bool setCategoricalSplit(TreeAttribute* attribute, const Set& set, const int* left, const int* right,
                                     double leftSum, double rightSum, double leftSquares, double rightSquares);
    // Expands every leaf at the depth and appends the new children to the
    // list: 0, or -2 when a leaf lies deeper than the depth.
    int expandLevel(int depth, BoundedArray<TreeNode*>& list);

    // Puts a child into slot 0 or 1 (making the children array on first
    // use); the child's parent and depth follow this node.
    void setChild(int slot, std::unique_ptr<TreeNode> child);
    void swapChildren();
    void deleteChildren();
    TreeNode* child(int slot) const { return (slot == 0 || slot == 1) && children ? children->slot[slot].get() : nullptr; }
    bool hasChildren() const { return childCount > 0 && children != nullptr && (children->slot[0] || children->slot[1]); }
    // Null for a leaf, else the child that the split test picks for the value.
    TreeNode* childFor(float value) const;
    int splitAttributeIndex() const;

    // Walks one record (see the header) and adds to counts and label.
    TreeNode* route(const float* record, const int* known, int* counts, float& label,
                    bool countFlag, int statisticsWeight, const TreeWalkContext& context);
    // Classifies one record: fills the result (label text, confidence) and
    // returns the error contribution of a test run, else 0.
    double classify(const float* record, const int* known, const TreeWalkContext& context,
                    ZELModelPredictedClass* result);
    // The second half of classify, after the walk has filled the context's
    // class counts (classification) and the walk label (regression).
    static double decide(const float* record, float walkLabel, const TreeWalkContext& context,
                         ZELModelPredictedClass* result);
    // Training: counts one record of the class index (classification; an
    // index outside the classes counts only in records) or of the target
    // value (regression: slot 0, sum and sum of squares).
    void addRecord(float value, bool classification);

    // Generic predicate mode: keeps the predicate element of the first child
    // (the Node elements are read by zel_tree_model_reader.h); the open
    // compiles it (predicateStart) and lets the element go.
    [[nodiscard]] short storePredicate(const DOM_Element& childElement);
    void setSingleClassDistribution(const ZELString& score, ValueDictionary& classes);
    [[nodiscard]] short setComplementDistribution();

    int leafCount() const;
    int internalNodeCount() const;
    int nodeCount() const;
    int depthOfSubtree() const;

    // Fills this node and builds its subtree from the node blocks of a text
    // tree; returns 0. Stops the run (-2) after 8404, 8405 or 8667.
    short readText(std::istream& in, const BoundedArray<TreeAttribute*>& attributes, int mode, bool applyFlag);
    // The conditions from the root down to this node; side: this node's own
    // split is written for its first child (true) or its second.
    void writeConditions(std::ostream& out, bool side) const;

    int childCount = 2;
    // The per-class arrays (classCount entries each, at least one) share one
    // block, which counts owns: a tree keeps one allocation per node for them.
    std::unique_ptr<int[]> counts;
    TreeClassValues<int> distribution;
    TreeClassValues<unsigned char> seen;
    TreeNode* parent = nullptr;
    float label = 0.0f;
    int depth = 0;
    int records = 0;
    float mdlCost = 0.0f;
    double sumOfSquares = 0.0;
    double sum = 0.0;
    unsigned char pruneMark = 0;
    std::unique_ptr<TreeSplitSearchState> splitSearch;
    DOM_Element predicate;
    int32_t predicateStart = -1;       // generic predicate mode: in the classifier's program
    int classCount;
    int classPosition;
    int visits = 0;
    std::unique_ptr<SplitCondition> split;
    std::unique_ptr<TreeNodeStatistics> statistics;

private:
    struct Children {
        std::unique_ptr<TreeNode> slot[2];
        TreeMemoryCharge charge{8};
    };
    std::unique_ptr<Children> children;
    TreeMemoryCharge charge;

    void collect(int* counts, float& label, const TreeWalkContext& context) const;
    void writeTextBlock(const BoundedArray<TreeAttribute*>& attributes, int mode, std::ostream& out) const;
    bool readTextBlock(std::istream& in, const BoundedArray<TreeAttribute*>& attributes, int mode,
                       bool applyFlag);
};

// Replaces every set split whose set holds more than half of the attribute's
// values by its complement and swaps the children, so that the same records
// reach the same subtrees. Only the distinct codes 0..v-1 of a set count;
// duplicates and codes outside the dictionary are dropped from a complement.
void normaliseSetSplits(TreeNode* root);

#endif
