/*
 * Runs zelTreeClassConvertV6XML on text tree files and compares the status, the written PMML, the
 * message numbers and the diagnostics with what is expected. convertText does the round trip
 * through two temporary files and gathers the outcome in a Conversion, so a test only supplies
 * text. Bad inputs come mainly from replaced, which edits one spot of a good fixture's pruned
 * section. The depth test also calls TextTreeReader directly to find the exact level bound.
 */
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_convert.h"
#include "engines/tree/zel_tree_engine.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/tree/zel_tree_small_stack.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_convert_test {

std::string fixture(const std::string& name) { return std::string(ZEL_TEST_DATA_DIR) + "/tree/convert/" + name; }

std::string contentOf(const std::string& path) { return zeltest::readFile(path); }

// Owns a file on disk for the length of a scope. Copying is deleted because a second owner would
// remove the same path while the first still uses it.
class TempFile {
public:
    explicit TempFile(const std::string& content = "") : path(zeltest::tempPath("zel_tree_convert")) {
        // The unnamed stream closes at the end of this statement, so the content is written out
        // before anyone opens the path. Binary mode keeps \r\n pairs as they are.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

struct Conversion {
    short status;
    std::string pmml;
    std::vector<long> messages;
    std::string diagnostics;
    std::string firstArgument;   // of the last message
};

// The output file starts with old content, so an empty pmml in the result proves that the
// converter truncated the file and not merely that it wrote nothing. Log and capture are set up
// before the call so that they see its messages.
Conversion convertText(const std::string& text) {
    TempFile input(text);
    TempFile output("old content");
    MessageLog log;
    ZELDiagnosticCapture capture;
    short status = zelTreeClassConvertV6XML(input.path.c_str(), output.path.c_str());
    return {status, contentOf(output.path), log.takeNumbers(), capture.text(),
            ZELMsg::getLastMessageArg1().c_str()};
}

// Replaces the first occurrence in the pruned section.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search starts at the pruned section's header, so equal text in an earlier section stays
    // as it is. If the header is absent the start is npos, nothing is found, and the test fails
    // while the text comes back unchanged.
    size_t at = text.find(from, text.find("ZELSLIQLABEL___  pruned.tree"));
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(TreeConvert, PrunedTreeBecomesTheGoldenTreeModel) {
    // Continuous splits (one at 1234567.5, which six digits would move), a
    // one-value set (Predicate alone) and a two-value set (CompoundPredicate
    // "or"); the unpruned tree and the distribution section are not taken.
    std::string golden = contentOf(fixture("classification.xml"));
    ASSERT_FALSE(golden.empty());
    for (const char* name : {"classification.txt", "reordered.txt"}) {
        Conversion c = convertText(contentOf(fixture(name)));
        EXPECT_EQ(0, c.status) << name;
        EXPECT_EQ(golden, c.pmml) << name;
        EXPECT_TRUE(c.messages.empty()) << name;
    }
}

TEST(TreeConvert, LfAndCrLfFilesGiveTheSamePmml) {
    std::string text = contentOf(fixture("classification.txt"));
    // Guards the premise: if the fixture had no \r\n, both conversions would read the same bytes
    // and prove nothing.
    ASSERT_NE(std::string::npos, text.find("\r\n"));
    Conversion crlf = convertText(text);
    Conversion lf = convertText(withoutCarriageReturns(text));
    EXPECT_EQ(0, lf.status);
    EXPECT_EQ(crlf.pmml, lf.pmml);
}

TEST(TreeConvert, RootLeafWithoutResultsHeader) {
    Conversion c = convertText(contentOf(fixture("root_only.txt")));
    EXPECT_EQ(0, c.status);
    EXPECT_EQ(contentOf(fixture("root_only.xml")), c.pmml);
    EXPECT_NE(std::string::npos, c.pmml.find("modelName=\"none\""));
    // The absent keyword line is only noted in the diagnostics; the status stays 0.
    EXPECT_EQ("Keyword line \"ZEL-CLASSIFICATION-RESULTS\" not found.\n", c.diagnostics);
}

// The edit takes out the set's count and its single member together, turning " in 1" plus "red"
// into " in 0", so the following lines keep their places. An empty set matches nothing, which is
// written as a False predicate on the first child.
TEST(TreeConvert, EmptyCategorySetSendsNoRecordToTheFirstChild) {
    // A set split whose set was normalised to its empty complement.
    Conversion c = convertText(replaced(contentOf(fixture("classification.txt")), " in 1\r\nred", " in 0"));
    EXPECT_EQ(0, c.status);
    EXPECT_NE(std::string::npos, c.pmml.find("<Node score=\"yes\" recordCount=\"20\"\n><False\n/>")) << c.pmml;
}

TEST(TreeConvert, RegressionTreeIsWrittenWithAWarningStatus) {
    Conversion c = convertText(contentOf(fixture("regression.txt")));
    EXPECT_EQ(1, c.status);
    EXPECT_EQ((std::vector<long>{8666}), c.messages);
    EXPECT_NE(std::string::npos, c.pmml.find("<DataField name=\"SPEND\" optype=\"continuous\""));
    EXPECT_NE(std::string::npos, c.pmml.find("<MiningField name=\"SPEND\" usageType=\"predicted\""));
    EXPECT_NE(std::string::npos, c.pmml.find("<Node score=\"147.5\" recordCount=\"6\""));
    EXPECT_EQ(std::string::npos, c.pmml.find("ScoreDistribution"));
}

TEST(TreeConvert, UnreadablePrunedSectionLeavesTheOutputEmpty) {
    std::string text = contentOf(fixture("classification.txt"));
    // Some cases by number: two classes need two distribution counts, so 45 alone is short;
    // 2147483648 is one more than the largest 32-bit int; 1e999 is beyond a double. An empty line
    // member means that the reported argument is not compared.
    struct Case { const char* name; std::string text; const char* line; } cases[] = {
        {"only the unpruned section (every line read)", contentOf(fixture("unpruned_only.txt")), "40"},
        {"fewer labels than classes", replaced(text, "CHURN\r\n2 2\r\nno\r\nyes", "CHURN\r\n2 1\r\nno"), ""},
        {"more labels than classes", replaced(text, "classes 2 features 5\r\nAGE", "classes 1 features 5\r\nAGE"), ""},
        {"short distribution line", replaced(text, "distribution 45 5 ", "distribution 45 "), ""},
        {"count beyond int", replaced(text, "distribution 45 5 ", "distribution 45 2147483648 "), ""},
        {"negative count", replaced(text, "distribution 45 5 ", "distribution -45 5 "), ""},
        {"missing children", replaced(text, "distribution 45 5  children 0", "distribution 45 5"), ""},
        {"bad threshold", replaced(text, " < 1234567.5", " < 1e999"), ""},
        {"unknown test", replaced(text, " < 1234567.5", " = 1234567.5"), ""},
        {"truncated", text.substr(0, text.size() - 30), ""},
        {"unknown kind code", replaced(text, "INCOME\r\n0 9000000", "INCOME\r\n5 9000000"), ""},
    };
    for (const auto& c : cases) {
        Conversion result = convertText(c.text);
        EXPECT_EQ(-2, result.status) << c.name;
        EXPECT_EQ("", result.pmml) << c.name;
        EXPECT_EQ((std::vector<long>{8641}), result.messages) << c.name;
        if (*c.line != '\0') {
            EXPECT_EQ(c.line, result.firstArgument) << c.name;
        }
    }
    Conversion missing = convertText(contentOf(fixture("unpruned_only.txt")));
    EXPECT_EQ("Keyword line \"ZELSLIQLABEL___  pruned.tree\" not found.\n", missing.diagnostics);
}

// Texts are read in the thread's code page and written in UTF-8, which the
// document declares whatever that code page is: a Latin-1 label converted
// on a Latin-1 thread opens and scores as the same label. On a UTF-8 thread
// the same bytes are no text and the file is refused (8686).
TEST(TreeConvert, TextsOfTheThreadsCodePageBecomeUTF8) {
    std::string latin1 = contentOf(fixture("churn_small.txt"));
    // Each yes becomes s and the byte ED. Resuming at the same position works because the new text
    // holds no yes. In Latin-1 that byte is a letter of its own; in UTF-8 it would open a
    // three-byte sequence, which the following \r cannot continue.
    for (size_t at = latin1.find("yes\r\n"); at != std::string::npos; at = latin1.find("yes\r\n", at))
        latin1.replace(at, 3, "s\xED");
    Conversion refused = convertText(latin1);
    EXPECT_EQ(-2, refused.status);
    EXPECT_EQ((std::vector<long>{8686}), refused.messages);
    EXPECT_EQ("", refused.pmml);

    short rc = 0;
    UConverter* previous = ZELString::temporarilyReplaceDefaultConverter(rc, 819);
    ASSERT_EQ(0, rc);
    Conversion converted = convertText(latin1);
    // The previous converter goes back before the status is asserted, so a failed conversion
    // cannot leave the thread on Latin-1 for later tests.
    ZELString::setDefaultConverter(previous);
    ASSERT_EQ(0, converted.status);
    EXPECT_EQ(0u, converted.pmml.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n")) << converted.pmml;
    EXPECT_NE(std::string::npos, converted.pmml.find("value=\"s\xC3\xAD\"")) << converted.pmml;

    TreeScoringHandle* handle = nullptr;
    ASSERT_EQ(0, zelTreeClassifModelOpen(converted.pmml.data(), static_cast<long>(converted.pmml.size()), 0, nullptr,
                                         nullptr, &handle));
    ZELModelPredictedClass* result = nullptr;
    EXPECT_EQ(0, zelTreeClassifModelFetch(handle,
                                          "<row><column name=\"AGE\">50</column><column name=\"COLOR\">red</column></row>",
                                          &result));
    EXPECT_STREQ("s\xC3\xAD", result->classLabel);
    EXPECT_EQ(0, zelTreeClassifModelFree(handle));
}

TEST(TreeConvert, UnopenableFilesReport8402WithThePathAndTheFunction) {
    TempFile input(contentOf(fixture("root_only.txt")));
    TempFile output;
    // The path member is the argument expected in the message. Opening /dev/full succeeds and
    // storing data in it fails, so that case covers an error that shows only once output is
    // written; a null input path is reported as empty text.
    struct Case { const char* in; const char* out; const char* path; } cases[] = {
        {"/nonexistent/dir/in.txt", output.path.c_str(), "/nonexistent/dir/in.txt"},
        {input.path.c_str(), "/nonexistent/dir/out.xml", "/nonexistent/dir/out.xml"},
        {input.path.c_str(), "/dev/full", "/dev/full"},  // the written PMML cannot be stored
        {nullptr, output.path.c_str(), ""},
    };
    ZELDiagnosticCapture capture;
    for (const auto& c : cases) {
        MessageLog log;
        EXPECT_EQ(-2, zelTreeClassConvertV6XML(c.in, c.out)) << c.path;
        EXPECT_EQ((std::vector<long>{8402}), log.takeNumbers()) << c.path;
        EXPECT_EQ(ZELString(c.path), ZELMsg::getLastMessageArg1());
        EXPECT_EQ(ZELString("zelTreeClassConvertV6XML"), ZELMsg::getLastMessageArg2());
    }
}

TEST(TreeConvert, DeepSectionFailsAtTheLevelLimitOnASmallStack) {
    const int levels = 5000;
    std::string text = "ZELSLIQLABEL___  pruned.tree\n\n\n\n\nmode 0\nclasses 2 features 2\n"
                       "AGE\n0 1 0 0\nCLASS\n2 2\nno\nyes\n\n";
    // Nodes are written parent first, and a tree with n two-child nodes has n + 1 leaves. So 5000
    // internal nodes in a row form a chain of first children, the first leaf ends it, and the next
    // 5000 fill the second children on the way back up.
    const std::string internal = "no\npoints 1 error 0 distribution 1 0  children 2 test \nAGE\n < 1\n";
    const std::string leaf = "no\npoints 1 error 0 distribution 1 0  children 0 \n";
    text.reserve(text.size() + (internal.size() + 2 * leaf.size()) * levels);
    for (int i = 0; i < levels; ++i) text += internal;
    for (int i = 0; i <= levels; ++i) text += leaf;
    Conversion result;
    runOnSmallStack([&] { result = convertText(text); });
    EXPECT_EQ(-2, result.status);
    EXPECT_EQ((std::vector<long>{8667, 8641}), result.messages);
    EXPECT_EQ("", result.pmml);

    // The root and 999 levels below it are read; one level more is refused.
    for (int internals : {999, 1000}) {
        // Keeps the header lines only, so the nodes can be added afresh. With 999 internal nodes
        // the last leaves sit on level 1000, counting the root as 1; with 1000 they sit on level
        // 1001.
        std::string bounded = text.substr(0, text.find(internal));
        for (int i = 0; i < internals; ++i) bounded += internal;
        for (int i = 0; i <= internals; ++i) bounded += leaf;
        std::istringstream in(bounded);
        TextTreeReader reader(in);
        MessageLog log;
        EXPECT_EQ(internals == 999, reader.readPrunedTree() != nullptr) << internals;
        EXPECT_EQ(internals == 999 ? std::vector<long>{} : std::vector<long>{8667}, log.takeNumbers());
    }
}

}  // namespace zel_tree_convert_test
