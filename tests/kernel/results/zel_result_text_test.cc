// Tests of the number, token and line helpers of the old result files.
#include "kernel/results/zel_result_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

namespace zel_result_text_test {

// Decimal comma and thousands grouping: what a host's locale may give a stream.
struct CommaPunct : std::numpunct<char> {
    // Once this facet is imbued, a plain stream would write 2.5 as 2,5, so a test that still sees
    // a point proves that the helper does not follow the stream's locale.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3 asks for groups of three digits, and the last group size repeats:
    // the stream's own output of 1234567 would be 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ResultText, RealsAreWrittenWithTheStreamPrecisionInTheCConvention) {
    const double inf = std::numeric_limits<double>::infinity();
    // Precision counts significant digits, not decimals: at 6, one third gives 0.333333, while
    // 1234567.5 needs 8 and stays whole at 16. The negated NaN must come out without a sign.
    struct Case { double value; int precision; const char* text; } cases[] = {
        {1.0 / 3.0, 16, "0.3333333333333333"},
        {1.0 / 3.0, 6, "0.333333"},
        {1234567.5, 16, "1234567.5"},
        {1e300, 16, "1e+300"},
        {-0.25, 16, "-0.25"},
        {inf, 16, "inf"},
        {-inf, 16, "-inf"},
        {-std::nan(""), 16, "nan"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // The locale owns the facet through its reference count and deletes it, so the bare new
        // needs no matching delete.
        out.imbue(std::locale(std::locale::classic(), new CommaPunct));
        out.precision(c.precision);
        zelWriteResultReal(out, c.value);
        out << ' ';
        zelWriteResultInteger(out, 1234567);
        EXPECT_EQ(std::string(c.text) + " 1234567", out.str());
    }
}

TEST(ResultText, ReadsNumbersAndExactlyTheThreeNonFiniteWords) {
    // The value column is not compared where ok is false, nor for nan. The words must match
    // exactly in case and sign, and a token with unread characters left, such as 1.5abc, is
    // refused as a whole.
    struct Case { const char* token; bool ok; double value; } cases[] = {
        {"2.5", true, 2.5},
        {"-1e-3", true, -0.001},
        {"inf", true, HUGE_VAL},
        {"-inf", true, -HUGE_VAL},
        {"nan", true, 0},
        {"infinity", false, 0},
        {"NaN", false, 0},
        {"+inf", false, 0},
        {"2,5", false, 0},
        {"0x10", false, 0},
        {"1.5abc", false, 0},
    };
    for (const auto& c : cases) {
        // Blanks before the token must be skipped, and the CR of a CR LF line end must not become
        // part of it; otherwise inf would no longer match.
        std::istringstream in(std::string("  ") + c.token + "\r\n");
        in.imbue(std::locale(std::locale::classic(), new CommaPunct));
        double v = 0;
        EXPECT_EQ(c.ok, zelReadResultReal(in, v)) << c.token;
        // The return value and the fail state must agree, so that a caller may read several values
        // and test the stream once at the end.
        EXPECT_EQ(!c.ok, in.fail()) << c.token;
        // A NaN compares unequal even to itself, so EXPECT_EQ cannot be used for it.
        if (c.ok && std::string(c.token) == "nan") {
            EXPECT_TRUE(std::isnan(v));
        } else if (c.ok) {
            EXPECT_EQ(c.value, v) << c.token;
        }
    }
}

TEST(ResultText, IntegersMustBeWholeDecimalNumbersWithinLong) {
    // The two long rows are 2^63 - 1 and 2^63, so they presume a 64-bit long. One past the largest
    // value must be refused, not clamped to it.
    struct Case { const char* token; bool ok; long value; } cases[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"+3", true, 3},
        {"9223372036854775807", true, std::numeric_limits<long>::max()},
        {"9223372036854775808", false, 0},
        {"1.0", false, 0},
        {"+-3", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.token);
        long v = 0;
        EXPECT_EQ(c.ok, zelReadResultInteger(in, v)) << c.token;
        if (c.ok) {
            EXPECT_EQ(c.value, v) << c.token;
        }
    }
}

TEST(ResultText, AFailedStreamOrAnOverlongTokenReadsNothing) {
    // The second read must fail too, although a valid 5 stands later in the text: a failure is not
    // cleared by asking again.
    std::istringstream longToken(std::string(401, '1') + " 5");
    long v = 0;
    EXPECT_FALSE(zelReadResultInteger(longToken, v));
    EXPECT_FALSE(zelReadResultInteger(longToken, v));   // failed: stays failed

    std::istringstream lastToken("7");
    EXPECT_TRUE(zelReadResultInteger(lastToken, v));
    // Meeting the end of the input right after a token is not a failure, since fail() ignores the
    // end-of-file state. Only the next read, which finds no token, may set it.
    EXPECT_FALSE(lastToken.fail());
    EXPECT_FALSE(zelReadResultInteger(lastToken, v));
    EXPECT_TRUE(lastToken.fail());
}

TEST(ResultText, SkippingTakesCrLfAsOneLineEnd) {
    // The second column limits the characters skipped. CR LF costs one, so a limit of 1 removes
    // both; in the third row the blank uses up that 1 and the line end stays. A CR without LF does
    // not end the line.
    struct Case { const char* text; long max; const char* rest; } cases[] = {
        {"\r\nnext", 1, "next"},
        {"\nnext", 1, "next"},
        {" \r\nnext", 1, "\r\nnext"},
        {"abc \r\nnext", 100, "next"},
        {"abcdef\nnext", 3, "def\nnext"},
        {"a\rb\nnext", 100, "next"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        zelSkipResultLine(in, c.max);
        // The extra parentheses keep this from being parsed as a function declaration. The buffer
        // iterator does not skip white space, so a line end left in the stream shows up in rest.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(c.rest, rest) << c.text;
    }
}

TEST(ResultText, LinesDropTheirLineEndAndOptionallyTheirBlanks) {
    // The last line has no line end on purpose: it must still be read successfully, and only the
    // call after it fails.
    std::istringstream in("  two words  \r\n  kept \nlast");
    std::string line;
    ASSERT_TRUE(zelReadResultLine(in, line, true));
    EXPECT_EQ("two words", line);
    ASSERT_TRUE(zelReadResultLine(in, line, false));
    EXPECT_EQ("  kept ", line);
    ASSERT_TRUE(zelReadResultLine(in, line, true));
    EXPECT_EQ("last", line);
    EXPECT_FALSE(zelReadResultLine(in, line, true));
    EXPECT_TRUE(in.fail());
}

TEST(ResultText, ArraysWriteAndReadBackWithTheirDefault) {
    ZELArray<double> reals(0.5, 2);
    reals.addAsLast(1.25);
    reals.addAsLast(-HUGE_VAL);
    ZELArray<long> longs(0, 2);
    longs.addAsLast(7);
    std::ostringstream out;
    out.precision(16);
    zelWriteResultArray(out, &reals);
    out << ' ';
    zelWriteResultArray(out, static_cast<const ZELArray<double>*>(nullptr));
    out << ' ';
    zelWriteResultArray(out, &longs);
    // An array is written as its size, its default value and then its elements: 2, 0.5, then 1.25
    // and -inf. A null array is the single number -1, and the longs follow as 1, 0, 7.
    EXPECT_EQ("2 0.5 1.25 -inf -1 1 0 7", out.str());

    std::istringstream in(out.str());
    ZELArray<double>* readReals = nullptr;
    // A non-null marker that must not be dereferenced or deleted. It shows that reading -1 stores
    // null instead of leaving the variable as it was.
    ZELArray<double>* absent = reinterpret_cast<ZELArray<double>*>(1);
    ZELArray<long>* readLongs = nullptr;
    ASSERT_TRUE(zelReadResultArray(in, readReals));
    ASSERT_TRUE(zelReadResultArray(in, absent));
    ASSERT_TRUE(zelReadResultArray(in, readLongs));
    // The arrays that reading creates belong to the caller, so they are handed to owners before
    // the checks that follow.
    std::unique_ptr<ZELArray<double>> r(readReals);
    std::unique_ptr<ZELArray<long>> l(readLongs);
    EXPECT_EQ(nullptr, absent);
    ASSERT_EQ(2, r->size());
    EXPECT_EQ(0.5, r->defaultValue);
    EXPECT_EQ(-HUGE_VAL, r->get(1));
    EXPECT_EQ(7, l->get(0));

    // In order: a negative size other than the -1 for null, a size of 3 with two elements, a huge
    // size with one element, and an element that is not a number.
    for (const char* damaged : {"-2 0", "3 0 1 2", "99999999999 0 1", "2 0 1 x"}) {
        std::istringstream bad(damaged);
        ZELArray<double>* a = reinterpret_cast<ZELArray<double>*>(1);
        EXPECT_FALSE(zelReadResultArray(bad, a)) << damaged;
        // After a failure the pointer must be null, so a caller can neither use nor free a
        // half-read array.
        EXPECT_EQ(nullptr, a) << damaged;
        EXPECT_TRUE(bad.fail()) << damaged;
    }
}

TEST(ResultText, CountsAreBoundByTheRestOfTheInput) {
    // The last argument is the least number of characters per item: 5000 items of 2 just fill the
    // 10000 characters, while 5001 would need 10002.
    std::istringstream in(std::string(10000, '1'));
    EXPECT_TRUE(zelResultCountFits(in, 5000, 2));
    EXPECT_FALSE(zelResultCountFits(in, 5001, 2));
    EXPECT_FALSE(zelResultCountFits(in, -1, 1));
    EXPECT_TRUE(zelResultCountFits(in, 2048, 2));   // small: not measured
    // Only what lies after the read position counts: 10000 - 4000 leaves room for 6000 items of
    // one character. Measuring must also put the position back, as the tellg check below shows.
    in.seekg(4000);
    EXPECT_TRUE(zelResultCountFits(in, 6000, 1));
    EXPECT_FALSE(zelResultCountFits(in, 6001, 1));
    EXPECT_EQ(4000, in.tellg());

    std::istringstream shortInput("12");
    EXPECT_FALSE(zelResultCountFits(shortInput, 999999999999L, 2));
}

}  // namespace zel_result_text_test
