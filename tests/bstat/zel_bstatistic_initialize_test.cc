// The set-up of the basic statistics model: tasks and their validation,
// quantile limits, the sample types, the filter chain and the name lists.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_field.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/results/zel_statistics_filter.h"
#include "tests/bstat/zel_bstat_test_util.h"

namespace zel_bstatistic_initialize_test {

using namespace zel_bstat_test;
using M = ZELBStatisticModel;

// Copies the texts, so the result stays valid after the model frees or rebuilds its lists. A null
// list gives an empty vector, the same as a list without entries.
std::vector<std::string> names(const ZELArray<char*>* list) {
    std::vector<std::string> out;
    for (long i = 0; list != nullptr && i < list->size(); ++i) out.push_back(list->get(i));
    return out;
}

class BstatInitialize : public BstatTest {};

TEST_F(BstatInitialize, DecidesTheTasksAndRefusesQuantilesWithoutStatistics) {
    // One row per combination of tasks. Quantiles need statistics, and each way of asking for them
    // without statistics has its own message, depending on whether output, a sample or both are
    // requested as well. Status -2 refuses the run, 1 accepts it with a warning.
    struct Case {
        const char* name;
        std::vector<std::string> stats, quant, output, sample;
        std::string options;
        short status;
        long message;   // 0: none expected
    } cases[] = {
        {"nothing to do", {}, {}, {}, {}, "", -2, 7603},
        {"quantiles alone", {}, {"x"}, {}, {}, "", -2, 7605},
        {"quantiles and output", {}, {"x"}, {"x"}, {}, "", -2, 7606},
        {"quantiles and sample", {}, {"x"}, {}, {"x"}, "", -2, 7607},
        {"quantiles, sample and output", {}, {"x"}, {"x"}, {"x"}, "", -2, 7608},
        {"explore without sample fields", {"x", "c"}, {}, {}, {}, "-explore", 1, 7604},
        {"statistics and quantiles", {"x"}, {"x"}, {}, {}, "", 0, 0},
        {"output alone", {}, {}, {"x"}, {}, "", 0, 0},
    };
    for (const Case& c : cases) {
        RunSpec spec;
        // Every list is assigned, also the empty ones, because a default RunSpec already asks for
        // statistics.
        spec.stats = c.stats;
        spec.quant = c.quant;
        spec.output = c.output;
        spec.sample = c.sample;
        spec.options = c.options;
        EXPECT_EQ(c.status, setUp(spec)) << c.name;
        if (c.message != 0) {
            EXPECT_TRUE(reported(c.message)) << c.name;
        }
        // The warning case goes on with a usable set-up: the sample task is on, and the sample
        // takes over the names of the statistics fields.
        if (c.message == 7604) {
            EXPECT_EQ(ZEL_EXPLORE_SAMPLE, M::ivSampleType);
            EXPECT_EQ(1, M::ivSampl);
            EXPECT_EQ((std::vector<std::string>{"x", "c"}), names(M::pivSampleFldNames));
        }
    }
}

TEST_F(BstatInitialize, ARunWithoutDataSourceIsRefused) {
    ASSERT_EQ(0, read(RunSpec()));
    // The parameters are read completely first, then the source is taken away, so its absence is
    // the only thing wrong. The pointer is static and is put back before the checks; initialize is
    // tested with EXPECT because an ASSERT would return and leave it null for later tests.
    ZELDataSourceInput* source = ZELMiningParameters::pcvDataSourceInput.exchange(nullptr);
    EXPECT_EQ(-2, M::initialize());
    ZELMiningParameters::pcvDataSourceInput.store(source);
    EXPECT_TRUE(reported(7602));
    EXPECT_EQ(nullptr, M::pivDataInput);
}

TEST_F(BstatInitialize, AnExploreSampleWithoutStatisticsFieldsComputesStatisticsOverTheSample) {
    RunSpec spec;
    spec.stats = {};
    spec.sample = {"x", "c"};
    spec.sampleType = ZEL_EXPLORE_SAMPLE;
    ASSERT_EQ(0, setUp(spec));
    // No statistics were requested; the explore sample switches them on and lends them its own
    // field list.
    EXPECT_EQ(1, M::ivStat);
    EXPECT_EQ((std::vector<std::string>{"x", "c"}), names(M::pivStatFldNames));
    ASSERT_NE(nullptr, M::pivStatFilter);
    ASSERT_NE(nullptr, M::pivSampleFilter);
    // The sample filter sits below the statistics filter.
    EXPECT_EQ(static_cast<ZELDataInput*>(M::pivSampleFilter), M::pivStatFilter->getLowerLevelInput());
    // pivDataInput is the top of the chain, the input that the passes read from. With the sample
    // below, the statistics filter receives only records that were drawn.
    EXPECT_EQ(static_cast<ZELDataInput*>(M::pivStatFilter), M::pivDataInput);
}

TEST_F(BstatInitialize, ChecksQuantileLimitsAndCounts) {
    // Limits include both ends, 0 and 100. The default spec supplies the statistics that quantiles
    // need, so each refusal comes from the one value changed in its row.
    struct Case {
        const char* name;
        std::vector<double> limits;
        long extremes;
        bool outputSection;
        short status;
        long message;
        // Text the message must contain; the limit is printed with six decimals, so 100.5 appears
        // as 100.500000.
        std::string argument;
    } cases[] = {
        {"limits 0 and 100", {0, 100}, 3, true, 0, 0, ""},
        {"limit above 100", {50, 100.5}, 3, true, -2, 7610, "100.500000"},
        {"limit below 0", {-1}, 3, true, -2, 7610, "-1.000000"},
        {"negative count of extreme values", {50}, -1, true, -2, 7613, ""},
        {"output fields without output", {50}, 3, false, -2, 7611, ""},
    };
    for (const Case& c : cases) {
        RunSpec spec;
        spec.quant = {"x"};
        spec.limits = c.limits;
        spec.extremes = c.extremes;
        spec.output = {"n"};
        // Output fields are named in every row, so leaving out the output section makes them
        // fields without a place to go, which is refused with 7611.
        spec.outputSection = c.outputSection;
        EXPECT_EQ(c.status, setUp(spec)) << c.name;
        if (c.message != 0) {
            EXPECT_TRUE(reported(c.message)) << c.name;
            EXPECT_NE(std::string::npos, messageText(c.message).find(c.argument)) << c.name;
        }
    }
}

TEST_F(BstatInitialize, EachSampleTypeSelectsItsRecords) {
    // Sample size 10 over 2000 numbered records; the sample filter alone
    // (no statistics), so the records that pass are the sample.
    struct Case {
        int type;
        long expected;   // -1: between 1 and 2000
    } cases[] = {
        {ZEL_FIRST_RECORDS, 10},  {ZEL_LAST_RECORDS, 10},       {ZEL_FIRST_LAST_RECORDS, 20},
        {ZEL_EVERY_NTH_RECORD, 200}, {ZEL_RANDOM_PERCENT_REP, -1}, {ZEL_RANDOM_PERCENT_NONREP, -1},
        {ZEL_RANDOM_NTH_REP, -1}, {ZEL_RANDOM_NTH_NONREP, -1},  {ZEL_RANDOM_FIXED_SIZE_REP, 10},
        {ZEL_RANDOM_FIXED_SIZE_NONREP, 10}, {ZEL_BROWSE_SAMPLE, 1000}, {ZEL_EXPLORE_SAMPLE, 2000},
    };
    for (const Case& c : cases) {
        // The size of 10 means different things by type: ten records from each end make 20 for
        // first and last, while for every nth record it is the step, 2000 / 10 = 200. The explore
        // sample has its own size, which exceeds 2000, so all records pass.
        RunSpec spec;
        spec.stats = {};
        spec.output = {"n"};
        spec.sample = {"n"};
        spec.sampleType = c.type;
        spec.records = 2000;
        // Zero or a positive status is accepted, so a warning does not end the test.
        ASSERT_LE(0, setUp(spec)) << c.type;
        ASSERT_NE(nullptr, M::pivSampleFilter) << c.type;
        // Read directly from the sample filter, without doPass, so the count is that of the filter
        // alone.
        ZELDataInput* input = M::pivSampleFilter;
        ASSERT_EQ(0, input->open());
        long delivered = 0;
        while (input->getNextRecord()) ++delivered;
        input->close();
        if (c.expected >= 0) {
            EXPECT_EQ(c.expected, delivered) << c.type;
        } else {
            // The size of these random samples is not fixed, so the check only demands that some
            // records pass and some are held back: 1 to 1999.
            EXPECT_LT(0, delivered) << c.type;
            EXPECT_GT(2000, delivered) << c.type;
        }
    }
}

TEST_F(BstatInitialize, TheExploreSampleDrawsFiveThousandRecordsWithTheSeed) {
    // Sets the model up from the start for each draw, so two draws with one seed share nothing but
    // that seed. There are 6000 records, more than the 5000 drawn, because otherwise every record
    // would pass and the seed would make no difference.
    auto draw = [&](long seed) {
        RunSpec spec;
        spec.stats = {};
        spec.sample = {"n"};
        spec.sampleType = ZEL_EXPLORE_SAMPLE;
        spec.records = 6000;
        EXPECT_EQ(0, read(spec));
        // Set between reading the parameters and initialize, so that it is in force when the
        // sample filter is built.
        M::ivSeed = seed;
        EXPECT_EQ(0, M::initialize());
        ZELDataInput* input = M::pivSampleFilter;
        std::vector<double> picked;
        input->open();
        ZELNumericField* n = nullptr;
        // The field is looked up once; its object stays the same and takes the value of each
        // record as the loop moves on.
        input->getNumericField("n", n);
        while (input->getNextRecord()) picked.push_back(n->getRealValue());
        input->close();
        return picked;
    };
    std::vector<double> first = draw(17), again = draw(17), other = draw(18);
    // The seed is static and would otherwise carry over into the tests that follow.
    M::ivSeed = 0;
    EXPECT_EQ(5000u, first.size());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

TEST_F(BstatInitialize, BuildsTheChainWithAnyOtherSampleOnTop) {
    RunSpec spec;
    spec.stats = {"x"};
    spec.quant = {"x"};
    spec.sample = {"x"};
    spec.output = {"x"};
    spec.sampleType = ZEL_FIRST_RECORDS;
    // The capture has to exist before setUp, as the line it expects is written while the chain is
    // built.
    ZELDiagnosticCapture capture;
    ASSERT_EQ(0, setUp(spec));
    EXPECT_EQ("Mdl::initialise sampFilter created\n", capture.text());
    EXPECT_EQ(1, capture.count());
    ASSERT_NE(nullptr, M::pivSampleFilter);
    // Checked from the top down: sample, sort, statistics, source. A first-records sample sits on
    // top, so the statistics still see every record, unlike with the explore sample, which lies
    // below them.
    EXPECT_EQ(static_cast<ZELDataInput*>(M::pivSampleFilter), M::pivDataInput);
    EXPECT_EQ(static_cast<ZELDataInput*>(M::pivSortFilter), M::pivSampleFilter->getLowerLevelInput());
    EXPECT_EQ(static_cast<ZELDataInput*>(M::pivStatFilter), M::pivSortFilter->getLowerLevelInput());
    EXPECT_EQ(static_cast<ZELDataInput*>(M::pivDataSourceInput), M::pivStatFilter->getLowerLevelInput());
}

TEST_F(BstatInitialize, RemovesRepeatedNamesOnItsOwnCopy) {
    RunSpec spec;
    spec.stats = {"x", "c", "x"};
    spec.split = "c";
    ASSERT_EQ(0, setUp(spec));
    EXPECT_EQ((std::vector<std::string>{"x", "c"}), names(M::pivStatFldNames));
    // The repeated name is still in the holder's list, which shows that only the model's copy was
    // shortened.
    EXPECT_EQ((std::vector<std::string>{"x", "c", "x"}),
              names(ZELDescQuantSampleParameters::getStatsFields()));
    EXPECT_NE(ZELDescQuantSampleParameters::getStatsFields(), M::pivStatFldNames);
    // A second set-up starts from the holder's list again.
    ASSERT_EQ(0, M::initialize());
    EXPECT_EQ((std::vector<std::string>{"x", "c"}), names(M::pivStatFldNames));
    EXPECT_EQ(3, ZELDescQuantSampleParameters::getStatsFields()->size());
}

}  // namespace zel_bstatistic_initialize_test
