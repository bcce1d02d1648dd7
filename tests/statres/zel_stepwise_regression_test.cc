// The stepwise regression's statistics, sweeps and analysis of variance.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "statres/zel_stat_alloc.h"
#include "statres/zel_stepwise_regression.h"
#include "tests/statres/zel_stepwise_test_support.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_stepwise_regression_test {

using namespace statrestest;

// Relative closeness to 6 significant digits.
void expectNear6(double expected, double actual, const char* what) {
    // The tolerance scales with the expected value, for example about 0.0002 for 38.9. An expected
    // 0 would allow no deviation at all.
    EXPECT_NEAR(expected, actual, std::fabs(expected) * 5e-6) << what;
}

TEST(StepwiseRegression, RegressesYOnXWithTheLeastSquaresAnswers) {
    MessageScope messages;
    StraightLineFit fit;
    const ZELTermStatistics& t = *fit.r.getTermStatistics();
    // Term 0 is the constant, although column 0 of the observations is y. The constant follows
    // from the means: 7 - 1.97 * 3 = 1.09.
    expectNear6(1.97, t.coefficient[1], "coefficient x");
    expectNear6(1.09, t.coefficient[0], "constant");
    expectNear6(0.0550757, t.standardError[1], "standard error x");
    expectNear6(0.182665, t.standardError[0], "standard error constant");
    const ZELModelSummary& a = fit.r.ivAnova;
    // R squared is regression over total, 38.809 / 38.9.
    expectNear6(0.997661, a.squaredCor, "R squared");
    expectNear6(38.9, a.total.sumOfSquares, "total");
    expectNear6(38.809, a.regression.sumOfSquares, "regression");
    expectNear6(0.091, a.residual.sumOfSquares, "residual");
    EXPECT_EQ(1, a.regression.dOF);
    EXPECT_EQ(3, a.residual.dOF);
    EXPECT_EQ(4, a.total.dOF);
    // F is the regression mean square over the residual one: 38.809 / (0.091 / 3) = 1279.42.
    expectNear6(1279.42, a.regression.fValue, "F");
    expectNear6(std::sqrt(0.997661), a.multipleCor, "R");
    EXPECT_LT(a.regression.fProbability, 1e-3);
    // Each term has one degree of freedom, so its F value is the square of its t value.
    EXPECT_DOUBLE_EQ(t.fValue[1], t.tValue[1] * t.tValue[1]);
    EXPECT_DOUBLE_EQ(t.significance[1], t.significanceCopy[1]);
    EXPECT_DOUBLE_EQ(1.97, fit.r.getCoefficient(1));
    expectNear6(7.0, fit.r.getMeans()[0], "mean y");
    expectNear6(3.0, fit.r.getMeans()[1], "mean x");
}

TEST(StepwiseRegression, SweepingTwiceRestoresTheCorrelationMatrix) {
    MessageScope messages;
    // With false, x is not yet swept into the matrix, so the first sweep enters it and the second
    // takes it out.
    StraightLineFit fit(false);
    std::vector<double> before = {fit.r.correlation[0][0], fit.r.correlation[0][1], fit.r.correlation[1][0],
                                  fit.r.correlation[1][1]};
    fit.r.sweep(1);
    EXPECT_NE(before[0], fit.r.correlation[0][0]);
    fit.r.sweep(1);
    std::vector<double> after = {fit.r.correlation[0][0], fit.r.correlation[0][1], fit.r.correlation[1][0],
                                 fit.r.correlation[1][1]};
    // Sweeping is its own inverse except for rounding, hence the small tolerance. This lets one
    // operation serve for both entering and removing a variable.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(before[i], after[i], 1e-12) << i;
}

TEST(StepwiseRegression, MissingValuesBecomeTheSumSoFarThenTheRunningMean) {
    MessageScope messages;
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(2));
    // DBL_MAX marks a missing value. With no earlier observation there is no mean to use, so the
    // empty sum 0 is put in, and it is written back into the caller's array.
    double first[2] = {1, DBL_MAX};
    r.addObservation(first);
    EXPECT_EQ(0, first[1]);
    double second[2] = {2, 4};
    r.addObservation(second);
    // The replaced 0 counts as a real observation afterwards: the mean of x is (0 + 4) / 2 = 2,
    // not 4. For y it is (1 + 2) / 2 = 1.5.
    double third[2] = {DBL_MAX, DBL_MAX};
    EXPECT_EQ(3, r.addObservation(third));
    EXPECT_DOUBLE_EQ(1.5, third[0]);
    EXPECT_DOUBLE_EQ(2.0, third[1]);
}

// Four observations of y, then x1..x(n-1).
ZELStepwiseRegression* fitted(const std::vector<std::vector<double>>& rows) {
    // The caller owns the result. At least one row is needed, since the first gives the number of
    // columns.
    auto* r = new ZELStepwiseRegression;
    EXPECT_EQ(0, r->init(static_cast<int>(rows[0].size())));
    // Each row is copied because addObservation may overwrite missing values in the array it gets.
    for (std::vector<double> row : rows) r->addObservation(row.data());
    EXPECT_EQ(0, r->computeStatistics(1, 1));
    return r;
}

TEST(StepwiseRegression, ColumnsWithoutVarianceOrWithOneOneAreNotUsable) {
    MessageScope messages;
    // y, a 0/1 column with one 1, a constant column, an ordinary column.
    std::unique_ptr<ZELStepwiseRegression> r(fitted({{1, 0, 5, 1},
                                                     {2, 1, 5, 3},
                                                     {4, 0, 5, 2},
                                                     {3, 0, 5, 5},
                                                     {5, 0, 5, 4}}));
    EXPECT_EQ(1, r->usable[0]);
    // A single 1 lets the column fit that one observation exactly, whatever its y, so it is ruled
    // out like the constant column. Column 0, y itself, stays usable.
    EXPECT_EQ(0, r->usable[1]);
    EXPECT_EQ(0, r->usable[2]);
    EXPECT_EQ(1, r->usable[3]);
}

TEST(StepwiseRegression, OfTwoNearlyEqualVariablesTheOneLessCorrelatedWithYGoes) {
    MessageScope messages;
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows;
        // Index 1 or 2 of the column that must go. The first two cases hold the same data with the
        // columns swapped, so the choice follows the correlation with y and not the position;
        // position decides only the tie.
        int dropped;
    } cases[] = {
        // x2 = x1 + a tiny change that brings it closer to y.
        {"earlier less correlated", {{1, 1, 1.001}, {2, 2, 2}, {3.5, 3, 3.0005}, {4, 4, 4}, {5, 5, 5}}, 1},
        {"later less correlated", {{1, 1.001, 1}, {2, 2, 2}, {3.5, 3.0005, 3}, {4, 4, 4}, {5, 5, 5}}, 2},
        {"tie: the later", {{1, 1, 1}, {2, 2, 2}, {3.5, 3, 3}, {4, 4, 4}, {5, 5, 5}}, 2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ZELStepwiseRegression> r(fitted(c.rows));
        EXPECT_EQ(0, r->usable[c.dropped]) << c.name;
        // 3 - dropped is the other column: 2 for 1, and 1 for 2.
        EXPECT_EQ(1, r->usable[3 - c.dropped]) << c.name;
    }
}

TEST(StepwiseRegression, NothingActiveGives7220AndAZeroSummary) {
    MessageScope messages;
    StraightLineFit fit;   // leaves a full summary behind
    ASSERT_NE(0, fit.r.ivAnova.squaredCor);
    // The fit had entered x, so this sweep removes it again and brings the matrix in line with the
    // empty flags passed below.
    fit.r.sweep(1);
    int none[2] = {0, 0};
    EXPECT_EQ(-2, fit.r.calcAnova(none));
    EXPECT_EQ(7220, messages.number());
    const ZELModelSummary& a = fit.r.ivAnova;
    // A failed analysis must clear the summary. Otherwise the figures of the earlier fit would
    // still be there and look like a result for the empty model.
    for (double v : {a.multipleCor, a.adjustedSquaredCor, a.squaredCor, a.standardErrorOfEstimate,
                     a.scaledStandardError, a.regression.sumOfSquares, a.regression.meanSquares,
                     a.regression.fValue, a.regression.fProbability, a.residual.sumOfSquares,
                     a.residual.meanSquares, a.total.sumOfSquares}) {
        EXPECT_EQ(0, v);
    }
    EXPECT_EQ(0, a.regression.dOF + a.residual.dOF + a.total.dOF);
}

TEST(StepwiseRegression, TooFewObservationsGive7213) {
    MessageScope messages;
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(3));
    double row[3] = {1, 2, 3};
    r.addObservation(row);
    EXPECT_EQ(-2, r.computeStatistics(1, 1));
    EXPECT_EQ(7213, messages.number());
}

TEST(StepwiseRegression, TracesOnlyAboveTheNamedLevels) {
    // The levels sit on both sides of each limit: the message appears from level 1 on, the matrix
    // dump at 11 but not yet at 10.
    struct Case { long level; bool line; bool dump; } cases[] = {{0, false, false}, {1, true, false}, {10, true, false}, {11, true, true}};
    for (const Case& c : cases) {
        TraceScope tracing(c.level);
        ZELStepwiseRegression r;
        ASSERT_EQ(0, r.init(3));
        double row[3] = {1, 2, 3};
        r.addObservation(row);
        EXPECT_EQ(-2, r.computeStatistics(1, 1));   // too few observations
        StraightLineFit fit(false);                  // dumps its matrices
        const std::string trace = tracing.trace();
        EXPECT_EQ(c.line, trace.find("zelssspr: End statistic - to few observations") != std::string::npos) << c.level;
        EXPECT_EQ(c.dump, trace.find("zelssspr: Count matrix: 0 ,5 ,5") != std::string::npos) << c.level << trace;
    }
}

TEST(StepwiseRegression, GroupsAreDefinedOnlyWithinTheVariables) {
    MessageScope messages;
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(5));
    // A group runs from start up to, but not including, end. A valid call returns the end, and an
    // end before the start is raised to the start, so 4 and 2 give 4. Negative bounds, or bounds
    // above the 5 variables, give 0.
    struct Case { int start, end, result; } cases[] = {
        {-1, 2, 0}, {6, 6, 0}, {1, 6, 0}, {1, -1, 0}, {3, 3, 3}, {4, 2, 4}, {2, 5, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, r.defineGroup(c.start, c.end)) << c.start << " " << c.end;
    int start = -1, end = -1;
    EXPECT_EQ(0, r.getGroup(1, start, end));
    // Variable 3 is found in the group 2 to 5, the last one defined; variable 1 belongs to none,
    // which gives 0.
    EXPECT_EQ(1, r.getGroup(3, start, end));
    EXPECT_EQ(2, start);
    EXPECT_EQ(5, end);
    EXPECT_EQ(1.0, r.groupSignificance(3));   // no member active
    r.termStatistics->significance[2] = 0.2;
    r.termStatistics->significance[4] = 0.4;
    r.active[2] = r.active[4] = 1;
    // The group counts as its least significant member that is both active and eligible: the
    // larger of 0.2 and 0.4. Once member 4 is no longer eligible, 0.2 remains. Variable 3 only
    // names the group and need not be active.
    EXPECT_EQ(0.4, r.groupSignificance(3));
    r.eligible[4] = 0;
    EXPECT_EQ(0.2, r.groupSignificance(3));
}

TEST(StepwiseRegression, AThresholdOfZeroWithOneObservationDividesByNothing) {
    MessageScope messages;
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(2));
    double row[2] = {3, 4};
    r.addObservation(row);
    // Threshold 2 / 3 + 0 = 0; a divisor of 0 counts as 1 in the second run.
    EXPECT_EQ(0, r.computeStatistics(0, 3));
    // A single observation leaves every column without variance, so scaling to correlations would
    // divide 0 by 0. The entries must still be finite.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) EXPECT_TRUE(std::isfinite(r.correlation[i][j])) << i << j;
    }
    ZELStepwiseRegression zeroDivisor;
    ASSERT_EQ(0, zeroDivisor.init(2));
    for (double x : {1.0, 2.0}) {
        double values[2] = {x, 2 * x};
        zeroDivisor.addObservation(values);
    }
    EXPECT_EQ(0, zeroDivisor.computeStatistics(0, 0));
    EXPECT_EQ(1, zeroDivisor.divisor);
}

TEST(StepwiseRegression, CopiesItsActiveFlags) {
    MessageScope messages;
    StraightLineFit fit;
    // The copy belongs to the caller, who releases it with zelStatFree. Flag 0 stands for y, which
    // is not a term of the model, and flag 1 for the entered x.
    int* flags = fit.r.copyActiveFlags();
    ASSERT_NE(nullptr, flags);
    EXPECT_EQ(0, flags[0]);
    EXPECT_EQ(1, flags[1]);
    zelStatFree(flags);
}

}  // namespace zel_stepwise_regression_test
