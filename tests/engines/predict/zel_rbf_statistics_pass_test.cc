// tests/engines/predict/zel_rbf_statistics_pass_test.cc
// The statistics pass of a training run over a small source: screening, the
// error field's layout, the offset and the failures that end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "tests/engines/predict/zel_rbf_setup_support.h"
#include "tests/kernel/data/zel_memory_input.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_rbf_statistics_pass_test {

using Strings = std::vector<std::string>;

// n rows: x = i, y = 4 (constant), t = target(i).
template <class Target>
TestSource rows(long n, Target target) {
    // Row 3 with the target i % 10, for instance, is {3, 4, 3}. The target function is called here
    // and not kept, so a lambda's captures need to live only until this returns.
    std::vector<std::vector<double>> r;
    for (long i = 1; i <= n; ++i) r.push_back({static_cast<double>(i), 4.0, target(i)});
    return TestSource({"x", "y", "t"}, r);
}

// Stops at the first negative status and returns it, so setUp, openInput and the pass can share a
// code and the message number tells them apart. A positive status is no failure: a good pass may
// return 1.
short run(ZELDataSourceInput& src, ZELRBFModel& model, const std::string& directory = "") {
    rbfsetup::RunParameters p(&src);
    if (!directory.empty()) p.workingDirectory(directory);
    p.active({"x", "y"});
    p.predicted("t");
    // The fractions are static members, shared by every model in the process, so each run writes
    // them before setUp rather than relying on what another test left.
    ZELPredictionParameters::cvInFraction = 80;
    ZELPredictionParameters::cvOutFraction = 20;
    short status = model.setUp();
    if (status < 0) return status;
    status = model.openInput();
    if (status < 0) return status;
    // The input stays open (rewound) for the passes that follow.
    return model.statisticsPass();
}

TEST(RBFStatisticsPass, ScreensTheInputsAndLaysOutTheErrorField) {
    // Over i = 1 to 100 each remainder 0 to 9 occurs ten times: the target sums to 450, and its
    // mean is the expected offset 4.5.
    TestSource src = rows(100, [](long i) { return static_cast<double>(i % 10); });
    zeltest::MessageScope messages;
    ZELRBFModel model;
    EXPECT_EQ(1, run(src, model));
    EXPECT_EQ(100, model.progressTotal);
    ASSERT_EQ(1, model.continuousFields->size());   // the constant y is no input
    // Compares pointers: the model works on the source's own field objects. The source is
    // therefore declared before the model, so that it is destroyed after it.
    EXPECT_EQ(src.field(0), model.continuousFields->get(0));
    EXPECT_EQ(1, model.numberOfDimensions);
    EXPECT_NEAR(4.5, model.targetOffset, 1e-12);
    const ZELContinuousStatistics* errors = model.errorField->contStatistics;
    ASSERT_NE(nullptr, errors);
    EXPECT_EQ(20, errors->numberOfBuckets);
    // Only the symmetry and the sign are fixed here, not the width: an error of zero must lie
    // midway between the limits.
    EXPECT_DOUBLE_EQ(-errors->lowestLimit, errors->highestLimit);
    EXPECT_LT(0.0, errors->highestLimit);
    const Strings reported = messages.reported();
    // Searched for instead of compared with a whole list, so that other messages may accompany the
    // warning.
    EXPECT_NE(reported.end(), std::find(reported.begin(), reported.end(), "3249 (W)"));
}

TEST(RBFStatisticsPass, EndsARunWithAConstantTarget) {
    TestSource src = rows(100, [](long) { return 7.5; });
    zeltest::MessageScope messages;
    ZELRBFModel model;
    EXPECT_EQ(-2, run(src, model));
    EXPECT_EQ(3272, messages.number());
    // The message carries the constant itself, 7.5 printed with three decimals.
    EXPECT_EQ("7.500", messages.arg(2));
}

TEST(RBFStatisticsPass, CountsTheRecordsOfAnInputOfUnknownSize) {
    std::vector<std::vector<double>> r;
    for (long i = 1; i <= 100; ++i) r.push_back({static_cast<double>(i), 4.0, static_cast<double>(i % 7)});
    rbfsetup::UnsizedSource src({"x", "y", "t"}, r);
    zeltest::MessageScope messages;
    ZELRBFModel model;
    // Rescaled to 12 records (10 in, 2 out), the run still trains on its 100.
    EXPECT_LE(0, run(src, model));
    // The total must be the number of records read, not the size of the rescaled sample.
    EXPECT_EQ(100, model.progressTotal);
    EXPECT_LT(0, model.maxPasses);
}

TEST(RBFStatisticsPass, ReadsAgainFromTheLookasideBufferAndLeavesNoFile) {
    struct Case {
        const char* what;
        double constantTarget;   // NaN: a varied target
        short status;
    } cases[] = {
        {"a run that goes on", std::nan(""), 1},
        {"a run that fails", 7.5, -2},
    };
    for (const Case& c : cases) {
        // Declared outside the block that holds the model: the directory must still exist when the
        // model's destructor has run, since only then is it checked for left-over files.
        SpillDir dir;
        ASSERT_FALSE(dir.path.empty());
        TestSource src = rows(100, [&c](long i) {
            // NaN compares unequal even to itself, so the varied case has to be recognised with
            // isnan.
            return std::isnan(c.constantTarget) ? static_cast<double>(i % 10) : c.constantTarget;
        });
        zeltest::MessageScope messages;
        {
            ZELRBFModel model;
            EXPECT_EQ(c.status, run(src, model, dir.path)) << c.what;
            // The buffer is expected after the failing run too, so that case also tests the
            // clean-up and not merely a run that never made a buffer.
            ASSERT_NE(nullptr, model.lookasideBuffer) << c.what;
            if (c.status >= 0) {
                // The second pass reads the buffer, not the source.
                const int reads = src.reads;
                // The source's read count was taken after the statistics pass, so reads made by
                // that pass do not matter; reading to the end must leave it unchanged.
                long delivered = 0;
                while (model.currentInput->getNextRecord()) ++delivered;
                EXPECT_LT(0, delivered) << c.what;
                EXPECT_EQ(reads, src.reads) << c.what;
                model.currentInput->close();
            }
        }
        EXPECT_TRUE(dir.files().empty()) << c.what;
    }
}

// Rows x = i, y = 4, t = i % 10, discrete numeric h (1 or 3, listed
// 1, 2, 3, 4) and g (5 or 6, open range), and a categorical colour (red or
// blue, listed red, green, blue, grey).
class ListedSource : public TestSource {
public:
    // The colour member is initialised before this body runs, so its address can be entered in the
    // field lists. Only h and colour get a value range here; g is left without one, which is the
    // open case.
    explicit ListedSource(long n) : TestSource({"x", "y", "t", "h", "g"}, rowsOf(n)) {
        for (size_t i : {3, 4}) field(i)->type = ZEL_DISCRETE_NUMERIC;
        ZELArray<double> hours(0.0, 4);
        for (double v : {1.0, 2.0, 3.0, 4.0}) hours.addAsLast(v);
        field(3)->setValueRange(&hours);
        ZELArray<char*> colours(nullptr, 4);
        for (const char* c : {"red", "green", "blue", "grey"}) colours.addAsLast(const_cast<char*>(c));
        colour.setValueRange(&colours);
        categoricalFields->addAsLast(&colour);
        allFields->addAsLast(&colour);
    }
    ZELCategoricalField colour{"colour", 8, ZEL_CATEGORICAL};

protected:
    // The position starts again with the base source's, so the first record after an open or a
    // rewind is red once more.
    short open2() override {
        at = 0;
        return TestSource::open2();
    }
    short rewind2() override {
        at = 0;
        return TestSource::rewind2();
    }
    // The position advances only when the base delivered a record. Position 0 is red and 1 is
    // blue, so odd x goes with red and even x with blue. At the end of the input the colour
    // becomes invalid.
    int getNextRecord2() override {
        const int got = TestSource::getNextRecord2();
        if (got) colour.setValue(at++ % 2 == 0 ? "red" : "blue");
        colour.setValidity(got);
        return got;
    }
    // Keeps the colours in step with the rows: after skipping 3 records from the start the next
    // one has position 3 and is blue.
    int skipRecord2(long n) override {
        at += n;
        return TestSource::skipRecord2(n);
    }

private:
    // Static because it is called for the base class's constructor argument, when the members of
    // this class do not exist yet. Row 3 is {3, 4, 3, 1, 6}, row 4 is {4, 4, 4, 3, 5}.
    static std::vector<std::vector<double>> rowsOf(long n) {
        std::vector<std::vector<double>> r;
        for (long i = 1; i <= n; ++i) {
            r.push_back({static_cast<double>(i), 4.0, static_cast<double>(i % 10), i % 2 ? 1.0 : 3.0,
                         i % 3 ? 5.0 : 6.0});
        }
        return r;
    }
    long at = 0;
};

// The caller owns the returned array and each text in it, so a text is copied before it is
// deleted. A null array gives an empty list.
Strings valuesOf(const ZELField* field) {
    std::unique_ptr<ZELArray<char*>> texts(field->getAllStringValues());
    Strings out;
    for (long i = 0; texts != nullptr && i < texts->size(); ++i) {
        out.emplace_back(texts->get(i));
        delete[] texts->get(i);
    }
    return out;
}

// As valuesOf, but the elements are plain numbers, so freeing the array is enough.
std::vector<double> numbersOf(const ZELNumericField* field) {
    std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
    std::vector<double> out;
    for (long i = 0; values != nullptr && i < values->size(); ++i) out.push_back(values->get(i));
    return out;
}

// Does the steps of run itself, because it needs more active fields than x and y.
TEST(RBFStatisticsPass, ClosesTheDiscreteValueRangesToTheValuesThatOccurred) {
    ListedSource src(100);
    zeltest::MessageScope messages;
    ZELRBFModel model;
    rbfsetup::RunParameters p(&src);
    p.active({"x", "y", "h", "g", "colour"});
    p.predicted("t");
    ZELPredictionParameters::cvInFraction = 80;
    ZELPredictionParameters::cvOutFraction = 20;
    ASSERT_LE(0, model.setUp());
    ASSERT_EQ(0, model.openInput());
    ASSERT_LE(0, model.statisticsPass());
    // A listed value that never occurred takes no dimension; an open range
    // is closed as it stands.
    EXPECT_EQ((Strings{"red", "blue"}), valuesOf(&src.colour));
    // The closed ranges keep the listed order: 2 and 4 drop out of h, as green and grey drop out
    // of colour.
    EXPECT_EQ((std::vector<double>{1, 3}), numbersOf(src.field(3)));
    EXPECT_EQ((std::vector<double>{5, 6}), numbersOf(src.field(4)));
    for (const ZELField* f : {static_cast<const ZELField*>(&src.colour), static_cast<const ZELField*>(src.field(3)),
                              static_cast<const ZELField*>(src.field(4))}) {
        EXPECT_EQ(1, f->valueRangeIsClosed()) << f->name;
    }
    // x, h, g and the two colours (the constant y is no input).
    EXPECT_EQ(5, model.numberOfDimensions);
    // The pass leaves the input open, so the test closes it.
    src.close();
}

TEST(RBFOutlierLimitsPass, CountsTheSampleAndLeavesTheSourceToTheStatisticsPass) {
    TestSource src = rows(100, [](long i) { return static_cast<double>(i % 10); });
    zeltest::MessageScope messages;
    ZELRBFModel model;
    rbfsetup::RunParameters p(&src);
    p.active({"x", "y"});
    p.predicted("t");
    p.options("-outliers MissingValues");
    ZELPredictionParameters::cvInFraction = 80;
    ZELPredictionParameters::cvOutFraction = 20;
    ASSERT_LE(0, model.setUp());
    ASSERT_EQ(ZEL_OUTLIERS_AS_MISSING_VALUES, model.outlierTreatment);
    ASSERT_EQ(0, model.openInput());
    // Cleared so that the count below belongs to the preliminary pass alone.
    model.progressCount = 0;
    EXPECT_EQ(0, model.outlierLimitsPass());
    EXPECT_EQ(80, model.progressCount);   // the records of its own sample
    // The limits stand, the counts start again.
    const ZELContinuousStatistics* x = src.field(0)->contStatistics;
    ASSERT_NE(nullptr, x);
    // Were the counts kept, the statistics pass would add its records to those of the sample.
    EXPECT_EQ(0, x->nbValidValues);
    EXPECT_LT(x->lowestLimit, x->highestLimit);
    EXPECT_EQ(ZEL_STATE_OPEN, src.getState());

    // The statistics pass, which runs the preliminary pass first, reads
    // every record and sizes the later passes by them alone.
    EXPECT_LE(0, model.statisticsPass());
    // 100 and not 180: the 80 records of the preliminary pass are not added to the total.
    EXPECT_EQ(100, model.progressTotal);
    EXPECT_LT(0, model.maxPasses);
    src.close();
}

TEST(RBFOutlierLimitsPass, LeavesTheLimitsOfAnInputOfUnknownSizeAsWithoutIt) {
    std::vector<int> limits;
    for (const char* options : {"", "-outliers MissingValues"}) {
        std::vector<std::vector<double>> r;
        for (long i = 1; i <= 200; ++i) r.push_back({static_cast<double>(i), 4.0, static_cast<double>(i % 7)});
        rbfsetup::UnsizedSource src({"x", "y", "t"}, r);
        zeltest::MessageScope messages;
        ZELRBFModel model;
        rbfsetup::RunParameters p(&src);
        p.active({"x", "y"});
        p.predicted("t");
        if (options[0] != '\0') p.options(options);
        ZELPredictionParameters::cvInFraction = 80;
        ZELPredictionParameters::cvOutFraction = 20;
        ASSERT_LE(0, model.setUp()) << options;
        ASSERT_EQ(0, model.openInput()) << options;
        ASSERT_LE(0, model.statisticsPass()) << options;
        EXPECT_EQ(200, model.progressTotal) << options;
        // Two entries per round: 0 and 1 come from the run without the option, 2 and 3 from the
        // run with it, so equal limits are compared two places apart.
        limits.push_back(model.maxPasses);
        limits.push_back(model.maxNumberOfCentres);
        src.close();
    }
    EXPECT_EQ(limits[0], limits[2]);
    EXPECT_EQ(limits[1], limits[3]);
}

}  // namespace zel_rbf_statistics_pass_test
