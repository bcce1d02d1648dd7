/*
 * Writes parameter files, has ZELDescQuantSampleParameters read them and checks its static
 * getters, those of ZELMiningParameters and the messages. The tests start from one fixture
 * section, replace pieces of its text and put a common header in front. What is read lives in
 * static variables, so it stays from one read to the next until it is reset. A successful read
 * sets the values and creates the result; a failed one must leave nothing behind.
 */
#include "kernel/params/zel_desc_quant_sample_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "tests/kernel/params/zel_param_file_test_util.h"

namespace zel_desc_quant_sample_parameters_test {

// The using declaration makes reinitStaticVars callable from the tests. The function is static, so
// no Holder is ever created.
struct Holder : ZELDescQuantSampleParameters {
    using ZELDescQuantSampleParameters::reinitStaticVars;
};

class DescQuantSampleParameters : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so values read by one test do not reach the next.
    void TearDown() override { Holder::reinitStaticVars(); }

    // Builds the whole file from the header, an optional data source and the section, then reads
    // it as a program with one argument would. Gives the status of the read: 0, or -2 on failure.
    short read(const std::string& section, bool withSource = true) {
        run.write(run.header("desc-quant-sample", "result-type 20\n" + (withSource ? run.source() : "")) +
                  section);
        return ZELDescQuantSampleParameters::readParameterFile(2, run.argv());
    }

    ParamRun run;
};

TEST_F(DescQuantSampleParameters, ReadsTheSectionAndCreatesTheResult) {
    ASSERT_EQ(0, read(run.fixture("desc_quant_sample.par")));
    // The stream must be closed after a successful read too, not just after a failed one.
    EXPECT_FALSE(fileIsOpen(run.file()));

    using P = ZELDescQuantSampleParameters;
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), texts(P::getStatsFields()));
    // The bivariate field y is given twice and listed once.
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), texts(ZELMiningParameters::getStatisticsFields()));
    EXPECT_STREQ("y", P::getBivarStatField());
    EXPECT_EQ(1, P::getComputeFTest());
    EXPECT_EQ((std::vector<std::string>{"x"}), texts(P::getQuantileFields()));
    EXPECT_EQ((std::vector<double>{0.25, 0.5, 0.75}), values(P::getQuantileLimits()));
    EXPECT_EQ(5, P::getNbExtremeValues());
    // "allcolumns": every field of the source, in its order (numeric
    // fields first).
    EXPECT_EQ((std::vector<std::string>{"t", "x", "y", "cust", "trans", "item", "grade"}),
              texts(P::getOutputFields()));
    // The required list form keeps leading blanks.
    EXPECT_EQ((std::vector<std::string>{"x", " y"}), texts(P::getSampleFields()));
    EXPECT_EQ(100, P::getSampleSize());
    EXPECT_EQ(ZEL_EXPLORE_SAMPLE, P::getSampleType());
    EXPECT_EQ(0, P::getComplementOfSample());
    // The fixture names the result file below @DIR@, which fixture() has replaced with the scratch
    // directory of this run.
    EXPECT_EQ(run.dir() + "/stats.res", P::getResultFile());
    ASSERT_NE(nullptr, P::getResult());
    // The same number as the result-type that read() puts in the header.
    EXPECT_EQ(20, P::getResult()->resultType);
    // Compares the characters, so it holds whether or not the two share one pointer.
    EXPECT_STREQ(P::getResultFile(), P::getResult()->resultFileName);
}

TEST_F(DescQuantSampleParameters, OutputFieldsFollowAllcolumnsAndTheSource) {
    struct Case {
        const char* name;
        bool allcolumns;
        bool withSource;
        std::vector<std::string> expected;
    } cases[] = {
        {"list as read", false, true, {"x"}},
        {"all columns of the source", true, true, {"t", "x", "y", "cust", "trans", "item", "grade"}},
        {"all columns without a source", true, false, {}},
    };
    for (const Case& c : cases) {
        std::string section = run.fixture("desc_quant_sample.par");
        // Without the keyword the field list given in the section counts, which is just x. With
        // the keyword that list is overruled by the source.
        if (!c.allcolumns) section = replaced(section, "allcolumns\n", "");
        ASSERT_EQ(0, read(section, c.withSource)) << c.name;
        const ZELArray<char*>* fields = ZELDescQuantSampleParameters::getOutputFields();
        // All columns without a source must give an empty list rather than a null pointer, so
        // callers can loop over it in each case.
        ASSERT_NE(nullptr, fields) << c.name;
        EXPECT_EQ(c.expected, texts(fields)) << c.name;
        // TearDown runs once, after the last case, so each case clears the static values itself.
        Holder::reinitStaticVars();
    }
}

TEST_F(DescQuantSampleParameters, OptionalKeywordsTakeTheirDefaults) {
    std::string section = run.fixture("desc_quant_sample.par");
    // Taking the keyword out gives the default: no bivariate field here, and 0 for the F test
    // below.
    section = replaced(section, "bivar-stat-field y\n", "");
    section = replaced(section, "compute-ftest 1\n", "");
    // A complement of 7 reads back as 1, so the value is kept as a yes or no and not as the number
    // given.
    section = replaced(section, "explore-sample\n", "browse-sample\nsample-complement 7\n");
    ASSERT_EQ(0, read(section));
    EXPECT_EQ(nullptr, ZELDescQuantSampleParameters::getBivarStatField());
    EXPECT_EQ(0, ZELDescQuantSampleParameters::getComputeFTest());
    EXPECT_EQ(ZEL_BROWSE_SAMPLE, ZELDescQuantSampleParameters::getSampleType());
    EXPECT_EQ(1, ZELDescQuantSampleParameters::getComplementOfSample());
}

TEST_F(DescQuantSampleParameters, FailedReadResetsEverythingAndClosesTheStream) {
    // Each case replaces one text of the valid section. A keyword or number that cannot be read
    // gives 2001, and a sample type outside the known list gives 2002.
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        long message;
    } cases[] = {
        {"missing keyword", "nb-extreme-values", "nb-extremes", 2001},
        {"sample type outside the list", "explore-sample", "every-sample", 2002},
        {"no result file", "result-file @DIR@/stats.res\n", "", 2001},
        {"quantiles not numbers", "quantiles 3 0.25 0.5 0.75", "quantiles 3 0.25 low 0.75", 2001},
    };
    for (const Case& c : cases) {
        std::string section = run.fixture("desc_quant_sample.par");
        std::string from = c.from;
        // The fixture text already holds the real directory, so the text to look for needs the
        // same replacement. The 5 is the length of "@DIR@".
        if (from.find("@DIR@") != std::string::npos) from.replace(from.find("@DIR@"), 5, run.dir());
        section = replaced(section, from, c.to);
        EXPECT_EQ(-2, read(section)) << c.name;
        EXPECT_FALSE(fileIsOpen(run.file())) << c.name;
        std::vector<long> messages = run.messages();
        // Looks for the number anywhere in the log, because a failed read may report more than one
        // message.
        EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), c.message)) << c.name;
        // Values of both classes must be null again, including those that were read before the
        // faulty line. No reset is needed between the cases for that reason.
        EXPECT_EQ(nullptr, ZELDescQuantSampleParameters::getStatsFields()) << c.name;
        EXPECT_EQ(nullptr, ZELDescQuantSampleParameters::getResult()) << c.name;
        EXPECT_EQ(nullptr, ZELDescQuantSampleParameters::getOutputFields()) << c.name;
        EXPECT_EQ(nullptr, ZELMiningParameters::getStatisticsFields()) << c.name;
        EXPECT_EQ(nullptr, ZELMiningParameters::getSettingsName()) << c.name;
        EXPECT_EQ(nullptr, ZELMiningParameters::getDataSourceInput()) << c.name;
    }
}

TEST_F(DescQuantSampleParameters, UnopenableFileGivesMinusTwo) {
    run.write("");
    std::string missing = run.dir() + "/none.par";
    // The array ends with a null like a real argument list, and the count of 2 leaves it out. The
    // string must outlive the call, since argv points into it.
    char* argv[] = {const_cast<char*>("prog"), missing.data(), nullptr};
    EXPECT_EQ(-2, ZELDescQuantSampleParameters::readParameterFile(2, argv));
    EXPECT_EQ(nullptr, ZELDescQuantSampleParameters::getResult());
}

TEST_F(DescQuantSampleParameters, ShowMatchesTheGoldenText) {
    ASSERT_EQ(0, read(run.fixture("desc_quant_sample.par")));
    // Starts after the read, so the count and the text cover the output of show() alone.
    ZELDiagnosticCapture capture;
    ZELDescQuantSampleParameters::show();
    EXPECT_EQ(2, capture.count());   // the common text, then the section's
    run.expectGolden("desc_quant_sample_show.txt", capture.text());
}

}  // namespace zel_desc_quant_sample_parameters_test
