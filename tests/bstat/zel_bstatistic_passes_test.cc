// The passes of the basic statistics model: extreme values, the end states
// of the input, partitions by a split field, quantile fields without
// values, progress, the passes without statistics, repeated runs and the
// statistics passes of the clustering training.
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_input_filter.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/results/zel_basic_partition.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "kernel/results/zel_statistics_filter.h"
#include "tests/bstat/zel_bstat_test_util.h"
#include "tests/kernel/data/zel_ended_input.h"

namespace zel_bstatistic_passes_test {

using namespace zel_bstat_test;
using M = ZELBStatisticModel;

// A null array and an array without elements both give an empty vector, so a comparison with {}
// accepts either.
std::vector<double> elements(const ZELArray<double>* a) {
    std::vector<double> out;
    for (long i = 0; a != nullptr && i < a->size(); ++i) out.push_back(a->get(i));
    return out;
}

// Reads the model's current result, so it has to be called after a run and before the result is
// released. The order is kept, as the place of "Invalid Values" matters. A null name gets a
// substitute because building a std::string from null is undefined.
std::vector<std::string> partitionNames() {
    std::vector<std::string> out;
    ZELArray<ZELDBasicPartition*>* list = M::pivResult->partitions;
    for (long i = 0; list != nullptr && i < list->size(); ++i) {
        out.push_back(list->get(i)->name != nullptr ? list->get(i)->name : "<null>");
    }
    return out;
}

// Counts how often the model's progress changed while records passed.
class ProgressWatch : public ZELInputFilter {
public:
    explicit ProgressWatch(ZELDataInput* lower) : ZELInputFilter(lower) {}
    int getNextRecord() override {
        // A change is noticed when the next record is requested, so the one made after the last
        // request stays unseen until somebody calls once more. Several changes between two
        // requests count as one.
        if (M::ivProgress != last) {
            ++changes;
            last = M::ivProgress;
        }
        return ZELInputFilter::getNextRecord();
    }
    // Starts at 0, so a progress that is still 0 at the first record is not counted as a change.
    double last = 0;
    int changes = 0;
};

class BstatPasses : public BstatTest {};

TEST_F(BstatPasses, KeepsTheExtremeValuesOfEachQuantileField) {
    // The values fed in are 5, 9, 9, 1, 7. With three kept, the highest are 9, 9, 7 in descending
    // order, the repeated 9 counting twice, and the lowest are 1, 5, 7 ascending. With n = 0 both
    // lists stay empty.
    struct Case {
        long n;
        std::vector<double> high, low;
    } cases[] = {
        {3, {9, 9, 7}, {1, 5, 7}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        RunSpec spec;
        spec.quant = {"x"};
        spec.extremes = c.n;
        ASSERT_EQ(0, setUp(spec)) << c.n;
        // No records are read: the test sets value and validity on the field itself, which is
        // where keepExtremeValues looks for them.
        ZELNumericField* x = M::pivQuantFields->get(0);
        EXPECT_EQ(0, M::pivValidValues->get(0));
        for (double v : {5.0, 9.0, 9.0, 1.0, 7.0}) {
            x->value = v;
            x->setValidity(1);
            M::keepExtremeValues();
        }
        x->setValidity(0);
        // 100 would head the list of highest values if validity were ignored.
        x->value = 100;
        M::keepExtremeValues();   // an invalid value changes nothing
        EXPECT_EQ(c.high, elements(M::pivHighValues->get(0))) << c.n;
        EXPECT_EQ(c.low, elements(M::pivLowValues->get(0))) << c.n;
        // A flag, not a count: it is 1 after five valid values, and it is set even when no extreme
        // values are kept.
        EXPECT_EQ(1, M::pivValidValues->get(0)) << c.n;
    }
}

TEST_F(BstatPasses, TheInputsEndStateGivesTheStatus) {
    RunSpec spec;
    spec.records = 0;
    ASSERT_EQ(0, setUp(spec));
    // An input without records is refused in the first pass already, with a message of its own.
    M::pivDataInput->open();
    EXPECT_EQ(-2, M::doPrepass());
    M::pivDataInput->close();
    EXPECT_TRUE(reported(7614));

    struct Case {
        ZEL_State state;
        long message;
    } cases[] = {{ZEL_STATE_ERROR, 7600}, {ZEL_STATE_CLOSED, 7601}};
    for (const Case& c : cases) {
        // This input lives only for one turn of the loop, while the model's pointers are static.
        // They are restored before the turn ends, and the checks in between use EXPECT so that
        // none returns early.
        EndedInput input(c.state);
        ZELDataInput* saved = M::pivDataInput;
        ZELInStatisticsFilter* savedFilter = M::pivStatFilter;
        M::pivDataInput = &input;
        M::pivStatFilter = nullptr;   // no filter: the pass is the last
        // Reset so that the 1 found after doPass was set by that call, although the pass failed.
        M::ivLastStatPass = 0;
        EXPECT_EQ(-2, M::doPass(1)) << c.message;
        EXPECT_EQ(1, M::ivLastStatPass);
        EXPECT_TRUE(reported(c.message)) << c.message;
        M::pivDataInput = saved;
        M::pivStatFilter = savedFilter;
    }
}

TEST_F(BstatPasses, ASplitFieldMakesOnePartitionPerValueOrBucket) {
    struct Case {
        const char* name;
        bool continuous;
        // Record whose split value is made invalid; 0 means none.
        long invalidAt;
        bool invalidStays;
    } cases[] = {
        {"categorical, all valid", false, 0, false},
        {"categorical, one invalid", false, 7, true},
        {"continuous, all valid", true, 0, false},
        {"continuous, one invalid", true, 7, true},
    };
    for (const Case& c : cases) {
        RunSpec spec;
        spec.split = "s";
        spec.splitContinuous = c.continuous;
        spec.invalidSplitAt = c.invalidAt;
        ASSERT_EQ(0, runAll(spec)) << c.name;
        // The bucket layout of x needs a first pass; the second reads the
        // input again from its start.
        EXPECT_EQ(2, passCount) << c.name;
        // 200 and not 400: the record number starts again with each pass.
        EXPECT_EQ(200, M::ivRecNumber) << c.name;
        std::vector<std::string> got = partitionNames();
        std::set<std::string> expected;
        if (c.continuous) {
            ZELNumericField* s = nullptr;
            ASSERT_TRUE(M::pivDataSourceInput->getNumericField("s", s));
            // The expected names come from the histogram of s itself: each value from 0 to 9 is
            // mapped to its bucket, and the set merges values that share one. %g drops trailing
            // zeros, so limits 0 and 2.5 give "[0 ; 2.5]".
            for (int v = 0; v < 10; ++v) {
                long bucket = 0;
                double lower = 0, upper = 0;
                s->contStatistics->getHistoBucket(v, bucket);
                s->contStatistics->getBucketLimits(bucket, lower, upper);
                char name[80];
                std::snprintf(name, sizeof name, "[%g ; %g]", lower, upper);
                expected.insert(name);
            }
        } else {
            expected = {"a", "b", "c"};
        }
        std::set<std::string> named(got.begin(), got.end());
        // Taken out so that one comparison serves all rows; its presence and its place at the
        // front are checked separately below.
        named.erase("Invalid Values");
        EXPECT_EQ(expected, named) << c.name;
        bool hasInvalid = !got.empty() && got[0] == "Invalid Values";
        EXPECT_EQ(c.invalidStays, hasInvalid) << c.name;
        EXPECT_STREQ("s", M::pivResult->bivarStatsField) << c.name;
        if (c.continuous) {
            for (const std::string& n : named) {
                // The expected names above are built from the same limits, so this checks their
                // form as well: an infinite or undefined limit would print letters that the
                // pattern does not allow.
                EXPECT_TRUE(std::regex_match(n, std::regex("\\[[-0-9.e]+ ; [-0-9.e]+\\]"))) << n;
            }
        }
    }
}

TEST_F(BstatPasses, AQuantileFieldWithoutValidValuesGetsNoResultAndTheOthersDo) {
    RunSpec spec;
    // The field without values comes first, so the one after it gets its result only if the model
    // carries on past the failure. The status is then the warning 1, not a refusal.
    spec.quant = {"e", "x"};
    ASSERT_EQ(1, runAll(spec));
    EXPECT_TRUE(reported(7609));
    // The blanks around the name keep the letter e inside other words of the message from
    // matching.
    EXPECT_NE(std::string::npos, messageText(7609).find(" e "));
    EXPECT_EQ(nullptr, M::pivResult->getQuantileResult("e"));
    const ZELDQuantileResult* x = M::pivResult->getQuantileResult("x");
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(3, x->quantileValues->size());
    EXPECT_EQ(3, x->highestValues->size());
}

TEST_F(BstatPasses, ReportsProgressAtMostAboutAHundredTimes) {
    RunSpec spec;
    spec.records = 1000;
    ASSERT_EQ(0, setUp(spec));
    // Placed above the whole chain, so each record that doPass requests goes through it.
    ProgressWatch watch(M::pivDataInput);
    ZELDataInput* top = M::pivDataInput;
    M::pivDataInput = &watch;
    // The total is what progress is measured against. With 1000 records and at most 100 changes,
    // progress moves about every tenth record, and the lower bound of 50 rules out a model that
    // hardly reports.
    M::ivTotalNumRecords = 1000;
    watch.open();
    EXPECT_EQ(0, M::doPass(1));
    watch.getNextRecord();   // sees the last change
    watch.close();
    // Put back before the watch goes out of scope, as the static pointer would dangle.
    M::pivDataInput = top;
    EXPECT_LE(watch.changes, 100);
    EXPECT_GE(watch.changes, 50);
    EXPECT_GT(M::ivProgress, 0.98);
}

TEST_F(BstatPasses, APassWithoutStatisticsWritesOutputOrTheSample) {
    RunSpec outputOnly;
    outputOnly.stats = {};
    outputOnly.output = {"n", "c"};
    ASSERT_EQ(0, setUp(outputOnly));
    M::pivDataInput->open();
    EXPECT_EQ(0, M::doPassWithoutStats());
    M::pivDataInput->close();
    EXPECT_EQ(200, M::ivRecNumber);
    std::string records = readFile(dir.file("out.dat"));
    EXPECT_EQ(200, std::count(records.begin(), records.end(), '\n'));
    // The file starts with the first value of n directly, with no blanks before it.
    EXPECT_EQ(0u, records.find("1"));

    RunSpec sampleOnly;
    sampleOnly.stats = {};
    sampleOnly.sample = {"n"};
    sampleOnly.sampleType = ZEL_FIRST_RECORDS;
    sampleOnly.sampleSize = 10;
    // Without an output section the pass has only the sample to write. The record number then
    // counts what came through the sample filter, 10, not the 200 records of the source.
    sampleOnly.outputSection = false;
    ASSERT_EQ(0, setUp(sampleOnly));
    M::pivDataInput->open();
    EXPECT_EQ(0, M::doPassWithoutStats());
    M::pivDataInput->close();
    EXPECT_EQ(10, M::ivRecNumber);
    ZELArray<ZELDDataSample*> samples(nullptr, 2);
    ASSERT_EQ(0, ZELDDataSample::loadDataSamples(dir.file("stats.res").c_str(), samples));
    ASSERT_EQ(1, samples.size());
    EXPECT_STREQ("bstat run", samples.get(0)->sampleName);
    // The loaded samples belong to the caller, so each one is deleted here.
    for (long i = 0; i < samples.size(); ++i) delete samples.get(i);
}

TEST_F(BstatPasses, ASecondRunInTheProcessWritesTheSameResult) {
    RunSpec spec;
    spec.split = "s";
    spec.quant = {"x", "n"};
    ASSERT_EQ(0, runAll(spec));
    // Read before the second run, which writes to the same file.
    std::string first = readFile(dir.file("stats.res"));
    ASSERT_NE(nullptr, M::pivResult->getQuantileResult("x"));
    ASSERT_EQ(0, runAll(spec));
    EXPECT_EQ(first, readFile(dir.file("stats.res")));
    // Both quantile fields have values, so a warning here would mean that state of the first run
    // reached the second.
    EXPECT_FALSE(reported(7609));
}

TEST_F(BstatPasses, TheClusteringTrainingDrivesTheStatisticsFilter) {
    RunSpec spec;
    ASSERT_EQ(0, read(spec));
    // Only the parameters were read. The test takes the place of initialize: it builds the filter
    // and sets the model's statics by hand, as the training does.
    ZELDataInput* source = ZELMiningParameters::getDataSourceInput();
    ZELInStatisticsFilter filter(source);
    ZELArray<char*> fields(nullptr, 2);
    char x[] = "x", c[] = "c";
    fields.addAsLast(x);
    fields.addAsLast(c);
    filter.setWithStatistics(&fields);
    M::ivTotalNumRecords = source->getInputSize();
    M::pivDataInput = &filter;
    M::pivStatFilter = &filter;
    M::pivStatFldNames = &fields;
    M::ivStat = 1;
    M::ivLastStatPass = 0;
    ASSERT_EQ(0, filter.open());
    EXPECT_EQ(0, M::doPass(1));
    // The same filter stays open for both passes, and the caller learns from this flag whether to
    // ask for another. The first pass leaves it at 0, the second sets it to 1.
    EXPECT_EQ(0, M::ivLastStatPass) << "a continuous field needs a second pass";
    EXPECT_EQ(200, M::ivRecNumber);
    EXPECT_EQ(0, M::doPass(2));
    EXPECT_EQ(1, M::ivLastStatPass);
    filter.close();
    M::release();   // frees nothing that was set from outside
    EXPECT_EQ(&filter, M::pivStatFilter);
    EXPECT_EQ(&fields, M::pivStatFldNames);
    EXPECT_EQ(2, fields.size());
    ZELNumericField* xField = nullptr;
    ASSERT_TRUE(source->getNumericField("x", xField));
    // The statistics hang on the field of the source, so they can still be read after the filter
    // is closed.
    ASSERT_NE(nullptr, xField->contStatistics);
    EXPECT_EQ(200, xField->contStatistics->nbValidValues);
    // These pointers refer to local objects. Left in place, they would dangle once the test
    // returns, and the next test would find them in the model.
    M::pivDataInput = nullptr;
    M::pivStatFilter = nullptr;
    M::pivStatFldNames = nullptr;
}

}  // namespace zel_bstatistic_passes_test
