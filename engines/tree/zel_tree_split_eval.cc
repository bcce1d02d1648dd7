// engines/tree/zel_tree_split_eval.cc
#include "engines/tree/zel_tree_split_eval.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engines/tree/zel_tree_prune.h"
#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_diagnostics.h"

// Scores candidate splits of a growing tree, keeps the best one on its node and grows the tree
// level by level. maySplit decides whether a node goes on. Candidates then arrive through
// setContinuousSplit, or from searchSubsets through setCategoricalSplit; both end in
// keepCandidate, which takes the score from splitIndex. expandLevel later gives nodes holding a
// split their two children. The process-wide context returned here must be set before the rest is
// called, because its regression flag decides how many entries of a count array are read.
TreeGrowthContext& treeGrowthContext() {
    static TreeGrowthContext context;
    return context;
}

namespace {

int countsTotal(const int* counts, int n) {
    int total = 0;
    for (int c = 0; c < n; ++c) total += counts[c];
    return total;
}

int classesOf(const TreeNode& node) { return treeGrowthContext().regression ? 1 : node.classCount; }

// Scores the candidate and keeps it as the node's split when it is better.
template <typename MakeCondition>
bool keepCandidate(TreeNode& node, TreeAttribute* attribute, const int* left, const int* right, double leftSum,
                   double rightSum, double leftSquares, double rightSquares, const MakeCondition& make) {
    double index = splitIndex(node, left, right, leftSum, rightSum, leftSquares, rightSquares);
    if (index == noSplitIndex) return false;
    if (!(attribute->weight > 0.0f)) return false;
    index /= attribute->weight;
    // A later candidate must beat the stored index, which is already divided by its own
    // attribute's weight. At 0.5 against 0.5, column 2 replaces column 4, while a second candidate
    // of the same column does not replace the first.
    if (node.split) {
        const double current = node.split->indexValue;
        const bool better = index > current ||
                            (index == current && attribute->column < node.split->getAttribute()->column);
        if (!better) return false;
    }
    // The old condition is destroyed before make copies the new set, so a set passed in must not
    // be the one owned by the node's present split.
    node.split.reset();
    node.split = make(index);
    if (auto* core = dynamic_cast<SPRINTCore*>(node.splitSearch.get())) {
        const int n = classesOf(node);
        // The search is told the left side of the split just stored, so losing candidates have to
        // return before this point.
        core->keepLeftSide(countsTotal(left, n), left, leftSum, leftSquares);
    }
    return true;
}

}  // namespace

double entropy(const TreeNode& node, int total, const int* counts) {
    // A node or side as large as the parent counts as having nothing left to separate; maySplit
    // relies on this too.
    if (total == 0 || (node.parent != nullptr && total == node.parent->records)) return 0.0;
    double h = 0.0;
    for (int c = 0; c < node.classCount; ++c) {
        // Zero counts are left out because log(0) times 0 would turn the sum into NaN. Counts
        // {3,1} give about 0.562.
        if (counts[c] > 0) {
            const double p = static_cast<double>(counts[c]) / total;
            h -= p * std::log(p);
        }
    }
    return h;
}

double splitIndex(const TreeNode& node, const int* left, const int* right, double leftSum, double rightSum,
                  double leftSquares, double rightSquares) {
    const bool regression = treeGrowthContext().regression;
    const int classes = classesOf(node);
    const double nL = countsTotal(left, classes);
    const double nR = countsTotal(right, classes);
    // Must come before the divisions by nL and nR below.
    if (nL == 0.0 || nR == 0.0) return noSplitIndex;
    const double n = nL + nR;
    if (regression) {
        const double mL = leftSum / nL;
        const double mR = rightSum / nR;
        // Squared deviation from the side's mean, expanded so that count, sum and sum of squares
        // suffice. Targets 1 and 3 have sum 4 and squares 10: 2*4 + 10 - 2*4*2 = 2.
        const double sL = nL * mL * mL + leftSquares - 2.0 * leftSum * mL;
        const double sR = nR * mR * mR + rightSquares - 2.0 * rightSum * mR;
        return -(sL + sR) / n;
    }
    switch (treeSettings().splitIndexCode) {
        case 1:
        case 3: {
            double d = 0.0;
            for (int c = 0; c < classes; ++c) d += std::fabs(left[c] / nL - right[c] / nR);
            if (treeSettings().splitIndexCode == 1) return 0.25 * nL * nR * d * d / (n * n);
            return 2.0 * nL * nR * d / (n * n);
        }
        case 2: return 0.0;
        case 4: {
            // Entropy gain divided by the entropy of the side sizes, which penalises uneven splits
            // less than the gain alone. Left {3,1} and right {0,4} of a root node give 0.380 /
            // 0.693, about 0.549.
            const double gain = entropy(node, node.records, node.counts.get()) -
                                (nL * entropy(node, static_cast<int>(nL), left) +
                                 nR * entropy(node, static_cast<int>(nR), right)) / n;
            const double information = -(nL / n * std::log(nL / n) + nR / n * std::log(nR / n));
            return gain / information;
        }
        default: {
            // Weighted Gini impurity, negated so that purer sides score higher: left {3,1} and
            // right {0,4} give -(4*0 + 4*0.375)/8 = -0.1875.
            double giniL = 0.0;
            double giniR = 0.0;
            for (int c = 0; c < classes; ++c) {
                const double pL = left[c] / nL;
                const double pR = right[c] / nR;
                giniL += pL * (1.0 - pL);
                giniR += pR * (1.0 - pR);
            }
            return -(nR * giniR + nL * giniL) / n;
        }
    }
}

void subtractCounts(int* a, const int* b, int classCount) {
    for (int c = 0; c < classCount; ++c) a[c] -= b[c];
}

void addCounts(int* a, const int* b, int classCount) {
    for (int c = 0; c < classCount; ++c) a[c] += b[c];
}

bool TreeNode::setContinuousSplit(TreeAttribute* attribute, float threshold, const int* left, const int* right,
                                  double leftSum, double rightSum, double leftSquares, double rightSquares) {
    return keepCandidate(*this, attribute, left, right, leftSum, rightSum, leftSquares, rightSquares,
                         [&](double index) { return std::make_unique<SplitCondition>(attribute, threshold, index); });
}

bool TreeNode::setCategoricalSplit(TreeAttribute* attribute, const Set& set, const int* left, const int* right,
                                   double leftSum, double rightSum, double leftSquares, double rightSquares) {
    // The set is copied into a condition only when the candidate wins, so a search may go on
    // changing its own set after each offer.
    return keepCandidate(*this, attribute, left, right, leftSum, rightSum, leftSquares, rightSquares,
                         [&](double index) { return std::make_unique<SplitCondition>(attribute, set, index); });
}

int TreeNode::expand() {
    if (childCount == 0 || !split) return -3;
    for (int slot = 0; slot < 2; ++slot) {
        auto fresh = std::make_unique<TreeNode>(classCount, classPosition);
        fresh->label = static_cast<float>(slot);
        setChild(slot, std::move(fresh));
    }
    return 0;
}

int TreeNode::expandLevel(int level, BoundedArray<TreeNode*>& list) {
    if (hasChildren()) {
        for (int slot = 0; slot < 2; ++slot) {
            TreeNode* c = child(slot);
            // Only -2 ends the walk. The -3 of a childless node that has no split to expand is
            // passed over, so its siblings are still expanded.
            if (c != nullptr && c->expandLevel(level, list) == -2) {
                zelDiagnostic("Error: expandLevel for child " + std::to_string(slot) + " failed \n");
                return -2;
            }
        }
        return 0;
    }
    if (depth < level) return 0;
    // A childless node below the requested level means the levels were not expanded in order.
    if (depth > level) return -2;
    const int result = expand();
    if (result != 0) return result;
    // The list gets plain pointers, first child before second; the nodes themselves belong to
    // their parent.
    list.append(child(0));
    list.append(child(1));
    return 0;
}

namespace {

// The two sides of a subset search with their counts and sums.
struct SubsetSides {
    int* left;
    int* right;
    double* leftSum;
    double* rightSum;
    double* leftSquares;
    double* rightSquares;
    int classes;
    int* const* valueCounts;
    const double* valueSums;
    const double* valueSquares;

    // Shifts one value's counts and sums instead of adding up a side again. The code must be on
    // the right at this time, and each moveLeft needs a matching moveRight for the caller's arrays
    // to come back unchanged.
    void moveLeft(int code) {
        addCounts(left, valueCounts[code], classes);
        subtractCounts(right, valueCounts[code], classes);
        if (valueSums != nullptr) {
            *leftSum += valueSums[code];
            *rightSum -= valueSums[code];
            *leftSquares += valueSquares[code];
            *rightSquares -= valueSquares[code];
        }
    }
    void moveRight(int code) {
        subtractCounts(left, valueCounts[code], classes);
        addCounts(right, valueCounts[code], classes);
        if (valueSums != nullptr) {
            *leftSum -= valueSums[code];
            *rightSum += valueSums[code];
            *leftSquares -= valueSquares[code];
            *rightSquares += valueSquares[code];
        }
    }
    // Swaps the pointers only; the caller's arrays and sums keep their contents.
    void exchange() {
        std::swap(left, right);
        std::swap(leftSum, rightSum);
        std::swap(leftSquares, rightSquares);
    }
    double index(const TreeNode& node) const {
        return splitIndex(node, left, right, *leftSum, *rightSum, *leftSquares, *rightSquares);
    }
    bool offer(TreeNode& node, TreeAttribute* attribute, const Set& set) const {
        return node.setCategoricalSplit(attribute, set, left, right, *leftSum, *rightSum, *leftSquares,
                                        *rightSquares);
    }
};

// Tries each value below the last one first on the right, then on the left, undoing the move
// afterwards. The last value is already in the subset, so a split and its mirror image are not
// both offered: three values give {2}, {2,1} and {2,0}, and the full set is skipped for its empty
// right side.
void enumerate(TreeNode& node, TreeAttribute* attribute, SubsetSides& sides, Set& subset, int code, int valueCount) {
    if (code == valueCount - 1) {
        if (subset.size() < valueCount) sides.offer(node, attribute, subset);
        return;
    }
    enumerate(node, attribute, sides, subset, code + 1, valueCount);
    subset.append(code);
    sides.moveLeft(code);
    enumerate(node, attribute, sides, subset, code + 1, valueCount);
    sides.moveRight(code);
    subset.setSize(subset.size() - 1);
}

void greedy(TreeNode& node, TreeAttribute* attribute, SubsetSides& sides, int valueCount) {
    std::vector<int> leftCodes;
    std::vector<int> candidates(valueCount);
    for (int k = 0; k < valueCount; ++k) candidates[k] = k;
    // Lies above noSplitIndex, so a trial that empties a side cannot become the best.
    double best = -2147483648.0;
    std::vector<int> bestSubset;
    int exchanges = 0;
    int steps = 0;
    for (;;) {
        int improving = -1;
        for (int j = static_cast<int>(candidates.size()) - 1; j >= 0; --j) {
            const int code = candidates[j];
            sides.moveLeft(code);
            const double index = sides.index(node);
            sides.moveRight(code);
            // Strictly greater, and against the best of all passes so far: a pass that only equals
            // it ends the phase. Among equal trials the one scanned first, nearest the end of
            // candidates, stays.
            if (index > best) {
                best = index;
                improving = j;
                bestSubset = leftCodes;
                bestSubset.push_back(code);
            }
        }
        steps += exchanges == 0 ? 1 : -1;
        if (improving >= 0) {
            sides.moveLeft(candidates[improving]);
            leftCodes.push_back(candidates[improving]);
            // Order in candidates is given up for a cheap removal.
            candidates[improving] = candidates.back();
            candidates.pop_back();
            continue;
        }
        ++exchanges;
        // A second phase needs at least two codes moved in the first, that is two improving passes
        // and the failing one, three steps.
        if (exchanges == 2 || steps <= 2) break;
        // With the roles exchanged, moving a code left now takes it out of the subset built so
        // far. After {3,7,9}, moving 7 scores {3,9} against the rest.
        sides.exchange();
        std::swap(leftCodes, candidates);
    }
    // Back to the orientation given, with the left side empty again.
    if (exchanges == 2) {
        sides.exchange();
        std::swap(leftCodes, candidates);
    }
    // Empties the left side, so that bestSubset, which may come from either orientation, can be
    // moved over from a known start.
    for (int code : leftCodes) sides.moveRight(code);
    if (bestSubset.empty()) return;
    Set subset(static_cast<int>(bestSubset.size()));
    for (int code : bestSubset) {
        subset.append(code);
        sides.moveLeft(code);
    }
    sides.offer(node, attribute, subset);
    for (int code : bestSubset) sides.moveRight(code);
}

}  // namespace

void searchSubsets(TreeNode& node, TreeAttribute* attribute, int valueCount, int* const* valueCounts, int* left,
                   int* right, double& leftSum, double& rightSum, double& leftSquares, double& rightSquares,
                   const double* valueSums, const double* valueSquares) {
    if (valueCount < 2) return;
    SubsetSides sides{left,        right, &leftSum,    &rightSum,  &leftSquares,
                      &rightSquares, classesOf(node), valueCounts, valueSums, valueSquares};
    // Enumeration doubles with each further value: 14 values make 2^13 - 1 = 8191 offers.
    if (valueCount < greedySubsetMinimumValues || treeSettings().subsettingCode == 0) {
        Set subset(valueCount);
        // Fixing the last value on the left loses no split, since exchanging the sides leaves the
        // index the same.
        subset.append(valueCount - 1);
        sides.moveLeft(valueCount - 1);
        enumerate(node, attribute, sides, subset, 0, valueCount);
        sides.moveRight(valueCount - 1);
        return;
    }
    greedy(node, attribute, sides, valueCount);
}

TreeNode* maySplit(TreeNode* node) {
    const TreeSettings& s = treeSettings();
    node->label = minimumCostLabel(*node);
    // The test for no records also protects the divisions below. A node as large as its parent
    // came from a split that separated nothing.
    bool stop = node->records < s.growthSize || node->records == 0 || node->depth + 1 == s.growthDepth ||
                (node->parent != nullptr && node->records == node->parent->records);
    if (!stop) {
        if (treeGrowthContext().regression) {
            stop = node->parent != nullptr && node->parent->records > 0 &&
                   node->sum / node->records == node->parent->sum / node->parent->records;
        } else {
            const int label = static_cast<int>(node->label);
            const float share = static_cast<float>(node->counts[label]) / static_cast<float>(node->records);
            // The label is the cheapest class, not always the most frequent, so a pure node can
            // have a low share; the entropy test still stops it.
            stop = share >= s.growthPurity || entropy(*node, node->records, node->counts.get()) == 0.0;
        }
    }
    if (!stop) return node;
    node->makeLeaf();
    return nullptr;
}
