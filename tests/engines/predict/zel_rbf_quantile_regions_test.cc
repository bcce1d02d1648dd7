// The quantile regions of a training network: the intervals of the target
// that values fall into, the regions built for the limits, and the empty
// ones dropped with their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_sort_filter.h"
#include "tests/engines/predict/zel_rbf_training_support.h"

namespace zel_rbf_quantile_regions_test {

using namespace rbftraining;

// A training model computing the quantiles at the limits, with the target
// values 1 to 100 collected by its sort filter.
struct QuantileModel : TrainingModel {
    // The model keeps a pointer to limitList inside this object, so the object has to stay in
    // place and outlive every network built on it.
    explicit QuantileModel(std::initializer_list<double> limits) : limitList(0.0, 2) {
        for (double l : limits) limitList.addAsLast(l);
        model.computeQuantiles = 1;
        model.quantileLimits = &limitList;
        model.quantileField = new ZELNumericField("t", 0, ZEL_CONTINUOUS);
        model.sortFilter = new ZELOutSortFilter();
        ZELArray<ZELNumericField*> values(nullptr, 2);
        values.addAsLast(model.quantileField);
        model.sortFilter->sortFilter.setSortValueFields(&values);
        EXPECT_EQ(0, model.sortFilter->open(100));
        model.quantileField->setValidity(1);
        // Each value occurs once, so the limit at p percent lies close to the value p. The test of
        // the built regions relies on this when it expects 10, 50 and 90.
        for (int v = 1; v <= 100; ++v) {
            model.quantileField->value = v;
            EXPECT_EQ(0, model.sortFilter->putRecordRC());
        }
    }
    ZELArray<double> limitList;
};

// The limits 1, 2 and 3 cut the target into four intervals, each closed at its upper end: 2.5 lies
// above 2 but not above 3 and gets interval 2, while 3.5 exceeds the last limit and gets 3. In
// application mode the interval is still found, but the region is null.
TEST(RBFQuantileRegions, ValuesFallIntoTheIntervalAtOrAboveThem) {
    struct Case {
        int mode;
        double x;
        int interval;
        int region;   // index into the regions, -1 for null
    } cases[] = {
        {ZEL_USE_TRAINING, 0.5, 0, 0},
        {ZEL_USE_TRAINING, 2.0, 1, 1},   // on a limit: the interval below it
        {ZEL_USE_TEST, 2.5, 2, 2},
        {ZEL_USE_TRAINING, 3.5, 3, 3},
        {ZEL_USE_APPLICATION, 2.0, 1, -1},
        {7, 2.0, -5, -1},   // another mode leaves the interval
        {-1, 2.0, -5, -1},
    };
    QuantileModel m({10, 50, 90});
    ZELRBFNetwork network(&m.model);
    m.model.useMode = ZEL_USE_TEST;
    ASSERT_EQ(0, network.buildQuantileRegions());
    // The limit values are set by hand, so the expected intervals do not depend on the collected
    // records and x can fall exactly on a limit.
    network.quantileValues = new ZELArray<double>(0.0, 3);
    for (double v : {1.0, 2.0, 3.0}) network.quantileValues->addAsLast(v);
    for (const Case& c : cases) {
        m.model.useMode = c.mode;
        // No interval has the number -5, so the cases with modes 7 and -1 show that the call wrote
        // nothing.
        int interval = -5;
        ZELRBFRegion* region = network.findQuantileRegion(c.x, interval);
        EXPECT_EQ(c.interval, interval) << c.mode << " " << c.x;
        EXPECT_EQ(c.region < 0 ? nullptr : network.quantileRegions->get(c.region), region) << c.mode << " " << c.x;
    }
    // The last case left the mode at -1; training is set again before the network and then the
    // model are destroyed.
    m.model.useMode = ZEL_USE_TRAINING;
}

TEST(RBFQuantileRegions, BuildsOneRegionPerIntervalFromTheSortedTargets) {
    QuantileModel m({10, 50, 90});
    ZELRBFNetwork network(&m.model);
    // The constructor already takes over the percentages, before any region is built.
    EXPECT_EQ((std::vector<double>{10, 50, 90}), items(network.quantilePercentages));
    EXPECT_EQ(3, network.numberOfQuantileLabels);
    ASSERT_EQ(0, network.buildQuantileRegions());
    ASSERT_NE(nullptr, network.quantileValues);
    ASSERT_EQ(3, network.quantileValues->size());
    // The targets are 1 apart, so a tolerance of 1 accepts either neighbour of the exact
    // percentile or a value between them.
    EXPECT_NEAR(10, network.quantileValues->get(0), 1);
    EXPECT_NEAR(50, network.quantileValues->get(1), 1);
    EXPECT_NEAR(90, network.quantileValues->get(2), 1);
    ASSERT_EQ(4, network.quantileRegions->size());
    for (long k = 0; k < 4; ++k) {
        // The ids run from 2 to 5, which fits the total of 5 regions checked below, one more than
        // the four built here.
        EXPECT_EQ(2 + k, network.quantileRegions->get(k)->getId());
        EXPECT_EQ(-1, network.quantileRegions->get(k)->centreIndex);
    }
    EXPECT_EQ(5, network.numberOfRegions);
}

// There is one region more than limits, so each dropped region must take one limit along. With
// regions 0 and 3 empty, region 0 takes its upper limit 10 and region 3 its lower limit 90, which
// leaves 50 between the two others.
TEST(RBFQuantileRegions, EmptyRegionsGoWithOneLimitEach) {
    struct Case {
        std::vector<int> empty;   // regions without records
        std::vector<double> labels;
        long regions;
    } cases[] = {
        {{3}, {10, 50}, 3},      // the last gives up its lower limit
        {{1}, {10, 90}, 3},      // any other its upper
        {{0, 3}, {50}, 2},
        {{}, {10, 50, 90}, 4},
    };
    for (const Case& c : cases) {
        QuantileModel m({10, 50, 90});
        ZELRBFNetwork network(&m.model);
        ASSERT_EQ(0, network.buildQuantileRegions());
        // Saved before the drop, because quantileValues shrinks with the labels while
        // quantileValuesCopy must still hold all three values.
        const std::vector<double> values = items(network.quantileValues);
        std::vector<ZELRBFRegion*> kept;
        for (long k = 0; k < 4; ++k) {
            ZELRBFRegion* region = network.quantileRegions->get(k);
            if (std::find(c.empty.begin(), c.empty.end(), k) != c.empty.end()) continue;
            // One in-sample and one out-of-sample record, so the region is empty on neither side.
            region->errors.addError(1, 1, 1);
            region->errors.addError(1, 1, 0);
            kept.push_back(region);
        }
        network.dropEmptyQuantileRegions();
        EXPECT_EQ(c.labels, items(network.quantileLabels)) << c.regions;
        EXPECT_EQ(c.regions, network.quantileRegions->size());
        EXPECT_EQ(static_cast<int>(c.labels.size()), network.numberOfQuantileLabels);
        EXPECT_EQ(values, items(network.quantileValuesCopy));
        EXPECT_EQ(c.labels.size(), items(network.quantileValues).size());
        // Pointers are compared: the kept regions themselves move up in their old order and are
        // not rebuilt.
        for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k], network.quantileRegions->get(static_cast<long>(k)));
    }
}

}  // namespace zel_rbf_quantile_regions_test
