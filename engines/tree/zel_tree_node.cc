// engines/tree/zel_tree_node.cc
#include "engines/tree/zel_tree_node.h"

#include <cfloat>
#include <climits>
#include <vector>

#include "engines/tree/zel_tree_tables.h"

namespace {

// Scores records by walking a binary decision tree, and holds the node operations that build,
// measure and rewrite such a tree. classify clears the context's scratch counts, route follows the
// tests down and collect adds the reached node's numbers, then decide turns the sums into a class,
// a confidence and an error. The scratch array and the walk label carry the state between these
// steps, so they must be reset before each walk. Ownership runs through the children array, while
// parent and depth are kept in step by setChild.
void saturatingIncrement(int& counter) {
    if (counter < INT_MAX) ++counter;
}

// Rows are true classes and columns are predicted classes. Without a matrix a miss costs 1 and a
// hit 0, so the cheapest class in decide is simply the most frequent one.
double costOf(const TreeWalkContext& context, int trueClass, int predicted) {
    if (context.costMatrix != nullptr) return context.costMatrix->element(trueClass, predicted);
    return trueClass == predicted ? 0.0 : 1.0;
}

}  // namespace

// A negative class count is treated as 0, both in the member and in the memory charge. The
// parameter hides the member of the same name, hence this->classCount in the body.
TreeNode::TreeNode(int classCount, int classPosition)
    : classCount(classCount < 0 ? 0 : classCount), classPosition(classPosition),
      charge(int64_t{5} * (classCount < 0 ? 0 : classCount) + 96) {
    // At least one entry exists even for 0 classes, because addRecord uses slot 0 for regression.
    int n = this->classCount > 0 ? this->classCount : 1;
    // counts, distribution, then the seen flags' bytes; all zero.
    auto size = static_cast<size_t>(n);
    // The flag bytes are rounded up to whole ints. For 5 classes that is 10 ints for the two int
    // arrays plus (5 + 3) / 4 = 2, so 12 in all; distribution starts at int 5 and seen at int 10.
    counts = std::make_unique<int[]>(2 * size + (size + sizeof(int) - 1) / sizeof(int));
    distribution.values = counts.get() + size;
    seen.values = reinterpret_cast<unsigned char*>(counts.get() + 2 * size);
}

// Each array taken from the list dies at the end of its loop pass. By then its nodes have handed
// their own children to the list, so their destructors return at once and the call stack stays
// flat however deep the tree is.
TreeNode::~TreeNode() {
    // Deletes the subtree without recursion: children are detached first.
    if (!children) return;
    std::vector<std::unique_ptr<Children>> pending;
    pending.push_back(std::move(children));
    while (!pending.empty()) {
        std::unique_ptr<Children> array = std::move(pending.back());
        pending.pop_back();
        for (auto& node : array->slot)
            if (node && node->children) pending.push_back(std::move(node->children));
    }
}

// A node without a split condition answers 1, the second child. The known flags are indexed by
// attribute, and without them every value counts as known.
int TreeNode::childBySplit(const float* record, const int* known) const {
    int index = splitAttributeIndex();
    if (known != nullptr && index >= 0 && known[index] == 0) return 2;
    return split && split->testRecord(record) ? 0 : 1;
}

int TreeNode::childByPredicate(const float* record, const int* known,
                               const TreeWalkContext& context) const {
    // The evaluator's answer and the slot number run opposite ways: true (1) selects slot 0 and
    // false (0) selects slot 1.
    if (known == nullptr || context.evaluate == nullptr) return -1;
    switch (context.evaluate(context.evaluateData, *this, record, known)) {
        case 1: return 0;
        case 0: return 1;
        case 2: return 2;
        default: return -1;
    }
}

// The children array stays allocated. hasChildren turns false through the count, but child still
// returns the old nodes until deleteChildren or the destructor frees them.
void TreeNode::makeLeaf() {
    split.reset();
    childCount = 0;
}

void TreeNode::setChild(int slot, std::unique_ptr<TreeNode> child) {
    // With any other slot number the passed child is destroyed on return, since this method
    // already owns it.
    if (slot != 0 && slot != 1) return;
    if (!children) children = std::make_unique<Children>();
    if (child) {
        // The parent must be set before the loop, which takes each node's depth from its parent.
        // Parents are handled before their children, so the depth read is already the new one.
        child->parent = this;
        // The depths of the attached subtree follow this node's.
        std::vector<TreeNode*> pending{child.get()};
        while (!pending.empty()) {
            TreeNode* node = pending.back();
            pending.pop_back();
            node->depth = node->parent->depth + 1;
            for (int i = 0; i < 2; ++i)
                if (node->child(i) != nullptr) pending.push_back(node->child(i));
        }
    }
    // A node that was in the slot before is deleted here together with its subtree. The count
    // becomes 2 even if only one slot is filled, so callers must still test each child for null.
    children->slot[slot] = std::move(child);
    childCount = 2;
}

// Only the slots change places. A caller that wants the same routing has to invert the split as
// well, as normaliseSetSplits does.
void TreeNode::swapChildren() {
    if (children) std::swap(children->slot[0], children->slot[1]);
}

void TreeNode::deleteChildren() {
    children.reset();
    childCount = 0;
}

TreeNode* TreeNode::childFor(float value) const {
    if (!hasChildren()) return nullptr;
    return child(split && split->test(value) ? 0 : 1);
}

int TreeNode::splitAttributeIndex() const {
    return split && split->getAttribute() != nullptr ? split->getAttribute()->index : -1;
}

// Adds to the caller's counts instead of setting them, so several leaves can contribute to one
// record. The smaller of the two class counts limits the loop. FLT_MAX marks a label that no leaf
// has touched yet, so the first leaf's label is taken as it is.
void TreeNode::collect(int* classCounts, float& walkLabel, const TreeWalkContext& context) const {
    const int* source = context.state != nullptr && context.state->countMode != 2 ? counts.get()
                                                                                   : distribution.get();
    for (int i = 0; i < classCount && i < context.classCount; ++i) classCounts[i] += source[i];
    walkLabel = walkLabel == FLT_MAX ? label : (label + walkLabel) * 0.5f;
}

TreeNode* TreeNode::route(const float* record, const int* known, int* classCounts, float& walkLabel,
                          bool countFlag, int statisticsWeight, const TreeWalkContext& context) {
    TreeNode* node = this;
    for (;;) {
        if (countFlag) {
            if (context.state != nullptr && context.state->testRun) {
                if (context.classification) {
                    // The range is tested on the float before the cast, so a negative, too large
                    // or NaN class value changes no count.
                    float value = record[context.classPosition];
                    if (value >= 0.0f && value < static_cast<float>(node->classCount))
                        saturatingIncrement(node->counts[static_cast<int>(value)]);
                } else if (node->classCount > 0) {
                    saturatingIncrement(node->counts[0]);
                }
            }
            saturatingIncrement(node->records);
        }
        // Visits rise on every node reached, also below an undecided split, whereas records rise
        // only while countFlag is set.
        saturatingIncrement(node->visits);
        if (context.tableAttributes != nullptr && node->statistics && statisticsWeight > 0 &&
            context.state != nullptr && context.state->statisticsTables)
            updateTables(*node, *context.tableAttributes, record, context.classification, context.state->testRun,
                         statisticsWeight);
        if (!node->hasChildren()) break;

        if (context.predicateMode == 1) {
            int index = node->childByPredicate(record, known, context);
            // An undecided or failed predicate ends the walk at this node, whose own counts are
            // then collected. Split mode differs: there an unknown value goes on into both
            // children.
            if (index != 0 && index != 1) break;
            TreeNode* next = node->child(index);
            if (next == nullptr) break;
            node = next;
            continue;
        }
        int index = node->childBySplit(record, known);
        if (index == 0 || index == 1) {
            TreeNode* next = node->child(index);
            if (next == nullptr) break;
            node = next;
            continue;
        }
        TreeNode* first = node->child(0);
        TreeNode* second = node->child(1);
        if (first == nullptr && second == nullptr) break;
        // The weight is shared so that the tables don't count a record twice. Weight 4 gives 2 and
        // 2; weight 1, which classify passes, gives 1 to the first child and 0 to the second,
        // where the tables then stay unchanged.
        int firstWeight = statisticsWeight < 2 ? statisticsWeight : statisticsWeight / 2;
        int secondWeight = statisticsWeight < 2 ? 0 : statisticsWeight / 2;
        // The recursive calls pass false for countFlag, so records and test counts stop at the
        // split node.
        if (first != nullptr) first->route(record, known, classCounts, walkLabel, false, firstWeight, context);
        if (second != nullptr) second->route(record, known, classCounts, walkLabel, false, secondWeight, context);
        // Returns the split node without collecting it, because the leaves below have already
        // added their counts and labels.
        return node;
    }
    node->collect(classCounts, walkLabel, context);
    return node;
}

double TreeNode::classify(const float* record, const int* known, const TreeWalkContext& context,
                          ZELModelPredictedClass* result) {
    int* classCounts = context.classCounts;
    for (int i = 0; i < context.classCount; ++i) classCounts[i] = 0;
    float walkLabel = FLT_MAX;
    if (route(record, known, classCounts, walkLabel, context.countRecords, 1, context) == nullptr) return 0.0;
    return decide(record, walkLabel, context, result);
}

double TreeNode::decide(const float* record, float walkLabel, const TreeWalkContext& context,
                        ZELModelPredictedClass* result) {
    int* classCounts = context.classCounts;
    float confidence = 0.0f;
    TreeRunState* state = context.state;
    int chosen = 0;
    if (context.classification) {
        if (state == nullptr || state->confidenceOnlyClass < 0) {
            // Cost of predicting i is the sum over the other classes j of count j times cost(j,
            // i). With counts 8 and 2, a cost of 10 for taking class 1 as 0 and 1 for the reverse,
            // class 0 costs 20 and class 1 costs 8, so class 1 wins. The strict comparison gives
            // ties to the lower index.
            double best = 2147483647.0;
            // A cost matrix that covers every class is read in place; a
            // smaller one stops at the first element outside (costOf).
            const Matrix* costs = context.costMatrix;
            const bool inPlace =
                costs != nullptr && costs->rows() >= context.classCount && costs->columns() >= context.classCount;
            for (int i = 0; i < context.classCount; ++i) {
                double cost = 0.0;
                for (int j = 0; j < context.classCount; ++j) {
                    if (j == i) continue;
                    cost += classCounts[j] * (inPlace ? costs->rowPointer(j)[i] : costOf(context, j, i));
                }
                if (cost < best) {
                    best = cost;
                    chosen = i;
                }
            }
        } else {
            chosen = state->confidenceOnlyClass;
        }
        // Confidence is the chosen class's share of the counts, not the largest share: counts 8
        // and 2 with class 1 chosen give 0.2. An empty total gives 0.
        long total = 0;
        for (int i = 0; i < context.classCount; ++i) total += classCounts[i];
        walkLabel = static_cast<float>(chosen);
        if (state == nullptr || state->confidenceWanted)
            confidence = total > 0 ? static_cast<float>(classCounts[chosen]) / static_cast<float>(total) : 0.0f;
        if (result != nullptr) {
            result->classLabel = context.classNames != nullptr ? context.classNames[chosen].c_str() : nullptr;
            result->confidence = confidence;
        }
    }
    bool testRun = state != nullptr && state->testRun;
    float truth = testRun ? record[context.classPosition] : 0.0f;
    // Becomes -1 when the record's class value is outside the classes or NaN, which keeps it from
    // being used as a matrix index below.
    int trueClass = truth >= 0.0f && truth < static_cast<float>(context.classCount) ? static_cast<int>(truth) : -1;
    if (context.sink != nullptr) {
        if (testRun && context.classification) context.sink->countPrediction(trueClass, chosen);
        context.sink->writeApplyRecord(chosen, walkLabel, confidence);
    }
    if (!testRun) return 0.0;
    if (context.classification) {
        if (trueClass >= 0 && chosen < context.classCount) return costOf(context, trueClass, chosen);
        return truth != static_cast<float>(chosen) ? 1.0 : 0.0;
    }
    // Reached only in a test run, so state can't be null here. A true value of 3 and a label of
    // 2.5 add 0.5 to the error sum and 0.25 to the squared sum.
    double d = static_cast<double>(truth) - walkLabel;
    state->errorSum += d;
    state->squaredErrorSum += d * d;
    return d * d;
}

void TreeNode::addRecord(float value, bool classification) {
    saturatingIncrement(records);
    if (classification) {
        int index = static_cast<int>(value);
        if (index < 0 || index >= classCount) return;
        // Counts and distribution grow together here, while a test run in route raises counts
        // alone, so the distribution keeps the trained numbers.
        ++counts[index];
        ++distribution[index];
        seen[index] = 1;
    } else {
        ++counts[0];
        ++distribution[0];
        sum += value;
        sumOfSquares += static_cast<double>(value) * value;
    }
}

int TreeNode::leafCount() const {
    if (!hasChildren()) return 1;
    int n = 0;
    for (int i = 0; i < 2; ++i)
        if (child(i) != nullptr) n += child(i)->leafCount();
    return n;
}

int TreeNode::internalNodeCount() const {
    if (!hasChildren()) return 0;
    int n = 1;
    for (int i = 0; i < 2; ++i)
        if (child(i) != nullptr) n += child(i)->internalNodeCount();
    return n;
}

// Equals leafCount plus internalNodeCount. A root with one leaf and one inner node that has two
// leaves gives 3 + 2 = 5, and depthOfSubtree gives 3.
int TreeNode::nodeCount() const {
    int n = 1;
    if (!hasChildren()) return n;
    for (int i = 0; i < 2; ++i)
        if (child(i) != nullptr) n += child(i)->nodeCount();
    return n;
}

int TreeNode::depthOfSubtree() const {
    if (!hasChildren()) return 1;
    int deepest = 0;
    for (int i = 0; i < 2; ++i) {
        if (child(i) == nullptr) continue;
        int depth = child(i)->depthOfSubtree();
        if (depth > deepest) deepest = depth;
    }
    return 1 + deepest;
}

void normaliseSetSplits(TreeNode* root) {
    std::vector<TreeNode*> pending;
    if (root != nullptr) pending.push_back(root);
    std::vector<unsigned char> inSet;
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        if (!node->hasChildren()) continue;
        SplitCondition* split = node->split.get();
        Set* set = split != nullptr ? split->getSet() : nullptr;
        const ValueDictionary* values = split != nullptr ? valueDictionaryOf(split->getAttribute()) : nullptr;
        if (set != nullptr && values != nullptr && split->getAttribute()->featureType == FEATURE_CATEGORICAL) {
            int v = values->entryCount();
            inSet.assign(v > 0 ? v : 0, 0);
            int distinct = 0;
            for (int i = 0; i < set->size(); ++i) {
                int code = set->data()[i];
                if (code >= 0 && code < v && !inSet[code]) {
                    inSet[code] = 1;
                    ++distinct;
                }
            }
            // With 5 values and the set 0, 1, 1, 3, 9 there are 3 distinct codes, and 3 > 2, so
            // the set becomes 2, 4. An exact half is left alone, and a second run changes nothing
            // because a complement is always the smaller part.
            if (distinct > v - distinct) {
                auto complement = std::make_unique<Set>(v - distinct);
                for (int code = 0; code < v; ++code)
                    if (!inSet[code]) complement->append(code);
                split->replaceSet(std::move(complement));
                // Must go together with the new set: the inverted test sends records to the other
                // slot, and the swap puts their old subtree there.
                node->swapChildren();
            }
        }
        for (int i = 0; i < 2; ++i)
            if (node->child(i) != nullptr) pending.push_back(node->child(i));
    }
}
