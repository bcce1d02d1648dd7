/*
 * Checks how the time-series section of a parameter file is read, stored and shown. A test builds
 * a whole text from a header, an optional data source and the fixture section, often with one
 * piece replaced, reads it through the file form or the stream form, and then asks the static
 * getters what arrived. Those parameters are static and outlive a test, so the fixture class
 * resets them afterwards. A refused read is judged by its return of -2, by the message it leaves
 * and by getters that are null again.
 */
#include "kernel/params/zel_time_series_parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "kernel/foundation/zel_diagnostics.h"
#include "tests/kernel/params/zel_param_file_test_util.h"

namespace zel_time_series_parameters_test {

// The using-declaration in a struct gives the reset public access, so the tests can call it by
// class name without an object.
struct Holder : ZELTimeSeriesParameters {
    using ZELTimeSeriesParameters::reinitStaticVars;
};

// Returns a new[] array because the setters take over the pointer and free it later; a string
// literal could not be passed. The + 1 is for the terminating zero, so "v1" takes three
// characters.
char* copy(const char* text) {
    char* c = new char[std::strlen(text) + 1];
    std::strcpy(c, text);
    return c;
}

class TimeSeriesParameters : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so values from a broken-off read do not reach
    // the next test.
    void TearDown() override { Holder::reinitStaticVars(); }

    // The extra text goes into the header and therefore stands before the section, whose field
    // names are checked against the data source given there.
    std::string file(const std::string& section, const std::string& extra) {
        return run.header("time-series", extra) + section;
    }
    // Each call writes the parameter text anew, so a loop can read one variant after another
    // through the same run.
    short read(const std::string& section, const std::string& extra) {
        run.write(file(section, extra));
        return ZELTimeSeriesParameters::readParameterFile(2, run.argv());
    }

    ParamRun run;
};

TEST_F(TimeSeriesParameters, ReadsTheSectionAndReplacesTheOptionText) {
    // The header brings its own option text, "common option", so that the last check can tell a
    // replaced text from one that was never set.
    ASSERT_EQ(0, read(run.fixture("time_series.par"), "options 0\ncommon option\n" + run.source()));
    EXPECT_FALSE(fileIsOpen(run.file()));
    using P = ZELTimeSeriesParameters;
    EXPECT_STREQ("cust", P::getSequenceIdField());
    EXPECT_STREQ("t", P::getTimeField());
    EXPECT_STREQ("x", P::getValueField());
    EXPECT_STREQ("YYYYMMDD", P::getTimeFormat());
    EXPECT_DOUBLE_EQ(0.01, P::getEpsilon());
    EXPECT_EQ(3, P::getGap());
    EXPECT_DOUBLE_EQ(2.5, P::getWindowSize());
    EXPECT_DOUBLE_EQ(0.75, P::getMatchingFraction());
    EXPECT_EQ(run.dir() + "/ts.res", P::getResultFile());
    // The line after the result file, trimmed, replaces the common options.
    EXPECT_STREQ("-fast -verbose", ZELMiningParameters::getOptions());
}

TEST_F(TimeSeriesParameters, EmptyLineAfterTheResultFileGivesAnEmptyOptionText) {
    std::string section = run.fixture("time_series.par");
    // An empty line now follows the result file, with a text line after it. The empty result shows
    // that just the directly following line is taken, not the next one with content.
    section = replaced(section, "  -fast -verbose  \n", "\nnot the options\n");
    ASSERT_EQ(0, read(section, "options 0\ncommon option\n" + run.source()));
    // Null and empty are different answers here: the option text was read and is empty, so a
    // pointer must exist.
    ASSERT_NE(nullptr, ZELMiningParameters::getOptions());
    EXPECT_STREQ("", ZELMiningParameters::getOptions());
}

TEST_F(TimeSeriesParameters, StreamFormPassesTheNestedFlag) {
    std::string text = file(run.fixture("time_series.par"), run.source());
    // Only a nested read takes the version 2.0 and starts no status file.
    std::string older = replaced(text, "Version 6.0", "Version 2.0");
    {
        std::istringstream in(older);
        EXPECT_EQ(0, ZELTimeSeriesParameters::readParameterFile(in, 1));
        EXPECT_STREQ("cust", ZELTimeSeriesParameters::getSequenceIdField());
        // This holds only while the nested read comes first, because the read with flag 0 at the
        // end creates the same status.txt.
        EXPECT_FALSE(std::filesystem::exists(run.dir() + "/status.txt"));
    }
    // The nested read left "cust" in the static field. Without this reset the next read would not
    // start from the same empty state.
    Holder::reinitStaticVars();
    {
        std::istringstream in(older);
        EXPECT_EQ(-2, ZELTimeSeriesParameters::readParameterFile(in, 0));
        EXPECT_EQ(nullptr, ZELTimeSeriesParameters::getSequenceIdField());
    }
    {
        std::istringstream in(text);
        EXPECT_EQ(0, ZELTimeSeriesParameters::readParameterFile(in, 0));
        EXPECT_TRUE(std::filesystem::exists(run.dir() + "/status.txt"));
    }
}

TEST_F(TimeSeriesParameters, FieldsOfTheWrongKindAreRefusedWithTheSourceAndField) {
    // Each row swaps one piece of the valid section for a wrong one. In the last row from and to
    // are equal, so the section stays valid and the absent data source alone makes the read fail;
    // its message therefore ends with an empty source name.
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool withSource;
        long message;
        const char* inMessage;
    } cases[] = {
        {"sequence id not categorical", "sequence-id-field cust", "sequence-id-field t", true, 2032,
         "field t is not a categorical field of the data source shop."},
        {"time field not discrete numeric", "   t\n", "x\n", true, 2033,
         "field x is not a discrete numeric field of the data source shop."},
        {"value field categorical", "value-field x", "value-field cust", true, 2011,
         "field cust is not a continuous field of the data source shop."},
        {"value field unknown", "value-field x", "value-field nothing", true, 2011,
         "field nothing is not a continuous"},
        {"no data source", "value-field x", "value-field x", false, 2032,
         "field cust is not a categorical field of the data source ."},
    };
    for (const Case& c : cases) {
        std::string section = replaced(run.fixture("time_series.par"), c.from, c.to);
        EXPECT_EQ(-2, read(section, c.withSource ? run.source() : "")) << c.name;
        EXPECT_FALSE(fileIsOpen(run.file())) << c.name;
        std::string line = run.messageLine(c.message);
        EXPECT_NE(std::string::npos, line.find(c.inMessage)) << c.name << ": " << line;
        EXPECT_EQ(nullptr, ZELTimeSeriesParameters::getSequenceIdField()) << c.name;
        // A refused read clears the common parameters too: the data source input is null although
        // four of the rows supplied a source.
        EXPECT_EQ(nullptr, ZELMiningParameters::getDataSourceInput()) << c.name;
    }
}

TEST_F(TimeSeriesParameters, MissingKeywordOrLineResets) {
    // A keyword that is gone or misspelled gives 2001. The third row keeps its keyword but cuts
    // off the file name and the option line, and gives 2006 instead.
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        long message;
    } cases[] = {
        {"missing gap", "gap 3\n", "", 2001},
        {"misspelled time format", "time-format", "time-fmt", 2001},
        {"result file line missing", "result-file @DIR@/ts.res\n  -fast -verbose  \n", "result-file\n", 2006},
    };
    for (const Case& c : cases) {
        std::string from = c.from;
        // The pattern has to contain the real directory, as the section text does, or it would not
        // be found there. The 5 is the length of "@DIR@".
        if (from.find("@DIR@") != std::string::npos) from.replace(from.find("@DIR@"), 5, run.dir());
        std::string section = replaced(run.fixture("time_series.par"), from, c.to);
        EXPECT_EQ(-2, read(section, run.source())) << c.name;
        std::vector<long> messages = run.messages();
        // Looks for the number among all messages of the run, since a failing read may report more
        // than one.
        EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), c.message)) << c.name;
        EXPECT_EQ(nullptr, ZELTimeSeriesParameters::getTimeFormat()) << c.name;
        EXPECT_EQ(nullptr, ZELTimeSeriesParameters::getSequenceIdField()) << c.name;
    }
}

// Run under LeakSanitizer: a replaced text is freed, the same pointer kept.
TEST_F(TimeSeriesParameters, SettersTakeOverAndFreeThePreviousText) {
    using P = ZELTimeSeriesParameters;
    P::setSequenceIdField(copy("first"));
    // Setting "second" has to free "first"; the test keeps no pointer to it.
    P::setSequenceIdField(copy("second"));
    EXPECT_STREQ("second", P::getSequenceIdField());
    char* same = copy("kept");
    P::setTimeField(same);
    // Setting the pointer that is already held must not free it, or the getter would return freed
    // memory.
    P::setTimeField(same);
    EXPECT_EQ(same, P::getTimeField());
    P::setValueField(copy("v1"));
    // Null is a valid argument: it releases "v1" and leaves the field unset.
    P::setValueField(nullptr);
    EXPECT_EQ(nullptr, P::getValueField());
}

TEST_F(TimeSeriesParameters, ShowMatchesTheGoldenText) {
    ASSERT_EQ(0, read(run.fixture("time_series.par"), run.source()));
    // The capture is made after the read, so the count of 2 covers the output of show alone.
    ZELDiagnosticCapture capture;
    ZELTimeSeriesParameters::show();
    EXPECT_EQ(2, capture.count());   // the common text, then the section's
    run.expectGolden("time_series_show.txt", capture.text());
}

}  // namespace zel_time_series_parameters_test
