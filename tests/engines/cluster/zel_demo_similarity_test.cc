// Numeric comparisons of demographic clustering and the packed similarity
// matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engines/cluster/zel_demo_similarity.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "kernel/results/zel_matrix.h"

namespace zel_demo_similarity_test {

// Builds a lookup table in two steps: the normal distribution first, then its scaling to the given
// distance unit. The base table is needed only during construction.
struct Table {
    double t[zelDemoTableSize];
    explicit Table(double unit) {
        double base[zelDemoBaseTableSize];
        zelDemoNormalTable(base);
        zelDemoSimilarityTable(base, unit, t);
    }
};

TEST(DemoSimilarity, ValueSimilarityHalvesPerDistanceUnitAndVanishesFarOff) {
    EXPECT_NEAR(0.5, zelDemoValueSimilarity(0.0, 1.0, 1.0), 1e-9);
    // Distance counts in units and enters squared: |3 - 1| / 2 = 1 unit gives 2^-1 = 0.5.
    EXPECT_NEAR(0.5, zelDemoValueSimilarity(3.0, 1.0, 2.0), 1e-9);
    // 2^-676 would still fit a double, so the exact 0 comes from a cutoff, which lies between 20
    // and 26 units.
    EXPECT_EQ(0.0, zelDemoValueSimilarity(0.0, 26.0, 1.0));
    EXPECT_EQ(1.0, zelDemoValueSimilarity(7.25, 7.25, 0.3));
    // At 20 units the power is 2^-400, that is e^(-400 ln 2), about e^-277: tiny but not yet 0.
    EXPECT_GT(zelDemoValueSimilarity(0.0, 20.0, 1.0), 0.0);   // exponent -277
}

TEST(DemoSimilarity, TableHoldsTheScaledNormalDistribution) {
    Table one(1.0);
    EXPECT_NEAR(1.06446701943, one.t[0], 1e-11);            // Phi(0) = 1/2
    // Entry 701 holds the whole area under 2^-x^2, the square root of pi / ln 2, twice the half
    // area in entry 0. Entry 702 holds the square root of 2 ln 2, which turns a distance in units
    // into standard deviations.
    EXPECT_DOUBLE_EQ(2.12893403886, one.t[701]);
    EXPECT_DOUBLE_EQ(1.1774100225, one.t[702]);
    EXPECT_NEAR(2.12893403886 * 0.8413, one.t[200], 1e-3);  // Phi(1)
    Table two(2.0);
    // Doubling the unit stretches the curve: areas double, while the conversion factor in entry
    // 702 halves.
    EXPECT_DOUBLE_EQ(2 * one.t[350], two.t[350]);
    EXPECT_DOUBLE_EQ(1.1774100225 / 2, two.t[702]);
}

TEST(DemoSimilarity, BucketSimilarityIsTheIntegralOverTheBucket) {
    Table one(1.0);
    // A bucket reaching 100 units to both sides holds practically the whole area; the two buckets
    // that end at the value itself hold half each.
    EXPECT_NEAR(2.12893403886, zelDemoBucketSimilarity(0.0, -100.0, 100.0, one.t), 1e-11);
    EXPECT_NEAR(1.06446701943, zelDemoBucketSimilarity(0.0, 0.0, 100.0, one.t), 1e-11);
    EXPECT_NEAR(1.06446701943, zelDemoBucketSimilarity(0.0, -100.0, 0.0, one.t), 1e-11);
    // Numerically close to the integral of 2^-(y - x)^2 over [0, 1].
    double sum = 0.0;
    // Midpoint sum over 10000 strips, as an independent check that does not use the table; the
    // tolerance leaves room for the table's steps.
    for (int k = 0; k < 10000; ++k) sum += zelDemoValueSimilarity((k + 0.5) / 10000.0, 0.3, 1.0) / 10000.0;
    EXPECT_NEAR(sum, zelDemoBucketSimilarity(0.3, 0.0, 1.0, one.t), 5e-3);
    // Values that are no numbers or infinite compare as 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(0.0, zelDemoTableF(nan, one.t));
    EXPECT_EQ(0.0, zelDemoBucketSimilarity(nan, 0.0, 1.0, one.t));
    EXPECT_EQ(0.0, zelDemoBucketSimilarity(inf, 0.0, 1.0, one.t));
    EXPECT_EQ(0.0, zelDemoBucketSimilarity(-inf, 0.0, 1.0, one.t));
}

TEST(DemoSimilarityMatrix, PackedSymmetricElements) {
    ZELDemoSimilarityMatrix m;
    ASSERT_EQ(0, m.create(4));
    EXPECT_EQ(0, m.set(3, 1, 0.25));
    EXPECT_EQ(0.25, m.get(3, 1));
    // Both index orders reach the one stored element, so a single set serves both.
    EXPECT_EQ(0.25, m.get(1, 3));
    // Reading outside the matrix gives 0, which looks like a stored 0; only set reports a bad
    // index, with -2.
    EXPECT_EQ(0.0, m.get(-1, 0));
    EXPECT_EQ(0.0, m.get(0, 4));
    EXPECT_EQ(-2, m.set(4, 0, 9.0));
    EXPECT_EQ(-2, m.set(0, -1, 9.0));
    for (long i = 0; i < 4; ++i) {
        // Also shows that elements start at 0 and that the refused 9.0 was written nowhere.
        for (long j = 0; j < 4; ++j) EXPECT_EQ((i == 3 && j == 1) || (i == 1 && j == 3) ? 0.25 : 0.0, m.get(i, j));
    }
}

TEST(DemoSimilarityMatrix, PackedPositionOfThreeOneIsSeven) {
    // Element (i, j), j <= i, at i (i + 1) / 2 + j: (3, 1) at 7, the eighth
    // of the ten; growing to 5 keeps it there.
    ZELDemoSimilarityMatrix m;
    ASSERT_EQ(0, m.create(4));
    long position = 0;
    for (long i = 0; i < 4; ++i) {
        // Filling the lower triangle row by row stores in each element its own packed position, 0
        // to 9, so a value read back tells where it lies.
        for (long j = 0; j <= i; ++j) m.set(i, j, static_cast<double>(position++));
    }
    EXPECT_EQ(7.0, m.get(3, 1));
    EXPECT_EQ(7.0, m.get(1, 3));
    // A new row is appended behind the old ones, at positions 10 to 14, so nothing already stored
    // has to change place.
    ASSERT_EQ(0, m.grow(5));
    EXPECT_EQ(5, m.getSize());
    EXPECT_EQ(7.0, m.get(1, 3));
    EXPECT_EQ(9.0, m.get(3, 3));
    for (long j = 0; j < 5; ++j) EXPECT_EQ(0.0, m.get(4, j));
    EXPECT_EQ(0, m.grow(2));   // smaller: nothing changes
    EXPECT_EQ(5, m.getSize());
}

TEST(DemoSimilarityMatrix, SizeLimitRefusesAndAllocatesNothing) {
    ZELDemoSimilarityMatrix m;
    EXPECT_EQ(-2, m.create(10001));
    EXPECT_EQ(0, m.getSize());
    EXPECT_EQ(-2, m.create(-1));
    ASSERT_EQ(0, m.create(3));
    m.set(2, 2, 4.0);
    // A refused grow must leave the old matrix whole: size 3 and its elements are still there.
    EXPECT_EQ(-2, m.grow(10001));
    EXPECT_EQ(3, m.getSize());
    EXPECT_EQ(4.0, m.get(2, 2));
    size_t count = 0;
    EXPECT_FALSE(ZELDemoSimilarityMatrix::elementCount(std::numeric_limits<long>::max(), count));
    // The count itself is not bound by the size limit of create; it fails only when the number
    // cannot be represented. 65536 * 65537 is 4295032832, more than 2^32, so a 32-bit product
    // would wrap before the halving.
    EXPECT_TRUE(ZELDemoSimilarityMatrix::elementCount(65536, count));
    EXPECT_EQ(size_t{65536} * 65537 / 2, count);   // beyond 32 bits
}

TEST(DemoSimilarityMatrix, ToMatrixCountsFromOneAndCopyFromReadsTheBase) {
    ZELDemoSimilarityMatrix m;
    ASSERT_EQ(0, m.create(3));
    m.set(0, 0, 1.0);
    m.set(1, 1, 1.0);
    m.set(2, 2, 1.0);
    EXPECT_TRUE(m.isIdentity());
    m.set(2, 0, 0.5);
    EXPECT_FALSE(m.isIdentity());
    // The caller owns the dense matrix returned, hence the unique_ptr.
    std::unique_ptr<ZELMatrix<double>> dense(m.toMatrix());
    ASSERT_NE(nullptr, dense);
    EXPECT_EQ(3, dense->getNbRows());
    // Indices shift by one: (2, 0) here is row 3, column 1 there, and the dense form holds both
    // halves.
    EXPECT_EQ(0.5, dense->getValue(3, 1));
    EXPECT_EQ(0.5, dense->getValue(1, 3));
    EXPECT_EQ(1.0, dense->getValue(2, 2));

    ZELDemoSimilarityMatrix back;
    // The target is given its size before copyFrom fills it.
    ASSERT_EQ(0, back.create(3));
    back.copyFrom(*dense);
    EXPECT_EQ(0.5, back.get(0, 2));
    EXPECT_TRUE(back.get(1, 1) == 1.0);

    ZELDemoSimilarityMatrix empty;
    // A matrix without elements gives a null pointer, not a dense matrix of size 0, so callers
    // must test for it.
    EXPECT_EQ(nullptr, empty.toMatrix());
}

}  // namespace zel_demo_similarity_test
