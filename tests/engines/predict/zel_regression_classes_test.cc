// tests/engines/predict/zel_regression_classes_test.cc
#include <gtest/gtest.h>

#include <string>

#include "engines/predict/zel_regression_table.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/predict/zel_regression_test_support.h"

namespace zel_regression_classes_test {

using regressiontest::MessageScope;

// Fills regression tables through addNumericTerm and addCategoricalTerm and reads them back by a
// running term number that crosses the predictors. Terms are gathered under their predictor's
// name; a zero coefficient or an exponent of 0 is accepted but yields no term. A refused call
// returns -2, and a MessageScope made beforehand holds the numbers it reported. The copy, the
// linearity flags and the coefficient table get the same treatment, while the dumps are read
// through a ZELDiagnosticCapture that has to exist before print runs.
TEST(RegressionTable, StoresExponentsUpTo127AndRefusesTheRest) {
    struct Case {
        long exponent;
        short status;
        long message;   // 0: none
    } cases[] = {
        {0, 0, 0}, {1, 0, 0}, {127, 0, 0}, {128, -2, 7503}, {-1, -2, 7505}, {129, -2, 7505},
    };
    for (const auto& c : cases) {
        // A new scope for each case keeps number() from returning the message of the case before.
        MessageScope messages;
        ZELRegressionTable t;
        EXPECT_EQ(c.status, t.addNumericTerm("x", c.exponent, 2.5, 1.0, 0.5)) << c.exponent;
        // The first exponent past the limit has a message of its own: 128 gives 7503, while 129
        // and -1 give 7505.
        if (c.message != 0) { EXPECT_EQ(c.message, messages.number()) << c.exponent; }
        ASSERT_EQ(1, t.predictorCount()) << "the predictor is created in any case";
        // The highest exponent is kept even for a refused term: after 129 fails, maxExponent is
        // 129. A negative exponent leaves it at 0.
        EXPECT_EQ(c.exponent > 0 ? c.exponent : 0, t.maxExponent()) << c.exponent;
        // Exponent 0 is stored but is no term.
        EXPECT_EQ(c.status == 0 && c.exponent > 0 ? 1 : 0, t.termCount()) << c.exponent;
        ZELRegressionTerm term;
        if (t.termCount() == 1) {
            ASSERT_TRUE(t.term(0, term));
            EXPECT_EQ(c.exponent, term.exponent);
            EXPECT_EQ(2.5, term.coefficient);
            EXPECT_EQ(1.0, term.mean);
        }
    }
}

TEST(RegressionTable, Accepts128CategoricalValuesAndRefusesThe129th) {
    MessageScope messages;
    ZELRegressionTable t;
    // The shared name "c" puts the values into one predictor, where the limit applies. Coefficient
    // 1.0 + i makes each value recognisable later.
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(0, t.addCategoricalTerm("c", "v" + std::to_string(i), 1.0 + i, 1.0)) << i;
    }
    EXPECT_EQ(-2, t.addCategoricalTerm("c", "v128", 9.0, 1.0));
    // One refusal reports twice, first 7503 and then 7505, both as errors.
    EXPECT_EQ((std::vector<std::string>{"7503 (E)", "7505 (E)"}), messages.reported());
    EXPECT_EQ(128, t.termCount());
    ZELRegressionTerm last;
    // The refused value disturbs nothing before it: term 127 is still "v127" with 1.0 + 127 = 128.
    ASSERT_TRUE(t.term(127, last));
    EXPECT_STREQ("v127", last.value.c_str());
    EXPECT_EQ(128.0, last.coefficient);
}

TEST(RegressionTable, EnumeratesTermsOverPredictorsWithAndWithoutTerms) {
    ZELRegressionTable t;
    // Exponent 2 goes in before exponent 1 on purpose: the terms come out by exponent, not in
    // order of arrival.
    ASSERT_EQ(0, t.addNumericTerm("a", 2, 0.5, 3.0, 0.9));
    ASSERT_EQ(0, t.addNumericTerm("a", 1, 2.0, 0.0, 0.2));
    ASSERT_EQ(0, t.addNumericTerm("zero", 1, 0.0, 0.0, 1.0));   // no terms
    ASSERT_EQ(0, t.addCategoricalTerm("c", "p", 1.5, 0.7));
    ASSERT_EQ(0, t.addCategoricalTerm("c", "q", 0.0, 0.7));     // no term
    ASSERT_EQ(0, t.addCategoricalTerm("c", "r", -1.0, 0.4));
    ASSERT_EQ(3, t.predictorCount());
    // "a" gives two terms, "zero" none and "c" two, since "q" has coefficient 0. A predictor
    // without terms still counts as a predictor.
    ASSERT_EQ(4, t.termCount());
    struct Want {
        const char* name;
        int numeric;
        long exponent;
        double coefficient;
        const char* value;
        // The terms of one predictor share one probability: "a" was given 0.9 and then 0.2, and
        // both of its terms show 0.2.
        double probability;
    } want[] = {
        {"a", 1, 1, 2.0, "", 0.2}, {"a", 1, 2, 0.5, "", 0.2}, {"c", 0, 0, 1.5, "p", 0.4}, {"c", 0, 0, -1.0, "r", 0.4},
    };
    // Numbers 0 and 1 fall into "a", 2 and 3 into "c"; "zero" and "q" take up no number.
    for (long n = 0; n < 4; ++n) {
        ZELRegressionTerm term;
        ASSERT_TRUE(t.term(n, term)) << n;
        EXPECT_STREQ(want[n].name, term.name.c_str()) << n;
        EXPECT_EQ(want[n].numeric, term.numeric) << n;
        EXPECT_EQ(want[n].numeric, t.isNumericTerm(n)) << n;
        EXPECT_EQ(!want[n].numeric, t.isCategoricalTerm(n)) << n;
        EXPECT_EQ(want[n].exponent, term.exponent) << n;
        EXPECT_EQ(want[n].coefficient, term.coefficient) << n;
        EXPECT_STREQ(want[n].value, term.value.c_str()) << n;
        EXPECT_DOUBLE_EQ(want[n].probability, term.probability) << n;
    }
    ZELRegressionTerm beyond;
    EXPECT_FALSE(t.term(4, beyond));
    EXPECT_FALSE(t.term(-1, beyond));
    EXPECT_EQ(0, t.predictorTermCount(1));
    // Importance is one minus the probability: 1 - 0.2 = 0.8.
    EXPECT_DOUBLE_EQ(0.8, t.importance(0));
}

TEST(RegressionTable, CopyReversesPredictorsAndCategoricalValues) {
    ZELRegressionTable source;
    source.setIntercept(4.5);
    source.setTargetName("y");
    ASSERT_EQ(0, source.addNumericTerm("A", 1, 2.0, 1.0, 0.3));
    ASSERT_EQ(0, source.addNumericTerm("A", 0, 7.0, 0.0, 0.3));   // exponent 0: not copied
    ASSERT_EQ(0, source.addCategoricalTerm("B", "u", 1.0, 0.6));
    ASSERT_EQ(0, source.addCategoricalTerm("B", "v", 2.0, 0.6));
    ASSERT_EQ(0, source.addNumericTerm("C", 1, 0.0, 0.0, 0.1));   // no terms: not copied
    // Starts at a failure value, so the 0 below can only come from the constructor.
    short status = -1;
    ZELRegressionTable copy(status, source);
    EXPECT_EQ(0, status);
    EXPECT_EQ(4.5, copy.intercept());
    EXPECT_STREQ("y", copy.targetName().c_str());
    // "C" has no terms and is dropped, which leaves "B" and "A" in reversed order.
    ASSERT_EQ(2, copy.predictorCount());
    EXPECT_STREQ("B", copy.predictorName(0).c_str());
    EXPECT_STREQ("A", copy.predictorName(1).c_str());
    ZELRegressionTerm first, second;
    ASSERT_TRUE(copy.term(0, first));
    ASSERT_TRUE(copy.term(1, second));
    EXPECT_STREQ("v", first.value.c_str());
    EXPECT_STREQ("u", second.value.c_str());
    EXPECT_DOUBLE_EQ(0.4, copy.importance(0));
    EXPECT_DOUBLE_EQ(0.7, copy.importance(1));
    // Two values of "B" and exponent 1 of "A" make three.
    EXPECT_EQ(3, copy.termCount());
}

TEST(RegressionTable, LaterTermsOfOneNameReplaceEarlierOnes) {
    ZELRegressionTable t;
    ASSERT_EQ(0, t.addNumericTerm("x", 1, 2.0, 5.0, 1.0));
    // The same name and exponent overwrite coefficient and mean in place, so the count stays at
    // one.
    ASSERT_EQ(0, t.addNumericTerm("x", 1, 3.0, 6.0, 1.0));
    ZELRegressionTerm term;
    ASSERT_EQ(1, t.termCount());
    ASSERT_TRUE(t.term(0, term));
    EXPECT_EQ(3.0, term.coefficient);
    EXPECT_EQ(6.0, term.mean);

    // Numeric, then categorical terms: only the categorical ones stay, and
    // the probability starts afresh.
    ASSERT_EQ(0, t.addNumericTerm("m", 1, 1.0, 0.0, 0.1));
    ASSERT_EQ(0, t.addCategoricalTerm("m", "k", 4.0, 0.5));
    // Index 1 is "m", because "x" came first and holds index 0.
    EXPECT_EQ(1, t.isCategoricalPredictor(1));
    EXPECT_EQ(1, t.predictorTermCount(1));
    EXPECT_DOUBLE_EQ(0.5, t.importance(1));
}

TEST(RegressionTable, LinearityFollowsTheHighestExponentEverAdded) {
    struct Case {
        long exponent;
        double coefficient;
        int linear;
    } cases[] = {{1, 1.0, 1}, {2, 1.0, 0}, {2, 0.0, 0}, {0, 1.0, 1}};
    for (const auto& c : cases) {
        ZELRegressionTable t;
        ASSERT_EQ(0, t.addNumericTerm("x", c.exponent, c.coefficient, 0.0, 1.0));
        // A term of exponent 2 with coefficient 0 adds no term, yet it makes the table polynomial,
        // since the exponent alone decides.
        EXPECT_EQ(c.linear, t.isLinear()) << c.exponent << " " << c.coefficient;
        EXPECT_EQ(!c.linear, t.isPolynomial()) << c.exponent << " " << c.coefficient;
    }
}

TEST(RegressionTable, RefusesThe1025thPredictor) {
    MessageScope messages;
    ZELRegressionTable t;
    for (int i = 0; i < ZELRegressionTable::cvMaxPredictors; ++i) {
        // Each name is new, because a known name would extend its predictor instead of using up a
        // place.
        ASSERT_EQ(0, t.addNumericTerm(ZELString(("f" + std::to_string(i)).c_str()), 1, 1.0, 0.0, 1.0));
    }
    EXPECT_EQ(-2, t.addNumericTerm("one more", 1, 1.0, 0.0, 1.0));
    EXPECT_EQ(7503, messages.number());
    // Here the refused predictor is not created, unlike the one whose exponent is refused.
    EXPECT_EQ(1024, t.predictorCount());
}

TEST(CoefficientTable, ReadsZeroOutsideWhatWasSet) {
    ZELCoefficientTable c;
    EXPECT_EQ(0.0, c.get(0));
    ASSERT_EQ(0, c.set(5, 2.0));
    EXPECT_EQ(5, c.lastIndex());
    EXPECT_EQ(2.0, c.get(5));
    // Index 3 lies in the gap below the only index set; such gaps read as 0.0 like everything
    // beyond the end.
    EXPECT_EQ(0.0, c.get(3));
    EXPECT_EQ(0.0, c.get(6));
    EXPECT_EQ(0.0, c.get(-1));
    EXPECT_EQ(0.0, c.get(1000));
}

TEST(RegressionPrint, DumpsEveryPredictorThroughTheDiagnostics) {
    ZELRegressionTable t;
    ASSERT_EQ(0, t.addNumericTerm("x", 2, 0.5, 3.0, 1.0));
    ASSERT_EQ(0, t.addCategoricalTerm("c", "A", 1.5, 1.0));
    ZELDiagnosticCapture capture;
    t.print();
    // The dump runs through the exponents from 1 to the highest, so exponent 1 appears with
    // coefficient 0 although it was never added. Categorical terms show their value in place of
    // exponent and mean.
    EXPECT_EQ("Name: x\nCoefficient: 0\tExponent: 1\tMean: 0\nCoefficient: 0.5\tExponent: 2\tMean: 3\n"
              "Name: c\nCoefficient: 1.5\tValue: A\n",
              capture.text());
    ZELRegressionDocument empty;
    // Drops the table's dump so that the next comparison sees the document's line alone.
    capture.clear();
    empty.print();
    EXPECT_EQ("No model loaded\n", capture.text());
}

}  // namespace zel_regression_classes_test
