// The common part of parameter files: header, typed values, optional
// sections, failures and their resets, the status file and show.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/params/zel_value_mapping.h"
#include "tests/kernel/params/zel_param_file_test.h"

namespace zel_param_file_common_test {

// Opens the protected operations of the holder to the tests.
struct Common : ZELMiningParameters {
    using ZELMiningParameters::readParameterFile;
    using ZELMiningParameters::reinitStaticVars;
    using ZELMiningParameters::removeDublicateStrings;
    using ZELMiningParameters::getParamFileName;
    using ZELMiningParameters::showText;

    // Gives the command-line form a name of its own. readParameterFile also has a form taking a
    // stream, and a function that is not overloaded can be passed to run without a cast.
    static short readPublic(long argc, char** argv) { return ZELMiningParameters::readParameterFile(argc, argv); }
    // Reads text as the common part under the given algorithm name.
    static short readText(const std::string& text, const char* algorithm, int nested) {
        std::istringstream in(text);
        return readParameterFile(in, algorithm, nested);
    }
};

// The required header; status-file and trace-level lines replaceable.
std::string header(const std::string& traceLevel = "0", const std::string& statusFile = "@DIR@/status.txt",
                   const std::string& algorithm = "data-definition") {
    // The lines follow the order the reader expects. last-message-file and trace-file are written
    // with nothing behind them, which counts as an empty name. @DIR@ is a placeholder for the
    // scratch directory; text that goes to readText must have it replaced beforehand.
    return "Version 6.0\nsettings-name run\nalgorithm " + algorithm +
           "\nmessage-file @DIR@/msg.log\nlast-message-file\ntrace-file\ntrace-level " + traceLevel +
           "\nstatus-file " + statusFile + "\n";
}

class CommonPart : public ParamFileTest {
protected:
    // Resets the statics of the reader, which would otherwise carry the settings of this test into
    // the next one.
    void TearDown() override {
        Common::reinitStaticVars();
        ParamFileTest::TearDown();
    }
    // The file name run.par is fixed, and some tests compare it with the parameter file name that
    // the reader reports.
    short read(const std::string& text) { return run(Common::readPublic, writeFile("run.par", text)); }
};

TEST_F(CommonPart, HeaderOnlyReadsWithDefaults) {
    // An empty status file name is accepted, but with the warning 2187 and result 1. A lastMessage
    // of 0 means that the last message is not looked at.
    struct Case {
        const char* what;
        std::string statusFile;
        short status;
        long lastMessage;
    } cases[] = {
        {"status file named", "@DIR@/status.txt", 0, 0},
        {"status file empty", "", 1, 2187},
    };
    for (const Case& c : cases) {
        std::string text = replaceAll(fixtureText("common_header.par"), "status-file @DIR@/status.txt",
                                      "status-file " + c.statusFile);
        EXPECT_EQ(c.status, read(text)) << c.what;
        if (c.lastMessage != 0) {
            EXPECT_EQ(c.lastMessage, ZELMsg::getLastMessageNumber()) << c.what;
        }
        // "settings-name" with an empty rest takes the next non-empty line;
        // "trace-file" with an empty rest is an empty name, not an absent one.
        EXPECT_STREQ("header only", ZELMiningParameters::getSettingsName()) << c.what;
        ASSERT_NE(nullptr, ZELMiningParameters::getTraceFileName()) << c.what;
        EXPECT_STREQ("", ZELMiningParameters::getTraceFileName()) << c.what;
        EXPECT_STREQ((dir.path() + "/msg.log").c_str(), ZELMiningParameters::getMessageFileName());
        EXPECT_EQ(nullptr, ZELMiningParameters::getDataSourceInput()) << c.what;
        EXPECT_EQ(nullptr, ZELMiningParameters::getOutputCursor()) << c.what;
        EXPECT_EQ(nullptr, ZELMiningParameters::getOptions()) << c.what;
        EXPECT_EQ(nullptr, ZELMiningParameters::getQVVersion()) << c.what;
        EXPECT_EQ(50, ZELMiningParameters::getMaxNbOfNumericValues()) << c.what;
        // The limit is kept twice, in the mining parameters and in ZELField, so both are checked
        // wherever it can change.
        EXPECT_EQ(50, ZELField::cvMaxNbOfNumericValues) << c.what;
        EXPECT_STREQ((dir.path() + "/run.par").c_str(), ZELMiningParameters::getParameterFileName());
        // Lets the second case start from empty statics, so that its values cannot come from the
        // first one.
        Common::reinitStaticVars();
    }
}

TEST_F(CommonPart, AllOptionalSectionsAreReadFromTheFixture) {
    // The leading count is one less than the number of text lines: 1 announces two lines, which
    // are joined with a line feed.
    dir.write("settings.txt", "1\nfirst setting\nsecond setting\n");
    dir.write("customers.dat", " 421000.5abc\n");
    // A leftover output parameter file is planted here so that its removal can be seen in the
    // directory listing further down.
    dir.write("out.par", "from an earlier run\n");
    ASSERT_EQ(0, read(fixtureText("common_sections.par")));

    EXPECT_STREQ("1.2", ZELMiningParameters::getQVVersion());
    EXPECT_STREQ("full settings", ZELMiningParameters::getSettingsName());
    EXPECT_STREQ("first setting\nsecond setting", ZELMiningParameters::getMiningSettings());
    EXPECT_EQ(3, static_cast<int>(ZELMiningParameters::getMiningClassType()));
    // The optional list form trims both sides; the settings name is appended.
    EXPECT_EQ((std::vector<std::string>{"outer run", "inner run", "full settings"}),
              texts(ZELMiningParameters::getCallStack()));
    EXPECT_STREQ(dir.path().c_str(), ZELMiningParameters::getTempDirectory());
    EXPECT_STREQ(dir.path().c_str(), ZELMiningParameters::getWorkingDirectory());
    EXPECT_EQ(64, ZELMiningParameters::getMemorySize());
    // The fixture sets 10 instead of the default 50, so this cannot pass with a value that was
    // ignored.
    EXPECT_EQ(10, ZELMiningParameters::getMaxNbOfNumericValues());
    EXPECT_EQ(10, ZELField::cvMaxNbOfNumericValues);
    EXPECT_STREQ("-a 1\n-b 2", ZELMiningParameters::getOptions());
    EXPECT_EQ(10, static_cast<int>(ZELMiningParameters::getResultType()));

    EXPECT_NE(nullptr, ZELDValueMapping::get("pf-colour-code"));
    EXPECT_NE(nullptr, ZELDDiscretization::get("pf-size-class"));
    EXPECT_NE(nullptr, ZELDNameMapping::get("pf-colour-names"));

    ZELDataSourceInput* input = ZELMiningParameters::getDataCursor();
    ASSERT_NE(nullptr, input);
    EXPECT_STREQ("customers", zelDataInputName(input));
    ZELField* region = nullptr;
    EXPECT_EQ(1, input->getField("region", region));
    ASSERT_NE(nullptr, input->findComputedField("log income"));
    // The source has only been set up by the read. It must be opened and a record fetched before
    // the fields, computed ones included, hold values.
    ASSERT_EQ(0, input->open());
    ASSERT_EQ(1, input->getNextRecord());
    ZELNumericField* computed = nullptr;
    ASSERT_EQ(1, input->getNumericField("log income", computed));
    // The record contains 1000.5, whose natural logarithm is about 6.9083. The tolerance allows
    // for rounding.
    EXPECT_NEAR(std::log(1000.5), computed->value, 1e-9);
    input->close();

    ASSERT_NE(nullptr, ZELMiningParameters::getOutputCursor());
    EXPECT_STREQ("scored customers", ZELMiningParameters::getOutputCursor()->getName());
    EXPECT_EQ(0, ZELMiningParameters::cvOutputType);
    // The earlier output parameter file is gone once the cursor stands.
    EXPECT_EQ(std::vector<std::string>({"customers.dat", "msg.log", "run.par", "settings.txt", "status.txt"}),
              dir.entries());

    // The status file lists the call stack, then the settings name.
    std::string status = readFile(dir.file("status.txt"));
    // The text must stand at the very start: find returns 0 just for that, and a missing text
    // gives npos. The first 3 counts the two call stack entries plus the settings name.
    EXPECT_EQ(0u, status.find("3\nouter run\ninner run\nfull settings\n3\n")) << status;

    // The reset is called here rather than left to TearDown, so that its effect can be checked:
    // the limit goes back to 50 in both places and the pointers become null.
    Common::reinitStaticVars();
    EXPECT_EQ(50, ZELMiningParameters::getMaxNbOfNumericValues());
    EXPECT_EQ(50, ZELField::cvMaxNbOfNumericValues);
    EXPECT_EQ(nullptr, ZELMiningParameters::getDataSourceInput());
    EXPECT_EQ(nullptr, ZELMiningParameters::getOutputCursor());
    EXPECT_EQ(nullptr, ZELMiningParameters::getCallStack());
}

TEST_F(CommonPart, SecondReadReplacesTheDataSourceAndKeepsTheNewValues) {
    // Builds a parameter file whose data source carries its single value in the text itself, so no
    // data file is needed. The 0 after options makes the reader take exactly one option line.
    auto withSource = [](const std::string& name, const std::string& options) {
        return header() + "options\n0\n" + options + "\ndata-source\n" + name +
               "\ndatatype MATRIX\n1 1 0\n7\ndatafields 1\nx\nnum single 1\ncomputed-fields 0\n"
               "record-filter-disjunctions 0\n";
    };
    ASSERT_EQ(0, read(withSource("first", "-one")));
    // Checked for null and then left alone: the next read replaces the data source, so this
    // pointer must not be followed afterwards.
    ZELDataSourceInput* first = ZELMiningParameters::getDataSourceInput();
    ASSERT_NE(nullptr, first);
    // There is deliberately no reset before this read, which has to take over from the values of
    // the first one.
    ASSERT_EQ(0, read(withSource("second", "-two")));
    ASSERT_NE(nullptr, ZELMiningParameters::getDataSourceInput());
    EXPECT_STREQ("second", zelDataInputName(ZELMiningParameters::getDataSourceInput()));
    EXPECT_STREQ("-two", ZELMiningParameters::getOptions());
}

TEST_F(CommonPart, AbsentOptionalKeywordsClearWhatAnEarlierReadSet) {
    dir.write("settings.txt", "0\nsettings text\n");
    ASSERT_EQ(0, read(header() + "settings-file @DIR@/settings.txt\ncallstack 1\nouter\ntemp-directory /t\n"
                                 "memory-size 9\nmax-nb-of-numeric-values 7\noptions\n0\n-o\nresult-type 4\n"));
    // Shows that the first read did set a value; otherwise the null checks below would prove
    // nothing.
    ASSERT_STREQ("settings text", ZELMiningParameters::getMiningSettings());
    // Reads a file with the bare header and no reset in between. Each absent keyword must put its
    // own value back to null, 0 or the default of 50.
    ASSERT_EQ(0, read(header()));
    EXPECT_EQ(nullptr, ZELMiningParameters::getMiningSettings());
    EXPECT_EQ(nullptr, ZELMiningParameters::getCallStack());
    EXPECT_EQ(nullptr, ZELMiningParameters::getTempDirectory());
    EXPECT_EQ(0, ZELMiningParameters::getMemorySize());
    EXPECT_EQ(50, ZELField::cvMaxNbOfNumericValues);
    EXPECT_EQ(nullptr, ZELMiningParameters::getOptions());
    EXPECT_EQ(0, static_cast<int>(ZELMiningParameters::getResultType()));
}

TEST_F(CommonPart, OptionTextsFollowTheirCount) {
    // A count of n is followed by n + 1 lines, so 0 takes one line and 2 takes three, an empty one
    // included. With -1 that makes no lines and no text. When the input ends early the rest count
    // as empty: "-a" and two empty lines are joined to "-a\n\n".
    struct Case {
        const char* what;
        const char* block;
        const char* expected;   // null: no text
    } cases[] = {
        {"count 0 takes one line", "0\n  -x 1  \n", "-x 1"},
        {"count 2 takes three lines", "2\n-a\n\n-c\n", "-a\n\n-c"},
        {"count -1 gives no text", "-1\n", nullptr},
        {"lines missing at the end are empty", "2\n-a\n", "-a\n\n"},
    };
    for (const Case& c : cases) {
        // Accepts 0 and warnings alike; a negative result alone stops the test.
        ASSERT_LE(0, read(header() + "options\n" + c.block)) << c.what;
        // No text means a null pointer here, not an empty string, so this case needs its own
        // check.
        if (c.expected == nullptr) {
            EXPECT_EQ(nullptr, ZELMiningParameters::getOptions()) << c.what;
        } else {
            ASSERT_NE(nullptr, ZELMiningParameters::getOptions()) << c.what;
            EXPECT_STREQ(c.expected, ZELMiningParameters::getOptions()) << c.what;
        }
        Common::reinitStaticVars();
    }
}

// Each case fails the read; the statics are reset unless noted.
TEST_F(CommonPart, FailuresReturnMinusTwoAndResetTheStatics) {
    // The trace level 4294967296 is 2 to the power of 32. Cut to 32 bits it would become 0, a
    // valid level, so it must be refused before it is narrowed. The unknown output datatype is the
    // one case that keeps the values already read.
    struct Case {
        const char* what;
        std::string text;
        // An empty list means that the log is not compared for this case, not that it must be
        // empty.
        std::vector<long> messages;   // in the message log
        bool reset;
    } cases[] = {
        {"another algorithm", header("0", "@DIR@/status.txt", "tree-classification"), {}, true},
        {"trace level not a number", header("abc"), {2001}, true},
        {"trace level beyond 32 bits", header("4294967296"), {2001}, true},
        {"trace level not whole", header("2.5"), {2001}, true},
        {"required keyword missing", "Version 6.0\nsettings-name run\nalgorithm data-definition\n"
                                     "message-file @DIR@/msg.log\ntrace-file\n", {}, true},
        {"call stack ends early", header() + "callstack 3\na\nb", {2006}, true},
        {"failed value mapping", header() + "value-mappings 1\npf-bad\ndatatype CSV\n", {2002}, true},
        {"failed data source", header() + "data-source\nsrc\ndatatype CSV\n", {2002}, true},
        {"output without datatype", header() + "output\nout\n", {2001}, true},
        {"output datatype outside the list", header() + "output\nout\ndatatype QUARKSTORE\n", {2002}, false},
        {"output parameter file missing", header() + "output\nout\ndatatype TZXFILE\nparfile x\n", {2001}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(-2, read(c.text)) << c.what;
        if (!c.messages.empty()) {
            // The whole list is compared, so an additional message fails the case just as a
            // missing one does.
            EXPECT_EQ(c.messages, messages()) << c.what;
        }
        if (c.reset) {
            EXPECT_EQ(nullptr, ZELMiningParameters::getSettingsName()) << c.what;
        } else {
            // Here the settings name survives the failure, and the output type is left at -1.
            EXPECT_STREQ("run", ZELMiningParameters::getSettingsName()) << c.what;
            EXPECT_EQ(-1, ZELMiningParameters::cvOutputType) << c.what;
        }
        EXPECT_EQ(50, ZELField::cvMaxNbOfNumericValues) << c.what;
        // Clears what the case without a reset has left behind. Messaging is then ended and the
        // log removed, in this order, so that the next case finds its own messages only.
        Common::reinitStaticVars();
        ZELMsg::exit();
        std::remove(dir.file("msg.log").c_str());
    }
}

// The table above leaves the log of this case unchecked, so the message is looked up here through
// its last number and arguments: first the name found in the file, then the one expected.
TEST_F(CommonPart, AnotherAlgorithmNamesItInMessage2001) {
    EXPECT_EQ(-2, read(header("0", "@DIR@/status.txt", "tree-classification")));
    EXPECT_EQ(2001, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("tree-classification", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("data-definition", ZELMsg::getLastMessageArg2().c_str());
}

TEST_F(CommonPart, NbxOutputFailsAndLeavesTheNamedFileInPlace) {
    // In contrast to a successful read, which removes an earlier output parameter file, the failed
    // one must leave this file with its content.
    dir.write("out.par", "keep me\n");
    EXPECT_EQ(-2, read(header() + "output\nout\ndatatype NBX\noutput-parameter-file @DIR@/out.par\n"));
    EXPECT_EQ("keep me\n", readFile(dir.file("out.par")));
    EXPECT_EQ(nullptr, ZELMiningParameters::getOutputCursor());
    EXPECT_EQ(nullptr, ZELMiningParameters::getSettingsName());
    // The reset does not cover the output type: it still has the value set while the output
    // section was being read.
    EXPECT_EQ(1, ZELMiningParameters::cvOutputType);
}

TEST_F(CommonPart, MissingSettingsFileGives2495AndKeepsWhatWasRead) {
    // memory-size stands behind the missing file, so the reader stops before it and the memory
    // size stays 0, while the settings name from the header is kept.
    EXPECT_EQ(-2, read(header() + "settings-file @DIR@/none.txt\nmemory-size 5\n"));
    EXPECT_EQ(std::vector<long>{2495}, messages());
    EXPECT_STREQ("run", ZELMiningParameters::getSettingsName());
    EXPECT_EQ(0, ZELMiningParameters::getMemorySize());
}

TEST_F(CommonPart, NestedReadTakesVersion2AndStartsNoStatusFile) {
    // readText gets its text directly and not through writeFile, so the directory has to be filled
    // in here.
    std::string text = replaceAll(header(), "@DIR@", dir.path());
    EXPECT_EQ(0, Common::readText(replaceAll(text, "6.0", "2.0"), "data-definition", 1));
    EXPECT_STREQ("run", ZELMiningParameters::getSettingsName());
    EXPECT_FALSE(std::filesystem::exists(dir.file("status.txt")));
    // Messaging was started without files.
    EXPECT_FALSE(std::filesystem::exists(dir.file("msg.log")));
    Common::reinitStaticVars();

    // The same text is refused when it is not nested, so it is the last argument that makes
    // version 2.0 acceptable.
    EXPECT_EQ(-2, Common::readText(replaceAll(text, "6.0", "2.0"), "data-definition", 0));
    EXPECT_EQ(2001, ZELMsg::getLastMessageNumber());
}

TEST_F(CommonPart, FailedReadsLeaveNoDescriptorOpen) {
    dir.write("out.par", "x\n");
    // The texts fail at different points: at the version, at the trace level, at a missing
    // settings file, in the output section and in the data source. By then a different set of
    // files may be open.
    const std::string texts[] = {
        "Version 5.0\n",
        header("x"),
        header() + "settings-file @DIR@/none.txt\n",
        header() + "output\nout\ndatatype NBX\noutput-parameter-file @DIR@/out.par\n",
        header() + "data-source\nsrc\ndatatype CSV\n",
    };
    for (const std::string& text : texts) {
        std::string path = writeFile("run.par", text);
        // Called before the descriptors are counted, so that a status file from an earlier round
        // does not distort the starting number.
        closeStatusFile();
        long before = openDescriptorCount();
        EXPECT_GT(0, run(Common::readPublic, path)) << text;
        // Ends messaging before the second count, as an open message log would otherwise be
        // counted as a leak.
        ZELMsg::exit();
        EXPECT_EQ(before, openDescriptorCount()) << text;
        Common::reinitStaticVars();
    }
    closeStatusFile();
    long before = openDescriptorCount();
    // Here the parameter file itself cannot be opened, so the failure comes before any of its
    // lines is read.
    EXPECT_EQ(-2, run(Common::readPublic, dir.file("missing.par")));
    EXPECT_EQ(2217, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(before, openDescriptorCount());
}

TEST_F(CommonPart, TooFewArgumentsAreReportedOnStandardError) {
    ZELDiagnosticCapture capture;
    // argv needs writable characters, which a string literal does not offer; data() of a string
    // does. The null entry closes the list as in a real program start.
    std::string program = "zelparams";
    char* argv[] = {program.data(), nullptr};
    // A count of 1 is the program name alone. The message file is named in the parameter file, so
    // without a path the text goes to the diagnostics instead.
    EXPECT_EQ(-2, Common::readPublic(1, argv));
    EXPECT_EQ("Insufficient number of arguments. \n", capture.text());
}

TEST_F(CommonPart, ShowWritesTheLabelsInOrder) {
    ASSERT_EQ(0, read(header() + "callstack 1\nouter\noptions\n0\n-o\n"));
    // The expected text is exact, blanks included. Values that were not given appear as an empty
    // rest of the line or as 0, and the settings name run follows outer in the call stack.
    std::string expected = "Parameter file:      " + dir.file("run.par") +
                           "\n"
                           "Error message file:  " + dir.file("msg.log") +
                           "\n"
                           "Trace file:          \n"
                           "Trace level:         0\n"
                           "Status file:         " + dir.file("status.txt") +
                           "\n"
                           "Mining settings:     run\n"
                           "Mining class type:   0\n"
                           "Call stack:      \n"
                           "   outer\n"
                           "   run\n"
                           "Temporary Directory:   \n"
                           "Working Directory:     \n"
                           "Memory Size:           0\n"
                           "Max nb of num values:  50\n"
                           "Options:               -o\n"
                           "Result type:           0\n"
                           "MiningSettings:        \n"
                           "QV Version:            \n"
                           "no statistics fields\n"
                           "No output cursor has been requested.\n";
    // Starts after the read, so that it holds the output of show alone. The count of 1 below means
    // that the whole text is written in one piece.
    ZELDiagnosticCapture capture;
    ZELMiningParameters::show();
    EXPECT_EQ(expected, capture.text());
    EXPECT_EQ(1, capture.count());
}

TEST(CommonHelpers, RemoveDublicateStringsKeepsTheFirstOfEachText) {
    // Separate arrays give equal texts different addresses, which makes it visible which of two
    // equal strings was kept. They lie on the stack, so the function may drop pointers from the
    // list but must not free them.
    char a[] = "a", b[] = "b", b2[] = "b", c[] = "c", a2[] = "a";
    ZELArray<char*> strings(nullptr, 2);
    for (char* s : {a, b, b2, c, a2}) strings.addAsLast(s);
    Common::removeDublicateStrings(&strings);
    // From a, b, b, c, a the entries a, b and c remain in their old order; the second a is found
    // although it is not next to the first.
    ASSERT_EQ(3, strings.size());
    // For char pointers EXPECT_EQ compares addresses, not text, so this proves that the first of
    // the equal strings was kept.
    EXPECT_EQ(a, strings.get(0));
    EXPECT_EQ(b, strings.get(1));
    EXPECT_EQ(c, strings.get(2));
}

}  // namespace zel_param_file_common_test
