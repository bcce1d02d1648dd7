// The training members of an RBF region: sons and copies, the statistics
// accessors (cyclic means, small counts) and the centre computed from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engines/predict/zel_rbf_training_support.h"

namespace zel_rbf_region_training_test {

using namespace rbftraining;
using zeltest::MessageScope;

TEST(RBFRegionSon, MovesAlongTheParentsSplitWeights) {
    struct Case {
        int side;
        double variance;
        double unit;
        short status;
        std::vector<std::string> messages;
        double coordinate;
        double sonUnit;
    } cases[] = {
        {1, 4.0, 3.0, 0, {}, 10.6, 3.0},
        {2, 4.0, 3.0, 0, {}, 9.4, 3.0},
        {3, 4.0, 3.0, -2, {"3222 (E)"}, 0.0, 0.0},
        // A parent without spread or with a unit of 0 cannot give sons.
        {1, 0.0, 3.0, -2, {"3237 (E)"}, 0.0, 0.0},
        {1, -1.0, 3.0, -2, {"3237 (E)"}, 0.0, 0.0},
        {2, 4.0, 0.0, -2, {"3236 (E)"}, 9.4, 0.0},
    };
    TrainingModel m;
    for (const Case& c : cases) {
        MessageScope messages;
        ZELRBFRegion parent(1, 0, &m.model);
        setArray(parent.coordinates, {10, 5, 0.5, 0.5});
        setArray(parent.splitWeights, {2, 0, 1, -1});
        setArray(parent.distanceUnits, {3, 2, 0.25, 0.25});
        parent.distanceUnits->replaceAtPosition(0, c.unit);
        parent.targetVariance = c.variance;
        // Starts at 1, a value no case expects, so both 0 and -2 must have been written by the
        // constructor.
        short status = 1;
        ZELRBFRegion son(status, parent, c.side, 7, 3, &m.model);
        EXPECT_EQ(c.status, status) << c.side << " " << c.variance;
        EXPECT_EQ(c.messages, messages.reported()) << c.side << " " << c.variance;
        EXPECT_NEAR(c.coordinate, son.coordinates->get(0), 1e-14) << c.side;
        EXPECT_EQ(c.sonUnit, son.distanceUnits->get(0)) << c.side;
        // These checks hold for refused sons too: their arrays have full length, and split weights
        // and target variance start at 0 with needsUpdate set, whatever the parent holds.
        EXPECT_EQ(std::vector<double>(4, 0.0), items(son.splitWeights));
        EXPECT_EQ(4, son.coordinates->size());
        EXPECT_EQ(7, son.getId());
        EXPECT_EQ(3, son.centreIndex);
        EXPECT_EQ(1, son.needsUpdate);
        EXPECT_EQ(0.0, son.targetVariance);
        // The units match the parent's only on success; a refused son has 0 as its first unit.
        if (status == 0) {
            EXPECT_EQ(items(parent.distanceUnits), items(son.distanceUnits));
        }
    }
}

TEST(RBFRegionCopy, CopiesTheArraysAndReportsUnequalLengths) {
    TrainingModel m;
    MessageScope messages;
    ZELRBFRegion source(1, 0, &m.model);
    setArray(source.coordinates, {1, 2, 3, 4});
    setArray(source.splitWeights, {5, 6, 7, 8});
    setArray(source.distanceUnits, {9, 10, 11, 12});
    ZELRBFRegion copy(source, 4, 2, &m.model);
    EXPECT_TRUE(messages.reported().empty());
    EXPECT_EQ(items(source.coordinates), items(copy.coordinates));
    EXPECT_EQ(items(source.splitWeights), items(copy.splitWeights));
    EXPECT_EQ(items(source.distanceUnits), items(copy.distanceUnits));
    // The copy has to own separate arrays, otherwise the changes to the source below would reach
    // it.
    EXPECT_NE(source.coordinates, copy.coordinates);
    EXPECT_EQ(4, copy.getId());
    EXPECT_EQ(2, copy.centreIndex);

    // The source now has 4 coordinates, 3 split weights and 5 distance units. This constructor has
    // no status argument, so the message is the sign of the mismatch, and each array is still
    // copied at its own length.
    source.distanceUnits->addAsLast(13);
    source.splitWeights->removeAtPosition(3);
    ZELRBFRegion uneven(source, 5, 3, &m.model);
    EXPECT_EQ(std::vector<std::string>{"3221 (E)"}, messages.reported());
    EXPECT_EQ("5", messages.arg(1));
    EXPECT_EQ("4", messages.arg(2));
    EXPECT_EQ("3", messages.arg(3));
    EXPECT_EQ(5, uneven.distanceUnits->size());
    EXPECT_EQ(3, uneven.splitWeights->size());
}

// The mean is taken around the most frequent value first and then shifted into the cycle that
// starts at begin. In the third case 1 and 12 are close enough to stay as they are: (3 x 1 + 12) /
// 4 = 3.75, which is below 5 and becomes 27.75. In the fourth, (1 + 3 x 12) / 4 = 9.25 lies above
// -20 + 24 = 4 and becomes -14.75.
TEST(RBFRegionStatistics, CyclicMeansWrapAroundTheMostFrequentValue) {
    struct Case {
        double cycle;
        double begin;
        std::vector<long> frequencies;   // of the values 1, 12, 23
        double mean;
    } cases[] = {
        {24, 0, {1, 0, 3}, 23.5},           // 23 x 3 + (1 + 24) = 94 over 4
        {0, 0, {1, 0, 3}, 17.5},            // no cycle: the plain mean
        {24, 5, {3, 1, 0}, 3.75 + 24},      // below the begin: up one cycle
        {24, -20, {1, 3, 0}, 9.25 - 24},    // above begin + length: down one
    };
    for (const Case& c : cases) {
        TrainingModel m(c.cycle);
        m.hour->cycleBegin = c.begin;
        ZELRBFRegion region(1, 0, &m.model);
        for (long v = 0; v < 3; ++v) {
            // v is the index of the value, so 0, 1 and 2 stand for 1, 12 and 23. A frequency of 0
            // is accepted as well.
            EXPECT_EQ(0, region.statistics.discNumStats->get(0)->update(v, 1, c.frequencies[static_cast<size_t>(v)]));
        }
        EXPECT_DOUBLE_EQ(c.mean, region.statistics.discNumMean(0)) << c.cycle << " " << c.begin;
    }
}

TEST(RBFRegionStatistics, SmallCountsGiveZeroVariances) {
    TrainingModel m;
    ZELRBFRegion region(1, 0, &m.model);
    ZELRBFRegionStatistics& s = region.statistics;
    EXPECT_EQ(0.0, s.targetVariance());
    EXPECT_EQ(0.0, s.discNumVariance(0));
    s.targetSum = 2;
    s.targetSquares = 4;
    // The variance divides by count - 1, so a single record has to be caught before the division.
    s.count = 1;
    EXPECT_EQ(0.0, s.targetVariance());
    EXPECT_EQ(0, s.discNumStats->get(0)->update(1, 1, 1));
    EXPECT_EQ(0.0, s.discNumVariance(0));
    // Sums as from the targets 1, 2 and 3: (14 - 36 / 3) / 2 = 1.
    s.targetSum = 6;
    s.targetSquares = 14;
    s.count = 3;
    EXPECT_DOUBLE_EQ(1.0, s.targetVariance());
    // Without records the covariances are 0.
    EXPECT_EQ(0.0, s.contCovariance(0));
    // The target count is 3 by now, so this 0 comes from c having no values and not from an empty
    // target.
    EXPECT_EQ(0.0, s.catCovariance(0, 1));
}

TEST(RBFRegionCentre, FollowsTheStatisticsOfTheRecords) {
    TrainingModel m;
    ZELRBFRegion region(1, 0, &m.model);
    // Each row holds x, the index of the hour value, the index of the category and the target.
    // Hour index 0 is the value 1 and index 1 the value 12, hence the mean 14 / 3.
    feed(region, {{10, 0, 0, 2}, {30, 0, 1, 4}, {20, 1, 0, 6}});
    region.computeCentre();
    const std::vector<double> centre = {20, 14.0 / 3, 2.0 / 3, 1.0 / 3};
    // Numeric units are variances over n - 1, as 200 / 2 = 100 for x. A category's unit is p(1 -
    // p), here 2/3 x 1/3.
    const std::vector<double> units = {100, 146.0 / 2 - 196.0 / 6, 2.0 / 9, 2.0 / 9};
    // Covariances with the target, divided by n: for x, (20 + 120 + 120) / 3 - 20 x 4. Both
    // categories have the mean target 4, the overall mean, so their weights are 0.
    const std::vector<double> weights = {260.0 / 3 - 80, 26 - 56.0 / 3, 0, 0};
    for (size_t d = 0; d < 4; ++d) {
        EXPECT_NEAR(centre[d], region.coordinates->get(static_cast<long>(d)), 1e-12) << d;
        EXPECT_NEAR(units[d], region.distanceUnits->get(static_cast<long>(d)), 1e-12) << d;
        EXPECT_NEAR(weights[d], region.splitWeights->get(static_cast<long>(d)), 1e-12) << d;
    }
    EXPECT_DOUBLE_EQ(4.0, region.targetVariance);
}

TEST(RBFRegionCentre, KeepsUnitsWithoutVarianceAndBlocksWithoutRecords) {
    TrainingModel m;
    ZELRBFRegion region(1, 0, &m.model);
    // Twelve different numbers, so an entry that was kept can be told from one that was computed.
    setArray(region.coordinates, {1, 2, 3, 4});
    setArray(region.splitWeights, {5, 6, 7, 8});
    setArray(region.distanceUnits, {9, 10, 11, 12});
    // x always 10, hour and c never valued.
    feed(region, {{10, -1, -1, 1}, {10, -1, -1, 3}});
    region.computeCentre();
    EXPECT_EQ((std::vector<double>{10, 2, 3, 4}), items(region.coordinates));
    // The variance of x is 0, yet its unit stays 9. A unit of 0 would stop the region from giving
    // sons, with message 3236.
    EXPECT_EQ((std::vector<double>{9, 10, 11, 12}), items(region.distanceUnits));
    // Numeric fields without records get split weight 0; the categorical
    // block stays.
    EXPECT_EQ((std::vector<double>{0, 0, 7, 8}), items(region.splitWeights));
    EXPECT_DOUBLE_EQ(2.0, region.targetVariance);
}

}  // namespace zel_rbf_region_training_test
