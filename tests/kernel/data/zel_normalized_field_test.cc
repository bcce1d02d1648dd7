// Normalized fields: indicators of a category and piecewise-linear maps with
// their inverse, at and beyond the ends.
#include "kernel/data/zel_normalized_field.h"

#include <gtest/gtest.h>

namespace zel_normalized_field_test {

// The points go in as 10, 0, 5, so the tests also depend on setNumMap sorting them. The finished
// map runs 0 to 0, 5 to 0.25 and 10 to 1, which gives slope 0.05 on the first segment and 0.15 on
// the second.
struct ThreePoints : ::testing::Test {
    ZELDNormalizedField map;
    void SetUp() override {
        map.setNumMap(10, 1);
        map.setNumMap(0, 0);
        map.setNumMap(5, 0.25);
    }
};

TEST_F(ThreePoints, PointsAreKeptInAscendingOrderOfTheInput) {
    EXPECT_EQ(3, map.nbPoints);
    EXPECT_EQ(0, map.origValues.get(0));
    EXPECT_EQ(5, map.origValues.get(1));
    EXPECT_EQ(10, map.origValues.get(2));
    EXPECT_EQ(0.25, map.normValues.get(1));
    EXPECT_EQ(1, map.setNumMap(5, 0.5));   // an equal input goes behind
    EXPECT_EQ(0.5, map.normValues.get(2));
}

TEST_F(ThreePoints, MapInsideAndBeyondThePoints) {
    // Beyond the ends the result is held at the nearest end value and status 1 tells the caller
    // so: -3 gives 0 and 12 gives 1. Inside, 7.5 gives 0.25 + 2.5 * 0.15 = 0.625.
    struct Case { double x, y; short status; } cases[] = {
        {2.5, 0.125, 0}, {7.5, 0.625, 0}, {5, 0.25, 0}, {0, 0, 0}, {10, 1, 0},
        {-3, 0, 1}, {12, 1, 1}};
    for (const auto& c : cases) {
        double y = -1;
        EXPECT_EQ(c.status, map.normNum(c.x, &y)) << c.x;
        EXPECT_DOUBLE_EQ(c.y, y) << c.x;
    }
}

TEST_F(ThreePoints, InverseExtendsTheEndSegments) {
    // Unlike normNum, the inverse does not stop at the end points and reports 0 there too. It
    // prolongs the last segment: 1.5 gives 10 + 0.5 / 0.15 = 13.33, and -0.1 gives -0.1 / 0.05 =
    // -2.
    struct Case { double y, x; } cases[] = {
        {0.625, 7.5}, {0.125, 2.5}, {-0.1, -2}, {1, 10}, {1.5, 13.3333333333333333}};
    for (const auto& c : cases) {
        double x = -99;
        EXPECT_EQ(0, map.normNumInvert(&x, c.y)) << c.y;
        EXPECT_NEAR(c.x, x, 1e-12) << c.y;
    }
}

TEST(NormalizedField, DegenerateMaps) {
    ZELDNormalizedField map;
    double r = -1;
    EXPECT_EQ(-2, map.normNum(1, &r));
    EXPECT_EQ(-2, map.normNumInvert(&r, 1));
    map.setNumMap(3, 0);
    EXPECT_EQ(-2, map.normNum(3, &r));   // one point
    map.setNumMap(3, 1);
    EXPECT_EQ(0, map.normNum(3, &r));    // a vertical segment counts with slope 1
    EXPECT_EQ(0, r);

    ZELDNormalizedField flat;
    flat.setNumMap(0, 0.5);
    flat.setNumMap(4, 0.5);
    // The -1 must survive both failing calls: when no input can be computed, the output stays
    // untouched.
    r = -1;
    EXPECT_EQ(-2, flat.normNumInvert(&r, 0.5));   // no single input
    EXPECT_EQ(-2, flat.normNumInvert(&r, 0.7));
    EXPECT_EQ(-1, r);
}

TEST(NormalizedField, IndicatorOfACategory) {
    ZELDNormalizedField n;
    double r = -1;
    EXPECT_EQ(-2, n.normCat("red", &r));
    // The second link replaces the first, so "red" is the category in force below.
    n.linkToCategory("blue");
    n.linkToCategory("red");
    EXPECT_EQ(0, n.normCat("red", &r));
    EXPECT_EQ(1, r);
    // The comparison is case-sensitive. A different or null text is an ordinary 0 with status 0;
    // -2 is kept for a field with no category linked.
    EXPECT_EQ(0, n.normCat("Red", &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ(0, n.normCat(nullptr, &r));
    EXPECT_EQ(0, r);
    EXPECT_STREQ("red", n.category);
}

}  // namespace zel_normalized_field_test
