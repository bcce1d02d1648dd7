// The normalisation filter.
#include "engines/neural/zel_neural_normalize_filter.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_numeric_field.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_memory_input.h"

namespace zel_neural_normalize_filter_test {

// Checks how the filter scales numeric input fields to 0..1 and the target to 0.1..0.9, how it
// treats outliers, missing values and constant fields, and how scaled values are turned back. The
// row tests queue records in a MemoryInput, open the filter and fetch through it. The filter
// overwrites the values in the upstream's own field objects, so the assertions read the fields of
// the input, and restoreRawValues puts the fetched values back into the same objects. The range
// and denormalize tests need no rows.
const double kNaN = std::nan("");

// Statistics of a continuous field: values seen from minimum to maximum with
// the mean, buckets from lowest to highest.
void giveStatistics(ZELNumericField* f, double minimum, double mean, double maximum,
                    double lowest, double highest) {
    // A test may call this again on a field that Fixture has already prepared, so the old
    // statistics are freed before they are replaced.
    delete f->contStatistics;
    f->contStatistics = new ZELContinuousStatistics(4, 0, lowest, highest, ZEL_ABSOLUTE);
    f->contStatistics->lowestLimit = lowest;
    f->contStatistics->highestLimit = highest;
    f->contStatistics->minimumValue = minimum;
    f->contStatistics->maximumValue = maximum;
    f->contStatistics->meanValue = mean;
    f->contStatistics->basicStatistics = 1;
}

// One input field "in" and one target "t", both (0, 5, 20), and a
// categorical field; the rows given.
struct Fixture {
    explicit Fixture(int outlierMode, int mode = 1) : input({"in", "t"}, {"cat"}), filter(&input) {
        giveStatistics(input.num(0), 0, 5, 20, 0, 20);
        giveStatistics(input.num(1), 0, 5, 20, 0, 20);
        filter.setOutlierMode(outlierMode);
        // The array lives only until the constructor returns, while the filter is used long after,
        // so the tests count on setFields not holding on to it.
        std::unique_ptr<ZELArray<ZELField*>> fields(
            makeArray<ZELField*>({input.num(0), input.cat(0)}));
        // The target is passed apart from the field list. Success is 1 here, whereas open answers
        // 0 for success.
        EXPECT_EQ(1, filter.setFields(fields.get(), mode, input.num(1), 1));
    }
    // Must stay declared before the filter, which is constructed with its address and has to be
    // destroyed first.
    MemoryInput input;
    ZELNeuralNormalizeFilter filter;
};

// The scale is linear in two pieces that meet at the mean: 2.5 lies halfway between 0 and 5 and
// gives 0.25, 12.5 lies halfway between 5 and 20 and gives 0.75. The target is squeezed to 0.1 +
// 0.8 times that, so 0.3 and 0.7. Outlier modes 0 and 3 clip to the nearer end and keep the value
// valid; mode 2 puts in the middle, 0.5, and marks it invalid.
TEST(NeuralNormalizeFilter, NormalizesInputsAndTargetAroundTheMiddle) {
    struct Case {
        double value;
        int outlierMode;
        double input;
        int inputValid;
        double target;
        int targetValid;
    } cases[] = {
        {-1, 0, 0, 1, 0.1, 1},       {-1, 3, 0, 1, 0.1, 1},       {-1, 2, 0.5, 0, 0.5, 0},
        {0, 0, 0, 1, 0.1, 1},        {2.5, 0, 0.25, 1, 0.3, 1},   {5, 0, 0.5, 1, 0.5, 1},
        {12.5, 0, 0.75, 1, 0.7, 1},  {20, 0, 1, 1, 0.9, 1},       {20, 2, 1, 1, 0.9, 1},
        {25, 0, 1, 1, 0.9, 1},       {25, 3, 1, 1, 0.9, 1},       {25, 2, 0.5, 0, 0.5, 0},
        {kNaN, 0, 0, 0, 0.1, 0},     // missing: normalized from 0, stays invalid
    };
    for (const Case& c : cases) {
        Fixture f(c.outlierMode);
        // The same number goes into both columns, so one row checks the input scale and the target
        // scale together.
        f.input.add({c.value, c.value}, {"k"});
        ASSERT_EQ(0, f.filter.open());
        ASSERT_EQ(1, f.filter.getNextRecord());
        ZELNumericField* in = f.input.num(0);
        ZELNumericField* t = f.input.num(1);
        EXPECT_NEAR(c.input, in->value, 1e-12) << c.value << " mode " << c.outlierMode;
        EXPECT_EQ(c.inputValid, in->isValidValue()) << c.value << " mode " << c.outlierMode;
        EXPECT_NEAR(c.target, t->value, 1e-12) << c.value << " mode " << c.outlierMode;
        EXPECT_EQ(c.targetValid, t->isValidValue()) << c.value << " mode " << c.outlierMode;
        EXPECT_STREQ("k", f.input.cat(0)->getStringValue());
        EXPECT_EQ(0, f.filter.getNextRecord());
    }
}

// With minimum, mean and maximum all 3 there is no width to interpolate over. Values up to 3 give
// 0 and values above give 1, except in mode 2, where 4 is an outlier and becomes an invalid 0.5.
TEST(NeuralNormalizeFilter, AConstantFieldGivesTheLowerBoundOrTheUpper) {
    struct Case {
        double value;
        int outlierMode;
        double input;
        int valid;
    } cases[] = {{3, 0, 0, 1}, {3, 2, 0, 1}, {4, 0, 1, 1}, {4, 2, 0.5, 0}, {2, 0, 0, 1}};
    for (const Case& c : cases) {
        Fixture f(c.outlierMode);
        giveStatistics(f.input.num(0), 3, 3, 3, 3, 3);
        std::unique_ptr<ZELArray<ZELField*>> fields(makeArray<ZELField*>({f.input.num(0)}));
        // Configures the filter a second time, now with the changed statistics and no target.
        f.filter.setFields(fields.get(), 1, nullptr, 0);
        f.input.add({c.value, 0});
        (void)f.filter.open();
        f.filter.getNextRecord();
        EXPECT_NEAR(c.input, f.input.num(0)->value, 1e-12) << c.value << " mode " << c.outlierMode;
        EXPECT_EQ(c.valid, f.input.num(0)->isValidValue()) << c.value;
    }
}

// A discrete field takes its ends from the unsorted value list, and its middle is the midpoint (1
// + 7) / 2 = 4, not the mean of the three values. A continuous field keeps its mean, 6, as the
// middle; the mode only chooses between the values seen and the bucket limits.
TEST(NeuralNormalizeFilter, RangesByFieldTypeAndOutlierMode) {
    ZELNumericField disc("d", 10, ZEL_DISCRETE_NUMERIC);
    std::unique_ptr<ZELArray<double>> values(makeArray<double>({3, 1, 7}));
    disc.setValueRange(values.get());
    ZELNumericField cont("c", 10, ZEL_CONTINUOUS);
    giveStatistics(&cont, 1, 6, 19, 0, 20);
    ZELNumericField bare("b", 10, ZEL_CONTINUOUS);
    struct Case {
        const char* what;
        const ZELField* field;
        int mode;
        double lo, middle, hi;
    } cases[] = {
        {"discrete", &disc, 0, 1, 4, 7},        {"discrete, mode 2", &disc, 2, 1, 4, 7},
        {"values seen", &cont, 0, 1, 6, 19},    {"bucket range, mode 2", &cont, 2, 0, 6, 20},
        {"bucket range, mode 3", &cont, 3, 0, 6, 20}, {"no statistics", &bare, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Start values that no case expects show that all three results are written, even the
        // zeros of the field without statistics.
        double lo = -9, middle = -9, hi = -9;
        zelNeuralFieldRange(c.field, c.mode, lo, middle, hi);
        EXPECT_EQ(c.lo, lo) << c.what;
        EXPECT_EQ(c.middle, middle) << c.what;
        EXPECT_EQ(c.hi, hi) << c.what;
    }
}

// Inverts the target scale, 0.4 wide on each side of 0.5: 0.7 gives 5 + 0.2 / 0.4 x 15 = 12.5.
// Beyond 0.1 and 0.9 the outer slopes go on, so 1.0 gives 5 + 0.5 / 0.4 x 15 = 23.75.
TEST(NeuralNormalizeFilter, DenormalizeExtrapolatesWithoutClipping) {
    Fixture f(0);
    struct Case {
        double x, value;
    } cases[] = {{0.5, 5},    {0.1, 0},     {0.9, 20}, {0.7, 12.5},
                 {0.3, 2.5},  {1.0, 23.75}, {0.0, -1.25}};
    for (const Case& c : cases) EXPECT_NEAR(c.value, f.filter.denormalize(c.x), 1e-12) << c.x;
}

TEST(NeuralNormalizeFilter, RestoreRawValuesGivesValuesAndValidityBack) {
    Fixture f(2);
    f.input.add({25, kNaN}, {"k"});
    f.input.add({12.5, 5}, {nullptr});
    (void)f.filter.open();
    ASSERT_EQ(1, f.filter.getNextRecord());
    EXPECT_FALSE(f.input.num(0)->isValidValue());
    f.filter.restoreRawValues();
    EXPECT_EQ(25, f.input.num(0)->value);
    EXPECT_TRUE(f.input.num(0)->isValidValue());
    // A missing value comes back as 0 and invalid, not as NaN.
    EXPECT_EQ(0, f.input.num(1)->value);
    EXPECT_FALSE(f.input.num(1)->isValidValue());

    // The second fetch must save its own raw values; leftovers of the first row would show up
    // below as 25.
    ASSERT_EQ(1, f.filter.getNextRecord());
    EXPECT_EQ(0.75, f.input.num(0)->value);
    EXPECT_EQ(nullptr, f.input.cat(0)->getStringValue());
    f.filter.restoreRawValues();
    EXPECT_EQ(12.5, f.input.num(0)->value);
    EXPECT_EQ(5, f.input.num(1)->value);
}

// Mode 0 in setFields switches the filter off. The value 25 would be an invalid outlier under
// outlier mode 2, so seeing it valid and unchanged proves that no scaling took place.
TEST(NeuralNormalizeFilter, ADisabledFilterPassesEverythingThrough) {
    Fixture f(2, 0);
    f.input.add({25, 12.5}, {"k"});
    (void)f.filter.open();
    ASSERT_EQ(1, f.filter.getNextRecord());
    EXPECT_EQ(25, f.input.num(0)->value);
    EXPECT_EQ(12.5, f.input.num(1)->value);
    EXPECT_TRUE(f.input.num(0)->isValidValue());
    f.filter.restoreRawValues();   // nothing saved, nothing changed
    EXPECT_EQ(25, f.input.num(0)->value);
}

TEST(NeuralNormalizeFilter, OpenRewindsAnOpenUpstreamAndOpensAClosedOne) {
    Fixture f(0);
    f.input.add({1, 1});
    EXPECT_EQ(0, f.filter.open());
    EXPECT_EQ(1, f.input.opens);
    f.filter.getNextRecord();
    f.filter.getNextRecord();   // end of data
    EXPECT_EQ(0, f.filter.open());
    EXPECT_EQ(1, f.input.rewinds);
    f.input.close();
    EXPECT_EQ(0, f.filter.open());
    EXPECT_EQ(2, f.input.opens);
    // The caller owns the returned array. It lists the target too, although that was not in the
    // list given to setFields.
    std::unique_ptr<ZELArray<ZELField*>> shown(f.filter.getFields());
    EXPECT_EQ(3, shown->size());   // the upstream's fields
}

}  // namespace zel_neural_normalize_filter_test
