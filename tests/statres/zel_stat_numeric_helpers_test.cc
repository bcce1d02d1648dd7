// LU decomposition and inversion, tolerant comparisons, the integer power and
// the removal of rows with missing values of the statistics numerics.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "statres/zel_stat_numerics.h"

namespace zel_stat_numeric_helpers_test {

// A 1-based n x n matrix as column pointers, from rows given row by row.
class ColumnMatrix {
public:
    ColumnMatrix(int n, std::vector<double> rowMajor) : storage(n + 1, std::vector<double>(n + 1)),
                                                          columns(n + 1, nullptr) {
        for (int j = 1; j <= n; ++j) {
            columns[j] = storage[j].data();
            for (int i = 1; i <= n; ++i) storage[j][i] = rowMajor[(i - 1) * n + (j - 1)];
        }
    }
    double** get() { return columns.data(); }
    double at(int row, int column) const { return storage[column][row]; }

private:
    std::vector<std::vector<double>> storage;
    std::vector<double*> columns;
};

TEST(StatLinearAlgebra, InvertsATwoByTwoMatrix) {
    ColumnMatrix m(2, {4, 7, 2, 6});
    ColumnMatrix inverse(2, {0, 0, 0, 0});
    ASSERT_EQ(0, zelStatInvertMatrix(m.get(), 1, 2, inverse.get()));
    const double expected[2][2] = {{0.6, -0.7}, {-0.2, 0.4}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(expected[i - 1][j - 1], inverse.at(i, j), 1e-15);
}

TEST(StatLinearAlgebra, SolvesAThreeByThreeSystemWithPivoting) {
    // The first pivot is not the first row; the solution is (1, -2, 3).
    ColumnMatrix m(3, {2, 1, 1, 4, -6, 0, -2, 7, 2});
    int pivots[4] = {};
    double scale[4] = {};
    ASSERT_EQ(0, zelStatLUDecompose(m.get(), 1, 3, pivots, scale));
    double rhs[4] = {0, 3, 16, -10};
    zelStatLUSolve(m.get(), 1, 3, pivots, rhs);
    EXPECT_NEAR(1.0, rhs[1], 1e-14);
    EXPECT_NEAR(-2.0, rhs[2], 1e-14);
    EXPECT_NEAR(3.0, rhs[3], 1e-14);
    // A right-hand side with a leading zero part.
    double rhs2[4] = {0, 0, 0, 2};   // x = (-0.75, -0.5, 2)
    zelStatLUSolve(m.get(), 1, 3, pivots, rhs2);
    EXPECT_NEAR(-0.75, rhs2[1], 1e-14);
    EXPECT_NEAR(-0.5, rhs2[2], 1e-14);
    EXPECT_NEAR(2.0, rhs2[3], 1e-14);
}

TEST(StatLinearAlgebra, BoundsOtherThanOneAndSingularMatrices) {
    // Rows and columns 2..3 of a 3 x 3 storage: [[4, 7], [2, 6]].
    ColumnMatrix m(3, {9, 9, 9, 9, 4, 7, 9, 2, 6});
    ColumnMatrix inverse(3, std::vector<double>(9, 5.0));
    ASSERT_EQ(0, zelStatInvertMatrix(m.get(), 2, 3, inverse.get()));
    EXPECT_NEAR(0.6, inverse.at(2, 2), 1e-15);
    EXPECT_NEAR(-0.7, inverse.at(2, 3), 1e-15);
    EXPECT_NEAR(-0.2, inverse.at(3, 2), 1e-15);
    EXPECT_NEAR(0.4, inverse.at(3, 3), 1e-15);
    EXPECT_EQ(5.0, inverse.at(1, 1));   // outside the bounds: untouched

    ColumnMatrix zeroRow(2, {1, 2, 0, 0});
    ColumnMatrix result(2, {0, 0, 0, 0});
    EXPECT_EQ(1, zelStatInvertMatrix(zeroRow.get(), 1, 2, result.get()));
    // Kept convention: a singular matrix without a zero row gets a pivot of
    // 2^-52 and "inverts" into huge values.
    ColumnMatrix singular(2, {1, 2, 2, 4});
    EXPECT_EQ(0, zelStatInvertMatrix(singular.get(), 1, 2, result.get()));
    EXPECT_GT(std::fabs(result.at(1, 1)), 1e14);
}

TEST(StatHelpers, PowerAndIntegerTests) {
    EXPECT_EQ(1.0, zelStatPower(0.0, 0));
    EXPECT_EQ(0.25, zelStatPower(2.0, -2));
    EXPECT_EQ(243.0, zelStatPower(3.0, 5));
    EXPECT_EQ(-128.0, zelStatPower(-2.0, 7));
    EXPECT_EQ(1024.0 * 1024.0, zelStatPower(2.0, 20));
    const struct {
        double x;
        int notShort, notLong;
    } cases[] = {
        {32767, 0, 0},      {32768, 1, 0},      {-32767, 0, 0},     {1.5, 1, 1},
        {0, 0, 0},          {-1.5, 1, 1},       {2147483647.0, 1, 0}, {2147483648.0, 1, 1},
        {-2147483647.0, 1, 0}, {1e300, 1, 1},
        {std::nan(""), 1, 1}, {-std::nan(""), 1, 1},
        {HUGE_VAL, 1, 1},     {-HUGE_VAL, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.notShort, zelStatIsNotShort(c.x)) << c.x;
        EXPECT_EQ(c.notLong, zelStatIsNotLong(c.x)) << c.x;
    }
}

TEST(StatHelpers, ComparisonsAtUnitsInTheLastPlace) {
    const double one = 1.0;
    const double up1 = std::nextafter(one, 2.0);         // 1 ulp of 1 (2^-52)
    const double up2 = std::nextafter(up1, 2.0);
    const double up3 = std::nextafter(up2, 2.0);
    // Units in the last place of the larger magnitude are 2^(e-53) with
    // frexp's e: 2^-52 at 1.
    EXPECT_EQ(1, zelStatNearlyEqual(one, up1, 1));
    EXPECT_EQ(1, zelStatNearlyEqual(one, up2, 2));
    EXPECT_EQ(0, zelStatNearlyEqual(one, up3, 2));
    EXPECT_EQ(1, zelStatNearlyEqual(up3, one, 3));
    EXPECT_EQ(0, zelStatNearlyEqual(1.0, 1.5, 1000));
    EXPECT_EQ(1, zelStatNearlyEqual(-5.0, -5.0, 0));
    EXPECT_EQ(0, zelStatDefinitelyLess(one, up2, 2));
    EXPECT_EQ(1, zelStatDefinitelyLess(one, up3, 2));
    EXPECT_EQ(0, zelStatDefinitelyLess(up3, one, 2));
    EXPECT_EQ(1, zelStatDefinitelyGreater(up3, one, 2));
    EXPECT_EQ(0, zelStatDefinitelyGreater(up2, one, 2));
}

TEST(StatHelpers, MinimumAndMaximum) {
    const double values[] = {3.0, -7.5, 12.0, 0.0};
    EXPECT_EQ(-7.5, zelStatMinimum(values, 4));
    EXPECT_EQ(12.0, zelStatMaximum(values, 4));
    EXPECT_EQ(DBL_MAX, zelStatMinimum(values, 0));
    EXPECT_EQ(-DBL_MAX, zelStatMaximum(values, 0));
}

TEST(StatHelpers, DropMissingRows) {
    // Columns 1..2 of rows 1..4 (element 0 unused).
    double c1[] = {0, 1, DBL_MAX, 3, 4};
    double c2[] = {0, 10, 20, 30, DBL_MAX};
    double* columns[] = {nullptr, c1, c2};
    double o1[5] = {}, o2[5] = {};
    double* out[] = {nullptr, o1, o2};
    int kept = -1;
    EXPECT_EQ(1, zelStatDropMissingRows(columns, 4, 2, out, &kept));
    EXPECT_EQ(2, kept);
    EXPECT_EQ(1.0, o1[1]);
    EXPECT_EQ(10.0, o2[1]);
    EXPECT_EQ(3.0, o1[2]);
    EXPECT_EQ(30.0, o2[2]);
    EXPECT_EQ(0.0, o1[3]);

    double d1[] = {0, 1, 2};
    double d2[] = {0, 5, 6};
    double* full[] = {nullptr, d1, d2};
    EXPECT_EQ(0, zelStatDropMissingRows(full, 2, 2, out, &kept));
    EXPECT_EQ(2, kept);
    EXPECT_EQ(2.0, o1[2]);
    EXPECT_EQ(6.0, o2[2]);
}

}  // namespace zel_stat_numeric_helpers_test
