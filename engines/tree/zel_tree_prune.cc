// engines/tree/zel_tree_prune.cc
#include "engines/tree/zel_tree_prune.h"

#include <algorithm>
#include <cmath>

#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_split_eval.h"

namespace {

double cost(int actual, int predicted) {
    const Matrix* matrix = treeGrowthContext().costMatrix;
    if (matrix != nullptr) return matrix->element(actual, predicted);
    return actual == predicted ? 0.0 : 1.0;
}

float regressionError(const TreeNode& node, float label) {
    return static_cast<float>(node.records * static_cast<double>(label) * label + node.sumOfSquares -
                              2.0 * label * node.sum);
}

bool isLeaf(const TreeNode& node) { return !node.hasChildren(); }

// D with the parent's label; 0 without parent.
float parentDataCost(const TreeNode* child) {
    if (child == nullptr || child->parent == nullptr) return 0.0f;
    return dataCost(*child, child->parent->label);
}

float storedCost(const TreeNode* child) { return child != nullptr ? child->mdlCost : 0.0f; }

// The common entry of the MDL procedures: true with the cost when it decides.
bool commonEntry(const TreeNode& node, int mdlState, float& result) {
    if (node.records == 0) {
        result = 0.0f;
    } else if (node.parent != nullptr && node.records == node.parent->records) {
        result = keepNoSplitCost;
    } else if (isLeaf(node)) {
        result = leafCost(node, mdlState);
    } else {
        return false;
    }
    return true;
}

void makeLeafNode(TreeNode& node) {
    node.deleteChildren();
    node.makeLeaf();
}

// B, P1, P2 and the best of them; marks the child to prune. Returns the cost.
float markCheapest(TreeNode& node, const int* values, int mdlState, float leaf, bool leafWins) {
    const float structure = node.splitCost(values, mdlState);
    TreeNode* first = node.child(0);
    TreeNode* second = node.child(1);
    const float keep = storedCost(first) + storedCost(second) + structure;
    const float pruneFirst = structure + storedCost(second) + parentDataCost(first);
    const float pruneSecond = structure + storedCost(first) + parentDataCost(second);
    const float m = pruneFirst <= pruneSecond ? pruneFirst : pruneSecond;
    const float o = keep <= m ? keep : m;
    if (leafWins && leaf <= o) {
        makeLeafNode(node);
        return leaf;
    }
    if (o == pruneFirst && first != nullptr) {
        first->pruneMark = 1;
        return pruneFirst;
    }
    if (o == pruneSecond && second != nullptr) {
        second->pruneMark = 1;
        return pruneSecond;
    }
    return keep;
}

}  // namespace

float TreeNode::splitCost(const int* valuesPerAttribute, int mdlState) const {
    if (!split) return 0.0f;
    const float condition = static_cast<float>(split->mdlCost(valuesPerAttribute));
    switch (mdlState) {
        case 0: return condition + 1.0f;
        case 1: return condition + 2.0f;
        case 3: return condition + static_cast<float>(std::log(3.0));
        default: return 0.0f;
    }
}

float minimumCostLabel(const TreeNode& node) {
    if (treeGrowthContext().regression) {
        return node.records > 0 ? static_cast<float>(node.sum / node.records) : 0.0f;
    }
    float best = 2147483647.0f;
    int label = 0;
    for (int i = 0; i < node.classCount; ++i) {
        float total = 0.0f;
        for (int j = 0; j < node.classCount; ++j) {
            if (j != i) total += static_cast<float>(node.counts[j] * cost(j, i));
        }
        if (total < best) {
            best = total;
            label = i;
        }
    }
    return static_cast<float>(label);
}

float nodeError(const TreeNode& node) {
    if (treeGrowthContext().regression) return regressionError(node, node.label);
    const int label = static_cast<int>(node.label);
    return static_cast<float>(node.records - (label >= 0 && label < node.classCount ? node.counts[label] : 0));
}

float subtreeError(const TreeNode& node) {
    if (isLeaf(node)) return nodeError(node);
    float total = 0.0f;
    for (int slot = 0; slot < 2; ++slot) {
        if (const TreeNode* c = node.child(slot)) total += subtreeError(*c);
    }
    return total;
}

double regressionResidualSum(const TreeNode& node) {
    if (isLeaf(node)) return node.sum - node.records * static_cast<double>(node.label);
    double total = 0.0;
    for (int slot = 0; slot < 2; ++slot) {
        if (const TreeNode* c = node.child(slot)) total += regressionResidualSum(*c);
    }
    return total;
}

double regressionSquaredResidualSum(const TreeNode& node) {
    if (isLeaf(node)) {
        return std::max(0.0, node.sumOfSquares - node.records * static_cast<double>(node.label) * node.label);
    }
    double total = 0.0;
    for (int slot = 0; slot < 2; ++slot) {
        if (const TreeNode* c = node.child(slot)) total += regressionSquaredResidualSum(*c);
    }
    return total;
}

float dataCost(const TreeNode& node, float label) {
    float d = 0.0f;
    if (treeGrowthContext().regression) {
        d = regressionError(node, label);
    } else {
        const int predicted = static_cast<int>(label);
        for (int i = 0; i < node.classCount; ++i) {
            if (node.seen[i] != 0 && i != predicted) d += static_cast<float>(node.counts[i] * cost(i, predicted));
        }
    }
    const double factor = treeSettings().pruneFactor;
    return factor > 0.0 ? static_cast<float>(d / factor) : d * 2147483648.0f;
}

float leafStructureCost(int mdlState) {
    switch (mdlState) {
        case 0: return 1.0f;
        case 1: return 2.0f;
        default: return 0.0f;
    }
}

float leafCost(const TreeNode& node, int mdlState) { return dataCost(node, node.label) + leafStructureCost(mdlState); }

float fullMdlPrune(TreeNode& node, const int* values) {
    float result = 0.0f;
    if (commonEntry(node, 0, result)) return result;
    const float leaf = leafCost(node, 0);
    float split = node.splitCost(values, 0);
    for (int slot = 0; slot < 2; ++slot) {
        if (TreeNode* c = node.child(slot)) split += fullMdlPrune(*c, values);
    }
    if (leaf > split) return split;
    makeLeafNode(node);
    return leaf;
}

float partialMdlPrune(TreeNode& node, const int* values) {
    float result = 0.0f;
    if (!commonEntry(node, 1, result)) {
        bool ran = false;
        for (int slot = 0; slot < 2; ++slot) {
            TreeNode* c = node.child(slot);
            if (c != nullptr && c->pruneMark == 0) {
                partialMdlPrune(*c, values);
                ran = true;
            }
        }
        const float leaf = leafCost(node, 1);
        result = ran ? markCheapest(node, values, 1, leaf, true) : leaf;
    }
    node.mdlCost = result;
    return result;
}

float secondPhasePrune(TreeNode& node, const int* values) {
    float result = 0.0f;
    if (!commonEntry(node, 3, result)) {
        bool ran = false;
        for (int slot = 0; slot < 2; ++slot) {
            if (TreeNode* c = node.child(slot)) {
                secondPhasePrune(*c, values);
                ran = true;
            }
        }
        result = ran ? markCheapest(node, values, 3, 0.0f, false) : leafCost(node, 3);
    }
    node.mdlCost = result;
    return result;
}

void applyPruneMarks(TreeNode& node) {
    if (!node.hasChildren()) return;
    for (int slot = 0; slot < 2; ++slot) {
        TreeNode* c = node.child(slot);
        if (c == nullptr) continue;
        if (c->pruneMark != 0) {
            c->pruneMark = 0;
            c->label = node.label;
            makeLeafNode(*c);
        } else {
            applyPruneMarks(*c);
        }
    }
}

void clearPruneMarks(TreeNode& node) {
    node.pruneMark = 0;
    for (int slot = 0; slot < 2; ++slot) {
        if (TreeNode* c = node.child(slot)) clearPruneMarks(*c);
    }
}

namespace {

// Prunes the subtree top-down: a node for which cut answers true becomes a leaf.
template <typename Cut>
void pruneWhere(TreeNode& node, const Cut& cut) {
    if (!node.hasChildren()) return;
    if (cut(node)) {
        makeLeafNode(node);
        return;
    }
    for (int slot = 0; slot < 2; ++slot) {
        if (TreeNode* c = node.child(slot)) pruneWhere(*c, cut);
    }
}

}  // namespace

void pruneBySize(TreeNode& node) {
    const int size = treeSettings().pruneSize;
    pruneWhere(node, [size](const TreeNode& n) { return n.records < size; });
}

void pruneByDepth(TreeNode& node) {
    const int depth = treeSettings().pruneDepth;
    pruneWhere(node, [depth](const TreeNode& n) { return n.depth == depth; });
}

void pruneByAccuracy(TreeNode& node) {
    if (treeGrowthContext().regression) return;
    const float accuracy = treeSettings().accuracy;
    pruneWhere(node, [accuracy](const TreeNode& n) {
        const int label = static_cast<int>(n.label);
        const int inLabel = label >= 0 && label < n.classCount ? n.counts[label] : 0;
        return !(static_cast<float>(n.records) * accuracy > static_cast<float>(inLabel));
    });
}

void removeDegenerateSplits(TreeNode& node) {
    if (!node.hasChildren()) return;
    for (int slot = 0; slot < 2; ++slot) {
        TreeNode* c = node.child(slot);
        if (c == nullptr) continue;
        if (c->records == node.records) {
            makeLeafNode(node);
            node.label = minimumCostLabel(node);
            return;
        }
        removeDegenerateSplits(*c);
    }
}

std::vector<std::vector<const Set*>> collectSplitSets(const TreeNode& root, int attributeCount) {
    std::vector<std::vector<const Set*>> sets(attributeCount > 0 ? attributeCount : 0);
    std::vector<const TreeNode*> pending{&root};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (!node->hasChildren()) continue;
        if (node->split && node->split->getSet() != nullptr) {
            const int a = node->split->getAttribute()->index;
            if (a >= 0 && a < attributeCount) {
                std::vector<const Set*>& list = sets[a];
                if (std::find(list.begin(), list.end(), node->split->getSet()) == list.end()) {
                    list.push_back(node->split->getSet());
                }
            }
        }
        for (int slot = 1; slot >= 0; --slot) {
            if (const TreeNode* c = node->child(slot)) pending.push_back(c);
        }
    }
    return sets;
}

void pruneTree(TreeNode& root, int attributeCount) {
    const TreeSettings& s = treeSettings();
    if (s.mdl && s.pruneFactor > 0.0) {
        const std::vector<std::vector<const Set*>> sets = collectSplitSets(root, attributeCount);
        std::vector<int> values(sets.size() + 1, 0);
        for (size_t a = 0; a < sets.size(); ++a) values[a] = static_cast<int>(sets[a].size());
        switch (s.pruningCode) {
            case 0: fullMdlPrune(root, values.data()); break;
            case 1:
                partialMdlPrune(root, values.data());
                applyPruneMarks(root);
                break;
            default:
                fullMdlPrune(root, values.data());
                secondPhasePrune(root, values.data());
                applyPruneMarks(root);
                break;
        }
    }
    if (s.pruneFactor > 0.0) {
        pruneBySize(root);
        pruneByDepth(root);
        pruneByAccuracy(root);
    }
}
