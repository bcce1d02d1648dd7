// engines/predict/zel_rbf_network_export.cc
// The quality test, the error reports and the export of a trained network
// into a prediction result. Training code: single-threaded by contract.
#include <string>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"
#include "kernel/foundation/zel_msg.h"

// Judges, reports and writes out a trained tree, measuring each region's error against the root's
// target variance. Reports and export walk the tree in post-order, so sons come before their
// parent; the export then adds the quantile regions. The root must have its region, since all but
// resetRegionErrors read the variance from it.
int ZELRBFNetwork::isAccurateEnough() {
    const double x = rootRegion->errors.outNormalizedError(rootRegion->targetVariance);
    model->qualityValue = x * 0.01;
    // A real comparison (no integer part, unlike needsSplit); NaN passes.
    return x > model->accuracy ? 0 : 1;
}

void ZELRBFNetwork::resetRegionErrors() {
    for (ZELRBFTreeNode* node = root->first(0); node != nullptr; node = ZELRBFTreeNode::next(node, 0)) {
        if (node->getRegion() != nullptr) node->getRegion()->errors.resetErrors();
    }
}

void ZELRBFNetwork::reportRegions() {
    const double v = rootRegion->targetVariance;
    for (ZELRBFTreeNode* node = root->first(2); node != nullptr; node = ZELRBFTreeNode::next(node, 2)) {
        // The root is left out because it is reported after the loop; a root that never split is
        // also a leaf and would be reported twice.
        if (node != root && node->isLeaf() && node->getRegion() != nullptr) node->getRegion()->reportStatistics(v);
    }
    rootRegion->reportStatistics(v);
    ZELMsg::updateStatusMessage(3295, zelRBFDecimal3(rootRegion->errors.outNormalizedError(v)).c_str());
}

short ZELRBFNetwork::exportRegions(ZELDPredictionResult* result) {
    const double v = rootRegion->targetVariance;
    short status = 0;
    for (ZELRBFTreeNode* node = root->first(2); node != nullptr; node = ZELRBFTreeNode::next(node, 2)) {
        const bool isRoot = node == root;
        const int leaf = isRoot ? 0 : node->isLeaf();
        // The root has no parent to ask, so it gets -1; the quantile regions below are told apart
        // by -4.
        const int parentId = isRoot ? -1 : node->getParent()->getRegion()->getId();
        status = node->getRegion()->writeResultRegion(result, leaf, parentId, v, 0.0, 0.0);
        if (status < 0) return status;
    }
    const long m = quantileRegions != nullptr ? quantileRegions->size() : 0;
    for (long k = 0; k < m; ++k) {
        // With labels 25, 50 and 75 the four regions get 0-25, 25-50, 50-75 and 75-100. The last
        // region takes 100 instead of reading a label past the end.
        const double lower = k == 0 ? 0.0 : quantileLabels->get(k - 1);
        const double upper = k == m - 1 ? 100.0 : quantileLabels->get(k);
        status = quantileRegions->get(k)->writeResultRegion(result, 0, -4, v, lower, upper);
        if (status < 0) return status;
    }
    return status;
}
