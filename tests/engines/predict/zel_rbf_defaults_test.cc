// tests/engines/predict/zel_rbf_defaults_test.cc
// Training limits from the data size and the screening of fields after the
// statistics pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/foundation/zel_string.h"
#include "tests/engines/predict/zel_rbf_setup_support.h"
#include "tests/kernel/results/zel_results_test_support.h"
#include "tests/kernel/zel_comma_locale.h"

namespace zel_rbf_defaults_test {

using Strings = std::vector<std::string>;

// Checks how a model fills in its training limits from the number of records, and which fields it
// keeps once their statistics are known. derive() sets up a fresh model from one Limits row, runs
// deriveTrainingDefaults() and copies status, limits and messages into a Derived, so a table row
// holds input and expectation side by side. The screening tests use Screened, whose fields get
// hand-made statistics before screenFields() runs. In the tables a status of -2 goes with an
// error, 1 with a warning, and 0 with no message or an information alone.
struct Limits {
    long size;
    int minRegionSize, minPasses, maxPasses, maxCentres;
    double accuracy;
};

// Messages hold the number and a severity letter, such as "3208 (W)", in the order they were
// reported; the same struct serves as expected and as actual outcome.
struct Derived {
    short status;
    int minRegionSize, minPasses, maxPasses, maxCentres;
    Strings messages;
    std::string arg1, arg2;
};

Derived derive(const Limits& in, long counted = 0) {
    rbfsetup::AnnouncedSource src(in.size);
    ZELRBFModel model;
    // The field array comes from src, which is declared before the model and therefore outlives
    // it.
    model.ownsRunFields = 0;
    model.sourceInput = &src;
    model.continuousFields = src.getContinuousFields();
    // The two fractions split the records 200 to 100, so two thirds train: 1000 records give 666
    // and 10 give 6, the region size expected in the last table row.
    model.inFraction = 200;
    model.outFraction = 100;
    model.minRegionSize = in.minRegionSize;
    model.minPasses = in.minPasses;
    model.maxPasses = in.maxPasses;
    model.maxNumberOfCentres = in.maxCentres;
    model.accuracy = in.accuracy;
    // Matters when the source announces no size (-1): the records counted so far then stand in for
    // it.
    model.progressTotal = static_cast<int>(counted);
    // The minimum region size goes into a static parameter as well as into the model. It is shared
    // by the whole process, so it is set back to 0 before returning and the next case starts from
    // the same state.
    ZELValuePredictionParameters::cvMinRegionSize = in.minRegionSize;
    zeltest::MessageScope messages;
    Derived out{};
    out.status = model.deriveTrainingDefaults();
    out.minRegionSize = model.minRegionSize;
    out.minPasses = model.minPasses;
    out.maxPasses = model.maxPasses;
    out.maxCentres = model.maxNumberOfCentres;
    out.messages = messages.reported();
    out.arg1 = messages.arg(1);
    out.arg2 = messages.arg(2);
    ZELValuePredictionParameters::cvMinRegionSize = 0;
    return out;
}

TEST(RBFTrainingDefaults, FollowTheDataSize) {
    struct Case {
        const char* what;
        Limits in;
        Derived expected;
    } cases[] = {
        // 666 training records, h = log2(1000 / 15) + 1 = 7, l = 3.
        {"no limits, accuracy 0", {1000, 15, 2, 0, 0, 0.0}, {0, 15, 2, 3, 8, {}, "", ""}},
        {"no limits, accuracy given", {1000, 15, 2, 0, 0, 5.0}, {0, 15, 2, 7, 128, {}, "", ""}},
        {"minimum passes 0", {1000, 15, 0, 0, 0, 0.0}, {0, 15, 2, 3, 8, {}, "", ""}},
        {"minimum passes 1", {1000, 15, 1, 0, 0, 0.0}, {1, 15, 2, 3, 8, {"3208 (W)"}, "2", ""}},
        {"minimum passes 5 with 8 centres", {1000, 15, 5, 0, 8, 0.0}, {1, 15, 3, 7, 8, {"3211 (W)"}, "8", "3"}},
        {"maximum passes below minimum", {1000, 15, 4, 3, 0, 0.0}, {1, 15, 4, 4, 128, {"3209 (W)"}, "4", ""}},
        {"minimum region size 0", {1000, 0, 2, 0, 0, 0.0}, {0, 15, 2, 3, 8, {"3210 (I)"}, "15", ""}},
        {"too few training records", {2, 15, 2, 0, 0, 0.0}, {-2, 15, 2, 0, 0, {"3220 (E)"}, "2", "11"}},
        {"fewer records than recommended", {10, 15, 2, 0, 0, 0.0}, {1, 6, 2, 2, 4, {"3220 (W)", "3210 (I)"}, "6", ""}},
    };
    // Without an accuracy the passes follow l, with one they follow h, and the centres are 2 to
    // the power of the passes: 3 passes give 8 centres, 7 give 128. A limit of 8 centres allows
    // just log2(8) = 3 splits in a row, which is why 5 minimum passes come down to 3.
    for (const Case& c : cases) {
        const Derived d = derive(c.in);
        EXPECT_EQ(c.expected.status, d.status) << c.what;
        EXPECT_EQ(c.expected.messages, d.messages) << c.what;
        // After an error the limits carry no meaning, so a failing row is compared on status and
        // messages alone.
        if (d.status < 0) continue;
        EXPECT_EQ(c.expected.minRegionSize, d.minRegionSize) << c.what;
        EXPECT_EQ(c.expected.minPasses, d.minPasses) << c.what;
        EXPECT_EQ(c.expected.maxPasses, d.maxPasses) << c.what;
        EXPECT_EQ(c.expected.maxCentres, d.maxCentres) << c.what;
        // Arguments are compared for a single message; a row that reports two is checked on their
        // numbers and order.
        if (d.messages.size() == 1) {
            EXPECT_EQ(c.expected.arg1, d.arg1) << c.what;
            EXPECT_EQ(c.expected.arg2, d.arg2) << c.what;
        }
    }
}

// A source size of -1 stands for an unknown size; the count passed as second argument reaches the
// model through progressTotal.
TEST(RBFTrainingDefaults, CountTheRecordsOfAnInputOfUnknownSize) {
    // 1000 counted records give what 1000 announced ones give.
    const Derived d = derive({-1, 15, 2, 0, 0, 5.0}, 1000);
    EXPECT_EQ(0, d.status);
    EXPECT_EQ(7, d.maxPasses);
    EXPECT_EQ(128, d.maxCentres);
    // Without any record counted the run cannot train.
    EXPECT_EQ(-2, derive({-1, 15, 2, 0, 0, 5.0}, 0).status);
}

// A model over hand-made fields with statistics, as a statistics pass leaves them.
struct Screened {
    // The source keeps x, k and t at positions 0, 1 and 2. Taking t out of the model's list leaves
    // it reachable in the source, where it is known as the target by its name.
    Screened() : src({"x", "k", "t"}, {}) {
        model.ownsRunFields = 0;
        model.sourceInput = model.currentInput = &src;
        model.continuousFields = src.getContinuousFields();
        model.continuousFields->removeAtPosition(2);   // t is the target
        model.predictedFieldName = "t";
        model.progressTotal = 11;
    }
    // The index is the position in the source, not in the model's list, so 2 still means t after
    // its removal. Equal limits make a field constant; the count of 4 gives it valid values.
    void range(size_t field, double minimum, double maximum) {
        ZELContinuousStatistics stats;
        stats.minimumValue = minimum;
        stats.maximumValue = maximum;
        stats.nbValidValues = 4;
        src.field(field)->setStatistics(stats);
    }
    void constant(size_t field, double value) { range(field, value, value); }
    void varied(size_t field) { range(field, 1.0, 3.0); }
    // Declared before the model, which holds pointers into it: it is built first and destroyed
    // last.
    TestSource src;
    ZELRBFModel model;
};

TEST(RBFScreenFields, DropsConstantInputsAndRefusesAConstantTarget) {
    Screened s;
    s.constant(0, 2.0);
    s.varied(1);
    s.constant(2, 7.5);
    zeltest::MessageScope messages;
    // The constant input x costs a warning and its place in the list, but the constant target
    // makes the whole screening fail.
    EXPECT_EQ(-2, s.model.screenFields());
    EXPECT_EQ((Strings{"3249 (W)", "3272 (E)"}), messages.reported());
    // These are the arguments of the later message, the error about the target: its name and its
    // value with three decimals.
    EXPECT_EQ("t", messages.arg(1));
    EXPECT_EQ("7.500", messages.arg(2));
    // The input is removed although the call failed, so k has moved up to position 0.
    ASSERT_EQ(1, s.model.continuousFields->size());
    EXPECT_EQ(s.src.field(1), s.model.continuousFields->get(0));
}

TEST(RBFScreenFields, WritesTheConstantTargetInTheThreadsLocale) {
    // The comma locale and the changed default belong to a thread of their own, and everything
    // that depends on them is built inside it.
    std::thread comma([]() {
        ThreadCommaLocale locale;
        // Where the system has no such locale the thread ends here and nothing is checked.
        if (!locale.active()) return;
        ASSERT_EQ(0, ZELString::setDefaultLocale("de", "DE"));
        Screened s;
        s.varied(0);
        s.varied(1);
        s.constant(2, 7.5);
        zeltest::MessageScope messages;
        EXPECT_EQ(-2, s.model.screenFields());
        EXPECT_EQ("7,500", messages.arg(2));
    });
    comma.join();
}

TEST(RBFScreenFields, KeepsATargetWithValues) {
    Screened s;
    s.varied(0);
    s.varied(1);
    s.varied(2);
    zeltest::MessageScope messages;
    EXPECT_EQ(0, s.model.screenFields());
    EXPECT_EQ(2, s.model.continuousFields->size());
}

// A field needs at least three sampled records for each of its values. With 4 values that is 12
// records: a sample of 11 drops the field with a warning, a sample of 12 keeps it.
TEST(RBFScreenFields, KeepsACategoricalFieldOnlyWithAThirdOfTheSamplePerValue) {
    struct Case {
        int sample;
        long kept;
        Strings messages;
    } cases[] = {
        {11, 0, {"3238 (W)"}},
        {12, 1, {}},
    };
    for (const Case& c : cases) {
        Screened s;
        // Inputs and target all vary, so the status and the messages can come from the categorical
        // field alone.
        s.varied(0);
        s.varied(1);
        s.varied(2);
        std::unique_ptr<ZELCategoricalField> field(zeltest::categoricalField("c", {"a", "b", "c", "d"}, {1, 1, 1, 1}, 0, 4));
        s.model.categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
        s.model.categoricalFields->addAsLast(field.get());
        // Replaces the 11 set by Screened; this is the sample size the number of values is
        // measured against.
        s.model.progressTotal = c.sample;
        zeltest::MessageScope messages;
        EXPECT_EQ(c.messages.empty() ? 0 : 1, s.model.screenFields()) << c.sample;
        EXPECT_EQ(c.messages, messages.reported()) << c.sample;
        EXPECT_EQ(c.kept, s.model.categoricalFields->size()) << c.sample;
    }
}

}  // namespace zel_rbf_defaults_test
