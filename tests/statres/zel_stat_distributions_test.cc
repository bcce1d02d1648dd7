// Distribution functions, their inverses and the incomplete beta function of
// the statistics numerics, against independently computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/data/zel_statistical_tests.h"
#include "statres/zel_stat_numerics.h"

namespace zel_stat_distributions_test {

// Tables of arguments and expected results drive the Student t, normal, F and beta functions. The
// quantile and beta functions report through a fault code beside their return value, whereas the t
// distribution function signals a bad argument by returning -1. Fault variables often start at a
// value other than the expected one, so a check passes only if the call wrote it. The incomplete
// beta function also takes a caller-owned cache, which is valid for one pair of parameters only.
struct TCdfCase {
    double t;
    int n;
    double expected;
    // A tolerance of 0 demands the exact double.
    double tolerance;
};

TEST(StatTCdf, MatchesIndependentValues) {
    // Some rows can be checked by hand: one degree of freedom at t = 1 gives 1/2 + atan(1)/pi =
    // 0.75. The row for 125 degrees expects the approximation's own value, which is about 3.6e-6
    // below the exact one; its tolerance of 1e-12 would reject the exact result.
    const TCdfCase cases[] = {
        {0.0, 1, 0.5, 0.0},
        {0.0, 2, 0.5, 0.0},
        {0.0, 10, 0.5, 0.0},
        {0.0, 200, 0.5, 0.0},
        {1.0, 1, 0.75, 1e-15},
        {1.0, 2, 0.788675134594813, 1e-14},
        {1e9, 5, 1.0, 0.0},
        {-1e9, 5, 0.0, 0.0},
        {-1.3, 1, 0.20871440016015271, 1e-14},
        {2.5, 2, 0.93519413988924459, 1e-14},
        {0.7, 3, 0.73283650084761814, 1e-14},
        {2.0, 7, 0.95719033571851196, 1e-14},
        {-2.0, 8, 0.040258118978631325, 1e-14},
        // The exact series up to 124 degrees of freedom ...
        {1.5, 124, 0.9319218751411751, 1e-13},
        // ... and the normal approximation from 125 (exact: 0.9319320260925404).
        {1.5, 125, 0.93192844820088393, 1e-12},
        // Exact 0.975 quantiles.
        {3.182446305283710, 3, 0.975, 1e-9},
        {2.228138851986275, 10, 0.975, 1e-9},
        {2.042272456301238, 30, 0.975, 1e-9},
        // Fewer than one degree of freedom: -1, never a probability.
        {1.0, 0, -1.0, 0.0},
        {1.0, -3, -1.0, 0.0},
        {0.0, 0, -1.0, 0.0},
        {-1e9, -1, -1.0, 0.0},
        {1e9, -2147483647 - 1, -1.0, 0.0},
    };
    for (const TCdfCase& c : cases)
        EXPECT_NEAR(c.expected, zelStatTCdf(c.t, c.n), c.tolerance) << c.t << " " << c.n;
}

struct QuantileCase {
    double p;
    int n;
    double expected;
    double tolerance;
};

TEST(StatTQuantile, MatchesExactQuantiles) {
    // With one degree of freedom the quantile is a tangent: p = 0.9 gives tan(0.4 pi) = 3.077684.
    // The median there may be off by 1e-16, while the other medians must be exactly 0.
    const QuantileCase cases[] = {
        {0.975, 10, 2.228139, 1e-5},   {0.975, 3, 3.182446, 1e-5},
        {0.95, 5, 2.015048, 1e-5},     {0.995, 30, 2.749996, 1e-5},
        {0.025, 10, -2.228139, 1e-5},  {0.9, 1, 3.077684, 1e-6},
        {0.975, 2, 4.302653, 1e-6},    {0.1, 2, -1.885618, 1e-6},
        {0.5, 1, 0.0, 1e-16},          {0.5, 2, 0.0, 0.0},
        {0.5, 10, 0.0, 0.0},
    };
    for (const QuantileCase& c : cases) {
        int fault = -1;
        EXPECT_NEAR(c.expected, zelStatTQuantile(c.p, c.n, &fault), c.tolerance) << c.p << " " << c.n;
        EXPECT_EQ(0, fault);
    }
}

// Code 65 stands for a probability not strictly between 0 and 1, code 66 for fewer than one degree
// of freedom. The value returned with a fault is 0, which is also the correct median, so only the
// code tells them apart.
TEST(StatTQuantile, FaultsForArgumentsOutsideTheDomain) {
    const struct {
        double p;
        int n;
        int fault;
    } cases[] = {{0.0, 5, 65}, {1.0, 5, 65}, {-0.5, 5, 65}, {0.9, 0, 66}, {0.9, -3, 66}};
    for (const auto& c : cases) {
        int fault = 0;
        EXPECT_EQ(0.0, zelStatTQuantile(c.p, c.n, &fault));
        EXPECT_EQ(c.fault, fault) << c.p << " " << c.n;
    }
}

TEST(StatNormalQuantile, EachBranchMatchesTheNormalQuantile) {
    const struct {
        double p;
        double z;
    } cases[] = {{0.6, 0.2533471031}, {0.85, 1.0364333895}, {0.975, 1.9599639845},
                 {0.99, 2.3263478740}, {0.025, -1.9599639845}, {0.2, -0.8416212336}};
    for (const auto& c : cases) {
        int fault = -1;
        EXPECT_NEAR(c.z, zelStatNormalQuantile(c.p, &fault), 1e-9) << c.p;
        EXPECT_EQ(0, fault);
    }
    // The quantile is infinite at both ends, so these give the fault 65 and a value of 0.
    for (double p : {0.0, 1.0}) {
        int fault = 0;
        EXPECT_EQ(0.0, zelStatNormalQuantile(p, &fault));
        EXPECT_EQ(65, fault);
    }
}

TEST(StatIncompleteBeta, ComplementMatchesIndependentValues) {
    const struct {
        double a, b, x, expected;
    } cases[] = {
        {2, 3, 0.5, 0.3125},
        {0.5, 4.5, 0.3, 0.081126188845840649},
        {7, 2, 0.9, 0.18689526999999993},
        {3.5, 1.25, 0.2, 0.99460540005389237},
        {2, 3, 0.0, 1.0},
        {2, 3, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        // The cache has to be reset for each row: a nonzero value is used as given, so one left
        // from the previous row would belong to other parameters.
        double logBeta = 0.0;
        int fault = -1;
        EXPECT_NEAR(c.expected, zelStatIncompleteBetaComplement(c.a, c.b, c.x, 1e-14, &logBeta, &fault),
                    1e-12)
            << c.a << " " << c.b << " " << c.x;
        EXPECT_EQ(0, fault);
    }
}

TEST(StatIncompleteBeta, FaultsAndTheZeroSecondParameter) {
    double logBeta = 0.0;
    int fault = 0;
    // The -1 lies outside the range of a probability. A second parameter of 0, by contrast, is
    // accepted and gives 0 without a fault.
    EXPECT_EQ(-1.0, zelStatIncompleteBetaComplement(-1, 3, 0.5, 1e-14, &logBeta, &fault));
    EXPECT_EQ(1, fault);
    EXPECT_EQ(-1.0, zelStatIncompleteBetaComplement(2, -3, 0.5, 1e-14, &logBeta, &fault));
    EXPECT_EQ(1, fault);
    EXPECT_EQ(0.0, zelStatIncompleteBetaComplement(2, 0, 0.5, 1e-14, &logBeta, &fault));
    EXPECT_EQ(0, fault);
    // A tolerance of 0 is never met: the continued fraction gives up.
    EXPECT_EQ(0.0, zelStatIncompleteBetaComplement(2, 3, 0.5, 0.0, &logBeta, &fault));
    EXPECT_EQ(2, fault);
    // The same failure to converge has code 1 here but code 2 from the function above, so the
    // codes must be read per function.
    EXPECT_EQ(0.0, zelStatBetaContinuedFraction(2, 3, 0.3, 0.0, &fault));
    EXPECT_EQ(1, fault);
}

TEST(StatIncompleteBeta, LogBetaCacheIsFilledAndThenUsed) {
    double logBeta = 0.0;
    int fault = -1;
    zelStatIncompleteBetaComplement(2, 3, 0.5, 1e-14, &logBeta, &fault);
    // The cache holds the logarithm of 1/B, the opposite sign of what zelStatLogBeta returns:
    // B(2,3) = 1! 2! / 4! = 1/12, so ln 12 here and ln(1/12) there.
    EXPECT_NEAR(std::log(12.0), logBeta, 1e-13);   // ln(1/B(2,3)) = ln 12
    // A value passed in is used as given: halving B doubles the front factor
    // x^a (1-x)^b / B, and with it the upper tail at x = 0.5.
    double given = std::log(12.0) + std::log(2.0);
    EXPECT_NEAR(2.0 * 0.3125,
                zelStatIncompleteBetaComplement(2, 3, 0.5, 1e-14, &given, &fault), 1e-12);
    // A cache that is already filled is left unchanged by the call.
    EXPECT_EQ(std::log(12.0) + std::log(2.0), given);
}

TEST(StatLogBeta, ValuesAndFaults) {
    int fault = -1;
    EXPECT_NEAR(std::log(1.0 / 12.0), zelStatLogBeta(2, 3, &fault), 1e-13);
    EXPECT_EQ(0, fault);
    EXPECT_NEAR(-0.15195231658080331, zelStatLogBeta(0.5, 4.5, &fault), 1e-13);
    for (double a : {0.0, -1.0}) {
        EXPECT_EQ(0.0, zelStatLogBeta(a, 3, &fault));
        EXPECT_EQ(1, fault);
        EXPECT_EQ(0.0, zelStatLogBeta(3, a, &fault));
        EXPECT_EQ(1, fault);
    }
}

TEST(StatFUpperTail, MatchesIndependentValues) {
    // With equal degrees of freedom F and 1/F have the same distribution, so the tail at 1 is
    // exactly one half.
    const struct {
        double f;
        int m, n;
        double expected;
    } cases[] = {
        {1.0, 3, 3, 0.5},
        {1.0, 8, 8, 0.5},
        {2.0, 1, 1, 0.3918265520306073},    // 1 - (2/pi) atan(sqrt f)
        {0.5, 1, 1, 0.60817344796939274},
        {3.2, 4, 10, 0.061788925529649127},
        {0.4, 5, 7, 0.83483342750370315},
        // P(F > f) is 1 for a zero or negative statistic.
        {0.0, 2, 5, 1.0},
        {-1.0, 2, 5, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, zelStatFUpperTail(c.f, c.m, c.n), 1e-6) << c.f << " " << c.m << " " << c.n;
    // Evaluates the closed form for one and one degrees of freedom at run time, which also
    // confirms the literal in the table.
    EXPECT_NEAR(1.0 - 2.0 / std::numbers::pi * std::atan(std::sqrt(2.0)), zelStatFUpperTail(2.0, 1, 1),
                1e-6);
}

}  // namespace zel_stat_distributions_test
