// tests/kernel/data/zel_row_string_test.cc
#include "kernel/data/zel_row_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "kernel/foundation/zel_string.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_row_string_test {

// ---- Writer ---------------------------------------------------------------------

TEST(RowStringWriter, WritesOneColumnEscapingAmpersandAndLessThan) {
    // A null value and an empty one must stay distinguishable: null becomes an empty element with
    // a null attribute, while "" becomes a column without text. Only "&" and "<" are escaped in
    // values; ">" and both kinds of quotes go out as they are.
    struct Case {
        const char* name;
        const char* value;
        const char* written;
    } cases[] = {
        {"A", "a<b&c>d", "<column name=\"A\">a&lt;b&amp;c>d</column>"},
        {"A", "", "<column name=\"A\"></column>"},
        {"A", nullptr, "<column name=\"A\" null=\"true\"/>"},
        {"Spalte \xc3\xa4", "'\"", "<column name=\"Spalte \xc3\xa4\">'\"</column>"},
    };
    for (const auto& c : cases) {
        char buffer[128];
        // On success the result is the caller's own buffer, so nothing has to be freed.
        ASSERT_EQ(buffer, zelRecordDataPair(c.name, c.value, buffer, sizeof buffer)) << c.written;
        EXPECT_STREQ(c.written, buffer);
    }
}

TEST(RowStringWriter, PairNeverWritesBeyondTheBuffer) {
    const char* column = "<column name=\"A\">x&amp;</column>";
    // The column has 17 + 6 + 9 = 32 characters, and the terminator makes it 33. A size of 32 must
    // therefore fail even though the visible text would fit.
    const int needed = static_cast<int>(std::strlen(column)) + 1;
    for (int size : {0, 1, needed - 1, needed}) {
        char buffer[64];
        // The marker bytes reveal a write at or past the given size. What a failed call leaves
        // inside the allowed part is not checked, so callers should rely on the null result alone.
        std::memset(buffer, '#', sizeof buffer);
        char* result = zelRecordDataPair("A", "x&", buffer, size);
        if (size == needed) {
            EXPECT_STREQ(column, result);
        } else {
            EXPECT_EQ(nullptr, result) << size;
        }
        for (int i = size; i < static_cast<int>(sizeof buffer); ++i)
            ASSERT_EQ('#', buffer[i]) << "size " << size << " byte " << i;
    }
}

TEST(RowStringWriter, RefusesANameWithADoubleQuote) {
    MessageLog log;
    // Written as it stands, this name would turn the column into a null.
    const char* name = "A\" null=\"true";
    char buffer[128];
    EXPECT_EQ(nullptr, zelRecordDataPair(name, "5", buffer, sizeof buffer));
    EXPECT_EQ(std::vector<long>{2508}, log.takeNumbers());

    // Starting from a null row creates a new one. The results of the failing calls are compared
    // and not assigned to row, because a refused column returns null while the old row still has
    // to be freed by the caller.
    char* row = zelRecordDataStr(nullptr, "B", "1");
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(nullptr, zelRecordDataStr(row, name, "5"));
    EXPECT_EQ(nullptr, zelRecordDataNum(row, name, 5.0));
    EXPECT_EQ(nullptr, zelRecordDataNum0(row, name));
    // The row is untouched and still the caller's.
    EXPECT_STREQ("<column name=\"B\">1</column>", row);
    zelRecordDataFree(row);
    EXPECT_EQ((std::vector<long>{2508, 2508, 2508}), log.takeNumbers());
}

TEST(RowStringWriter, AppendsColumnsToARow) {
    // After each successful call the returned pointer takes the place of the old one, since
    // appending may move the row. Only the last pointer is freed.
    char* row = zelRecordDataStr(nullptr, "A", "x<y");
    row = zelRecordDataNum(row, "B", 1.0 / 3.0);
    row = zelRecordDataNum0(row, "C");
    // zelRecordData is overloaded: a double is written as a number, a text as an escaped string.
    row = zelRecordData(row, "D", -2.5);
    row = zelRecordData(row, "E", "e");
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ(
        "<column name=\"A\">x&lt;y</column>"
        "<column name=\"B\">0.3333333333333333</column>"
        "<column name=\"C\" null=\"true\"/>"
        "<column name=\"D\">-2.5</column>"
        "<column name=\"E\">e</column>",
        row);
    zelRecordDataFree(row);
}

// The row grows in place: long rows come out whole, and a row made elsewhere
// (a plain C string of any length) is taken as it is.
TEST(RowStringWriter, LongRowsAndRowsMadeElsewhereComeOutWhole) {
    // Lengths of 0 to 36 characters alternate with numbers, so the row has to grow at many
    // different fill levels, and also by columns without any text.
    char* row = nullptr;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "C" + std::to_string(i);
        std::string value(static_cast<size_t>(i % 37), 'v');
        row = i % 5 == 0 ? zelRecordDataNum(row, name.c_str(), i + 0.5)
                         : zelRecordDataStr(row, name.c_str(), value.c_str());
        ASSERT_NE(nullptr, row) << i;
        expected += "<column name=\"" + name + "\">" +
                    (i % 5 == 0 ? std::to_string(i) + ".5" : value) + "</column>";
    }
    EXPECT_EQ(expected, row);
    zelRecordDataFree(row);

    // A row from strdup has only the room its text needs, so the writer must not assume spare
    // space behind it or a header of its own. The empty row and the neighbouring lengths 15 and 16
    // are included as edges.
    for (size_t length : {0u, 3u, 15u, 16u, 100u, 300u}) {
        std::string start(length, 'p');
        char* plain = strdup(start.c_str());
        plain = zelRecordDataStr(plain, "A", "1");
        ASSERT_NE(nullptr, plain);
        EXPECT_EQ(start + "<column name=\"A\">1</column>", plain);
        zelRecordDataFree(plain);
    }

}

// Whole numbers take a shortcut; every number is written as "%.16g" would.
TEST(RowStringWriter, NumbersAreWrittenWith16SignificantDigits) {
    // "%.16g" switches to exponent form when the decimal exponent is below -4 or at least 16. So
    // 1e15 is written out in full but 1e16 is not, and 1e-5 becomes "1e-05". The sign of -0.0 must
    // be kept, which a shortcut through an integer would lose.
    struct Case { double value; const char* text; } cases[] = {
        {0.0, "0"}, {-0.0, "-0"}, {42.0, "42"}, {-7.0, "-7"}, {999999999999999.0, "999999999999999"},
        {1e15, "1000000000000000"}, {1e16, "1e+16"}, {123456789012345678.0, "1.234567890123457e+17"},
        {0.1, "0.1"}, {-1234.5, "-1234.5"}, {1e-5, "1e-05"}, {2.0 / 3.0, "0.6666666666666666"},
    };
    for (const auto& c : cases) {
        char* row = zelRecordDataNum(nullptr, "N", c.value);
        ASSERT_NE(nullptr, row) << c.text;
        EXPECT_EQ(std::string("<column name=\"N\">") + c.text + "</column>", row);
        zelRecordDataFree(row);
    }
}

// Whatever path the writer takes (the shortcut for whole numbers, the general
// formatter), a number is written as "%.16g" writes it, for numbers of every
// kind below the largest doubles.
TEST(RowStringWriter, NumbersMatchTheGeneralFormatterEverywhere) {
    // The fixed seed repeats the same numbers on each run with the same library, so the index
    // printed on a failure leads back to the value.
    std::mt19937_64 random(20261217);
    // Goes past the range of a double on purpose. Powers near -330 lead to zeros and subnormals,
    // those near 330 to infinities, which the loop below skips.
    std::uniform_int_distribution<int> exponent(-330, 330);
    std::uniform_int_distribution<long> whole(-100000000, 100000000);
    std::uniform_int_distribution<int> places(0, 8);
    std::uniform_real_distribution<double> unit(-10.0, 10.0);
    auto next = [&](int kind) -> double {
        switch (kind) {
            case 0: {   // any bit pattern
                // Copying the bits reaches values that arithmetic seldom gives, among them
                // subnormals, infinities and NaNs.
                uint64_t bits = random();
                double v;
                std::memcpy(&v, &bits, sizeof v);
                return v;
            }
            // Decimal numbers with up to eight places, such as 12345 / 1000 = 12.345, the kind a
            // short-decimal path would pick up.
            case 1: return static_cast<double>(whole(random)) / std::pow(10.0, places(random));
            case 2: return unit(random) * std::pow(10.0, exponent(random));
            // Takes the double next to a number with three decimals, above it for kind 3 and below
            // it for kind 4. Such a value looks like the short decimal but may differ from it in
            // the last digits, so a shortcut must not confuse the two.
            default: return std::nextafter(static_cast<double>(whole(random)) / 1000.0, kind == 3 ? 1e300 : -1e300);
        }
    };
    const double chosen[] = {9.3, 0.0001, 0.00012345, 1.5e-5, 2.5e20, -0.125, 123.456, 4.35, 0.3,
                             1e16 + 2, 9999999999999998.0, 0.1 + 0.2, 5e-324, 2.2250738585072014e-308};
    long checked = 0;
    // The negative indices come first and run through the chosen values: -14 + 14 = 0 is the first
    // entry. From 0 on, i % 5 cycles through the five kinds.
    for (int i = -static_cast<int>(std::size(chosen)); i < 400000; ++i) {
        double v = i < 0 ? chosen[i + std::size(chosen)] : next(i % 5);
        // Infinities and NaNs are left out, as are magnitudes above 1e308; this test makes no
        // statement about how they are written.
        if (!std::isfinite(v) || std::fabs(v) > 1e308) continue;
        char expected[64];
        // The general formatter supplies the expected text, so both ways of writing a number are
        // held against each other and not against a fixed list.
        ASSERT_TRUE(zelRealToStringC(v, 16, 32, expected));
        char* row = zelRecordDataNum(nullptr, "N", v);
        ASSERT_NE(nullptr, row);
        ASSERT_EQ(std::string("<column name=\"N\">") + expected + "</column>", row) << i;
        zelRecordDataFree(row);
        ++checked;
    }
    // Makes sure that the skipping above has not emptied the test: at least three quarters of the
    // numbers must really have been compared.
    EXPECT_GT(checked, 300000);
}

// ---- Inner part of a row string ------------------------------------------------------

TEST(RowStringPrune, ReturnsThePartInsideTheRowElement) {
    struct Case {
        const char* text;
        // The result points into the given text and is not terminated there, so callers need the
        // length. In the first case the tag ends at offset 7 and one blank is dropped, which gives
        // 8; the 18 characters of the column follow without the blank behind them. A start tag or
        // an end tag alone is removed as well.
        long start;    // offset of the result in the text
        long length;
    } cases[] = {
        {" \n<row> <column name=\"A\"/> </row> \t", 8, 18},
        {"<column name=\"A\">1</column></row>", 0, 27},
        {"<column name=\"A\">1</column>  </row>\n", 0, 27},
        {"<column name=\"A\">1</column>", 0, 27},
        {"<row>", 5, 0},
        {"  <row", 0, 6},            // no ">" after the "<"
        {"<rows><column/></rows>", 0, 22},
        {"<row ><column/></row>", 0, 15},   // only "<row>" exactly starts it
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // A value that no result can have, so a length left unset is noticed. Even a null text
        // sets the length, to -1.
        long length = -5;
        char* inner = zelRecordPruneRowTags(text.data(), &length);
        EXPECT_EQ(c.start, inner - text.data()) << c.text;
        EXPECT_EQ(c.length, length) << c.text;
    }
    long length = 0;
    EXPECT_EQ(nullptr, zelRecordPruneRowTags(nullptr, &length));
    EXPECT_EQ(-1, length);
}

// ---- Scanner ------------------------------------------------------------------------

TEST(RowStringScanner, RecognisesEachToken) {
    struct Case {
        const char* text;
        long id;
        // Leading white space is skipped and, for a token, *after stands right behind it. A column
        // start ends before its attributes or closing characters, because those are scanned as
        // tokens of their own. The row tags and the column end include their ">", so without it
        // they are no tokens.
        long after;   // offset of *after
    } cases[] = {
        {"", ZEL_TOKEN_END, 0},
        {" \t\r\n", ZEL_TOKEN_END, 4},
        {" >x", ZEL_TOKEN_GT, 2},
        {"\"", ZEL_TOKEN_QUOTE, 1},
        {"<column name=", ZEL_TOKEN_COLUMN, 8},      // at the first attribute
        {"<column \n null=", ZEL_TOKEN_COLUMN, 10},
        {"<column>", ZEL_TOKEN_COLUMN, 7},           // at the ">"
        {"<column  >", ZEL_TOKEN_COLUMN, 9},
        {"<column/>", ZEL_TOKEN_COLUMN, 7},          // at the "/"
        {"<column />", ZEL_TOKEN_COLUMN, 8},
        {"name=", ZEL_TOKEN_NAME, 5},
        {"  name \t= \"", ZEL_TOKEN_NAME, 9},
        {"null=", ZEL_TOKEN_NULL, 5},
        {"/>", ZEL_TOKEN_EMPTY_END, 2},
        {"</column>", ZEL_TOKEN_COLUMN_END, 9},
        {"</column \n>x", ZEL_TOKEN_COLUMN_END, 11},
        {"<row>", ZEL_TOKEN_ROW, 5},
        {"<row >", ZEL_TOKEN_ROW, 6},
        {"</row>", ZEL_TOKEN_ROW_END, 6},
        {"<row/>", ZEL_TOKEN_EMPTY_ROW, 6},
        {"<row />", ZEL_TOKEN_EMPTY_ROW, 7},
        // Not tokens: *after stays at the start.
        {"< row>", ZEL_TOKEN_NONE, 0},
        {"<ROW>", ZEL_TOKEN_NONE, 0},
        {"<rows>", ZEL_TOKEN_NONE, 0},
        {"<row id=\"1\">", ZEL_TOKEN_NONE, 0},
        {"<col>", ZEL_TOKEN_NONE, 0},
        {"</col>", ZEL_TOKEN_NONE, 0},
        {"</ column>", ZEL_TOKEN_NONE, 0},
        {"</column", ZEL_TOKEN_NONE, 0},
        {"<column", ZEL_TOKEN_NONE, 0},
        {"<", ZEL_TOKEN_NONE, 0},
        {"/", ZEL_TOKEN_NONE, 0},
        {"=", ZEL_TOKEN_NONE, 0},
        {"type=", ZEL_TOKEN_NONE, 0},
        {"name", ZEL_TOKEN_NONE, 0},
        {"  names=", ZEL_TOKEN_NONE, 0},
    };
    for (const auto& c : cases) {
        // Starts as null, so the offset also shows that *after is set in every case, including
        // those without a token.
        char* after = nullptr;
        EXPECT_EQ(c.id, zelParseNextID(c.text, &after)) << '"' << c.text << '"';
        EXPECT_EQ(c.after, after - c.text) << '"' << c.text << '"';
    }
}

TEST(RowStringScanner, FindsTheEndOfAValue) {
    struct Case {
        const char* text;
        int found;
        // Offset of the closing tag itself, not of the text behind it, so the value is what lies
        // between the start and this position. An empty value gives 0. Look-alikes such as
        // "</columnx" must not end the search; it goes on until a real closing tag or the end of
        // the range.
        long at;
    } cases[] = {
        {"12</column>", 1, 2},
        {"</column>", 1, 0},
        {"a</column \r\n>", 1, 1},
        {"a<b>c</column>", 1, 5},
        {"a</columnx></column>", 1, 11},     // "</columnx" is value text
        {"a</column  x</column>", 1, 12},
        {"a</colum></column>", 1, 9},
        {"a</column", 0, 0},
        {"a</column   ", 0, 0},
        {"no end at all, only text", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        char* at = nullptr;
        EXPECT_EQ(c.found, zelParseNextDataUntil(c.text, end, &at, ZEL_TOKEN_COLUMN_END)) << c.text;
        // Without a match the position is not looked at; callers may use it only after a result of
        // 1.
        if (c.found) {
            EXPECT_EQ(c.at, at - c.text) << c.text;
        }
    }
    // The search stops at end even when the text goes on.
    const char* text = "abc</column>";
    char* at = nullptr;
    // The range ends after ten characters, before the "n>" of the closing tag, so the tag is
    // incomplete although the rest follows in memory.
    EXPECT_EQ(0, zelParseNextDataUntil(text, text + 10, &at, ZEL_TOKEN_COLUMN_END));
    EXPECT_EQ(1, zelParseNextDataUntil1(text, text + 10, &at, 'c'));
    EXPECT_EQ(2, at - text);
    // The end is exclusive: "c" stands at offset 2 and is no longer part of a range of two
    // characters.
    EXPECT_EQ(0, zelParseNextDataUntil1(text, text + 2, &at, 'c'));
}

TEST(RowStringScanner, DecodesTheFiveEntitiesOnly) {
    struct Case {
        const char* text;
        // Decoding is a single pass and its output is not scanned again, so "&amp;lt;" becomes
        // "&lt;" and not "<". An ampersand that starts no known entity is copied as it stands, and
        // scanning goes on with the next character, as "&&lt;" shows.
        const char* decoded;
    } cases[] = {
        {"1&lt;2 &amp; 3&gt;0", "1<2 & 3>0"},
        {"&apos;&quot;", "'\""},
        {"&x;", "&x;"},
        {"&amp;lt;", "&lt;"},
        {"a&", "a&"},
        {"&l", "&l"},
        {"&&lt;", "&<"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The text is returned in a new array that the caller frees with delete[].
        char* decoded = zelParseEscapedString(c.text, c.text + std::strlen(c.text));
        EXPECT_STREQ(c.decoded, decoded) << c.text;
        delete[] decoded;
    }
    // An entity cut by the end of the range is not decoded.
    const char* text = "&lt;";
    char* decoded = zelParseEscapedString(text, text + 3);
    EXPECT_STREQ("&lt", decoded);
    delete[] decoded;
}

TEST(RowStringScanner, ColumnsWithoutFieldsAreConsumedAndStoreNothing) {
    struct Case {
        const char* text;
        int recognised;
        // On success this is the offset behind the closing tag, so "rest" in the second case is
        // left for the next call. When the column is not recognised it is 0, and the caller is
        // still where it began. The cases also fix that blanks around "=" are allowed, while an
        // attribute other than name or null is not.
        long after;
    } cases[] = {
        {"<column>5</column>", 1, 18},
        {"<column name=\"A\">5</column>rest", 1, 27},
        {"<column name=\"A\" null=\"true\"/>", 1, 30},
        {"<column name = \"A\"null=\"x\" >5</column >", 1, 39},
        {"<column type=\"x\" name=\"A\">1</column>", 0, 0},
        {"<column name=\"A\">5</col>", 0, 0},
        {"<column name=\"A>5</column>", 0, 0},
        {"<column name=\"A\"", 0, 0},
        {"<column name=\"A\" x>", 0, 0},
    };
    for (const auto& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        char* after = nullptr;
        // Passed to the parser as the number of values stored so far. With no fields given it must
        // stay 0 even when the column is recognised and consumed.
        long count = 0;
        EXPECT_EQ(c.recognised, zelParseCol(c.text, end, &after, nullptr, count, 0)) << c.text;
        EXPECT_EQ(c.after, after - c.text) << c.text;
        EXPECT_EQ(0, count) << c.text;
    }
}

}  // namespace zel_row_string_test
