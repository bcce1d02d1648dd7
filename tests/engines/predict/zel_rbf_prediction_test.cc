// tests/engines/predict/zel_rbf_prediction_test.cc
// Scoring through the RBF engine: values, region ids, the quarter rule, the
// split tests, constant leaves and the distance of each kind of field.
// Expected values are computed here from the model's numbers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/predict/zel_rbf_test_support.h"
#include "stored/zel_result_string.h"

namespace zel_rbf_prediction_test {

using namespace rbftest;

const Field kX{"x"};

// Root only: one continuous x, centre 0, unit 1, weight 2.
std::string rootOnly(const std::string& attributes) {
    // A region is given as name, parent name, type, weight, centre, distance units and split
    // weights. An empty parent name marks the root.
    return rbfdoc::document({kX}, {{"1", "", "BRANCH", "2", {0}, {1}, {0}}}, attributes);
}

// A root on x (centre 5, unit 1, split weight 2, weight 1) with two sons.
std::string rootWithSons(const Region& first, const Region& second, const std::string& attributes = "") {
    // Both regions passed in must name "1" as their parent. Their order decides the sons: the
    // first is son 0, taken when 2 (x - 5) is above 0, and the second is son 1.
    return rbfdoc::document({kX}, {{"1", "", "BRANCH", "1", {5}, {1}, {2}}, first, second}, attributes);
}

// The serializer hands over a char array that the caller must free with delete[], hence the
// unique_ptr. The text is copied into the returned string before the array goes.
std::string serialized(const ZELModelPredictedValue& record) {
    std::unique_ptr<char[]> text(zelModelPredictedValueSerialize(&record));
    return text.get();
}

TEST(RBFPrediction, RootOnlyModelPredictsTheWeightedBasisPlusTheOffset) {
    MessageScope messages;
    RBFHandle h(rootOnly("meanPredictedValue=\"0.5\""));
    ASSERT_EQ(0, h.status);
    const ZELModelPredictedValue r = h.fetch(row({{"x", "1"}}));
    // The squared distance is (0 - 1)^2 / 1 = 1 over one valued dimension, so the output is 0.5 +
    // 2 * 0.36788, about 1.23576. The literal below pins the same number independently of std::exp
    // in the test.
    EXPECT_EQ(0.5 + 2 * std::exp(-1.0), r.predictedValue);
    EXPECT_EQ(1.2357588823428847, r.predictedValue);
    EXPECT_EQ(1, r.predictedValueSet);
    EXPECT_EQ(1, r.regionId);
    EXPECT_EQ(1, r.regionIdSet);
    // The serialized text has 16 significant digits, one fewer than the literal above, so its last
    // digit is rounded.
    EXPECT_EQ("<predVal>1.235758882342885</predVal><RegionID>1</RegionID>", serialized(r));
}

TEST(RBFPrediction, ARowWithoutValueGivesNoPredictionAndSaysSo) {
    MessageScope messages;
    RBFHandle h(rootOnly("meanPredictedValue=\"0.5\""));
    ASSERT_EQ(0, h.status);
    // The capture starts after the model is opened, so the count of 1 covers the fetch alone.
    ZELDiagnosticCapture captured;
    const ZELModelPredictedValue r = h.fetch("<row><column name=\"x\" null=\"true\"/></row>");
    // The unset value is DBL_MIN, the smallest positive normal double, and not the -DBL_MAX that
    // predict itself returns. The Set flags tell whether a value counts.
    EXPECT_EQ(DBL_MIN, r.predictedValue);
    EXPECT_EQ(0, r.predictedValueSet);
    EXPECT_EQ(0, r.regionId);
    EXPECT_EQ(0, r.regionIdSet);
    EXPECT_EQ("Fetch - record is invalid", captured.text());
    EXPECT_EQ(1, captured.count());
    // With both flags at 0, neither element is written.
    EXPECT_EQ("", serialized(r));
    // The next row is scored again from nothing.
    EXPECT_EQ(1, h.fetch(row({{"x", "0"}})).predictedValueSet);
}

TEST(RBFPrediction, WithoutMeanPredictedValueTheOutputIsBare) {
    MessageScope messages;
    RBFHandle h(rootOnly(""));
    ASSERT_EQ(0, h.status);
    EXPECT_EQ(0.0, h.model().targetOffset);
    EXPECT_EQ(0, h.model().numberOfPredictedValues);
    // x = -1 is as far from centre 0 as x = 1, so the basis is again exp(-1), this time with no
    // offset added.
    EXPECT_EQ(2 * std::exp(-1.0), h.fetch(row({{"x", "-1"}})).predictedValue);
}

// One valued field of four is exactly a quarter and predicts; one of five is 20 percent and does
// not.
TEST(RBFPrediction, AQuarterOfTheDimensionsValuedIsEnough) {
    MessageScope messages;
    struct Case {
        int fields;
        bool predicts;
    } cases[] = {{4, true}, {5, false}};
    for (const Case& c : cases) {
        std::vector<Field> fields;
        std::vector<double> zeros;
        std::vector<double> ones;
        for (int i = 0; i < c.fields; ++i) {
            fields.push_back({"f" + std::to_string(i)});
            zeros.push_back(0);
            ones.push_back(1);
        }
        RBFHandle h(rbfdoc::document(fields, {{"1", "", "BRANCH", "3", zeros, ones, zeros}}));
        ASSERT_EQ(0, h.status);
        // The other columns are missing: the feeder's warning is the status.
        const ZELModelPredictedValue r = h.fetch(row({{"f0", "2"}}), 1);
        EXPECT_EQ(c.predicts ? 1 : 0, r.predictedValueSet) << c.fields;
        int predicted = -1;
        double minDistance = 0;
        // The fields still hold the fetched row, so a direct call to predict shows the output and
        // distance behind the record.
        const double output = h.network().predict(predicted, minDistance);
        if (c.predicts) {
            // The distance (0 - 2)^2 = 4 is divided by the one dimension that has a value, not by
            // all four.
            EXPECT_EQ(3 * std::exp(-(4.0 / 1)), output);
            EXPECT_EQ(4.0, minDistance);
            EXPECT_EQ(1, predicted);
        } else {
            // A refused row leaves fixed marks: the lowest double as output, the largest as
            // distance, and 0 in the flag that started at -1.
            EXPECT_EQ(-DBL_MAX, output);
            EXPECT_EQ(DBL_MAX, minDistance);
            EXPECT_EQ(0, predicted);
        }
    }
}

TEST(RBFPrediction, TheSplitTestChoosesTheSonAndTheRegionId) {
    MessageScope messages;
    // Leaves 2 and 3 carry centres 7 and 3 (unit 1, weights 0.5 and 0.25).
    RBFHandle h(rootWithSons({"2", "1", "LEAF", "0.5", {7}, {1}, {0}}, {"3", "1", "LEAF", "0.25", {3}, {1}, {0}}));
    ASSERT_EQ(0, h.status);
    EXPECT_EQ(0, h.network().hasConstantRegions);
    // Every centre adds to the output, including that of the leaf not reached; the split test only
    // picks the region id. The terms are added in centre order because EXPECT_EQ compares exactly
    // and the order can change the last bit.
    auto value = [](double x) {
        return 1 * std::exp(-(5 - x) * (5 - x)) + 0.5 * std::exp(-(7 - x) * (7 - x)) +
               0.25 * std::exp(-(3 - x) * (3 - x));
    };
    struct Case {
        const char* x;
        double value;
        int region;
    } cases[] = {
        {"6", value(6), 2},     // split sum 2 (x - 5) above 0: son 0
        {"5", value(5), 3},     // exactly 0: son 1
        {"4.5", value(4.5), 3},
    };
    for (const Case& c : cases) {
        const ZELModelPredictedValue r = h.fetch(row({{"x", c.x}}));
        EXPECT_EQ(c.value, r.predictedValue) << c.x;
        EXPECT_EQ(c.region, r.regionId) << c.x;
    }
}

// For x = 6 the split sum is 2, so constant leaf 2 answers with 3.25 plus the offset and no basis
// is added. For x = 4 the sum is -2, so leaf 3 is reached and the root and leaf 3 each add exp(-1)
// times their weight.
TEST(RBFPrediction, AConstantLeafGivesItsValueWhateverTheCentres) {
    MessageScope messages;
    RBFHandle h(rootWithSons({"2", "1", "CONSTANT", "3.25", {}, {}, {}}, {"3", "1", "LEAF", "0.25", {3}, {1}, {0}},
                             "meanPredictedValue=\"0.5\""));
    ASSERT_EQ(0, h.status);
    EXPECT_EQ(1, h.network().hasConstantRegions);
    // Only the root and leaf 3 have centres; the constant leaf has none.
    EXPECT_EQ(2, h.network().centres->size());
    ZELModelPredictedValue r = h.fetch(row({{"x", "6"}}));
    EXPECT_EQ(3.25 + 0.5, r.predictedValue);
    EXPECT_EQ(2, r.regionId);
    int predicted = 0;
    double minDistance = -1;
    h.network().predict(predicted, minDistance);
    // A constant leaf reports distance 0; the start value of -1 shows that predict wrote it.
    EXPECT_EQ(0.0, minDistance);
    r = h.fetch(row({{"x", "4"}}));
    EXPECT_EQ(0.5 + std::exp(-1.0) + 0.25 * std::exp(-1.0), r.predictedValue);
    EXPECT_EQ(3, r.regionId);
}

TEST(RBFPrediction, ACyclicDiscreteFieldTakesTheShorterWayRound) {
    MessageScope messages;
    const Field hour{"hour", Kind::DiscreteNumeric, {"1", "23"}};
    RBFHandle h(rbfdoc::document({hour}, {{"1", "", "BRANCH", "1", {23}, {1}, {0}}}));
    ASSERT_EQ(0, h.status);
    // The cycle is set by hand after opening and must be in place before the fetch. From 1 to 23
    // is 22 directly but 24 - 22 = 2 the other way round, which gives the squared distance 4.
    h.model().discreteNumericFields->get(0)->cycleLength = 24;
    EXPECT_EQ(std::exp(-4.0), h.fetch(row({{"hour", "1"}})).predictedValue);
    EXPECT_EQ(4.0, h.network().rootRegion->squaredDistance());
}

// The coordinates lie in blocks: a has 0 and 1, b has 2 to 4, c has 5 and 6. A row with q, g and t
// uses 0.7, 0.5 and 0.6, giving 0.09 + 0.25 + 0.16 = 0.5.
TEST(RBFPrediction, ACategoricalFieldAddsOnlyItsValuesCoordinate) {
    MessageScope messages;
    const Field a{"a", Kind::Categorical, {"p", "q"}};
    const Field b{"b", Kind::Categorical, {"r", "g", "b"}};
    const Field c{"c", Kind::Categorical, {"s", "t"}};
    // Units that are not 1 show that categories are not scaled.
    RBFHandle h(rbfdoc::document({a, b, c}, {{"1", "", "BRANCH", "1", {0.1, 0.7, 0.2, 0.5, 0.9, 0.3, 0.6},
                                               {2, 2, 2, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0}}}));
    ASSERT_EQ(0, h.status);
    ASSERT_EQ(7, h.model().numberOfDimensions);
    struct Case {
        std::string row;
        double distance;
        // A valued categorical field counts all its categories, so a and c without b make 2 + 2 =
        // 4.
        int valued;
        short status;   // 1: columns missing
    } cases[] = {
        {row({{"a", "q"}, {"b", "g"}, {"c", "t"}}), (0.7 - 1) * (0.7 - 1) + (0.5 - 1) * (0.5 - 1) + (0.6 - 1) * (0.6 - 1),
         7, 0},
        {row({{"a", "q"}, {"c", "t"}}), (0.7 - 1) * (0.7 - 1) + (0.6 - 1) * (0.6 - 1), 4, 1},   // b missing
        {row({{"b", "r"}}), (0.2 - 1) * (0.2 - 1), 3, 1},
    };
    for (const Case& k : cases) {
        const ZELModelPredictedValue r = h.fetch(k.row, k.status);
        EXPECT_EQ(k.valued, h.model().dimensionsWithValue) << k.row;
        EXPECT_EQ(k.distance, h.network().rootRegion->squaredDistance()) << k.row;
        EXPECT_EQ(std::exp(-(k.distance / k.valued)), r.predictedValue) << k.row;
    }
}

// The default unit is the root's. With 4 there, a son's x adds (1 - 3)^2 / 4 = 1; with 0 it adds
// nothing and a message is reported. The y term is 0 because centre and row are both 2.
TEST(RBFPrediction, AZeroUnitTakesTheDefaultUnitAndAZeroDefaultAddsNothing) {
    MessageScope messages;
    struct Case {
        double rootUnit;
        double distance;
        const char* text;
    } cases[] = {
        {4, (1 - 3.0) * (1 - 3.0) / 4, ""},
        {0, 0.0, "Zero default distance unit at index 0."},
    };
    for (const Case& c : cases) {
        RBFHandle h(rbfdoc::document(
            {kX, Field{"y"}}, {{"1", "", "BRANCH", "1", {0, 0}, {c.rootUnit, 1}, {1, 0}},
                               {"2", "1", "LEAF", "1", {1, 2}, {0, 1}, {0, 0}},
                               {"3", "1", "LEAF", "1", {1, 2}, {-1, 1}, {0, 0}}}));
        ASSERT_EQ(0, h.status);
        h.fetch(row({{"x", "3"}, {"y", "2"}}));
        for (long i = 1; i <= 2; ++i) {   // a unit of 0 and a negative one
            // A new capture for each son shows that each distance reports the message once.
            ZELDiagnosticCapture captured;
            EXPECT_EQ(c.distance, h.network().centres->get(i)->squaredDistance()) << c.rootUnit;
            EXPECT_EQ(c.text, captured.text());
            // A dimension left out of the distance for want of a unit still counts as valued.
            EXPECT_EQ(2, h.model().dimensionsWithValue);
        }
    }
}

// A supplementary field is no dimension. Zero valued dimensions out of zero would pass a plain
// test for at least a quarter, so the refusal needs checking on its own.
TEST(RBFPrediction, AModelWithoutDimensionsNeverPredicts) {
    MessageScope messages;
    RBFHandle h(rbfdoc::document({Field{"x", Kind::Continuous, {}, "supplementary"}},
                                 {{"1", "", "BRANCH", "1", {}, {}, {}}}));
    ASSERT_EQ(0, h.status);
    EXPECT_EQ(0, h.model().numberOfDimensions);
    EXPECT_EQ(0, h.fetch(row({{"x", "1"}})).predictedValueSet);
    int predicted = -1;
    double minDistance = 0;
    EXPECT_EQ(-DBL_MAX, h.network().predict(predicted, minDistance));
    EXPECT_EQ(0, predicted);
}

// The cases show limits of 0 and 10. As missing values, the lower limit is kept but the upper one
// is already out: 0 counts and 10 does not. As extreme values, 12 becomes 10 and -1 becomes 0.
TEST(RBFPrediction, OutliersAreMissingOrMovedToTheLimits) {
    MessageScope messages;
    struct Case {
        const char* treatment;
        const char* x;
        int valued;
        double value;
    } cases[] = {
        {"asMissingValues", "10", 0, 0},   {"asMissingValues", "9.99", 1, 9.99},
        {"asMissingValues", "0", 1, 0},    {"asMissingValues", "-0.5", 0, 0},
        {"asExtremeValues", "12", 1, 10},  {"asExtremeValues", "-1", 1, 0},
        {"asExtremeValues", "10", 1, 10},  {"asIs", "12", 1, 12},
    };
    for (const Case& c : cases) {
        RBFHandle h(rbfdoc::document({kX}, {{"1", "", "BRANCH", "1", {0}, {1}, {0}}}, "", c.treatment));
        ASSERT_EQ(0, h.status) << c.treatment;
        const ZELModelPredictedValue r = h.fetch(row({{"x", c.x}}));
        // -100 is no expected result, so a valued case passes only if getNumericValue has stored
        // something. For a missing value the number is not checked.
        double value = -100;
        EXPECT_EQ(c.valued, h.model().getNumericValue(h.model().continuousFields->get(0), value))
            << c.treatment << " " << c.x;
        // x is the only dimension, so an outlier treated as missing leaves nothing to predict
        // from.
        EXPECT_EQ(c.valued, r.predictedValueSet) << c.treatment << " " << c.x;
        if (c.valued) {
            EXPECT_EQ(c.value, value) << c.treatment << " " << c.x;
        }
    }
}

}  // namespace zel_rbf_prediction_test
