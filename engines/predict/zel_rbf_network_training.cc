// engines/predict/zel_rbf_network_training.cc
// Growing an RBF network's tree during training: the training constructor,
// growTree with its leaf cursor, and the removal of centres. Training code:
// single-threaded by contract.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// Starts a network from a single root region and grows it pass by pass. growTree walks the leaves
// with the cursor member and cuts back, freezes, keeps or splits each one whose needsUpdate is 1.
// The tree owns the regions while centres only points to them, so a region has to leave centres
// before it is deleted. Each listed region's centreIndex must equal its position there, which both
// the split and removeCentre maintain.
ZELArray<double>* copyOf(const ZELArray<double>* source) {
    if (source == nullptr) return nullptr;
    auto* copy = new ZELArray<double>(source->defaultValue, source->size());
    for (long i = 0; i < source->size(); ++i) copy->addAsLast(source->get(i));
    return copy;
}

std::string text(long v) { return std::to_string(v); }

}  // namespace

// numberOfRegions starts at 1, the root's id, so the first split hands out ids 2 and 3.
ZELRBFNetwork::ZELRBFNetwork(ZELRBFModel* owner)
    : model(owner), numberOfRegions(1) {
    try {
        centres = new ZELArray<ZELRBFRegion*>(nullptr, std::max(2 * model->maxNumberOfCentres, 2));
        root = new ZELRBFTreeNode();
        rootRegion = new ZELRBFRegion(1, 0, model);
        root->setRegion(rootRegion);
        centres->addAsLast(rootRegion);
        if (model->computeQuantiles) {
            // Two separate copies, because the network owns and frees each list by itself.
            quantilePercentages = copyOf(model->quantileLimits);
            quantileLabels = copyOf(model->quantileLimits);
            if (quantileLabels == nullptr) quantileLabels = new ZELArray<double>(0.0, 2);
            numberOfQuantileLabels = static_cast<int>(quantileLabels->size());
            parseQuantileLimits();
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was built so
        // far is freed here.
        release();
        throw;
    }
}

// Steps before it tests, so the node the cursor stands on is not visited again. growTree relies on
// this after a cut, when the cursor sits on a parent that has just become a leaf.
short ZELRBFNetwork::nextLeaf(ZELRBFTreeNode*& node) {
    do {
        node = ZELRBFTreeNode::next(node, 2);
    } while (node != nullptr && !node->isLeaf());
    return node != nullptr ? 1 : 0;
}

// Removal does not keep the order: taking A out of A, B, C leaves C, B, and C's centreIndex goes
// from 2 to 0. An index that does not lead back to the region leaves the list as it is.
void ZELRBFNetwork::removeCentre(ZELRBFRegion* region) {
    const long i = region->centreIndex;
    if (i == -1) return;
    const long last = centres->size() - 1;
    if (i >= 0 && i < last && centres->get(i) == region) {
        ZELRBFRegion* moved = centres->get(last);
        centres->replaceAtPosition(i, moved);
        moved->centreIndex = static_cast<int>(i);
        centres->removeAtPosition(last);
    } else if (i == last && centres->get(i) == region) {
        centres->removeAtPosition(last);
    }
    region->centreIndex = -1;
}

namespace {

// Every region of node's subtree (node included).
template <class Visit>
void forSubtree(ZELRBFTreeNode* node, Visit visit) {
    // The visiting order is of no matter to callers that only take regions out of the centres.
    std::vector<ZELRBFTreeNode*> stack{node};
    while (!stack.empty()) {
        ZELRBFTreeNode* n = stack.back();
        stack.pop_back();
        if (n->getRegion() != nullptr) visit(n->getRegion());
        for (long k = 0; k < 2; ++k) {
            if (ZELRBFTreeNode* son = n->getSon(k)) stack.push_back(son);
        }
    }
}

}  // namespace

short ZELRBFNetwork::growTree(int pass, int& unchanged) {
    unchanged = 1;
    ZELMsg& msg = ZELMsg::getInstance();
    // A split leaf's new sons come before it in post-order, so they are not visited until a later
    // call.
    for (cursor = root->first(2); cursor != nullptr; nextLeaf(cursor)) {
        ZELRBFRegion* region = cursor->getRegion();
        if (region == nullptr || region->needsUpdate != 1) continue;
        const long nIn = region->errors.inCount;
        const long nOut = region->errors.outCount;
        const bool fewIn = model->minRegionSize > nIn;
        // With inFraction 2 and outFraction 1 the limit is 1 / (5 x 2) = 0.1, so 100 in-sample
        // records need at least 10 out-of-sample ones. The test for 0 comes first and also holds
        // when the limit itself is 0.
        const bool fewOut = pass > 0 && (nOut == 0 || static_cast<double>(model->outFraction) /
                                                              (5.0 * model->inFraction) >
                                                          static_cast<double>(nOut) / static_cast<double>(nIn));
        if (fewIn || fewOut) {
            if (fewIn) msg.iexception(0, ZEL_KERNEL, 3243, text(region->id).c_str(), text(nIn).c_str());
            if (fewOut) msg.iexception(0, ZEL_KERNEL, 3248, text(region->id).c_str());
            ZELRBFTreeNode* parent = cursor->getParent();
            // The root is never cut; a root leaf that is too small stays.
            if (parent == nullptr) {
                region->needsUpdate = 0;
                continue;
            }
            if (parent->getRegion() == rootRegion) return msg.iexception(-2, ZEL_KERNEL, 3274);
            // Both sons go, together with whatever has grown below the sibling. The parent needs
            // no new entry in centres, because a split does not take it out.
            for (long k = 0; k < 2; ++k) {
                ZELRBFTreeNode* son = parent->getSon(k);
                if (son == nullptr) continue;
                // Must precede the deletion, or centres would keep pointers to freed regions.
                forSubtree(son, [this](ZELRBFRegion* r) { removeCentre(r); });
                son->deleteWithRegions();
                delete son;   // clears the parent's entry
            }
            cursor = parent;   // a leaf again; the walk goes on after it
            continue;
        }

        region->computeCentre();
        if (firstSplit) {
            // Written as a negated comparison so that a NaN fails as well; the same holds for the
            // units below.
            if (!(rootRegion->targetVariance > 0)) return msg.iexception(-2, ZEL_KERNEL, 3237);
            for (long d = 0; d < model->numberOfDimensions; ++d) {
                if (!(rootRegion->distanceUnits->get(d) > 0)) return msg.iexception(-2, ZEL_KERNEL, 3236);
            }
            firstSplit = 0;
        }
        if (region->targetVariance == 0) {
            const ZELRBFRegionStatistics& s = region->statistics;
            // The mean target of the leaf: a sum of 6 over 3 records gives 2, and a leaf without
            // records gives 0.
            region->value = s.count != 0 ? s.targetSum / s.count : 0.0;
            region->isConstant = 1;
            // Tells predict to look for the record's leaf, since a constant leaf answers with its
            // own value and not through the centres.
            hasConstantRegions = 1;
            removeCentre(region);
            msg.iexception(0, ZEL_KERNEL, 3234, text(region->id).c_str());
            region->needsUpdate = 0;
            continue;
        }
        // With fewer records than this, one son is bound to be too small: at a minimum of 10, 19
        // records leave at most 9 for one of them.
        if (nIn < 2L * model->minRegionSize) {
            msg.iexception(0, ZEL_KERNEL, 3243, text(region->id).c_str(), text(nIn).c_str());
            region->needsUpdate = 0;
            continue;
        }
        if (pass > 0 && !region->needsSplit(rootRegion->targetVariance)) {
            region->needsUpdate = 0;
            continue;
        }
        for (int side = 1; side <= 2; ++side) {
            ++numberOfRegions;
            // Taken before the son is appended, so it equals the position addAsLast gives it.
            const int centre = static_cast<int>(centres->size());
            short status = 0;
            // Holds the son until its status is known, so that a failed one is freed on return.
            std::unique_ptr<ZELRBFRegion> son(
                pass >= 0 ? new ZELRBFRegion(status, *region, side, numberOfRegions, centre, model)
                          : new ZELRBFRegion(*region, numberOfRegions, centre, model));
            if (status < 0) return status;
            auto* node = new ZELRBFTreeNode();
            node->setRegion(son.release());
            cursor->addSon(side - 1, node);
            centres->addAsLast(node->getRegion());
        }
        unchanged = 0;
        region->needsUpdate = 0;
    }
    ZELMsg::updateStatusMessage(3296, text(centres->size()).c_str());
    return 0;
}
