// engines/predict/zel_rbf_quantile_regions.cc
// The quantile regions of a training network: one region per interval of
// the target between the quantile limit values. Training code:
// single-threaded by contract.
#include <algorithm>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"
#include "kernel/data/zel_sort_filter.h"

// Divides the target's range at the quantile limits into intervals with one region each. Building
// replaces the earlier regions, a lookup turns a value into its interval and region, and dropping
// afterwards removes weakly filled intervals. All three share quantileValues, quantileLabels and
// quantileRegions: limit i is the upper bound of region i and the last region has none, so a
// removal has to keep the arrays in step.
short ZELRBFNetwork::buildQuantileRegions() {
    if (model->useMode == ZEL_USE_TRAINING) {
        delete quantileValues;
        quantileValues = nullptr;
        if (model->sortFilter != nullptr && model->quantileField != nullptr) {
            quantileValues = model->sortFilter->sortFilter.GetQuantiles(model->quantileField, quantileLabels);
        }
    }
    for (long i = 0; quantileRegions != nullptr && i < quantileRegions->size(); ++i) delete quantileRegions->get(i);
    delete quantileRegions;
    // m labels give m + 1 regions, so 3 labels give 4; without labels a single region takes
    // everything.
    const long m = quantileLabels != nullptr ? quantileLabels->size() : 0;
    quantileRegions = new ZELArray<ZELRBFRegion*>(nullptr, std::max(m + 1, 2L));
    for (long k = 0; k <= m; ++k) {
        ++numberOfRegions;
        quantileRegions->replaceAtPosition(k, new ZELRBFRegion(numberOfRegions, -1, model));
    }
    return 0;
}

ZELRBFRegion* ZELRBFNetwork::findQuantileRegion(double x, int& interval) const {
    const int mode = model->useMode;
    if (mode != ZEL_USE_TRAINING && mode != ZEL_USE_TEST && mode != ZEL_USE_APPLICATION) return nullptr;
    const long n = quantileValues != nullptr ? quantileValues->size() : 0;
    long k = n;
    // The first limit not below x wins: with limits 10 and 20, x = 10 gives interval 0, 15 gives 1
    // and 25 gives 2, the open last one. NaN fails each comparison and also lands there.
    for (long i = 0; i < n; ++i) {
        if (x <= quantileValues->get(i)) {
            k = i;
            break;
        }
    }
    interval = static_cast<int>(k);
    // Application mode has its interval by now, but gets no region.
    if (mode == ZEL_USE_APPLICATION || quantileRegions == nullptr || quantileRegions->size() == 0) return nullptr;
    ZELRBFRegion* region = quantileRegions->get(k);
    return region != nullptr ? region : quantileRegions->get(quantileRegions->size() - 1);
}

void ZELRBFNetwork::dropEmptyQuantileRegions() {
    delete quantileValuesCopy;
    quantileValuesCopy = nullptr;
    if (quantileValues != nullptr) {
        quantileValuesCopy = new ZELArray<double>(quantileValues->defaultValue, quantileValues->size());
        for (long i = 0; i < quantileValues->size(); ++i) quantileValuesCopy->addAsLast(quantileValues->get(i));
    }
    long k = 0;
    while (quantileRegions != nullptr && k < quantileRegions->size()) {
        ZELRBFRegion* region = quantileRegions->get(k);
        // A region stays only with records both in and out of the sample; one empty side is enough
        // to drop it.
        if (region == nullptr || (region->errors.inCount != 0 && region->errors.outCount != 0)) {
            ++k;
            continue;
        }
        // The last region gives up its lower limit, every other its upper.
        const long limit = k == quantileRegions->size() - 1 ? k - 1 : k;
        // k does not advance here, because the next region moves into this position. With limits
        // 10 and 20, dropping the middle region removes 20, and the last region then starts at 10.
        quantileRegions->removeAtPosition(k);
        delete region;
        --numberOfQuantileLabels;
        if (quantileLabels != nullptr) quantileLabels->removeAtPosition(limit);
        if (quantileValues != nullptr) quantileValues->removeAtPosition(limit);
    }
}
