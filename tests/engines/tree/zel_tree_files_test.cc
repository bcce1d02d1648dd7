/*
 * Runs the tree engine's text file helpers on small temporary files and string streams: line
 * reading, keyword search, copying, output formatting and the run banner. Failing opens go through
 * stopStatusOf, which hands back the status the helper stopped with, while the message log shows
 * what was reported.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_files.h"
#include "kernel/results/zel_result.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_files_test {

class TempFile {
public:
    explicit TempFile(const std::string& content) {
        path = "/tmp/zel_tree_fileXXXXXX";
        // mkstemp replaces the X's in place, so the path must be writable, and creates the file.
        // Its descriptor is closed because the content goes through a stream, a temporary that is
        // flushed and closed at the end of its statement.
        int fd = mkstemp(path.data());
        if (fd >= 0) close(fd);
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(TreeFiles, LfAndCrLfFilesReadAlike) {
    // Both contents must give the same lines, so no carriage return may remain in them. The last
    // line has no line end and must still be found.
    for (const char* content : {"one\n\nSECTION\nlast", "one\r\n\r\nSECTION\r\nlast"}) {
        TempFile file(content);
        std::ifstream in;
        ASSERT_EQ(0, openTextInput(file.path.c_str(), in));
        std::string line;
        ASSERT_TRUE(readNonEmptyLine(in, line));
        EXPECT_EQ("one", line);
        ASSERT_TRUE(readNonEmptyLine(in, line));  // skips the empty line
        EXPECT_EQ("SECTION", line);
        while (readNonEmptyLine(in, line)) {}
        // At the end of the stream the keyword in the first line is still found.
        EXPECT_TRUE(findKeywordLine(in, "one"));
        EXPECT_TRUE(findKeywordLine(in, "last"));
        EXPECT_FALSE(findKeywordLine(in, "missing"));
    }
}

TEST(TreeFiles, LongLinesAreReadWhole) {
    std::string longLine(5000, 'x');
    TempFile file(longLine + "\r\nKEY\r\n");
    std::ifstream in;
    openTextInput(file.path.c_str(), in);
    EXPECT_TRUE(findKeywordLine(in, longLine));
    // The first 1999 characters of the long line equal this key, so a prefix match, or reading in
    // pieces of that length, would wrongly find it.
    EXPECT_FALSE(findKeywordLine(in, std::string(1999, 'x')));
}

TEST(TreeFiles, CopyTextFileWritesCrLf) {
    // Covers a bare LF, which gains a CR, a CR LF, which is not doubled, and a last line without
    // an end, which gets one.
    TempFile file("a\nb\r\nc");
    std::ostringstream out;
    EXPECT_EQ(0, copyTextFile(out, file.path.c_str()));
    EXPECT_EQ("a\r\nb\r\nc\r\n", out.str());
}

TEST(TreeFiles, UnopenableFilesReport8402AndStop) {
    MessageLog log;
    std::ifstream in;
    EXPECT_EQ(-2, stopStatusOf([&] { openTextInput("/nonexistent/dir/file", in); }));
    // The second message argument tells the failures apart: 1 for the input open, 2 for the output
    // open.
    EXPECT_EQ(ZELString("1"), ZELMsg::getLastMessageArg2());
    std::fstream file;
    std::ostream* out = nullptr;
    EXPECT_EQ(-2, stopStatusOf([&] { openTextOutput("/nonexistent/dir/file", file, out); }));
    EXPECT_EQ(ZELString("2"), ZELMsg::getLastMessageArg2());
    std::ostringstream copy;
    EXPECT_EQ(-2, stopStatusOf([&] { copyTextFile(copy, "/nonexistent/dir/file"); }));
    EXPECT_EQ((std::vector<long>{8402, 8402, 8402}), log.takeNumbers());
}

TEST(TreeFiles, OpenTextOutputWritesCLocaleWithPrecisionNine) {
    TempFile file("old content that is truncated");
    std::fstream stream;
    std::ostream* out = nullptr;
    ASSERT_EQ(0, openTextOutput(file.path.c_str(), stream, out));
    *out << 3.14159265358979 << ' ' << 1234567.0;
    // Closing flushes the buffered text, which the read below needs.
    stream.close();
    std::ifstream in(file.path);
    std::string text;
    std::getline(in, text);
    // Nine significant digits keep 1234567 whole, where the default six would print 1.23457e+06.
    // The old content is longer than these 18 characters, so its tail would show if the file were
    // not truncated.
    EXPECT_EQ("3.14159265 1234567", text);
}

TEST(TreeFiles, RunBannerMasksTheSixthArgumentOnly) {
    std::string version = std::string("Program Version: ") + pmmlApplicationVersion + "\r\n";
    // The sixth argument, counting the program name, is "secret" at index 5. With argc 6 it is the
    // last one and still masked; with argc 3 nothing is. The mask has eight characters for a
    // six-letter word, so it does not show the length.
    const char* many[] = {"sliq", "-par", "p.par", "-user", "me", "secret", "-x"};
    const char* few[] = {"sliq", "-par", "p.par"};
    struct Case { int argc; const char* const* argv; const char* line; } cases[] = {
        {7, many, "Command Line: sliq -par p.par -user me XXXXXXXX -x \r\n"},
        {6, many, "Command Line: sliq -par p.par -user me XXXXXXXX \r\n"},
        {3, few, "Command Line: sliq -par p.par \r\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        writeRunBanner(c.argc, c.argv, out);
        EXPECT_EQ(std::string(c.line) + version + "Output File Version: 2.0\r\n\r\n", out.str());
    }
}

}  // namespace zel_tree_files_test
