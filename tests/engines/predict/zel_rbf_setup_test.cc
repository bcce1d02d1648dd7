// tests/engines/predict/zel_rbf_setup_test.cc
// The set-up of RBF runs from the parameter holders: options, fractions,
// field names, the input chain's opening and the engine's input filter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_input_filter.h"
#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "tests/engines/predict/zel_rbf_setup_support.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_rbf_setup_test {

using rbfsetup::RunParameters;
using Strings = std::vector<std::string>;

// Put into a row to leave that field without a valid value.
const double kNone = std::nan("");

// x, y, z and the target t; rows 1..n with every value set.
TestSource source(long n) {
    // Row i holds i, 2i, 3i and i/2; row 4 is 4, 8, 12 and 2. With n = 0 the fields exist but
    // there are no rows, which the test of an empty input needs.
    std::vector<std::vector<double>> rows;
    for (long i = 1; i <= n; ++i) {
        const double v = static_cast<double>(i);
        rows.push_back({v, 2 * v, 3 * v, v / 2});
    }
    return TestSource({"x", "y", "z", "t"}, rows);
}

// Sets just the field names; training mode and the fractions come from the constructor of
// RunParameters. A test that wants another target or mode sets it after this call.
void training(RunParameters& p) {
    p.active({"x", "y"});
    p.supplementary({"z"});
    p.predicted("t");
}

TEST(RBFSetUp, ReadsTheOptionText) {
    struct Case {
        const char* options;
        double accuracy;
        int treatment;
        int optionGiven;
        const char* quantiles;
    } cases[] = {
        {"NORMALIZED_ERROR=5", 5.0, 0, 0, ""},
        {"NORMALIZED_ERROR=5 -outliers MissingValues", 3.5, 2, 1, ""},
        {"-outliers asIs", 3.5, 0, 0, ""},
        {"-quantiles 10;50;90", 3.5, 0, 0, "10;50;90"},
        {"", 3.5, 0, 0, ""},
    };
    for (const Case& c : cases) {
        TestSource src = source(4);
        RunParameters p(&src);
        training(p);
        p.options(c.options);
        // Comes after the RunParameters object was built, which has saved the earlier value and
        // restores it at the end of the case.
        ZELValuePredictionParameters::cvAccuracy = 3.5;
        zeltest::MessageScope messages;
        ZELRBFModel model;
        EXPECT_LE(0, model.setUp()) << c.options;
        EXPECT_DOUBLE_EQ(c.accuracy, model.accuracy) << c.options;
        EXPECT_EQ(c.treatment, model.outlierTreatment) << c.options;
        EXPECT_EQ(c.optionGiven, model.outliersOptionGiven) << c.options;
        EXPECT_STREQ(c.quantiles, model.quantileLimitsText.c_str()) << c.options;
    }
}

// The fractions 80 to 20 (4 to 1) are kept, while 200 to 10 (20 to 1) and the reversed 10 to 200
// are replaced by 200 and 100 with a warning. A fraction of 0 leads to the same values without any
// message.
TEST(RBFSetUp, ReplacesUnbalancedFractions) {
    struct Case {
        long in, out;
        int expectIn, expectOut;
        Strings messages;
    } cases[] = {
        {200, 10, 200, 100, {"3218 (W)"}},
        {10, 200, 200, 100, {"3219 (W)"}},
        {0, 100, 200, 100, {}},
        {80, 20, 80, 20, {}},
    };
    for (const Case& c : cases) {
        TestSource src = source(4);
        RunParameters p(&src);
        training(p);
        ZELPredictionParameters::cvInFraction = c.in;
        ZELPredictionParameters::cvOutFraction = c.out;
        zeltest::MessageScope messages;
        ZELRBFModel model;
        // A warning turns the return value into 1; without a message it is 0.
        EXPECT_EQ(c.messages.empty() ? 0 : 1, model.setUp()) << c.in << "/" << c.out;
        EXPECT_EQ(c.expectIn, model.inFraction);
        EXPECT_EQ(c.expectOut, model.outFraction);
        EXPECT_EQ(c.messages, messages.reported()) << c.in << "/" << c.out;
        if (!c.messages.empty()) {
            // The warning names the fractions that are now in force, not the ones that were given.
            EXPECT_EQ("200", messages.arg(1));
            EXPECT_EQ("100", messages.arg(2));
        }
    }
}

// In the first row y and t leave the supplementary list as active names, and the second z and the
// second x go as repeats, which makes four times 3205. Then t leaves the active list as the
// target, with 3206. In the second row one t goes as a repeat and the other as the target, with
// 3207. Both rows end with the same lists.
TEST(RBFSetUp, RemovesRepeatedAndConflictingNames) {
    struct Case {
        Strings active, supp, messages;
    } cases[] = {
        // An active name in the supplementary list leaves that list first.
        {{"x", "x", "y", "t"}, {"y", "z", "z", "t"}, {"3205 (W)", "3205 (W)", "3205 (W)", "3205 (W)", "3206 (W)"}},
        {{"x", "y"}, {"z", "t", "t"}, {"3205 (W)", "3207 (W)"}},
    };
    for (const Case& c : cases) {
        TestSource src = source(4);
        RunParameters p(&src);
        p.active(c.active);
        p.supplementary(c.supp);
        p.predicted("t");
        zeltest::MessageScope messages;
        ZELRBFModel model;
        EXPECT_EQ(1, model.setUp());
        EXPECT_EQ(c.messages, messages.reported());
        EXPECT_EQ((Strings{"x", "y"}), rbfsetup::names(model.activeFieldNames));
        EXPECT_EQ((Strings{"z"}), rbfsetup::names(model.suppFieldNames));
        // The parameter holder's lists stay as they were read.
        EXPECT_EQ(static_cast<long>(c.active.size()), ZELClusPredParameters::pcvActiveFields->size());
        ASSERT_NE(nullptr, model.continuousFields);
        // Two active fields, x and y, and one supplementary field, z. The target is kept apart
        // from both lists, as the source's own field object.
        EXPECT_EQ(2, model.continuousFields->size());
        EXPECT_EQ(1, model.suppContinuousFields->size());
        EXPECT_EQ(src.field(3), model.predictedNumericField);
        // The numeric active, supplementary and target fields are checked for outliers.
        EXPECT_EQ(4, model.outlierCheckFields->size());
    }
}

// Each case must stop with -2 and name its reason. The source has no field w, so message 3299
// carries that name, while 3279 has no argument.
TEST(RBFSetUp, RefusesRunsItCannotServe) {
    struct Case {
        const char* what;
        ZEL_UseMode mode;
        const char* target;
        long number;
        const char* argument;
    } cases[] = {
        {"application without output fields", ZEL_USE_APPLICATION, "t", 3279, ""},
        {"training without the predicted field", ZEL_USE_TRAINING, "w", 3299, "w"},
        {"test without the predicted field", ZEL_USE_TEST, "w", 3299, "w"},
    };
    for (const Case& c : cases) {
        TestSource src = source(4);
        RunParameters p(&src);
        training(p);
        // Overrides the target that training has just set.
        p.predicted(c.target);
        ZELClusPredParameters::cvUseMode = c.mode;
        zeltest::MessageScope messages;
        ZELRBFModel model;
        EXPECT_EQ(-2, model.setUp()) << c.what;
        EXPECT_EQ(c.number, messages.number()) << c.what;
        EXPECT_EQ(c.argument, messages.arg(1)) << c.what;
        // A refused set-up has not got as far as making the error field.
        EXPECT_EQ(nullptr, model.errorField) << c.what;
    }
}

// Both cases fill the statistics, so the first one shows that a value list takes precedence. The
// list is unsorted: its range -1.5 to 9.0 has to be found by looking at all four values.
TEST(RBFSetUp, ATestTakesTheTargetRangeFromItsValueListElseFromItsStatistics) {
    struct Case {
        const char* what;
        std::vector<double> listed;   // the target's value list, none when empty
        double minimum, maximum;
    } cases[] = {
        {"a value list", {4.0, -1.5, 9.0, 2.0}, -1.5, 9.0},
        {"statistics", {}, 3.0, 12.0},
    };
    for (const Case& c : cases) {
        TestSource src = source(4);
        ZELNumericField* t = src.field(3);
        // The upper limit given here is 20, but the values seen are 3 and 12. The expected range 3
        // to 12 is thus the observed one and not the limits.
        t->setStatistics(ZELContinuousStatistics(10, 0.0, 0.0, 20.0, ZEL_ABSOLUTE));
        t->contStatistics->update(3.0, 1, 1);
        t->contStatistics->update(12.0, 1, 1);
        if (!c.listed.empty()) {
            ZELArray<double> values(0.0, 4);
            for (double v : c.listed) values.addAsLast(v);
            t->setValueRange(&values);
        }
        RunParameters p(&src);
        training(p);
        ZELClusPredParameters::cvUseMode = ZEL_USE_TEST;
        zeltest::MessageScope messages;
        ZELRBFModel model;
        ASSERT_LE(0, model.setUp()) << c.what;
        EXPECT_EQ(c.minimum, model.targetMinimum) << c.what;
        EXPECT_EQ(c.maximum, model.targetMaximum) << c.what;
    }
}

// The fractions 200 and 100 ask for 300 records. With 50 there is room for 50 * 200 / 300 = 33 in
// the sample and the remaining 17 outside it; with 400 nothing changes. An unknown size brings
// message 3277 first and ends at 8 and 4, still two to one.
TEST(RBFSetUp, RescalesTheFractionsToASmallInput) {
    struct Case {
        const char* what;
        bool sized;
        long records;
        int in, out;
        Strings messages;
    } cases[] = {
        {"50 records", true, 50, 33, 17, {"3217 (I)"}},
        {"unknown size", false, 50, 8, 4, {"3277 (I)", "3217 (I)"}},
        {"enough records", true, 400, 200, 100, {}},
    };
    for (const Case& c : cases) {
        TestSource sized = source(c.records);
        std::vector<std::vector<double>> rows;
        for (long i = 1; i <= c.records; ++i) rows.push_back({1.0 * i, 2.0 * i, 3.0 * i, 0.5 * i});
        rbfsetup::UnsizedSource unsized({"x", "y", "z", "t"}, rows);
        // Both sources hold the same rows, so the cases with 50 records differ in nothing but the
        // announced size.
        ZELDataSourceInput* src = c.sized ? static_cast<ZELDataSourceInput*>(&sized) : &unsized;
        RunParameters p(src);
        training(p);
        zeltest::MessageScope messages;
        ZELRBFModel model;
        ASSERT_EQ(0, model.setUp()) << c.what;
        // The messages reported here are informational and leave the return at 0, unlike the
        // warnings of the set-up.
        EXPECT_EQ(0, model.openInput()) << c.what;
        EXPECT_EQ(c.in, model.inFraction) << c.what;
        EXPECT_EQ(c.out, model.outFraction) << c.what;
        EXPECT_EQ(c.messages, messages.reported()) << c.what;
        // Records must still come after openInput, also when the size was unknown.
        long delivered = 0;
        while (model.currentInput->getNextRecord()) ++delivered;
        EXPECT_LT(0, delivered) << c.what;
        model.currentInput->close();
    }
}

// The set-up succeeds because it needs just the fields. That there are no records is noticed by
// openInput, which fails with message 3270.
TEST(RBFSetUp, RefusesAnEmptyInput) {
    TestSource src = source(0);
    RunParameters p(&src);
    training(p);
    zeltest::MessageScope messages;
    ZELRBFModel model;
    ASSERT_EQ(0, model.setUp());
    EXPECT_EQ(-2, model.openInput());
    EXPECT_EQ(3270, messages.number());
    // The input chain exists even though openInput failed, so the test closes it before the model
    // and the source end.
    model.currentInput->close();
}

// The filter over a hand-made model: active a, b, c, d; target t.
struct FilterRun {
    // The filter takes the address of src in its member initializer, so src is declared before it.
    // The fifth column is the target and does not count towards the valued share of a record: the
    // second row has two of four active values.
    explicit FilterRun(int mode)
        : src({"a", "b", "c", "d", "t"},
              {{1, kNone, kNone, kNone, 5},       // a quarter valued: dropped in 0 and 1
               {1, 2, kNone, kNone, 5},           // half valued
               {1, 2, 3, 4, kNone}}),             // no target
          names(nullptr, 4) {
        for (const char* n : {"a", "b", "c", "d"}) names.addAsLast(const_cast<char*>(n));
        model.useMode = mode;
        model.sourceInput = &src;
        model.activeFieldNames = &names;
        model.predictedField = src.field(4);
        // The names and fields belong to this struct, so the model is marked as not owning them.
        model.ownsRunFields = 0;
        filter.attachModel(&model);
    }
    // Asks the source below the filter for its record number, which counts from 1 over all rows.
    // Dropped rows thus show as gaps. The open is checked with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::vector<long> delivered() {
        std::vector<long> rows;
        EXPECT_EQ(0, filter.open());
        while (filter.getNextRecord()) rows.push_back(src.getRecordNumber());
        return rows;
    }
    TestSource src;
    ZELArray<char*> names;
    ZELRBFModel model;
    ZELRBFInputFilter filter{&src};
};

// Training and test lose row 1, with one of four active values, and row 3, which has no target.
// Application needs neither and gets all three rows.
TEST(RBFInputFilter, DeliversTheRecordsTheUseModeCanUse) {
    struct Case {
        int mode;
        std::vector<long> rows;
    } cases[] = {
        {ZEL_USE_TRAINING, {2}},
        {ZEL_USE_TEST, {2}},
        {ZEL_USE_APPLICATION, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        FilterRun run(c.mode);
        EXPECT_EQ(c.rows, run.delivered()) << c.mode;
        // The progress counts the records read from the source, including those the filter drops,
        // so it is 3 in each mode.
        EXPECT_EQ(3, run.model.progressCount) << c.mode;
    }
}

// The limits are 0 and 100, so 99 stays valid while 100 and -1 become missing. In the last case
// the field is the target of a test and keeps its value, although 100 is outside.
TEST(RBFInputFilter, TreatsOutliersAsMissingUpToTheUpperLimit) {
    struct Case {
        int mode;
        double value;
        int valid;
    } cases[] = {
        {ZEL_USE_TRAINING, 99.0, 1},
        {ZEL_USE_TRAINING, 100.0, 0},     // the upper limit itself is outside
        {ZEL_USE_TRAINING, -1.0, 0},
        {ZEL_USE_TEST, 100.0, 1},         // a test keeps its target
    };
    for (const Case& c : cases) {
        TestSource src({"a", "t"}, {{1, c.value}});
        src.field(1)->setStatistics(ZELContinuousStatistics(10, 0.0, 0.0, 100.0, ZEL_ABSOLUTE));
        ZELArray<char*> names(nullptr, 2);
        names.addAsLast(const_cast<char*>("a"));
        ZELArray<ZELNumericField*> checked(nullptr, 2);
        checked.addAsLast(src.field(1));
        ZELRBFModel model;
        model.useMode = c.mode;
        model.sourceInput = &src;
        model.activeFieldNames = &names;
        // The field t is the target in the test case only. In the training cases a takes that
        // role, so t is checked like an ordinary field.
        model.predictedField = c.mode == ZEL_USE_TEST ? src.field(1) : src.field(0);
        // The same value the set-up gives for "-outliers MissingValues".
        model.outlierTreatment = 2;
        model.outlierCheckFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        model.outlierCheckFields->addAsLast(src.field(1));
        model.ownsRunFields = 0;
        ZELRBFInputFilter filter(&src);
        filter.attachModel(&model);
        ASSERT_EQ(0, filter.open());
        // An outlier costs the record this one value, not its delivery: a is still valued, so the
        // record arrives.
        ASSERT_EQ(1, filter.getNextRecord()) << c.value;
        // Reads the source's own field, since the filter marks the value invalid in place.
        EXPECT_EQ(c.valid, src.field(1)->isValidValue()) << c.mode << " " << c.value;
    }
}

}  // namespace zel_rbf_setup_test
