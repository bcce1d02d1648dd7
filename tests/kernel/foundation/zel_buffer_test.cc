/*
 * Checks how ZELBuffer reads tokens, lines and counted text blocks from a stream, how its line
 * buffer grows, and how ZELOption reads name and value lines. The reading functions share state
 * per thread: the line buffer, a store for one token, and a flag for a token that was read but
 * pushed back. A token that an optional check rejects is delivered by the next token read or
 * joined to the next line, so the order of calls decides the result. Texts come back as new arrays
 * that the caller frees, which the small helpers here do, and Reports makes the messages and
 * traces readable as files.
 */
#include "kernel/foundation/zel_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"

namespace zel_buffer_test {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty text, so a count over a message file that was never
// written is zero.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

long occurrences(const std::string& text, const std::regex& pattern) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}

// Messages of the calling thread go to a file of a private directory, so that
// tests can check what was reported.
class Reports {
public:
    explicit Reports(long traceLevel = 0) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zel_buffer_test_XXXXXX";
        // mkdtemp replaces the six X in place, so name holds the real directory afterwards.
        if (mkdtemp(name.data()) != nullptr) dir = name;
        restart(traceLevel);
    }
    // The message object is shut down before its files are removed. The error_code form of
    // remove_all keeps a failed removal from throwing out of the destructor.
    ~Reports() {
        ZELMsg::exit();
        ZELMsg::cvTraceLevel = 0;
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Starts over with empty files and a message object without reports.
    void restart(long traceLevel = 0) {
        // The old files go before init, so counts taken later cover only what is reported from
        // here on.
        std::error_code ignored;
        fs::remove(messages(), ignored);
        fs::remove(traces(), ignored);
        ZELMsg::init(nullptr, messages().c_str(), nullptr, traceLevel,
                     traceLevel > 0 ? traces().c_str() : nullptr, nullptr, nullptr);
    }
    fs::path messages() const { return dir / "messages.log"; }
    fs::path traces() const { return dir / "trace.log"; }
    fs::path file(const char* name) const { return dir / name; }
    // Number of reports of a message number with a severity letter (W, E, ...).
    long count(long number, char severity) const {
        // The number must stand at the start of the text or of a line and be followed by the
        // severity, so 2006 is not found inside a longer number or in the words of a message.
        std::string entry = "(^|\n)" + std::to_string(number) + " \\(" + severity + "\\)";
        return occurrences(fileText(messages()), std::regex(entry));
    }

private:
    fs::path dir;
};

// Takes over the array and frees it with delete[]. Null turns into "<null>", so a test can tell a
// missing text from an empty one.
std::string take(char* text) {
    std::string s = text != nullptr ? text : "<null>";
    delete[] text;
    return s;
}

std::string token(std::istream& in) {
    char* out = nullptr;
    ZELBuffer::readToken(in, out);
    return take(out);
}

std::string line(std::istream& in, int skipEmpty, int insertToken) {
    char* out = nullptr;
    ZELBuffer::getLine(in, out, skipEmpty, insertToken);
    return take(out);
}

class Tokenizer : public testing::Test {
protected:
    // A token pushed back by an earlier test on the same thread would otherwise be delivered as
    // the first token of this one.
    void SetUp() override { ZELBuffer::clearAuxBuffer(); }
    Reports reports;
};

TEST_F(Tokenizer, TokensSkipWhiteSpaceAndLineEndsAndAreEmptyAtTheEnd) {
    std::istringstream in("  alpha\tbeta\r\n\n gamma");
    EXPECT_EQ("alpha", token(in));
    EXPECT_EQ("beta", token(in));
    EXPECT_EQ("gamma", token(in));
    EXPECT_EQ("", token(in));
    EXPECT_EQ("", token(in));
    // Reading past the last token gives empty texts and no message.
    EXPECT_EQ(0, ZELMsg::getLastMessageNumber());
}

TEST_F(Tokenizer, PushedBackTokenComesBackAsTokenOrAsStartOfTheLine) {
    std::istringstream in("first  rest of line  \nsecond line\nthird\n");
    EXPECT_EQ(0, ZELBuffer::checkOptionalToken(in, "other"));
    EXPECT_EQ("first", token(in));

    std::istringstream again("first  rest of line  \nsecond line\n");
    EXPECT_EQ(0, ZELBuffer::checkOptionalToken(again, "other"));
    // The rejected token is put back in front of the rest of the line. Both blanks after "first"
    // remain, since only the token itself had been taken from the stream, while the blanks at the
    // end are trimmed.
    EXPECT_EQ("first  rest of line", line(again, 0, 1));
    EXPECT_EQ(0, ZELBuffer::cvTokenInAuxBuffer);

    // Without insertToken the line starts after the token, which stays pushed back.
    EXPECT_EQ(0, ZELBuffer::checkOptionalToken(again, "other"));
    EXPECT_EQ("line", line(again, 0, 0));
    EXPECT_EQ("second", token(again));

    std::istringstream match("keyword value");
    // A match uses the keyword up, so the next token is the value after it.
    EXPECT_EQ(1, ZELBuffer::checkOptionalToken(match, "keyword"));
    EXPECT_EQ("value", token(match));
    EXPECT_EQ(0, ZELMsg::getLastMessageNumber());
}

// The last token of a text without a final line end hits the end of the
// stream, so a non-matching one is not pushed back.
TEST_F(Tokenizer, NonMatchingLastTokenAtTheEndOfTheStreamIsDropped) {
    std::istringstream in("last");
    EXPECT_EQ(0, ZELBuffer::checkOptionalToken(in, "other"));
    EXPECT_EQ(0, ZELBuffer::cvTokenInAuxBuffer);
    EXPECT_EQ("", token(in));

    // The form with several keywords follows the same rule: -1 for no match, and nothing pushed
    // back.
    std::istringstream positions("last");
    const char* keywords[] = {"a", "b"};
    EXPECT_EQ(-1, ZELBuffer::checkOptionalTokens(positions, 2, keywords));
    EXPECT_EQ(0, ZELBuffer::cvTokenInAuxBuffer);
}

TEST_F(Tokenizer, KeywordChecksReportTheTokenReadAndWhatWasExpected) {
    std::istringstream in("ZEL-RESULT-TYPE other c b x b\n");
    EXPECT_EQ(1, ZELBuffer::checkToken(in, "ZEL-RESULT-TYPE", -2));
    EXPECT_EQ(0, ZELMsg::getLastMessageNumber());

    // The required check takes "other" from the stream although it does not match, so the
    // following check starts at "c".
    EXPECT_EQ(0, ZELBuffer::checkToken(in, "ZEL-DATA-SAMPLE-OFFSETS", -2));
    EXPECT_EQ(2001, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("other", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("ZEL-DATA-SAMPLE-OFFSETS", ZELMsg::getLastMessageArg2().c_str());
    EXPECT_EQ(-2, ZELMsg::worstExceptionCode());

    // Clears the last message and the worst code, so that the values checked next come from the
    // warning alone.
    reports.restart();
    const char* keywords[] = {"a", "b"};
    long values[] = {10, 20};
    long out = -1;
    // On a mismatch out keeps its -1. The last argument sets the severity: 1 is counted as a W
    // report, while -2 above became the worst code.
    EXPECT_EQ(0, ZELBuffer::checkTokens(in, 2, keywords, values, out, 1));
    EXPECT_EQ(-1, out);
    EXPECT_EQ(2002, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("c", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("a, b", ZELMsg::getLastMessageArg2().c_str());
    EXPECT_EQ(1, ZELMsg::worstExceptionCode());
    EXPECT_EQ(1, reports.count(2002, 'W'));

    EXPECT_EQ(1, ZELBuffer::checkTokens(in, 2, keywords, values, out, -2));
    // "b" is keyword 1, so out receives values[1], which is 20.
    EXPECT_EQ(20, out);
    EXPECT_EQ(-1, ZELBuffer::checkOptionalTokens(in, 2, keywords));
    EXPECT_EQ("x", token(in));
    EXPECT_EQ(1, ZELBuffer::checkOptionalTokens(in, 2, keywords));
    // Still the one report from before: the optional checks on "x" and "b" add none.
    EXPECT_EQ(1, reports.count(2002, 'W'));
}

// A token longer than the token store is an error, never an overflow: the
// store keeps its first 99 characters and reading goes on after it.
TEST_F(Tokenizer, TooLongTokenIsAnErrorAndReadingGoesOnAfterIt) {
    const std::string longToken(150, 'x');
    std::istringstream in(longToken + " next\n" + std::string(5000, 'y') + "\nkeyword");
    char* out = nullptr;
    EXPECT_EQ(-2, ZELBuffer::readToken(in, out));
    // The error status still comes with a text, the first 99 of the 150 characters, which the
    // caller must free. The remaining 51 are skipped, so the next token is "next".
    EXPECT_EQ(std::string(99, 'x'), take(out));
    EXPECT_EQ(2015, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(std::string(99, 'x'), ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("99", ZELMsg::getLastMessageArg2().c_str());
    EXPECT_NE(std::string::npos, fileText(reports.messages()).find("longer than 99 characters"));
    EXPECT_EQ("next", token(in));

    EXPECT_EQ(0, ZELBuffer::checkOptionalToken(in, "keyword"));
    // The token pushed back is the shortened one, and the rest of the 5000 characters is not read
    // as further tokens.
    EXPECT_EQ(std::string(99, 'y'), token(in));
    EXPECT_EQ(1, ZELBuffer::checkToken(in, "keyword", -2));

    // Exactly 99 characters is the longest token that fits whole.
    std::istringstream exact(std::string(99, 'z') + " ");
    EXPECT_EQ(std::string(99, 'z'), token(exact));
}

TEST_F(Tokenizer, LinesAreTrimmedOfBlanksAndEmptyOnesCanBeSkipped) {
    std::istringstream in("\n   \n\t value \t  \n\nlast");
    // With skipping on, the empty line and the line of blanks are both passed over. Trimming
    // removes blanks but not tabs, so the line keeps its tab at each end.
    EXPECT_EQ("\t value \t", line(in, 1, 0));
    EXPECT_EQ("", line(in, 0, 0));
    EXPECT_EQ("last", line(in, 1, 0));
    EXPECT_EQ(0, ZELMsg::getLastMessageNumber());

    char* out = nullptr;
    // At the end of the stream the status is 1 with one warning, and out is an empty text rather
    // than null.
    EXPECT_EQ(1, ZELBuffer::getLine(in, out, 1, 0));
    EXPECT_EQ("", take(out));
    EXPECT_EQ(2006, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(1, reports.count(2006, 'W'));

    // Skipping runs into the end of the stream after empty lines.
    std::istringstream blanks("\n  \n");
    EXPECT_EQ(1, ZELBuffer::getLine(blanks, out, 1, 0));
    EXPECT_EQ("", take(out));
    EXPECT_EQ(2, reports.count(2006, 'W'));
}

// Text files written on other platforms end their lines with CR LF; the CR is
// not part of the line. A CR elsewhere is an ordinary character.
TEST_F(Tokenizer, CrLfLineEndsReadLikeLineFeeds) {
    std::istringstream in("name value \r\n\r\nkeyword\r\nA\rB\r\n2\r\nx\r\ny\r\n\r\nlast\r");
    char* out = nullptr;
    // The blank before the CR belongs to the line and stays; only the CR goes.
    EXPECT_EQ(0, ZELBuffer::getWholeLine(in, out, 0));
    EXPECT_EQ("name value ", take(out));
    EXPECT_EQ(1, ZELBuffer::checkToken(in, "keyword", -2));
    // The rest of the line after "keyword" is empty once its CR is dropped.
    EXPECT_EQ("", line(in, 0, 0));
    EXPECT_EQ("A\rB", line(in, 1, 0));
    EXPECT_EQ(0, ZELBuffer::getText(in, out));
    // The count 2 stands for three lines joined by two line ends: "x", "y" and an empty one.
    EXPECT_EQ("x\ny\n", take(out));
    // No line feed follows this CR, so it is kept as text.
    EXPECT_EQ("last\r", line(in, 1, 0));
}

TEST_F(Tokenizer, WholeLinesKeepLeadingBlanksAndTailsStartAtAByte) {
    // pos counts bytes from the start of the line, before any trimming of leading blanks: in "
    // name value" byte 7 is the "v". A position past the end gives an empty text, a negative one
    // the whole line. Stripping removes blanks at the end of the line but leaves tabs.
    struct Case {
        const char* text;
        long pos;
        int strip;
        const char* whole;
        const char* tail;
    } cases[] = {
        {"name value", 5, 0, "name value", "value"},
        {"name value", 4, 0, "name value", " value"},
        {"  name value   ", 7, 1, "  name value", "value"},
        {"  name value   ", 7, 0, "  name value   ", "value   "},
        {"name", 50, 0, "name", ""},
        {"name", 4, 0, "name", ""},
        {"name", -3, 0, "name", "name"},
        {"\tname\t", 0, 1, "\tname\t", "\tname\t"},
    };
    for (const auto& c : cases) {
        std::istringstream in(std::string(c.text) + "\nnext");
        char* out = nullptr;
        EXPECT_EQ(0, ZELBuffer::getWholeLine(in, out, c.strip));
        EXPECT_EQ(c.whole, take(out)) << c.text;
        std::istringstream again(std::string(c.text) + "\nnext");
        EXPECT_EQ(0, ZELBuffer::getWholeLineTail(again, out, c.pos, c.strip));
        EXPECT_EQ(c.tail, take(out)) << c.text << " from " << c.pos;
        // The tail call uses up the whole line, even if it returned only part of it or nothing.
        EXPECT_EQ("next", line(again, 0, 0));
    }
    EXPECT_EQ(0, reports.count(2006, 'W'));

    std::istringstream ended("");
    // An empty string stream reports its end only after a read has run into it, so this read puts
    // it in that state. Each of the two calls below then adds one warning.
    ended.get();
    char* out = nullptr;
    EXPECT_EQ(1, ZELBuffer::getWholeLine(ended, out, 0));
    EXPECT_EQ("", take(out));
    EXPECT_EQ(1, ZELBuffer::getWholeLineTail(ended, out, 2, 0));
    EXPECT_EQ("", take(out));
    EXPECT_EQ(2, reports.count(2006, 'W'));
}

TEST_F(Tokenizer, CountedTextBlocksJoinTheirLines) {
    // The number counts the line ends inside the block, so 1 reads two lines and 0 reads one; a
    // negative number gives null. After a final line end one more empty line is read before the
    // warning, so "3" with "only" gives two line ends, while "x" without a line end gives one.
    // Even a number too large for a long must stop at the end of the stream.
    struct Case {
        const char* text;
        const char* block;  // null: no text
        short status;
        long warnings;
    } cases[] = {
        {"1\nfirst\nsecond\nafter", "first\nsecond", 0, 0},
        {"\n\n  2 \na\n\n  c  \n", "a\n\nc", 0, 0},
        {"0\nonly\n", "only", 0, 0},
        {"-1\nnot read\n", nullptr, 0, 0},
        // The stream ends inside the block: one warning, the block stops.
        {"3\nonly\n", "only\n\n", 1, 1},
        {"2000000000\nx", "x\n", 1, 1},
        {"9223372036854775807\nx\n", "x\n\n", 1, 1},
        {"99999999999999999999999\n", "\n", 1, 1},
        {"", "", 1, 1},
    };
    for (const auto& c : cases) {
        // Warnings are counted per case, and a token left over from one case must not enter the
        // next.
        reports.restart();
        ZELBuffer::clearAuxBuffer();
        std::istringstream in(c.text);
        char* out = nullptr;
        EXPECT_EQ(c.status, ZELBuffer::getText(in, out)) << c.text;
        EXPECT_EQ(c.block != nullptr ? c.block : "<null>", take(out)) << c.text;
        EXPECT_EQ(c.warnings, reports.count(2006, 'W')) << c.text;
    }
}

TEST_F(Tokenizer, ReadLineWritesFromAPositionAfterAPushedBackToken) {
    std::istringstream in("tok rest\nnext\n");
    EXPECT_EQ(0, ZELBuffer::checkOptionalToken(in, "other"));
    std::memcpy(ZELBuffer::pcvBuffer, "ABC", 3);
    // Writing starts at byte 3 and leaves the bytes before it alone. The pushed-back "tok" goes in
    // first, followed by the rest of its line.
    ZELBuffer::readLine(in, 1, 3);
    EXPECT_STREQ("ABCtok rest", ZELBuffer::pcvBuffer);
    // The token is used up by now, so position 2 keeps "AB" and the next line overwrites all that
    // follows.
    ZELBuffer::readLine(in, 1, 2);
    EXPECT_STREQ("ABnext", ZELBuffer::pcvBuffer);
}

struct Growth {
    long lineLength;
    long sizeAfter;
    std::vector<long> traced;
};

// Reads one line of the given length on a fresh thread, whose line buffer
// starts at 1000 bytes, and reports the buffer size and the traced sizes.
Growth readLongLine(long length, const char* lineEnd) {
    Growth g{length, 0, {}};
    // The lambda writes to g and reads the parameters by reference, which holds because the thread
    // is joined before the function returns. Reports is created inside, since messages belong to
    // the calling thread.
    std::thread([&] {
        Reports reports(1);
        EXPECT_EQ(1000, ZELBuffer::size());
        std::istringstream in(std::string(length, 'v') + lineEnd + "after");
        char* out = nullptr;
        EXPECT_EQ(0, ZELBuffer::getWholeLine(in, out, 0));
        EXPECT_EQ(std::string(length, 'v'), take(out));
        // Shows that the long line was consumed exactly, with nothing lost or left over.
        EXPECT_EQ("after", line(in, 0, 0));
        g.sizeAfter = ZELBuffer::size();
        std::string trace = fileText(reports.traces());
        // The lazy part stops at the first digits after the number of the message, so the second
        // group is the first value in the entry, the new size.
        std::regex entry("(^|\n)2100 \\(T\\) [^\n]*?([0-9]+)");
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), entry); it != std::sregex_iterator(); ++it) {
            g.traced.push_back(std::stol((*it)[2]));
        }
    }).join();
    return g;
}

// A line needs one byte more than its length for the terminator: 999 characters fill the 1000
// bytes, 1000 characters need 2000. At 2500 the buffer doubles twice, with one trace for each
// step. A CR before the line feed does not make it grow earlier.
TEST(LineBuffer, DoublesWhenALineDoesNotFitAndTracesEachNewSize) {
    struct Case {
        long length;
        const char* lineEnd;
        long sizeAfter;
        std::vector<long> traced;
    } cases[] = {
        {999, "\n", 1000, {}},
        {999, "\r\n", 1000, {}},
        {1000, "\n", 2000, {2000}},
        {2500, "\n", 4000, {2000, 4000}},
        {2500, "\r\n", 4000, {2000, 4000}},
    };
    for (const auto& c : cases) {
        Growth g = readLongLine(c.length, c.lineEnd);
        EXPECT_EQ(c.sizeAfter, g.sizeAfter) << c.length;
        EXPECT_EQ(c.traced, g.traced) << c.length;
    }
}

TEST(LineBuffer, ExtendOnlyGrows) {
    std::thread([] {
        Reports reports(1);
        ZELBuffer::extend(500);
        EXPECT_EQ(1000, ZELBuffer::size());
        // An explicit request is taken as it is, 5000 and not a doubled size. Writing to byte 4999
        // uses the last one.
        ZELBuffer::extend(5000);
        EXPECT_EQ(5000, ZELBuffer::size());
        ZELBuffer::pcvBuffer[4999] = '\0';
        // A request below the current size changes nothing and adds no trace.
        ZELBuffer::extend(4000);
        EXPECT_EQ(5000, ZELBuffer::size());
        EXPECT_EQ(1, occurrences(fileText(reports.traces()), std::regex("2100 \\(T\\) [^\n]*5000")));
    }).join();
}

// Each thread has its own line buffer, token store and pushed-back token: two
// threads that read different files at the same time, with long lines that
// make their buffers grow at different moments, read exactly their own text.
TEST(LineBuffer, TwoThreadsTokenizeDifferentFilesWithoutInterference) {
    Reports reports;
    struct Reader {
        std::string tag;
        long longLine;
        fs::path path;
        // Lines of 1700 to 1999 characters need a buffer of 2000 bytes, those of 4100 to 4399 one
        // of 8000, so the two threads grow their buffers a different number of times.
        long mismatches = 0;
    } readers[] = {{"left", 1700, reports.file("left.txt")}, {"right", 4100, reports.file("right.txt")}};
    const int lines = 300;
    for (auto& r : readers) {
        std::ofstream out(r.path, std::ios::binary);
        for (int i = 0; i < lines; ++i) {
            out << "ZEL-" << r.tag << ' ' << i << "  " << r.tag << " words " << i << "\n";
            // The length changes with each line, so text left over from the line before would show
            // up as a mismatch.
            out << std::string(r.longLine + i, r.tag[0]) << "\n";
        }
    }
    auto work = [=](Reader* r) {
        // Each thread counts mismatches in its own Reader, and the counts are compared only after
        // both joins, so no lock is needed.
        for (int round = 0; round < 5; ++round) {
            std::ifstream in(r->path, std::ios::binary);
            ZELBuffer::clearAuxBuffer();
            for (int i = 0; i < lines; ++i) {
                if (ZELBuffer::checkOptionalToken(in, "other") != 0) ++r->mismatches;
                if (ZELBuffer::checkToken(in, ("ZEL-" + r->tag).c_str(), -2) != 1) ++r->mismatches;
                if (token(in) != std::to_string(i)) ++r->mismatches;
                // Reads the tag in front of the words and pushes it back; the line read next must
                // start with it again, without the two blanks that came before it.
                if (ZELBuffer::checkOptionalToken(in, "another") != 0) ++r->mismatches;
                if (line(in, 0, 1) != r->tag + " words " + std::to_string(i)) ++r->mismatches;
                char* out = nullptr;
                ZELBuffer::getWholeLine(in, out, 1);
                if (take(out) != std::string(r->longLine + i, r->tag[0])) ++r->mismatches;
            }
        }
    };
    std::thread first(work, &readers[0]);
    std::thread second(work, &readers[1]);
    first.join();
    second.join();
    EXPECT_EQ(0, readers[0].mismatches);
    EXPECT_EQ(0, readers[1].mismatches);
}

TEST(Options, AreReadFromAFileOfNameAndValueLines) {
    Reports reports;
    // A pointer that is not null shows that get sets the result to null even when it fails.
    char* value = reinterpret_cast<char*>(1);
    EXPECT_EQ(-2, ZELOption::get("alpha", value));
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(2008, ZELMsg::getLastMessageNumber());

    reports.restart();
    EXPECT_EQ(-2, ZELOption::init(reports.file("missing.txt").c_str()));
    EXPECT_EQ(2007, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(reports.file("missing.txt").string(), ZELMsg::getLastMessageArg1().c_str());

    reports.restart();
    {
        // The inner block closes the file, so that its text is written out before init reads it.
        std::ofstream out(reports.file("options.txt"), std::ios::binary);
        out << "alpha   one two  \nbeta 2\r\n\n  alpha last\ngamma\ndelta";
    }
    EXPECT_EQ(0, ZELOption::init(reports.file("options.txt").c_str()));
    // The second "alpha" line replaces the value of the first, and its leading blanks do not
    // count. A name without a value gives an empty text, while "delta", which has no line end, is
    // not found and gives null like the unknown "omega".
    struct Case { const char* name; const char* value; } cases[] = {
        {"alpha", "last"}, {"beta", "2"}, {"gamma", ""}, {"delta", nullptr}, {"omega", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(0, ZELOption::get(c.name, value)) << c.name;
        EXPECT_EQ(c.value != nullptr ? c.value : "<null>", take(value)) << c.name;
    }
    ZELDiagnosticCapture shown;
    ZELOption::show();
    EXPECT_EQ("alpha: last\nbeta: 2\ngamma: \n", shown.text());
    // All the options are shown in one diagnostic, not one for each.
    EXPECT_EQ(1, shown.count());
    // Asking for an unknown name returns 0 and reports nothing, unlike asking before any options
    // were read.
    EXPECT_EQ(0, ZELMsg::getLastMessageNumber());
}

}  // namespace zel_buffer_test
