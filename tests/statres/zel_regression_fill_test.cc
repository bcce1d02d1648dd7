// Storing a stepwise regression in a linear regression result.
#include <gtest/gtest.h>

#include <memory>

#include "statres/zel_linear_regression_result.h"
#include "statres/zel_regression_fill.h"
#include "statres/zel_stat_variables.h"
#include "tests/statres/zel_statres_test_support.h"
#include "tests/statres/zel_stepwise_test_support.h"

namespace zel_regression_fill_test {

using namespace statrestest;

// The row's five statistics equal the regression's at the position.
void expectRow(const ZELRegressionVariables& v, long row, const ZELTermStatistics& t, int position) {
    // The comparison is exact because the result should hold the regression's own doubles, not
    // recomputed ones. Rows count the stored terms from 0, while positions count the regression's
    // variables, so the same term usually has two different numbers.
    EXPECT_EQ(t.coefficient[position], v.statistic(row, ZEL_REGR_COEFFICIENT)) << row;
    EXPECT_EQ(t.standardError[position], v.statistic(row, ZEL_REGR_STANDARD_ERROR)) << row;
    EXPECT_EQ(t.standardizedCoefficient[position], v.statistic(row, ZEL_REGR_STANDARDIZED_COEFFICIENT)) << row;
    EXPECT_EQ(t.fValue[position], v.statistic(row, ZEL_REGR_F_VALUE)) << row;
    EXPECT_EQ(t.significance[position], v.statistic(row, ZEL_REGR_SIGNIFICANCE)) << row;
}

TEST(RegressionFill, StoresTheStraightLineFitInAResult) {
    MessageScope messages;
    StraightLineFit fit;
    TempFile file(".sta");
    auto result = regressionFor(file.path);
    std::unique_ptr<ZELArray<char*>> n(nameList({"y", "x"}));
    ZELStatVariables none;
    // The last two sizes split the regression's positions: two numeric ones (y and x) and no
    // indicator columns, which is why the empty variable set goes with them.
    const int sizes[3] = {2, 2, 0};
    zelFillRegressionVariables(result.get(), n.get(), 1, 0, &fit.r, &none, sizes);
    zelFillAnovaTable(result.get(), &fit.r.ivAnova);
    zelSetRegressionSummary(result.get(), "y", 0.95, 2, 0.35, 0);

    const ZELRegressionVariables& v = *result->getVariables();
    const ZELTermStatistics& t = *fit.r.getTermStatistics();
    ASSERT_EQ(1, v.variableCount());
    // The dependent variable y gets no row, so row 0 is x, which sits at position 1 of the term
    // statistics and of the means.
    EXPECT_STREQ("x", v.matrixName(0));
    expectRow(v, 0, t, 1);
    EXPECT_EQ(fit.r.getMeans()[1], v.mean(0));
    double constant = 0, error = 0;
    v.constants(constant, error);
    // Position 0 of the term statistics belongs to the constant. It is stored apart from the rows,
    // with only a coefficient and an error.
    EXPECT_EQ(t.coefficient[0], constant);
    EXPECT_EQ(t.standardError[0], error);

    const ZELModelSummary& a = fit.r.ivAnova;
    EXPECT_EQ(a.squaredCor, result->getRSquared());
    EXPECT_EQ(a.standardErrorOfEstimate, result->getStandardError());
    // The getters share these out parameters: the residual overwrites the first three and the
    // total the first two. Each group of checks must therefore stay directly behind its own
    // getter.
    double df = 0, ss = 0, ms = 0, f = 0, p = 0;
    result->getAnovaTable()->getRegression(df, ss, ms, f, p);
    EXPECT_EQ(a.regression.dOF, df);
    EXPECT_EQ(a.regression.sumOfSquares, ss);
    EXPECT_EQ(a.regression.meanSquares, ms);
    EXPECT_EQ(a.regression.fValue, f);
    EXPECT_EQ(a.regression.fProbability, p);
    result->getAnovaTable()->getResidual(df, ss, ms);
    EXPECT_EQ(a.residual.dOF, df);
    EXPECT_EQ(a.residual.sumOfSquares, ss);
    EXPECT_EQ(a.residual.meanSquares, ms);
    result->getAnovaTable()->getTotal(df, ss);
    EXPECT_EQ(a.total.dOF, df);
    EXPECT_EQ(a.total.sumOfSquares, ss);

    EXPECT_STREQ("y", result->getDependentVariableName());
    EXPECT_EQ(0.95, result->getConfidenceLevel());
    // The start values differ from the expected 2 and 0.35, so the checks pass only if the getter
    // writes both.
    long lag = 0;
    double probability = 0;
    result->getDurbinWatson(lag, probability);
    EXPECT_EQ(2, lag);
    EXPECT_EQ(0.35, probability);
    EXPECT_EQ(0, result->getThroughOrigin());

    // With the third argument 0 instead of 1 the constant is not kept. Both variables still hold
    // the values read above, so the zeros must come from this second fill.
    zelFillRegressionVariables(result.get(), n.get(), 0, 0, &fit.r, &none, sizes);
    result->getVariables()->constants(constant, error);
    EXPECT_EQ(0, constant);
    EXPECT_EQ(0, error);
}

TEST(RegressionFill, NamesPolynomialTermsAndIndicatorColumns) {
    MessageScope messages;
    // Variables y, x, x squared and the indicator of c = a.
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(4));
    const double x[6] = {1, 2, 3, 4, 5, 6};
    const double ca[6] = {1, 0, 1, 0, 0, 1};
    const double y[6] = {3.2, 5.1, 12.3, 17.2, 26.1, 40.4};
    for (int i = 0; i < 6; ++i) {
        // The column order fixes the positions used below: y 0, x 1, x squared 2, indicator 3. For
        // i = 2 the row is 12.3, 3, 9, 1.
        double row[4] = {y[i], x[i], x[i] * x[i], ca[i]};
        r.addObservation(row);
    }
    ASSERT_EQ(0, r.computeStatistics(1, 1));
    // The terms are swept in by hand instead of through run(), so the selection does not hang on
    // thresholds. The active flags must be set as well, because calcAnova is given them to tell
    // which terms are in the model.
    for (int k : {2, 3}) {
        r.sweep(k);
        r.active[k] = 1;
    }
    ASSERT_EQ(0, r.calcAnova(r.active));
    ZELStatVariables columns;
    ASSERT_EQ(0, columns.addMember("c", "a"));
    columns.numberColumns();
    std::unique_ptr<ZELArray<char*>> n(nameList({"y", "x"}));
    // Two numeric names (y, x), three numeric positions (y, x, x squared) and one indicator
    // column; 3 + 1 matches the four variables passed to init.
    const int sizes[3] = {2, 3, 1};
    TempFile file(".sta");
    auto result = regressionFor(file.path);
    zelFillPolynomialRegressionVariables(result.get(), n.get(), 1, 0, &r, &columns, sizes);

    const ZELRegressionVariables& v = *result->getVariables();
    // Only active terms get rows: x at position 1 stays out, so positions 2 and 3 become rows 0
    // and 1.
    ASSERT_EQ(2, v.variableCount());
    EXPECT_STREQ("x **2", v.matrixName(0));
    EXPECT_STREQ("c(a)", v.matrixName(1));
    ZELString field, member;
    int exponent = 0;
    ASSERT_TRUE(v.isNumeric(0));
    v.numericVariable(0, field, exponent);
    EXPECT_STREQ("x", field.c_str());
    EXPECT_EQ(2, exponent);
    ASSERT_TRUE(v.isCategorical(1));
    v.categoricalVariable(1, field, member);
    EXPECT_STREQ("c", field.c_str());
    EXPECT_STREQ("a", member.c_str());
    expectRow(v, 0, *r.getTermStatistics(), 2);
    expectRow(v, 1, *r.getTermStatistics(), 3);
    EXPECT_EQ(r.getMeans()[2], v.mean(0));
    // The polynomial form stores 0 as the mean of an indicator column, whereas the linear form
    // below stores the real mean, here 3 / 6 = 0.5. That difference also shows that the second
    // fill replaces the rows rather than appending to them.
    EXPECT_EQ(0, v.mean(1));

    // The linear form names the indicator column the same way.
    zelFillRegressionVariables(result.get(), n.get(), 1, 0, &r, &columns, sizes);
    EXPECT_STREQ("x **2", result->getVariables()->matrixName(0));
    EXPECT_STREQ("c(a)", result->getVariables()->matrixName(1));
    EXPECT_EQ(r.getMeans()[3], result->getVariables()->mean(1));
}

}  // namespace zel_regression_fill_test
