// engines/tree/zel_tree_growing.cc
// Tree growing over attribute lists: breadth-first (level by level) or
// depth-first, with own lists per node or four shared level lists per
// attribute, optionally evaluating children while their lists are written
// (unified). A failing step writes its text and is remembered as the run's
// first growth failure; the tree stays as grown.
#include <string>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_lists.h"
#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_split_eval.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// Grows a decision tree by repeating three steps: evaluate the open nodes, expand them into
// children, and hand their records on to those children. The handing on is done by updateLabels,
// which splits the list of the chosen attribute first, notes each record's side in a probe, and
// then splits the other lists by asking that probe. Each open node keeps its lists and histograms
// in a SPRINTCore that is dropped once its records have moved on. Cursors refer to lists, so they
// have to be closed before the lists are deleted or cut.
SPRINTCore* coreOf(const TreeNode* node) {
    return node != nullptr ? dynamic_cast<SPRINTCore*>(node->splitSearch.get()) : nullptr;
}

// Depth 0 uses sets 0 and 1, depth 1 sets 2 and 3, depth 2 sets 0 and 1 again. Parents and
// children thus differ in parity, and a node can be read while its children are written.
int sharedSet(int depth, int side) { return (depth % 2) * 2 + side; }

// Deletes the split search states of a subtree (their owned lists go back).
void dropSearchStates(TreeNode* root) {
    // An explicit stack instead of recursion, so a deep tree does not use up the call stack.
    // Missing children are pushed as null and skipped when popped.
    std::vector<TreeNode*> pending{root};
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        node->splitSearch.reset();
        pending.push_back(node->child(0));
        pending.push_back(node->child(1));
    }
}

// The cursor over a node's entries of an attribute, at its first entry.
AttributeListCursor* nodeCursor(SPRINTClassifier& classifier, SPRINTCore& core, int attribute,
                                std::unique_ptr<AttributeListCursor>& own) {
    // Such a cursor lives in the caller's own pointer, which must be kept for as long as the
    // returned one is used. A missing list gives null, which the callers report as a list that
    // ended early.
    if (classifier.ownLists || classifier.depthFirst) {
        if (core.lists[attribute] == nullptr) return nullptr;
        own = std::make_unique<AttributeListCursor>(*core.lists[attribute]);
        if (core.startPosition != 0) own->seek(core.startPosition);
        return own.get();
    }
    AttributeListCursor* cursor = classifier.levelCursors[core.childIndex][attribute].get();
    // A level cursor passes from node to node. Nodes with 5 and 3 records lying back to back start
    // at 0 and 5, so after the first node it already stands right; it seeks only where a node was
    // left out in between.
    if (cursor->position() != core.startPosition) cursor->seek(core.startPosition);
    return cursor;
}

}  // namespace

// ---- breadth-first growth -----------------------------------------------------

void SLIQClassifier::growthFailed(const char* step, const char* text) {
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    zelDiagnostic(line);
    // Only the first failure is kept, since later ones may just follow from it. The text of each
    // one is still written.
    if (run().growthFailure.empty()) run().growthFailure = step;
}

void SLIQClassifier::growDecisionTree() {
    BoundedArray<TreeNode*> queue(20, nullptr);
    BoundedArray<TreeNode*> next(20, nullptr);
    queue.append(root.get());
    evaluateLevel(queue);
    if (root->expandLevel(0, next) == -2) {
        growthFailed("expandLevel", "ERROR: expandLevel failed in growDecisionTree\n");
        return;
    }
    for (int level = 0;;) {
        // At this point queue holds the parents and next their new children, so the lists must be
        // split before queue is overwritten.
        if (updateLabels(level, queue) == -2) {
            growthFailed("updateLabels", "ERROR: updateLabels failed in growDecisionTree\n");
            return;
        }
        ++level;
        ZELMsg::updateStatusMessage(8632, ZELString::fromInt(level).c_str());
        // The children are copied over and next is emptied, so that the next expandLevel starts
        // with an empty array.
        queue.setSize(0);
        for (int i = 0; i < next.size(); ++i) queue.append(next[i]);
        next.setSize(0);
        checkMemoryLimit();
        if (queue.size() == 0) {
            attributeLists.clear();
            return;
        }
        evaluateLevel(queue);
        if (root->expandLevel(level, next) == -2) {
            growthFailed("expandLevel", "ERROR: expandLevel failed in growDecisionTree\n");
            return;
        }
    }
}

int SLIQClassifier::evaluateLevel(BoundedArray<TreeNode*>& queue) {
    int kept = 0;
    for (int i = 0; i < queue.size(); ++i) {
        TreeNode* node = queue[i];
        if (maySplit(node) != nullptr) {
            makeCore(node);
            // Compacts in place: kept is at most i, so no node that is still to be read is
            // overwritten. Later steps see only nodes that may split.
            queue[kept++] = node;
        } else {
            releaseNode(node);
        }
    }
    queue.setSize(kept);
    if (kept > 0) {
        for (int a = 0; a < featureCount; ++a)
            if (splitFlags[a]) evaluateAttribute(a, queue);
        // Read after the first pass has gone over every attribute, so a flag raised during that
        // pass still counts.
        for (int a = 0; a < featureCount; ++a)
            if (pendingFlags[a]) evaluateAttribute(a, queue);
    }
    // The histograms are scratch for the search; giving them back here keeps them from piling up
    // over the levels.
    for (int i = 0; i < queue.size(); ++i)
        if (auto* core = dynamic_cast<Core*>(queue[i]->splitSearch.get())) core->releaseHistograms();
    return 0;
}

void SLIQClassifier::evaluateAttribute(int attribute, BoundedArray<TreeNode*>& queue) {
    // All nodes begin the attribute before the scan and end it after, so one scan can serve the
    // whole queue.
    TreeAttribute* a = attributes[attribute];
    for (int i = 0; i < queue.size(); ++i)
        if (auto* core = dynamic_cast<Core*>(queue[i]->splitSearch.get())) core->beginAttribute(a);
    scanAttribute(attribute, queue);
    for (int i = 0; i < queue.size(); ++i)
        if (auto* core = dynamic_cast<Core*>(queue[i]->splitSearch.get())) core->endAttribute(a);
}

// ---- the attribute-list form ------------------------------------------------

SPRINTClassifier::~SPRINTClassifier() {
    // A scoring object leaves before the shared entry pool and the growth context are touched; its
    // members are still released by their own destructors.
    if (scoring) return;
    for (auto& cursors : levelCursors) cursors.clear();
    for (auto& lists : sharedLists) lists.clear();
    attributeLists.clear();
    // Comes before releaseAll, because the lists owned by the nodes give their entries back to the
    // pool that is emptied there.
    if (root) dropSearchStates(root.get());
    entryPool().releaseAll();
    // The context is shared, so it is reset only if it refers to this object's cost matrix and not
    // to that of another run.
    if (treeGrowthContext().costMatrix == costMatrix.get()) treeGrowthContext() = TreeGrowthContext{};
}

int SPRINTClassifier::featureLists() const { return featureCount; }

void SPRINTClassifier::prepareLists() {
    const int n = featureLists();
    // Without loaded data every feature still gets an (empty) list.
    if (static_cast<int>(attributeLists.size()) < n) attributeLists.resize(n + 1);
    for (int a = 0; a < n; ++a)
        if (!attributeLists[a]) attributeLists[a] = std::make_unique<AttributeList>(0, a, !ownLists);
    // This is the only sort. The splits append entries in the order they read them, so every child
    // list of a continuous attribute stays in order by itself.
    for (int a = 0; a < n; ++a)
        if (attributes[a]->featureType == FEATURE_CONTINUOUS) attributeLists[a]->sort();
    // Each list has one entry per record, so going through list 0 alone counts every record once.
    if (n > 0) {
        AttributeListCursor cursor(*attributeLists[0]);
        while (const AttributeListEntry* e = cursor.next()) root->addRecord(e->target, classificationTree);
    }
    prepareCosts();
    if (treeSettings().onDisk) entryPool().releaseAll();
    auto core = std::make_unique<SPRINTCore>(root.get(), n);
    core->childIndex = 0;
    core->startPosition = 0;
    if (ownLists) {
        core->ownsLists = true;
        // The core takes over the bare pointer. It is deleted when the attribute has been split or
        // when the node's lists are released.
        for (int a = 0; a < n; ++a) core->lists[a] = attributeLists[a].release();
    } else {
        for (auto& lists : sharedLists) lists.clear();
        for (auto& cursors : levelCursors) cursors.clear();
        for (int a = 0; a < n; ++a) {
            // Read before the list is moved away on the next line; the three other sets are made
            // with the same length.
            const int length = attributeLists[a]->length();
            sharedLists[0].push_back(std::move(attributeLists[a]));
            for (int set = 1; set < 4; ++set) sharedLists[set].push_back(std::make_unique<AttributeList>(length, a, true));
            core->lists[a] = sharedLists[0][a].get();
            // The root is at depth 0, so the first pair of cursors stands on sets 0 and 1.
            levelCursors[0].push_back(std::make_unique<AttributeListCursor>(*sharedLists[0][a]));
            levelCursors[1].push_back(std::make_unique<AttributeListCursor>(*sharedLists[1][a]));
        }
    }
    attributeLists.clear();
    root->splitSearch = std::move(core);
}

void SPRINTClassifier::growDecisionTree() {
    if (depthFirst) {
        growDecisionTreeDFS();
    } else {
        SLIQClassifier::growDecisionTree();
    }
    // Done after either way of growing, cursors before the lists they read.
    if (!ownLists) {
        for (auto& cursors : levelCursors) cursors.clear();
        for (auto& lists : sharedLists) lists.clear();
    }
}

void SPRINTClassifier::growDecisionTreeDFS() {
    BoundedArray<TreeNode*> stack(20, nullptr);
    BoundedArray<TreeNode*> queue(20, nullptr);
    TreeNode* current = root.get();
    while (current != nullptr) {
        queue.setSize(0);
        queue.append(current);
        evaluateLevel(queue);
        // Called on the current node with its own depth, not on the root, so just this node is
        // expanded and its children land on the stack.
        if (current->expandLevel(current->depth, stack) == -2) {
            growthFailed("expand", "ERROR: expand failed in SPRINTClassifier::growDecisionTree()\n");
            return;
        }
        if (updateLabels(current->depth, queue) == -2) {
            growthFailed("updateLabels", "ERROR: updateLabels failed in SPRINTClassifier::growDecisionTreeDFS()\n");
            return;
        }
        current = nullptr;
        while (stack.size() > 0) {
            TreeNode* node = stack[stack.size() - 1];
            stack.setSize(stack.size() - 1);
            // Looks for the next node worth growing. In unified mode a child that may not split
            // was given no core; otherwise every child has one, and maySplit decides now that its
            // records are counted. Nodes passed over are released at once.
            if (coreOf(node) != nullptr && maySplit(node) != nullptr) {
                current = node;
                break;
            }
            releaseNode(node);
        }
        checkMemoryLimit();
    }
}

int SPRINTClassifier::evaluateLevel(BoundedArray<TreeNode*>& queue) {
    if (unified) {
        // In unified mode only the root is scanned here, as its lists come ready-made. Later nodes
        // were evaluated while their lists were written, and their queue passes unfiltered. Once
        // unified is switched off, the normal scan takes over again.
        if (!firstEvaluation) return 0;
        firstEvaluation = 0;
    }
    return SLIQClassifier::evaluateLevel(queue);
}

void SPRINTClassifier::makeCore(TreeNode* node) {
    SPRINTCore* core = coreOf(node);
    if (core == nullptr) {
        // A node without lists: nothing can be scanned for it.
        node->splitSearch = std::make_unique<SPRINTCore>(node, featureLists());
        core = coreOf(node);
    }
    core->allocateHistograms();
}

void SPRINTClassifier::scanAttribute(int attribute, BoundedArray<TreeNode*>& queue) {
    TreeAttribute* a = attributes[attribute];
    for (int i = 0; i < queue.size(); ++i) {
        TreeNode* node = queue[i];
        SPRINTCore* core = coreOf(node);
        if (core == nullptr) continue;
        std::unique_ptr<AttributeListCursor> own;
        AttributeListCursor* cursor = nodeCursor(*this, *core, attribute, own);
        // Bounded by the node's record count, not by the end of the list, because a shared list
        // goes on with the entries of other nodes.
        for (int k = 0; k < node->records; ++k) {
            const AttributeListEntry* e = cursor != nullptr ? cursor->next() : nullptr;
            if (e == nullptr) {
                growthFailed("scanAttribute", "AttributeList EOF reached prematurely!");
                break;
            }
            core->addEntry(a, e->value, e->target);
        }
    }
}

int SPRINTClassifier::updateLabels(int level, BoundedArray<TreeNode*>& queue) {
    std::unique_ptr<Probe> probe;
    for (int i = 0; i < queue.size(); ++i) {
        TreeNode* node = queue[i];
        if (node->hasChildren()) {
            if (prepareChildren(node) > 0) {
                if (splitSplittingList(node, probe) != 0) {
                    // Without a probe the other lists cannot follow the split, so the node becomes
                    // a leaf and growth goes on with the next one.
                    truncateNode(node);
                } else {
                    splitOtherLists(node, probe.get());
                    if (unified) {
                        for (int slot = 0; slot < 2; ++slot)
                            if (SPRINTCore* c = coreOf(node->child(slot))) c->releaseHistograms();
                    }
                }
                // A BitProbe is kept for the following nodes: each split sets the answer for all
                // its records before any is looked up. Other probes are chosen by the size of the
                // node and are made anew each time.
                if (probe && dynamic_cast<BitProbe*>(probe.get()) == nullptr) probe.reset();
            }
        }
        if (coreOf(node) != nullptr) {
            releaseNodeLists(node);
            node->splitSearch.reset();
        }
    }
    probe.reset();
    if (!ownLists && !depthFirst) {
        // At level 0 the children lie in sets 2 and 3, so the cursors move there and sets 0 and 1
        // are cut for the grandchildren; at level 1 it is the other way round.
        const int parity = level % 2;
        for (int a = 0; a < featureLists(); ++a) {
            for (int side = 0; side < 2; ++side) {
                // Assigning the new cursor closes the old one, which read the very list that is
                // truncated next.
                levelCursors[side][a] =
                    std::make_unique<AttributeListCursor>(*sharedLists[(1 - parity) * 2 + side][a]);
                sharedLists[parity * 2 + side][a]->truncate(-1);
            }
        }
    }
    return 0;
}

// Returns how many children received a core. With 0 no list has to be written, and the caller
// skips the split.
int SPRINTClassifier::prepareChildren(TreeNode* node) {
    if (!node->hasChildren()) return 0;
    SPRINTCore* core = coreOf(node);
    if (core == nullptr) {
        growthFailed("prepareChildren", "Node had children but no Core!  Truncating at this node.");
        truncateNode(node);
        return 0;
    }
    const int childDepth = node->depth + 1;
    // Children at the growth depth need no search during writing. The switch is not taken back, so
    // it also holds for the nodes handled after this one.
    if (unified && childDepth == treeSettings().growthDepth) unified = 0;
    if (unified) {
        TreeNode* first = node->child(0);
        TreeNode* second = node->child(1);
        // Evaluating a child while its list is written needs its totals beforehand, so they are
        // taken from the split found. With node counts 30 and 20 and left counts 25 and 5, the
        // second child gets 5 and 15.
        first->records = core->leftCount;
        second->records = node->records - core->leftCount;
        if (classificationTree) {
            for (int c = 0; c < node->classCount; ++c) {
                const int left = core->leftClassCounts ? core->leftClassCounts[c] : 0;
                first->counts[c] = first->distribution[c] = left;
                second->counts[c] = second->distribution[c] = node->counts[c] - left;
                first->seen[c] = first->counts[c] > 0 ? 1 : 0;
                second->seen[c] = second->counts[c] > 0 ? 1 : 0;
            }
        } else {
            first->sum = core->leftSum;
            first->sumOfSquares = core->leftSumOfSquares;
            second->sum = node->sum - core->leftSum;
            second->sumOfSquares = node->sumOfSquares - core->leftSumOfSquares;
            // A regression tree has no classes; slot 0 holds the record count.
            first->counts[0] = first->distribution[0] = first->records;
            second->counts[0] = second->distribution[0] = second->records;
        }
    }
    int made = 0;
    for (int slot = 0; slot < 2; ++slot) {
        TreeNode* child = node->child(slot);
        if (child == nullptr) continue;
        // A child that stays a leaf gets no core, and the split steps then write none of its
        // entries. Without unified its counts are not known yet, so it gets a core in any case and
        // evaluateLevel sorts it out later.
        if (unified && maySplit(child) == nullptr) continue;
        auto fresh = std::make_unique<SPRINTCore>(child, featureLists());
        // The slot also picks the level cursor that nodeCursor uses for this node.
        fresh->childIndex = static_cast<unsigned char>(slot);
        if (ownLists) {
            fresh->ownsLists = true;
        } else {
            for (int a = 0; a < featureLists(); ++a) fresh->lists[a] = sharedLists[sharedSet(childDepth, slot)][a].get();
        }
        child->splitSearch = std::move(fresh);
        ++made;
    }
    return made;
}

// Callers must have checked that the child has a core. Shared lists were already set by
// prepareChildren, so only own lists are made here, and only once per attribute.
void SPRINTClassifier::prepareChildList(TreeNode* child, int attribute) {
    SPRINTCore* core = coreOf(child);
    if (ownLists && core->lists[attribute] == nullptr)
        core->lists[attribute] = new AttributeList(child->records, attribute, treeSettings().onDisk);
}

int SPRINTClassifier::splitSplittingList(TreeNode* node, std::unique_ptr<Probe>& probe) {
    SPRINTCore* core = coreOf(node);
    const int a = node->splitAttributeIndex();
    TreeAttribute* attribute = attributes[a];
    for (int slot = 0; slot < 2; ++slot) {
        TreeNode* child = node->child(slot);
        SPRINTCore* childCore = coreOf(child);
        if (childCore == nullptr) continue;
        prepareChildList(child, a);
        // The child's entries begin where the list ends now. If earlier nodes put 12 entries into
        // this side, it starts at 12. One position serves all attributes, because each record is
        // appended to every list of its child.
        childCore->startPosition = childCore->lists[a]->length();
        if (unified) {
            makeCore(child);
            childCore->beginAttribute(attribute);
        }
    }
    // Names the side that the probe marks with 1. With 10 records and 3 on the left it is side 0,
    // and the probe is chosen for 7 and 3. splitOtherLists repeats this expression and must agree
    // with it, or the sides would be swapped.
    const int smaller = core->leftCount < node->records / 2 ? 0 : 1;
    const int smallerCount = smaller == 0 ? core->leftCount : node->records - core->leftCount;
    if (!probe) {
        probe = chooseProbe(node->records - smallerCount, smallerCount);
        if (!probe) return -2;
    }
    std::unique_ptr<AttributeListCursor> own;
    AttributeListCursor* cursor = nodeCursor(*this, *core, a, own);
    for (int k = 0; k < node->records; ++k) {
        const AttributeListEntry* e = cursor != nullptr ? cursor->next() : nullptr;
        if (e == nullptr) {
            growthFailed("splitSplittingList", "AttributeList EOF reached prematurely!");
            break;
        }
        TreeNode* child = node->childFor(e->value);
        const int slot = child == node->child(0) ? 0 : 1;
        if (SPRINTCore* childCore = coreOf(child)) {
            if (unified) {
                childCore->addEntry(attribute, e->value, e->target);
            } else {
                // Records are counted only while the splitting list is read, so each one counts
                // once however many attributes there are. In unified mode the counts were set
                // beforehand, and the entry feeds the histograms instead.
                child->addRecord(e->target, classificationTree);
            }
            childCore->lists[a]->append(*e);
        }
        // Set even when the child has no core, since the other lists ask about every record of the
        // node.
        probe->set(e->recordId, slot == smaller ? 1 : 0);
    }
    // Closes the cursor before finishSplitAttribute may delete the list it reads.
    own.reset();
    finishSplitAttribute(node, a);
    return 0;
}

void SPRINTClassifier::finishSplitAttribute(TreeNode* node, int attribute) {
    if (unified) {
        for (int slot = 0; slot < 2; ++slot)
            if (SPRINTCore* childCore = coreOf(node->child(slot))) childCore->endAttribute(attributes[attribute]);
    }
    SPRINTCore* core = coreOf(node);
    if (ownLists && core != nullptr) {
        // The parent's list goes as soon as its attribute is split, so parent and child copies
        // exist together for one attribute at a time. The null keeps releaseNodeLists from
        // deleting it again.
        delete core->lists[attribute];
        core->lists[attribute] = nullptr;
    }
}

void SPRINTClassifier::splitOtherLists(TreeNode* node, Probe* probe) {
    SPRINTCore* core = coreOf(node);
    const int splitAttribute = node->splitAttributeIndex();
    const int smaller = core->leftCount < node->records / 2 ? 0 : 1;
    // When one side gets everything, no lookup is needed: a left count of 0 sends all entries to
    // slot 1, a left count equal to the records sends them to slot 0.
    const bool allToOne = core->leftCount == 0 || core->leftCount == node->records;
    const int receiver = core->leftCount == 0 ? 1 : 0;
    for (int a = 0; a < featureLists(); ++a) {
        if (a == splitAttribute) continue;
        TreeAttribute* attribute = attributes[a];
        for (int slot = 0; slot < 2; ++slot) {
            TreeNode* child = node->child(slot);
            if (coreOf(child) == nullptr) continue;
            prepareChildList(child, a);
            if (unified) coreOf(child)->beginAttribute(attribute);
        }
        std::unique_ptr<AttributeListCursor> own;
        AttributeListCursor* cursor = nodeCursor(*this, *core, a, own);
        for (int k = 0; k < node->records; ++k) {
            const AttributeListEntry* e = cursor != nullptr ? cursor->next() : nullptr;
            if (e == nullptr) {
                growthFailed("splitOtherLists", "AttributeList EOF reached prematurely!");
                break;
            }
            int slot = receiver;
            if (!allToOne) {
                const int answer = probe != nullptr ? probe->lookup(e->recordId) : -1;
                if (answer != 0 && answer != 1) {
                    growthFailed("splitOtherLists", "Probe lookup failed.  Truncating a node!");
                    // truncateNode deletes or cuts this node's lists, so the cursor has to go
                    // first.
                    own.reset();
                    truncateNode(node);
                    return;
                }
                // Turns the answer back into a slot: with smaller at 1, answer 1 means slot 1 and
                // answer 0 means slot 0.
                slot = answer == 1 ? smaller : 1 - smaller;
            }
            TreeNode* child = node->child(slot);
            if (SPRINTCore* childCore = coreOf(child)) {
                if (unified) childCore->addEntry(attribute, e->value, e->target);
                childCore->lists[a]->append(*e);
            }
        }
        own.reset();
        finishSplitAttribute(node, a);
    }
}

void SPRINTClassifier::releaseNodeLists(TreeNode* node) {
    SPRINTCore* core = coreOf(node);
    if (core == nullptr) return;
    for (size_t a = 0; a < core->lists.size(); ++a) {
        AttributeList* list = core->lists[a];
        if (list == nullptr) continue;
        // Owned lists are deleted. Depth-first shared lists are cut by this node's record count,
        // as its entries are done with. Level by level they are left alone, because other nodes of
        // the level still have entries there; updateLabels cuts them at the end of the level.
        if (core->ownsLists) {
            delete list;
        } else if (depthFirst) {
            list->truncate(node->records);
        }
        core->lists[a] = nullptr;
    }
}

void SPRINTClassifier::truncateNode(TreeNode* node) {
    // Must come first, as it finds the lists through the core that the next line deletes. The
    // children's search states go before the children themselves, and the node is made a leaf
    // last.
    releaseNodeLists(node);
    node->splitSearch.reset();
    for (int slot = 0; slot < 2; ++slot)
        if (node->child(slot) != nullptr) dropSearchStates(node->child(slot));
    node->deleteChildren();
    node->makeLeaf();
}

void SPRINTClassifier::releaseNode(TreeNode* node) {
    // Deleting a node's Core releases its histograms and the lists it owns.
    TreeClassifier::releaseNode(node);
}

void SPRINTClassifier::releaseLists() {
    // The root's search state may still point to the lists, so it is released before they are
    // cleared.
    if (root) releaseNode(root.get());
    attributeLists.clear();
    for (auto& cursors : levelCursors) cursors.clear();
    for (auto& lists : sharedLists) lists.clear();
    TreeClassifier::releaseLists();
}
