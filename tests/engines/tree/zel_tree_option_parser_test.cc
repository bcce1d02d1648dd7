// Tests of the option parser of tree-growing runs.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_globals.h"
#include "engines/tree/zel_tree_option_parser.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_option_parser_test {

// Owns one uniquely named temporary file for the length of a test and deletes it on destruction.
// Copying is disabled because two owners of one path would mean that the first to die removes the
// file under the other.
class OptionsFile {
public:
    explicit OptionsFile(const std::string& content = "") {
        path = "/tmp/zel_tree_optionsXXXXXX";
        // mkstemp overwrites the six X characters in place, so path must already hold the template
        // and be writable. It also creates the file, which means the name is taken before anything
        // is written.
        int fd = mkstemp(path.data());
        // Only the name is needed: write() reopens the file by path, so the descriptor is closed
        // at once.
        if (fd >= 0) close(fd);
        write(content);
    }
    ~OptionsFile() { std::remove(path.c_str()); }
    OptionsFile(const OptionsFile&) = delete;
    OptionsFile& operator=(const OptionsFile&) = delete;
    // Each call truncates the file, so a second write replaces the text. The temporary stream
    // closes at the end of the statement, which puts the content on disk before the caller parses
    // it. Binary mode keeps tabs and newlines as given.
    void write(const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    std::string path;
};

// The dictionary position of a name is also its index in the weights array. An unknown name yields
// -1 instead of indexing with a negative position.
float weightOf(const char* name) {
    const int position = featureNameDictionary().find(name);
    return position < 0 ? -1.0f : featureWeights()[position];
}

TEST(TreeOptions, EmptyTextLeavesEveryDefault) {
    TreeOptionsGuard guard;
    const TreeSettings defaults;
    EXPECT_EQ(0, parseTreeOptions(""));
    EXPECT_EQ(0, parseTreeOptions("  \t "));
// The field list applies this macro to each option field, so a field added to the list is compared
// without touching the test. #f puts the field name into the failure text.
#define ZEL_SAME(f) EXPECT_EQ(defaults.f, treeSettings().f) << #f;
    ZEL_TREE_OPTION_FIELDS(ZEL_SAME)
#undef ZEL_SAME
}

TEST(TreeOptions, WordsSetTheirVariables) {
    struct Case {
        const char* text;
        std::function<void(const TreeSettings&)> check;
    };
    // Several values are converted on the way in. -buf counts units of 1048576 bytes: 100 gives
    // 104857600, and 2048 gives 2147483648, one more than a 32-bit int holds, hence the 64-bit
    // comparison. A fractional count is cut, not rounded: 2.7 becomes 2.
    const std::vector<Case> cases = {
        {"-growthPurity 80 -acc 95", [](const TreeSettings& s) {
             // Both options take percentages and store fractions: 80 becomes 0.8. By contrast,
             // -sampleFraction in a later case is stored as written.
             EXPECT_FLOAT_EQ(0.8f, s.growthPurity);
             EXPECT_FLOAT_EQ(0.95f, s.accuracy);
         }},
        {"-buf 100", [](const TreeSettings& s) { EXPECT_EQ(104857600, s.memory.memoryLimit.load()); }},
        {"-buf 2048", [](const TreeSettings& s) { EXPECT_EQ(int64_t{2147483648}, s.memory.memoryLimit.load()); }},
        {"-growthSize 9 -buf", [](const TreeSettings& s) {
             // -buf as the last word has no value and sets the limit to 0. The option before it
             // keeps its effect.
             EXPECT_EQ(0, s.memory.memoryLimit.load());
             EXPECT_EQ(9, s.growthSize);
         }},
        {"-numGainCharts 2.7", [](const TreeSettings& s) { EXPECT_EQ(2, s.numGainCharts); }},
        {"-growthDepth 99999999999 -pruneSize x7", [](const TreeSettings& s) {
             EXPECT_EQ(INT_MAX, s.growthDepth);  // clamped
             EXPECT_EQ(0, s.pruneSize);          // no leading number
         }},
        {"-gains \"Very good  \" -mdl", [](const TreeSettings& s) {
             // Quotes keep the inner blank as part of one value, while the trailing blanks are
             // trimmed.
             EXPECT_EQ("Very good", s.confidenceClassLabel);
             EXPECT_TRUE(s.confidenceOnly);
         }},
        {"-prune run1", [](const TreeSettings& s) {
             // One word after -prune sets the mode and both file names: run1 gives run1.tree, and
             // the distribution name appends .distr to that. Training and the unpruned tree are
             // switched off; with -apply the unpruned tree stays on.
             EXPECT_TRUE(s.pruneMode);
             EXPECT_FALSE(s.applyMode);
             EXPECT_FALSE(s.training);
             EXPECT_FALSE(s.writeUnprunedTree);
             EXPECT_EQ("run1.tree", s.treeFileName);
             EXPECT_EQ("run1.tree.distr", s.distributionFileName);
         }},
        {"-apply a -i r -sub e -pruning M -memChkRelax 1.5 -sampleFraction 0.25 -pruneFactor 2",
         [](const TreeSettings& s) {
             EXPECT_TRUE(s.applyMode);
             EXPECT_TRUE(s.writeUnprunedTree);
             // Letter options are stored as characters with their case kept, so M stays distinct
             // from m. Whether a letter is valid is decided later, by checkTreeAlgorithms.
             EXPECT_EQ('r', s.splitIndexLetter);
             EXPECT_EQ('e', s.subsettingLetter);
             EXPECT_EQ('M', s.pruningLetter);
             EXPECT_FLOAT_EQ(1.5f, s.memory.relaxation.load());
             EXPECT_FLOAT_EQ(0.25f, s.sampleFraction);
             EXPECT_DOUBLE_EQ(2.0, s.pruneFactor);
         }},
        {"-par params.txt -scale -onDisk -multiple -unified -depthFirst -S", [](const TreeSettings& s) {
             // The flags after params.txt are still recognised, which shows that -par consumes
             // exactly one word.
             EXPECT_TRUE(s.scale && s.onDisk && s.multiple && s.unified && s.depthFirst && s.sampling);
         }},
        {"-i", [](const TreeSettings& s) { EXPECT_EQ('\0', s.splitIndexLetter); }},
    };
    for (const Case& c : cases) {
        TreeOptionsGuard guard;
        // A text that parses to its end gives 1 here, as against -2 after an error and 0 after
        // -help.
        EXPECT_EQ(1, stopStatusOf([&] { parseTreeOptions(c.text); })) << c.text;
        c.check(treeSettings());
    }
}

TEST(TreeOptions, FeatureWeightsKeepTheirPositions) {
    parseTreeOptions("-featureWeight optFwA 0.5 -featureWeight optFwB 2");
    const int a = featureNameDictionary().find("optFwA");
    // Naming a feature again must overwrite its weight in place. A new position would leave the
    // earlier one stale and shift what other code indexes by it.
    parseTreeOptions("-featureWeight optFwA 3");
    EXPECT_EQ(a, featureNameDictionary().find("optFwA"));
    EXPECT_FLOAT_EQ(3.0f, weightOf("optFwA"));
    EXPECT_FLOAT_EQ(2.0f, weightOf("optFwB"));
}

TEST(TreeOptions, ArgumentsAndParameterFileName) {
    const char* argv[] = {"prog", "a", "b c", ""};
    // The program name is skipped. An argument with a blank, or an empty one, is quoted so that it
    // survives being split into words again, and each argument is followed by one blank.
    EXPECT_EQ("a \"b c\" \"\" ", joinArguments(4, argv));
    const char* withPar[] = {"prog", "-x", "-par", "p.txt", "-par", "q"};
    // The first -par wins; the later one with q is ignored.
    EXPECT_EQ("p.txt", optionFileName(6, withPar));
    EXPECT_EQ("", optionFileName(3, withPar));  // "-par" last
    EXPECT_EQ("", optionFileName(2, withPar));
}

TEST(TreeOptions, OptionsFilesNest) {
    TreeOptionsGuard guard;
    OptionsFile inner("-growthSize\n 17\t-acc 50\n");
    OptionsFile outer("-pruneSize 3 -options " + inner.path + " -growthDepth 4");
    std::string text;
    // The result 4 matches the number of words. Runs of newlines, tabs and blanks collapse to
    // single blanks, with none left at the end.
    EXPECT_EQ(4, readOptionsFile(inner.path.c_str(), text));
    EXPECT_EQ("-growthSize 17 -acc 50", text);
    // Three sources are mixed: the text, the outer file and the inner file. growthDepth stands
    // after the nested -options in the outer file and pruneDepth after the outermost one, so both
    // prove that parsing resumes where an inclusion ended.
    parseTreeOptions("-options " + outer.path + " -pruneDepth 6");
    EXPECT_EQ(3, treeSettings().pruneSize);
    EXPECT_EQ(17, treeSettings().growthSize);
    EXPECT_FLOAT_EQ(0.5f, treeSettings().accuracy);
    EXPECT_EQ(4, treeSettings().growthDepth);
    EXPECT_EQ(6, treeSettings().pruneDepth);
}

TEST(TreeOptions, ErrorsReportAndStop) {
    TreeOptionsGuard guard;
    MessageLog log;
    OptionsFile self;
    // The path exists only once the object is built, so the file is created empty first and then
    // made to name itself. Parsing it must end with message 8669 instead of recursing without end.
    self.write("-options " + self.path);
    struct Case {
        std::string text;
        long message;
        std::string argument;
    };
    const std::vector<Case> cases = {
        {"-growthSize 3 -bogus 4", 8400, "-bogus"},
        {"-options /nonexistent/dir/opts", 8402, "/nonexistent/dir/opts"},  // (path, "1")
        {"-options " + self.path, 8669, self.path},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(-2, stopStatusOf([&] { parseTreeOptions(c.text); })) << c.text;
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber()) << c.text;
        EXPECT_EQ(ZELString(c.argument.c_str()), ZELMsg::getLastMessageArg1()) << c.text;
        if (c.message == 8402) {
            EXPECT_EQ(ZELString("1"), ZELMsg::getLastMessageArg2());
        }
    }
    // Exactly one message per case, in the order of the cases.
    EXPECT_EQ((std::vector<long>{8400, 8402, 8669}), log.takeNumbers());
}

TEST(TreeOptions, HelpWritesUsageAndEndsWithZero) {
    TreeOptionsGuard guard;
    ZELDiagnosticCapture capture;
    EXPECT_EQ(0, stopStatusOf([] { parseTreeOptions("-help -growthSize 8"); }));
    EXPECT_EQ("sliq usage:\n\n    sliq -par <parfile>\n\n", capture.text());
    // Parsing ends at -help, so the 8 after it is never stored and growthSize keeps its default of
    // 5.
    EXPECT_EQ(5, treeSettings().growthSize);
}

TEST(TreeOptions, CheckTreeAlgorithmsTexts) {
    struct Case {
        const char* text;
        short result;
        long message;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"-pruning x", -2, 8413,
         "Invalid pruning algorithm (x) specified\n  valid choices (m - MDL, M - Partial-MDL, B- Full and Partial MDL\n"},
        {"-i q", -2, 8414,
         "Invalid splitting index q specified\n  valid choices (m - MDL, g - GINI, t - TWOING, n - TWOING (w/o "
         "end/cut pref)\n"},
        {"-sub z", -2, 8415, "Invalid subsetting algorithm z specified\n  valid choices (e - enumerate, g - greeedy\n"},
        {"-i r -pruning m -sub e", 0, 0, ""},
    };
    for (const Case& c : cases) {
        TreeOptionsGuard guard;
        MessageLog log;
        // The parser accepts an unknown letter without a message. The capture starts only
        // afterwards, so it holds nothing but the text of checkTreeAlgorithms.
        parseTreeOptions(c.text);
        ZELDiagnosticCapture capture;
        EXPECT_EQ(c.result, checkTreeAlgorithms()) << c.text;
        EXPECT_EQ(c.diagnostic, capture.text()) << c.text;
        if (c.message != 0) {
            EXPECT_EQ((std::vector<long>{c.message}), log.takeNumbers()) << c.text;
        } else {
            // On success the letters are translated into codes: r gives 4, while m and e both give
            // 0, each in its own setting.
            EXPECT_EQ(4, treeSettings().splitIndexCode);
            EXPECT_EQ(0, treeSettings().pruningCode);
            EXPECT_EQ(0, treeSettings().subsettingCode);
        }
    }
}

}  // namespace zel_tree_option_parser_test
