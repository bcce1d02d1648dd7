// engines/tree/zel_tree_flat_walk.cc
#include "engines/tree/zel_tree_flat_walk.h"

#include <climits>

#include "engines/tree/zel_tree_split.h"

// Turns a linked classification tree into index-linked arrays and scores records on them. build
// lays the nodes out with an explicit stack and copies set codes and class counts into shared
// pools, which the nodes address by offset. route then follows child indexes from entry 0 and
// keeps postponed branches in pending, whose capacity build reserves. A rebuild clears the nodes
// and both pools together, so no old offset is left pointing into a new pool.
void TreeFlatWalk::build(const TreeNode& root, int classCount, const TreeRunState* state) {
    classes = classCount;
    nodes.clear();
    codePool.clear();
    countPool.clear();
    bool storedCounts = state != nullptr && state->countMode != 2;
    // Pre-order: a node's first child follows it; its second child's slot
    // is filled in when that child is laid out.
    struct Item {
        const TreeNode* node;
        int32_t parent;
        int slot;
    };
    std::vector<Item> open{{&root, -1, 0}};
    int depth = 0;
    while (!open.empty()) {
        Item item = open.back();
        open.pop_back();
        const TreeNode& n = *item.node;
        auto at = static_cast<int32_t>(nodes.size());
        if (item.parent >= 0) nodes[static_cast<size_t>(item.parent)].child[item.slot] = at;
        if (n.depth > depth) depth = n.depth;
        // The count offset is taken before this node's counts are pushed: with 3 classes the third
        // node gets 6. Each node stores classCount values, padded with zeros, so route can add
        // them without a length check.
        Node flat{Leaf, -1, 0.0f, 0, 0, {-1, -1}, static_cast<int32_t>(countPool.size())};
        const int* source = storedCounts ? n.counts.get() : n.distribution.get();
        for (int i = 0; i < classCount; ++i) countPool.push_back(i < n.classCount ? source[i] : 0);
        if (n.hasChildren()) {
            const SplitCondition* split = n.split.get();
            const TreeAttribute* attribute = split != nullptr ? split->getAttribute() : nullptr;
            // Stays when neither test below fits; route then sends a known value to the second
            // child.
            flat.kind = SecondChild;
            if (attribute != nullptr && attribute->featureType == FEATURE_CONTINUOUS) {
                flat.kind = Continuous;
                flat.threshold = split->getThreshold();
            } else if (attribute != nullptr && attribute->featureType == FEATURE_CATEGORICAL && split->getSet()) {
                flat.kind = Categorical;
                const Set& set = *split->getSet();
                flat.codes = static_cast<int32_t>(codePool.size());
                flat.codeCount = set.size();
                for (int i = 0; i < set.size(); ++i) codePool.push_back(set[i]);
            }
            // The known flag of the split attribute is looked at whatever the test.
            flat.position = attribute != nullptr ? attribute->index : -1;
            // Pushed before the first child, so that the first child is popped next and lands at
            // index at + 1.
            if (n.child(1) != nullptr) open.push_back({n.child(1), at, 1});
            if (n.child(0) != nullptr) open.push_back({n.child(0), at, 0});
        }
        nodes.push_back(flat);
    }
    // The arrays stay for the handle's life: no room for growth kept.
    nodes.shrink_to_fit();
    codePool.shrink_to_fit();
    countPool.shrink_to_fit();
    // A walk that meets unknown values keeps at most one pending branch per level.
    pending.reserve(static_cast<size_t>(depth) + 2);
}

void TreeFlatWalk::route(const float* record, const int* known, int* classCounts) const {
    if (nodes.empty()) return;
    pending.clear();
    int32_t at = 0;
    for (;;) {
        const Node& node = nodes[static_cast<size_t>(at)];
        int32_t next = -1;
        bool stop = true;
        if (node.kind != Leaf) {
            if (node.position >= 0 && known[node.position] == 0) {
                // Unknown: both branches; this node adds nothing unless it has neither.
                if (node.child[0] >= 0 || node.child[1] >= 0) {
                    // With only a second child, next stays -1 and that child is popped from
                    // pending further down in the same pass.
                    if (node.child[1] >= 0) pending.push_back(node.child[1]);
                    next = node.child[0] >= 0 ? node.child[0] : -1;
                    stop = false;
                }
            } else {
                bool first = false;
                float value = node.position >= 0 ? record[node.position] : 0.0f;
                if (node.kind == Continuous) {
                    // A value equal to the threshold goes to the second child, and so does NaN.
                    first = value < node.threshold;
                } else if (node.kind == Categorical && value > static_cast<float>(INT_MIN) &&
                           value < static_cast<float>(INT_MAX)) {
                    // The strict bounds above keep this cast defined, since INT_MAX as a float
                    // rounds up to 2147483648. The fraction is cut off: 3.7 looks for code 3.
                    auto code = static_cast<int32_t>(value);
                    const int32_t* c = codePool.data() + node.codes;
                    for (int32_t i = 0; i < node.codeCount && !first; ++i) first = c[i] == code;
                }
                next = node.child[first ? 0 : 1];
                stop = next < 0;
            }
        }
        if (stop) {
            const int* counts = countPool.data() + node.counts;
            // Added, not assigned: a record with unknown values can stop at several nodes, and
            // their counts sum up.
            for (int i = 0; i < classes; ++i) classCounts[i] += counts[i];
        }
        if (next >= 0) {
            at = next;
            continue;
        }
        if (pending.empty()) return;
        at = pending.back();
        pending.pop_back();
    }
}
