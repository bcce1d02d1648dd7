/*
 * Checks that lines ending in LF and in CR LF read alike from a standard stream and from a C file,
 * and that the writers end lines with CR LF. Two helpers collect the lines of a text through
 * either kind of input, so each case runs against both readers.
 */
#include "kernel/foundation/zel_text_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zel_text_lines_test {

std::vector<std::string> readAllLines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    std::string line;
    while (zelReadLine(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> readAllLinesFromFile(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    // Reading has to start from the beginning again, and C requires a reposition between writing
    // and reading.
    std::rewind(f);
    std::vector<std::string> lines;
    std::string line;
    while (zelReadLine(f, line)) lines.push_back(line);
    std::fclose(f);
    return lines;
}

TEST(TextLines, LfAndCrLfReadAlikeFromStreamsAndFiles) {
    // A CR goes only before an LF or at the end of the text: "b\r" gives "b", while the CR within
    // "in\rside" stays.
    struct Case { const char* text; std::vector<std::string> lines; } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n\r\nb\r", {"a", "", "b"}},
        {"in\rside\n", {"in\rside"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lines, readAllLines(c.text)) << c.text;
        EXPECT_EQ(c.lines, readAllLinesFromFile(c.text)) << c.text;
    }
}

TEST(TextLines, LongLineIsReadWhole) {
    std::string longLine(100000, 'x');
    // A lone different character shows a piece that was moved, which equal characters would hide.
    longLine[4095] = 'y';
    std::string text = longLine + "\r\nnext\n";
    EXPECT_EQ((std::vector<std::string>{longLine, "next"}), readAllLines(text));
    EXPECT_EQ((std::vector<std::string>{longLine, "next"}), readAllLinesFromFile(text));
}

TEST(TextLines, WritersEndLinesWithCrLf) {
    std::ostringstream out;
    out << "a" << zelEndLine << "b" << zelEndLine;
    EXPECT_EQ("a\r\nb\r\n", out.str());

    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(zelEndLine(f));
    std::rewind(f);
    char buf[4] = {};
    // Three bytes are asked for and two arrive, so nothing follows the CR LF.
    EXPECT_EQ(2u, std::fread(buf, 1, 3, f));
    EXPECT_STREQ("\r\n", buf);
    std::fclose(f);
    EXPECT_FALSE(zelEndLine(static_cast<std::FILE*>(nullptr)));
}

}  // namespace zel_text_lines_test
