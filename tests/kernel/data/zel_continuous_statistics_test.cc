// Continuous statistics: layouts, bucket numbers, first- and second-pass
// counting, nice widths, dense and hashed storage, stored values, merging.
#include "kernel/data/zel_continuous_statistics.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/params/zel_mining_parameters.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_continuous_statistics_test {

// Opens the protected operations that the result readers and merges use.
struct Stats : ZELContinuousStatistics {
    using ZELContinuousStatistics::ZELContinuousStatistics;
    using ZELContinuousStatistics::mergeWith;
    using ZELContinuousStatistics::set;
};

// Starts from -99, a number no test expects, so a lookup that leaves the bucket unset shows up in
// the caller's comparison as well. The check on the return value is not fatal: the number is
// returned either way.
long bucketOf(const ZELContinuousStatistics& s, double v) {
    long bucket = -99;
    EXPECT_EQ(1, s.getHistoBucket(v, bucket));
    return bucket;
}

// Each value goes in as valid (second argument 1) and with frequency 1. Tests that need a missing
// value or a higher frequency call update themselves.
void addAll(ZELContinuousStatistics& s, std::initializer_list<double> values) {
    for (double v : values) s.update(v, 1, 1);
}

// A 0 for the number, the width or both limits means "not given", and the constructor derives what
// it can. With width 3 over 0 to 10, three buckets would end at 9, so there are 4 and the highest
// limit moves to 12. With neither number nor width, 10 buckets are assumed. Counting in the first
// pass needs a width in absolute units; a relative one waits for the mean and the deviation or
// range.
TEST(ContinuousStatistics, NumericLayoutRules) {
    struct Case {
        long n;
        double w, lo, hi;
        ZEL_WidthUnit unit;
        long expectN;
        double expectW, expectLo, expectHi;
        int firstPass;
    } cases[] = {
        {0, 0, 0, 10, ZEL_ABSOLUTE, 10, 1.0, 0, 10, 1},
        {0, 3, 0, 10, ZEL_ABSOLUTE, 4, 3, 0, 12, 1},       // 3 buckets do not reach 10
        {0, 2, 0, 10, ZEL_ABSOLUTE, 5, 2, 0, 10, 1},
        {4, 0, 0, 10, ZEL_ABSOLUTE, 4, 2.5, 0, 10, 1},
        {4, 0, 0, 10, ZEL_STAND_DEV, 4, 0, 0, 10, 0},       // width known after the first pass
        {0, 10, 0, 0, ZEL_ABSOLUTE, 0, 10, 0, 0, 1},        // open-ended
        {0, 0.5, 0, 0, ZEL_RANGE, 0, 0.5, 0, 0, 0},
        {0, 0, 5, 1, ZEL_ABSOLUTE, 10, 0, 0, 0, 0},         // limits the wrong way round
        {7, 1.5, 0, 100, ZEL_ABSOLUTE, 7, 1.5, 0, 100, 1},  // both given: kept as given
    };
    for (const auto& c : cases) {
        ZELContinuousStatistics s(c.n, c.w, c.lo, c.hi, c.unit);
        EXPECT_EQ(c.expectN, s.numberOfBuckets) << c.n << " " << c.w;
        EXPECT_DOUBLE_EQ(c.expectW, s.bucketWidth) << c.n << " " << c.w;
        EXPECT_DOUBLE_EQ(c.expectLo, s.lowestLimit) << c.n << " " << c.w;
        EXPECT_DOUBLE_EQ(c.expectHi, s.highestLimit) << c.n << " " << c.w;
        EXPECT_EQ(c.firstPass, s.countsInFirstPass) << c.n << " " << c.w;
    }
    // The default has a number of buckets but neither limits nor a width, so there is nothing to
    // count into during a first pass.
    ZELContinuousStatistics empty;
    EXPECT_EQ(10, empty.numberOfBuckets);
    EXPECT_EQ(0, empty.bucketWidth);
    EXPECT_EQ(0, empty.countsInFirstPass);
}

// A value's bucket is the number of limits less than or equal to it. For limits 0, 1, 2 the value
// 1 has two such limits and lands in bucket 2, so a value on a limit belongs to the bucket above
// it. Three limits make two inner buckets, which is what numberOfBuckets counts; buckets 0 and 3
// are the outer ones.
TEST(ContinuousStatistics, ExplicitLimitsNumberBucketsByTheLimitsBelowTheValue) {
    std::unique_ptr<ZELArray<double>> limits(makeArray<double>({0, 1, 2}));
    ZELContinuousStatistics s(limits.get(), ZEL_ABSOLUTE);
    EXPECT_EQ(2, s.numberOfBuckets);
    EXPECT_EQ(1, s.countsInFirstPass);
    EXPECT_EQ(2, bucketOf(s, 1));
    EXPECT_EQ(0, bucketOf(s, -5));
    EXPECT_EQ(3, bucketOf(s, 2));
    EXPECT_EQ(1, bucketOf(s, 0.5));
    addAll(s, {-5, 0.5, 1, 1.5, 2});
    s.complete1();
    EXPECT_EQ(1, s.complete);
    EXPECT_EQ(nullptr, s.bucketIndex);
    // -5 falls in bucket 0, 0.5 in 1, both 1 and 1.5 in 2, and 2 in 3. The array therefore holds
    // numberOfBuckets + 2 entries.
    EXPECT_EQ((std::vector<long>{1, 1, 2, 1}), toVector(s.frequencies));
    EXPECT_DOUBLE_EQ(2.5, s.getValuesSum(2L));
    EXPECT_DOUBLE_EQ(1 + 2.25, s.getSquaresSum(2L));
    double lower = 0;
    double upper = 0;
    // The outer buckets have no limit of their own on the open side and take the data's extreme
    // there: bucket 0 runs from the minimum -5 to the first limit, bucket 3 from the last limit 2
    // to the maximum, also 2.
    EXPECT_EQ(1, s.getBucketLimits(0, lower, upper));
    EXPECT_EQ(-5, lower);
    EXPECT_EQ(0, upper);
    EXPECT_EQ(1, s.getBucketLimits(3, lower, upper));
    EXPECT_EQ(2, lower);
    EXPECT_EQ(2, upper);
    // Valid bucket numbers run from 0 to numberOfBuckets + 1, here 3. Anything outside is answered
    // with 0.
    EXPECT_EQ(0, s.getBucketLimits(4, lower, upper));
    EXPECT_EQ(0, s.getBucketLimits(-1, lower, upper));
}

// One explicit limit makes two buckets, below it and from it on: no inner
// bucket, and no open-ended layout to anchor on completion.
TEST(ContinuousStatistics, OneExplicitLimitKeepsItsTwoBucketsOnCompletion) {
    std::unique_ptr<ZELArray<double>> limits(makeArray<double>({3000}));
    ZELContinuousStatistics s(limits.get(), ZEL_ABSOLUTE);
    addAll(s, {1000, 2000, 5000});
    s.complete1();
    EXPECT_EQ(1, s.complete);
    // Only inner buckets are counted, so the number is 0 although two buckets hold data. Code that
    // takes 0 buckets to mean an open-ended layout would go wrong here; the explicit limits have
    // to be looked at first.
    EXPECT_EQ(0, s.numberOfBuckets);
    EXPECT_EQ(3000, s.lowestLimit);
    EXPECT_EQ(3000, s.highestLimit);
    EXPECT_EQ(0, bucketOf(s, 2999));
    EXPECT_EQ(1, bucketOf(s, 3000));
    // The argument type picks the lookup: a long is a bucket number, a double is a value whose
    // bucket is searched first. The L suffix therefore matters throughout these tests.
    EXPECT_EQ(2, s.getFrequency(0L));
    EXPECT_EQ(1, s.getFrequency(1L));

    // Stored counts loaded into the layout land in the same buckets.
    std::unique_ptr<ZELArray<long>> counts(makeArray<long>({2, 1}));
    Stats stored(limits.get(), ZEL_ABSOLUTE);
    // The stored totals are those of the three values above: 1000 + 2000 + 5000 = 8000, and their
    // squares add up to 30000000.
    EXPECT_EQ(0, stored.set(nullptr, 3, 0, 1000, 5000, 8000, 30000000, counts.get(), nullptr, nullptr));
    EXPECT_EQ(0, stored.numberOfBuckets);
    EXPECT_EQ(3000, stored.lowestLimit);
    EXPECT_EQ(2, stored.getFrequency(0L));
    EXPECT_EQ(1, stored.getFrequency(1L));
    EXPECT_EQ(2, stored.getFrequency(1500.0));
}

// Without limits, counting numbers a bucket by floor(value / width): 15 gives 1 and 42 gives 4.
// Completion makes the smallest number the anchor, firstBucketNumber 1, so the lowest limit is 1 *
// 10 and 4 - 1 + 1 = 4 buckets reach up to 50. From then on callers see numbers that start at 1,
// computed as floor(value / width) - firstBucketNumber + 1.
TEST(ContinuousStatistics, OpenEndedLayoutIsAnchoredOnCompletion) {
    ZELContinuousStatistics s(0, 10, 0, 0, ZEL_ABSOLUTE);
    addAll(s, {15, 42});
    s.complete1();
    EXPECT_EQ(1, s.firstBucketNumber);
    EXPECT_EQ(10, s.lowestLimit);
    EXPECT_EQ(4, s.numberOfBuckets);
    EXPECT_EQ(50, s.highestLimit);
    // The counts stay in hashed storage after anchoring; only the numbers seen from outside are
    // shifted.
    EXPECT_NE(nullptr, s.bucketIndex);
    EXPECT_EQ(1, s.getFrequency(1L));
    EXPECT_EQ(1, s.getFrequency(4L));
    EXPECT_EQ(0, s.getFrequency(2L));
    EXPECT_EQ(1, s.getFrequency(42.0));
    EXPECT_EQ(2, s.getSumOfFrequencies(0));

    // Negative values count from floor(value / width).
    ZELContinuousStatistics n(0, 10, 0, 0, ZEL_ABSOLUTE);
    addAll(n, {-25, -10, 5});
    n.complete1();
    // Rounding toward zero would put -25 at -2 instead of -3 and so lose the lowest bucket. The
    // numbers in use run from -3 to 0, hence 4 buckets, and -10 becomes -1 + 3 + 1 = 3.
    EXPECT_EQ(-3, n.firstBucketNumber);
    EXPECT_EQ(-30, n.lowestLimit);
    EXPECT_EQ(4, n.numberOfBuckets);
    EXPECT_EQ(1, bucketOf(n, -25));
    EXPECT_EQ(3, bucketOf(n, -10));
    EXPECT_EQ(1, n.getFrequency(3L));
    EXPECT_EQ(1, n.getFrequency(4L));
}

TEST(ContinuousStatistics, LayoutsAfterAnAnchoredOneNumberBucketsFromOne) {
    // Completion anchors the open-ended layout at floor(-15 / 10) = -2 and
    // fixes 7 buckets; counting again in that layout uses dense storage.
    ZELContinuousStatistics s(0, 10, 0, 0, ZEL_ABSOLUTE);
    addAll(s, {-15, 42});
    s.complete1();
    ASSERT_EQ(-2, s.firstBucketNumber);
    ASSERT_EQ(7, s.numberOfBuckets);
    // The reset drops the counts but keeps the layout, now fixed from -20 to 50. Numbers are then
    // measured from the lowest limit: 42 gives floor(62 / 10) + 1 = 7, and so does 43. Applying
    // the old anchor -2 on top of that would shift every bucket.
    s.resetAll();
    addAll(s, {-15, 42, 43});
    s.complete1();
    EXPECT_EQ(1, bucketOf(s, -15));
    EXPECT_EQ(1, s.getFrequency(1L));
    EXPECT_EQ(2, s.getFrequency(7L));
    EXPECT_EQ(3, s.getSumOfFrequencies(1));

    // Explicit limits number buckets by the limits, whatever the anchor was.
    ZELContinuousStatistics t(0, 10, 0, 0, ZEL_ABSOLUTE);
    addAll(t, {-15, 42});
    t.complete1();
    std::unique_ptr<ZELArray<double>> limits(makeArray<double>({0, 1, 2}));
    t.updateBucketLimits(limits.get());
    t.resetAll();
    addAll(t, {0.5, 1.5});
    t.complete1();
    EXPECT_EQ(1, bucketOf(t, 0.5));
    EXPECT_EQ(1, t.getFrequency(1L));
    EXPECT_EQ(1, t.getFrequency(2L));
}

TEST(ContinuousStatistics, DenseAndHashedStorageCountTheSameBuckets) {
    // Up to 42 buckets are stored densely and more are hashed, so 42 and 43 test both sides of the
    // switch. Both kinds must give the same answers to the same questions.
    for (long n : {10L, 42L, 43L, 100L}) {
        ZELContinuousStatistics s(n, 0, 0, 100, ZEL_ABSOLUTE);
        addAll(s, {-1, 0, 0.5, 37, 37.2, 99.9, 100, 250});
        s.complete1();
        EXPECT_EQ(n > 42, s.bucketIndex != nullptr) << n;
        double w = 100.0 / n;
        EXPECT_EQ(1, s.getFrequency(0L)) << n;
        EXPECT_EQ(2, s.getFrequency(1L)) << n;
        // 37 and 37.2 share a bucket for each of the four numbers. The tightest case is 43, with
        // width about 2.3256: 37.2 / width is about 15.996, just below 16, so both values land in
        // bucket 16.
        EXPECT_EQ(2, s.getFrequency(static_cast<long>(37 / w) + 1)) << n;
        EXPECT_EQ(1, s.getFrequency(n)) << n;
        // The highest limit is exclusive: 100 itself goes to the upper outer bucket together with
        // 250, which gives the sum of 350.
        EXPECT_EQ(2, s.getFrequency(n + 1)) << n;
        EXPECT_EQ(8, s.getSumOfFrequencies(1)) << n;
        EXPECT_DOUBLE_EQ(350, s.getValuesSum(n + 1)) << n;
    }
}

// The bucket width depends on the deviation, which is known only when all values have been seen.
// The order is therefore update for each value, complete1, update2 for the same values again, then
// complete2.
TEST(ContinuousStatistics, RelativeWidthIsCountedInTheSecondPassAroundTheMean) {
    // Width of one standard deviation: values 1..5, mean 3, deviation sqrt(2.5).
    ZELContinuousStatistics s(0, 1, 0, 0, ZEL_STAND_DEV);
    EXPECT_EQ(0, s.countsInFirstPass);
    for (double v : {1, 2, 3, 4, 5}) s.update(v, 1, 1);
    s.update(0, 0, 1);   // a missing value
    s.complete1();
    // The first pass yields only the basic statistics. No counters exist yet, and the object does
    // not count as complete until complete2.
    EXPECT_EQ(nullptr, s.frequencies);
    EXPECT_EQ(0, s.complete);
    for (double v : {1, 2, 3, 4, 5}) s.update2(v, 1, 1, 0);
    s.update2(0, 0, 1, 0);
    EXPECT_EQ(1, s.complete2());
    double w = std::sqrt(2.5);
    EXPECT_DOUBLE_EQ(w, s.bucketWidth);
    EXPECT_EQ(ZEL_ABSOLUTE, s.widthUnit);
    // Buckets are laid out in whole widths of about 1.581 on both sides of the mean. One width
    // below 3 reaches 1.419, which still leaves out the minimum 1, so two are needed on each side.
    EXPECT_EQ(4, s.numberOfBuckets);
    EXPECT_DOUBLE_EQ(3 - 2 * w, s.lowestLimit);
    EXPECT_DOUBLE_EQ(3 + 2 * w, s.highestLimit);
    // The inner limits are about 1.419, 3 and 4.581. The mean lies on a limit and so counts in the
    // bucket above it: 3 and 4 share bucket 3.
    EXPECT_EQ((std::vector<long>{0, 1, 1, 2, 1, 0}),
              (std::vector<long>{s.getFrequency(0L), s.getFrequency(1L), s.getFrequency(2L),
                                 s.getFrequency(3L), s.getFrequency(4L), s.getFrequency(5L)}));
    // The missing value counts here too. Both passes must arrive at the same total for complete2
    // to have nothing to report.
    EXPECT_EQ(6, s.secondPassFrequency);
    EXPECT_EQ(6, s.totalFrequency);
}

TEST(ContinuousStatistics, RelativeLimitsBecomeAbsolute) {
    double s = std::sqrt(2.5);   // deviation of 1..5
    std::unique_ptr<ZELArray<double>> deviations(makeArray<double>({-1, 0, 1}));
    ZELContinuousStatistics limits(deviations.get(), ZEL_STAND_DEV);
    addAll(limits, {1, 2, 3, 4, 5});
    limits.complete1();
    // Each limit becomes mean + limit * deviation, so -1, 0 and 1 turn into 3 - s, 3 and 3 + s.
    // This needs complete1 first, which supplies the mean and the deviation.
    limits.makeAbsoluteLimits();
    EXPECT_EQ((std::vector<double>{3 - s, 3, 3 + s}), toVector(limits.bucketLimits));
    EXPECT_DOUBLE_EQ(3 - s, limits.lowestLimit);
    EXPECT_EQ(ZEL_ABSOLUTE, limits.widthUnit);

    // Relative limits are scaled by the unit around the mean: for 0 and 10 with ranges, 5 - 1 * 10
    // = -5 and 5 + 10 = 15. Two equal values have no deviation, so both limits meet at 7 and one
    // bucket of width 1 replaces them. Without given limits the data's extremes are used. As the
    // last bucket excludes its upper limit, the maximum is raised slightly to stay inside: times
    // 1.0000001 if positive, times 0.9999999 if negative, and 1e-07 for 0, which no factor could
    // move.
    struct Case {
        const char* what;
        long n;
        double lo, hi;
        ZEL_WidthUnit unit;
        std::vector<double> values;
        double expectLo, expectHi, expectW;
        long expectN;
    } cases[] = {
        {"ranges around the mean", 4, -1, 1, ZEL_RANGE, {0, 10}, -5, 15, 5, 4},
        {"one value", 4, -1, 1, ZEL_STAND_DEV, {7, 7}, 7, 8, 1, 1},
        {"no limits given", 4, 0, 0, ZEL_ABSOLUTE, {2, 6}, 2, 6 * 1.0000001, (6 * 1.0000001 - 2) / 4, 4},
        {"maximum 0", 2, 0, 0, ZEL_ABSOLUTE, {-2, 0}, -2, 1e-07, (1e-07 + 2) / 2, 2},
        {"negative maximum", 2, 0, 0, ZEL_ABSOLUTE, {-4, -2}, -4, -2 * 0.9999999, (4 - 2 * 0.9999999) / 2, 2},
    };
    for (const auto& c : cases) {
        ZELContinuousStatistics st(c.n, 0, c.lo, c.hi, c.unit);
        for (double v : c.values) st.update(v, 1, 1);
        st.complete1();
        st.makeAbsoluteLimits();
        EXPECT_DOUBLE_EQ(c.expectLo, st.lowestLimit) << c.what;
        EXPECT_DOUBLE_EQ(c.expectHi, st.highestLimit) << c.what;
        EXPECT_DOUBLE_EQ(c.expectW, st.bucketWidth) << c.what;
        EXPECT_EQ(c.expectN, st.numberOfBuckets) << c.what;
    }
}

TEST(ContinuousStatistics, NiceWidths) {
    struct Case {
        // The raw width is a tenth of this. 0.3 becomes 0.25, 0.12 becomes 0.1, 0.8 becomes 1, 2
        // stays 2 and 4.5 becomes 5, so rounding can go either way.
        double highest;   // ten buckets from 0
        double width;     // nice width
    } cases[] = {{3, 0.25}, {1.2, 0.1}, {8, 1}, {20, 2}, {45, 5}};
    for (const auto& c : cases) {
        // nice-absolute with a bucket count: the width is (highest - lowest) / n.
        ZELContinuousStatistics s(10, 0, 0, c.highest, ZEL_NICE_ABSOLUTE);
        EXPECT_EQ(0, s.countsInFirstPass);
        addAll(s, {0, c.highest});
        s.complete1();
        s.makeAbsoluteLimits();
        EXPECT_DOUBLE_EQ(c.width, s.bucketWidth) << c.highest;
        EXPECT_EQ(ZEL_ABSOLUTE, s.widthUnit) << c.highest;
        EXPECT_DOUBLE_EQ(0, s.lowestLimit) << c.highest;
        // Rounding down makes the asked-for number of buckets too few: ten of width 0.25 end at
        // 2.5, short of 3. The number must follow the width so that the limits still cover the
        // range and agree with number * width. The tolerance absorbs the error of adding up widths
        // such as 0.1.
        EXPECT_GE(s.highestLimit + 1e-9, c.highest) << c.highest;
        EXPECT_NEAR(s.lowestLimit + s.numberOfBuckets * s.bucketWidth, s.highestLimit, 1e-9);
    }
    // Without variance nothing is rounded.
    ZELContinuousStatistics flat(10, 0, 0, 3, ZEL_NICE_ABSOLUTE);
    addAll(flat, {1, 1});
    flat.complete1();
    flat.makeAbsoluteLimits();
    EXPECT_DOUBLE_EQ(0.3, flat.bucketWidth);
}

TEST(ContinuousStatistics, NiceStandardDeviationsStayWithinTheData) {
    ZELContinuousStatistics s(0, 0.5, 0, 0, ZEL_NICE_STAND_DEV);
    addAll(s, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    s.complete1();
    s.makeAbsoluteLimits();
    // Half a deviation (3.317) anchored on the mean gives 8 buckets from
    // 8.37 to 21.63; cut to the data, 10 / 8 = 1.25 rounds to 1.
    EXPECT_DOUBLE_EQ(1, s.bucketWidth);
    EXPECT_DOUBLE_EQ(10, s.lowestLimit);
    EXPECT_DOUBLE_EQ(20, s.highestLimit);
    // Rounding 1.25 down to 1 changes the number as well: covering 10 to 20 takes 10 buckets
    // instead of the 8 before rounding.
    EXPECT_EQ(10, s.numberOfBuckets);
}

TEST(ContinuousStatistics, VarianceIsNeverNegative) {
    ZELContinuousStatistics one;
    // The divisor of the variance is the number of values minus one, which is 0 for a single
    // value. The result must then be 0 and not a division by zero.
    one.update(7, 1, 1);
    one.complete1();
    EXPECT_EQ(0, one.getVariance());
    ZELContinuousStatistics same;
    // 0.1 has no exact binary form, so the sum of squares and the squared sum are rounded
    // separately and their difference can come out slightly below 0. A negative variance would
    // make the deviation's square root NaN.
    for (int i = 0; i < 3; i++) same.update(0.1, 1, 1);
    EXPECT_GE(same.getVariance(), 0);
    same.complete1();
    EXPECT_GE(same.variance, 0);
    EXPECT_DOUBLE_EQ(0.1, same.getMean());
    ZELContinuousStatistics spread;
    addAll(spread, {1, 2, 3, 4});
    spread.complete1();
    EXPECT_DOUBLE_EQ(2.5, spread.meanValue);
    // The squared distances from 2.5 are 2.25, 0.25, 0.25 and 2.25. They add up to 5 and are
    // divided by 4 - 1.
    EXPECT_DOUBLE_EQ(5.0 / 3, spread.variance);
}

TEST(ContinuousStatistics, UpdateRemoveTakesTheValueOutButKeepsTheValidCount) {
    ZELContinuousStatistics s(10, 0, 0, 10, ZEL_ABSOLUTE);
    addAll(s, {1.5, 1.6, 7});
    // Removal subtracts the value from its bucket, the sums and the total frequency: 1.5 stays
    // alone in bucket 2, and the sum is 1.5 + 7. The valid count remains 3, so it must not be read
    // as the number of values still held.
    s.updateRemove(1.6, 1);
    EXPECT_EQ(3, s.nbValidValues);
    EXPECT_EQ(2, s.totalFrequency);
    EXPECT_EQ(1, s.getFrequency(2L));
    EXPECT_DOUBLE_EQ(8.5, s.valuesSum);
    EXPECT_DOUBLE_EQ(1.5 * 1.5 + 49, s.squaresSum);
    // With validity 0 a missing value is taken out, and the total goes from 2 to 1.
    s.updateRemove(0, 0);
    EXPECT_EQ(1, s.totalFrequency);
}

TEST(ContinuousStatistics, CachedSumIsDroppedByUpdatesAndLayoutChanges) {
    ZELContinuousStatistics s(10, 0, 0, 10, ZEL_ABSOLUTE);
    addAll(s, {1, 2, 3});
    s.complete1();
    // This call fills the cache. If a later change did not drop it, the calls below would still
    // answer 3.
    EXPECT_EQ(3, s.getSumOfFrequencies(0));
    s.updateRemove(2, 1);
    EXPECT_EQ(2, s.getSumOfFrequencies(0));
    s.updateNumberOfHistoBuckets(5);   // discards the counts
    EXPECT_EQ(0, s.getSumOfFrequencies(0));
    EXPECT_EQ(1, s.layoutChanged);
    EXPECT_EQ(0, s.complete);
    // A return of 0 asks the caller for another pass over the data, because the new layout has no
    // counts yet. The same call clears layoutChanged, so the request is made once per change.
    EXPECT_EQ(0, s.complete2());       // the caller must pass again
    EXPECT_EQ(0, s.layoutChanged);
}

TEST(ContinuousStatistics, LayoutChangesAndTheirChecks) {
    MessageLog log;
    ZELContinuousStatistics s(10, 0, 0, 10, ZEL_ABSOLUTE);
    // The lower limit must be less than the upper one, so equal limits are refused with -2 and a
    // message. The refusal must leave the limits 0 to 10 in place, as the next steps build on
    // them.
    EXPECT_EQ(-2, s.updateLimits(5, 5));
    EXPECT_EQ(std::vector<long>{2103}, log.numbers());
    EXPECT_EQ(0, s.updateLimits(0, 10));   // unchanged
    // Number and width follow each other over the fixed range 0 to 10: width 2 gives 5 buckets,
    // and 20 buckets then give width 0.5. Explicit limits afterwards replace both the range and
    // the number.
    EXPECT_EQ(0, s.updateBucketWidth(2));
    EXPECT_EQ(5, s.numberOfBuckets);
    EXPECT_EQ(0, s.updateNumberOfHistoBuckets(20));
    EXPECT_DOUBLE_EQ(0.5, s.bucketWidth);
    std::unique_ptr<ZELArray<double>> limits(makeArray<double>({-1, 0, 4}));
    EXPECT_EQ(0, s.updateBucketLimits(limits.get()));
    EXPECT_EQ(2, s.numberOfBuckets);
    EXPECT_EQ(-1, s.lowestLimit);
    EXPECT_EQ(4, s.highestLimit);
}

TEST(ContinuousStatistics, BucketNumbersBeyondThirtyTwoBitsAreClamped) {
    // With width 1 and no limits the bucket number is floor(value), so each value tests its own
    // number. Both ends of the 32-bit range already count as clamped: -2147483648 keeps its number
    // but still raises the message.
    struct Case {
        double value;
        long bucket;
        std::vector<long> messages;
    } cases[] = {
        {2147483647.0, 2147483647L, {}},
        {2147483648.0, 2147483647L, {2127}},   // exactly 2^31 is clamped too
        {1e300, 2147483647L, {2127}},
        {-2147483647.0, -2147483647L, {}},
        {-2147483648.0, -2147483648L, {2126}},
        {-1e300, -2147483648L, {2126}},
    };
    for (const auto& c : cases) {
        MessageLog log;
        ZELContinuousStatistics s(0, 1, 0, 0, ZEL_ABSOLUTE);
        EXPECT_EQ(c.bucket, bucketOf(s, c.value)) << c.value;
        EXPECT_EQ(c.messages, log.numbers()) << c.value;
    }
}

TEST(ContinuousStatistics, BucketNumbersOfAGivenWidthAndNumberStayWithinThirtyTwoBits) {
    // Width and number are both kept as given, so the highest limit lies far
    // beyond lowest + n * width and the bucket number of a value below it is huge.
    ZELContinuousStatistics s(5, 1e-300, 0, 1, ZEL_ABSOLUTE);
    // 0.5 / 1e-300 is about 5e299, far beyond what a long can hold. The clamp has to happen while
    // the quotient is still a double, since converting it first would be undefined.
    EXPECT_EQ(2147483647L, bucketOf(s, 0.5));
    EXPECT_EQ(1, bucketOf(s, 0));
}

TEST(ContinuousStatistics, NumbersInMessagesAndLimitTextsHaveNoLengthBound) {
    MessageLog log;
    ZELContinuousStatistics s(10, 0, 0, 10, ZEL_ABSOLUTE);
    EXPECT_EQ(-2, s.updateLimits(1e300, -1e300));
    EXPECT_EQ(std::vector<long>{2103}, log.numbers());
    std::string arg = ZELMsg::getLastMessageArg1().c_str();
    EXPECT_EQ(301u + 7u, arg.size());   // 301 digits and ".000000"
    EXPECT_EQ("000000", arg.substr(arg.size() - 6));

    char* text = nullptr;
    // The text is allocated for the caller, who releases it with delete[].
    EXPECT_EQ(1, s.getBucketLimitsAsString(1, text));
    EXPECT_STREQ("[0.000000, 1.000000)", text);
    delete[] text;
    ZELContinuousStatistics wide(1, 0, -1e300, 1e300, ZEL_ABSOLUTE);
    EXPECT_EQ(1, wide.getBucketLimitsAsString(1, text));
    // Each limit alone has 301 digits before the decimal point, so a fixed buffer would not hold
    // the pair.
    EXPECT_GT(std::strlen(text), 600u);
    delete[] text;
    // One inner bucket means numbers 0 to 2, so 3 fails. The failing call also sets the pointer to
    // null, which keeps the caller from using or releasing the earlier text again.
    EXPECT_EQ(0, wide.getBucketLimitsAsString(3, text));
    EXPECT_EQ(nullptr, text);
}

TEST(ContinuousStatistics, StoredValuesBuildCompleteStatistics) {
    // Stored arrays include both outer buckets, so four entries mean two inner buckets, and the
    // range 0 to 10 gives them width 5. The bucket sums -1 + 4 + 21 match the total sum of 24
    // passed below.
    std::unique_ptr<ZELArray<long>> f(makeArray<long>({1, 2, 3, 0}));
    std::unique_ptr<ZELArray<double>> sums(makeArray<double>({-1, 4, 21, 0}));
    short status = 99;
    ZELContinuousStatistics s(status, -1, 9, 24, sums.get(), 150, nullptr, 0, 10, nullptr,
                              f.get(), 7, "x", 0, 1);
    EXPECT_EQ(0, status);
    EXPECT_EQ(1, s.complete);
    EXPECT_EQ(1, s.basicStatistics);
    EXPECT_EQ(2, s.numberOfBuckets);
    EXPECT_DOUBLE_EQ(5, s.bucketWidth);
    // The valid count was passed as 0 and is derived from 1 + 2 + 3. The mean 24 / 6 = 4 rests on
    // it, and the total of 7 leaves one missing value.
    EXPECT_EQ(6, s.nbValidValues);   // the sum of the frequencies
    EXPECT_DOUBLE_EQ(4, s.getMean());
    EXPECT_EQ((std::vector<long>{1, 2, 3, 0}),
              (std::vector<long>{s.getFrequency(0L), s.getFrequency(1L), s.getFrequency(2L),
                                 s.getFrequency(3L)}));
    EXPECT_DOUBLE_EQ(21, s.getValuesSum(2L));
    EXPECT_EQ(nullptr, s.bucketSquaresSums);
    EXPECT_EQ(2, s.getFrequency(3.0));
}

TEST(ContinuousStatistics, StoredValuesOfAWideHistogramAreHashedFromTheMinimum) {
    // 52 entries are 50 inner buckets and the two outer ones, beyond the 42 that dense storage
    // takes.
    ZELArray<long> f(0, 52);
    for (long i = 0; i < 52; i++) f.addAsLast(i % 3);
    short status = 99;
    ZELContinuousStatistics s(status, 3, 47, 0, nullptr, 0, nullptr, 0, 50, nullptr, &f, 100,
                              nullptr, 0, 1);
    EXPECT_EQ(0, status);
    EXPECT_NE(nullptr, s.bucketIndex);
    EXPECT_EQ(3, s.firstBucketNumber);   // floor(3 / 1)
    for (long i = 0; i < 52; i++) EXPECT_EQ(i % 3, s.getFrequency(i)) << i;
    // Looking up by value must agree with looking up by number: 19.5 lies in [19, 20), which is
    // bucket 20.
    EXPECT_EQ(f.get(20), s.getFrequency(19.5));
}

TEST(ContinuousStatistics, StoredValuesAreRefusedWithTheirMessage) {
    // Each row breaks one rule, and 2109 comes first in every list. Without explicit limits at
    // least three frequencies are needed, one inner and two outer. The negative frequency sits
    // between two ones, so the sum is still positive and only a check of each entry finds it.
    // LONG_MAX + 1 would overflow, so the comparison with the total has to be made without forming
    // that sum.
    struct Case {
        const char* what;
        double minimum, maximum, lowest, highest;
        std::vector<long> frequencies;
        int withLimits;
        long total, nbValid;
        int histogramComplete;
        std::vector<long> messages;
    } cases[] = {
        {"negative total", 0, 1, 0, 1, {1, 1, 1}, 0, -1, 0, 0, {2109, 2051}},
        {"negative valid count", 0, 1, 0, 1, {1, 1, 1}, 0, 5, -1, 0, {2109, 2168}},
        {"valid count above total", 0, 1, 0, 1, {1, 1, 1}, 0, 5, 6, 0, {2109, 2169}},
        {"limits", 0, 1, 1, 1, {1, 1, 1}, 0, 5, 3, 1, {2109, 2103}},
        {"extremes", 2, 1, 0, 1, {1, 1, 1}, 0, 5, 3, 1, {2109, 2053}},
        {"negative frequency", 0, 1, 0, 1, {1, -1, 1}, 0, 5, 1, 0, {2109, 2051}},
        {"frequencies above total", 0, 1, 0, 1, {1, 2, 3}, 0, 5, 0, 0, {2109, 2052}},
        {"sum beyond a long", 0, 1, 0, 1, {LONG_MAX, 1, 0}, 0, LONG_MAX, 0, 1, {2109, 2052}},
        {"two frequencies", 0, 1, 0, 1, {1, 1}, 0, 5, 2, 1, {2109}},
        {"one frequency", 0, 1, 0, 1, {1}, 0, 5, 1, 1, {2109}},
    };
    for (const auto& c : cases) {
        MessageLog log;
        ZELArray<long> f(0, 2);
        for (long v : c.frequencies) f.addAsLast(v);
        short status = 99;
        ZELContinuousStatistics s(status, c.minimum, c.maximum, 0, nullptr, 0, nullptr,
                                  c.lowest, c.highest, nullptr, &f, c.total, "x", c.nbValid,
                                  c.histogramComplete);
        EXPECT_EQ(-2, status) << c.what;
        EXPECT_EQ(c.messages, log.numbers()) << c.what;
        // A refused object holds no counters, and lookups on it must still work and answer 0.
        EXPECT_EQ(nullptr, s.frequencies) << c.what;
        EXPECT_EQ(0, s.getFrequency(0.5)) << c.what;
        long bucket = 0;
        s.getHistoBucket(0.5, bucket);   // no undefined arithmetic on a refused layout
    }
    // A single explicit limit is a histogram of two buckets without a width.
    std::unique_ptr<ZELArray<double>> one(makeArray<double>({5}));
    std::unique_ptr<ZELArray<long>> two(makeArray<long>({2, 3}));
    short status = 99;
    ZELContinuousStatistics s(status, 0, 9, 0, nullptr, 0, nullptr, 0, 0, one.get(), two.get(),
                              5, nullptr, 5, 1);
    // Two frequencies were refused above, but here the one explicit limit makes exactly two
    // buckets: below 5 and from 5 on. The value 7 therefore finds the 3.
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, s.bucketWidth);
    EXPECT_EQ(2, s.getFrequency(0L));
    EXPECT_EQ(3, s.getFrequency(1L));
    EXPECT_EQ(3, s.getFrequency(7.0));
}

TEST(ContinuousStatistics, SetLoadsValuesIntoAGivenLayout) {
    Stats s(4, 0, 0, 8, ZEL_ABSOLUTE);
    std::unique_ptr<ZELArray<long>> f(makeArray<long>({0, 1, 0, 2, 0, 0}));
    // Six entries fit the four inner buckets of width 2 plus the outer ones. Of the total of 4,
    // three values are valid, and the mean is 11 / 3.
    EXPECT_EQ(0, s.set(nullptr, 4, 3, 1, 5, 11, 43, f.get(), nullptr, nullptr));
    EXPECT_EQ(1, s.complete);
    EXPECT_EQ(2, s.getFrequency(3L));
    EXPECT_DOUBLE_EQ(11.0 / 3, s.getMean());
    std::unique_ptr<ZELArray<long>> bad(makeArray<long>({0, -1}));
    EXPECT_EQ(-2, s.set("x", 4, 3, 1, 5, 11, 43, bad.get(), nullptr, nullptr));
}

TEST(ContinuousStatistics, MergingDenseHistogramsAddsTheirBuckets) {
    Stats a(5, 0, 0, 10, ZEL_ABSOLUTE);
    Stats b(5, 0, 0, 10, ZEL_ABSOLUTE);
    addAll(a, {1, 3, 9});
    addAll(b, {1.5, 5, 11});
    // Two missing values raise only the total: 3 + 3 + 2 = 8, against 6 valid values.
    b.update(0, 0, 2);
    a.complete1();
    b.complete1();
    EXPECT_EQ(0, a.mergeWith(b, 0, "x", "x"));
    EXPECT_EQ(8, a.totalFrequency);
    EXPECT_EQ(6, a.nbValidValues);
    EXPECT_DOUBLE_EQ(30.5 / 6, a.getMean());
    EXPECT_EQ(1, a.minimumValue);
    EXPECT_EQ(11, a.maximumValue);
    EXPECT_EQ(1, a.complete);
    // With width 2, a fills buckets 1, 2 and 5 and b fills 1, 3 and 6. The 11 stays in the upper
    // outer bucket because equal layouts are added entry by entry.
    EXPECT_EQ((std::vector<long>{0, 2, 1, 1, 0, 1, 1}), toVector(a.frequencies));
    EXPECT_DOUBLE_EQ(2.5, a.getValuesSum(1L));
}

TEST(ContinuousStatistics, MergingOpenEndedHistogramsOfDifferentMinimaKeepsEveryBucket) {
    // Merging in both directions matters: a, covering 10 to 50, has to grow downwards, while b,
    // covering -30 to 10, has to grow upwards. Both must end with the same layout.
    for (int order = 0; order < 2; order++) {
        Stats a(0, 10, 0, 0, ZEL_ABSOLUTE);
        Stats b(0, 10, 0, 0, ZEL_ABSOLUTE);
        addAll(a, {15, 42});
        addAll(b, {-25, 5});
        a.complete1();
        b.complete1();
        Stats& into = order == 0 ? a : b;
        into.mergeWith(order == 0 ? b : a, 0, "x", "x");
        EXPECT_EQ(-30, into.lowestLimit) << order;
        EXPECT_EQ(50, into.highestLimit) << order;
        EXPECT_EQ(8, into.numberOfBuckets) << order;
        EXPECT_EQ(-3, into.firstBucketNumber) << order;
        for (double v : {-25.0, 5.0, 15.0, 42.0}) {
            long bucket = bucketOf(into, v);
            EXPECT_EQ(1, into.getFrequency(bucket)) << order << " " << v;
            // The merged anchor is -3, so a number is floor(v / 10) + 3 + 1: -25 gives 1 and 42
            // gives 8.
            EXPECT_EQ(static_cast<long>(std::floor(v / 10)) + 4, bucket) << order << " " << v;
        }
        EXPECT_EQ(4, into.getSumOfFrequencies(1)) << order;
    }
}

TEST(ContinuousStatistics, MergingWideHashedHistogramsKeepsTheOwnBucketNumbers) {
    // 50 buckets of width 1 whose limits are not multiples of the width.
    Stats a(50, 0, 0.5, 50.5, ZEL_ABSOLUTE);
    Stats b(50, 0, -9.5, 40.5, ZEL_ABSOLUTE);
    addAll(a, {10.7, 30.2});
    addAll(b, {0.7, -3.2});
    a.complete1();
    b.complete1();
    ASSERT_NE(nullptr, a.bucketIndex);
    a.mergeWith(b, 0, "x", "x");
    EXPECT_EQ(-9.5, a.lowestLimit);
    // The joined range runs from -9.5 to 50.5. The two layouts lie exactly ten widths apart, so
    // a's counts move up by ten: 10.7 was in bucket 11 and is now in 21. Numbers taken from
    // floor(value / width) would miss the half-width offset of the limits.
    EXPECT_EQ(60, a.numberOfBuckets);
    for (double v : {10.7, 30.2, 0.7, -3.2}) EXPECT_EQ(1, a.getFrequency(v)) << v;
    EXPECT_EQ(1, a.getFrequency(21L));   // [10.5, 11.5)
    EXPECT_EQ(4, a.getSumOfFrequencies(1));
}

TEST(ContinuousStatistics, MergingWithoutValidValuesOnOneSide) {
    Stats empty(5, 0, 0, 10, ZEL_ABSOLUTE);
    empty.update(0, 0, 3);
    Stats full(5, 0, 0, 10, ZEL_ABSOLUTE);
    addAll(full, {2, 4});
    full.complete1();
    Stats copy(full);
    copy.mergeWith(empty, 0, nullptr, nullptr);   // only the total grows
    EXPECT_EQ(5, copy.totalFrequency);
    EXPECT_EQ(2, copy.nbValidValues);
    empty.mergeWith(full, 0, nullptr, nullptr);   // becomes a copy, totals added
    EXPECT_EQ(5, empty.totalFrequency);
    EXPECT_EQ(2, empty.nbValidValues);
    EXPECT_EQ(1, empty.getFrequency(2L));
    EXPECT_EQ(1, empty.complete);
}

TEST(ContinuousStatistics, CountMismatchBetweenPassesIsReportedWhenTracing) {
    for (long level : {0L, 1L}) {
        MessageLog log;
        // The trace level is shared by the whole process. It is put back to 0 at the end of each
        // round so that later tests do not get extra messages.
        ZELMiningParameters::pcvTraceLevel = level;
        ZELContinuousStatistics s(0, 1, 0, 0, ZEL_STAND_DEV);
        addAll(s, {1, 2, 3});
        s.complete1();
        // The second pass leaves out the value 3 on purpose. complete2 still succeeds and brings
        // secondPassFrequency to the first pass's total; the mismatch is reported only when
        // tracing is on.
        s.update2(1, 1, 1, 0);
        s.update2(2, 1, 1, 0);
        EXPECT_EQ(1, s.complete2());
        EXPECT_EQ(3, s.totalFrequency);
        EXPECT_EQ(3, s.secondPassFrequency);
        EXPECT_EQ(level > 0 ? std::vector<long>{2067} : std::vector<long>{}, log.numbers());
        ZELMiningParameters::pcvTraceLevel = 0;
    }
}

TEST(ContinuousStatistics, CopiesAreDeepAndResetAllKeepsTheLayout) {
    // 50 buckets force hashed storage, so the copies must have their own index as well as their
    // own counters. With anything shared, the update of s below would show up as 5 in them too.
    ZELContinuousStatistics s(50, 0, 0, 50, ZEL_ABSOLUTE);
    addAll(s, {1, 2, 3});
    ZELContinuousStatistics copy(s);
    ZELContinuousStatistics assigned;
    assigned = s;
    s.update(1.5, 1, 4);
    EXPECT_EQ(1, copy.getFrequency(2L));
    EXPECT_EQ(1, assigned.getFrequency(2L));
    EXPECT_EQ(5, s.getFrequency(2L));
    s.resetAll();
    EXPECT_EQ(0, s.totalFrequency);
    EXPECT_EQ(0, s.nbValidValues);
    EXPECT_EQ(0, s.getFrequency(2L));
    EXPECT_EQ(50, s.numberOfBuckets);
    EXPECT_EQ(1, s.countsInFirstPass);
}

TEST(ContinuousStatistics, ListingShowsTotalsAndEveryBucket) {
    ZELContinuousStatistics s(2, 0, 0, 2, ZEL_ABSOLUTE);
    addAll(s, {0.5, 1.5, 1.5});
    s.complete1();
    std::ostringstream out;
    out << s;
    std::string text = out.str();
    EXPECT_NE(std::string::npos, text.find("Total frequency:    3\n"));
    EXPECT_NE(std::string::npos, text.find("Sum of frequencies: 3\n"));
    EXPECT_NE(std::string::npos, text.find("Number of buckets: 2\nBucket width:      1\n"));
    // Each row gives the bucket's number, its two limits, the frequency, the sum and the sum of
    // squares: two values of 1.5 make 3 and 4.5. The empty upper outer bucket is listed too, with
    // 2 for both limits although the maximum is only 1.5.
    EXPECT_NE(std::string::npos, text.find("\n2 1 2 2 3 4.5\n3 2 2 0 0 0\n"));
}

}  // namespace zel_continuous_statistics_test
