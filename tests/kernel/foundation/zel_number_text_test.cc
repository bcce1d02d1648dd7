/*
 * Converts numbers to text and text to numbers, and checks the result, the success flag and the
 * behaviour at the limits of each type. Small tables hold hand-picked cases. The readers of real
 * numbers are also compared with strtod and with a regular expression of their syntax, over texts
 * made by generators seeded with constants. The conversions report success through an int that is
 * 1 or 0, and the tests mostly preset it to -1 so that a call which leaves it alone is noticed.
 * Cases that depend on a decimal comma set up their locale first, and the C-convention functions
 * must not follow it.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <random>
#include <regex>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "kernel/foundation/zel_string.h"
#include "tests/kernel/foundation/zel_string_test_util.h"
#include "tests/kernel/zel_comma_locale.h"

namespace zel_number_text_test {

// The buffer holds exactly width + 1 characters, because width counts the text without its
// terminating NUL. It is filled with '#' so that a writer which fails without storing a NUL is
// caught: with width 3 the result would be "####" and not the empty text the failure rows expect.
std::string realToStringC(double v, long precision, long width, int* fits) {
    std::string out(static_cast<size_t>(width) + 1, '#');
    *fits = zelRealToStringC(v, precision, width, out.data());
    // Copying through c_str() ends the result at the first NUL, so the '#' fill left behind a
    // short text does not take part in the comparison.
    return std::string(out.c_str());
}

TEST(RealToText, LowersThePrecisionUntilTheTextFits) {
    // The width decides how many digits survive. 123456.789 with precision 10 would need the ten
    // characters "123456.789"; width 6 leaves room only for "123457". 123456.0 in width 3 fits in
    // no form, since even "1e+05" takes five characters, so the text must be empty and fits must
    // be 0.
    struct Case { double v; long precision, width; const char* text; int fits; } cases[] = {
        {0.1, 15, 32, "0.1", 1},
        {123456.789, 10, 6, "123457", 1},
        {1.0 / 3.0, 15, 5, "0.333", 1},      // precision 5 first, then 4, then 3
        {123456.0, 2, 3, "", 0},
        {-2.5, 15, 100, "-2.5", 1},
        {1e20, 15, 100, "1e+20", 1},
        {1e-5, 15, 100, "1e-05", 1},
        {0.0, 15, 100, "0", 1},
        {1234567.0, 3, 9, "1.23e+06", 1},
        {12345.678, 15, 8, "12345.68", 1},   // "%f" wins when it is shorter
        {1.5, -1, 10, "1.5", 1},             // a negative precision counts as 100
        {1.5, 15, 0, "", 0},
    };
    for (const auto& c : cases) {
        int fits = -1;
        EXPECT_EQ(c.text, realToStringC(c.v, c.precision, c.width, &fits)) << c.v << " w" << c.width;
        EXPECT_EQ(c.fits, fits) << c.v << " w" << c.width;
    }
}

TEST(RealToText, SpecialValuesAndTheLargestNumbers) {
    int fits = 0;
    EXPECT_EQ("inf", realToStringC(INFINITY, 15, 100, &fits));
    EXPECT_EQ("-inf", realToStringC(-INFINITY, 15, 100, &fits));
    // Fifteen digits round ...6231|57 up to ...6232, so this text lies above the largest double.
    // It displays the value, but a reader would overflow on it.
    EXPECT_EQ("1.79769313486232e+308", realToStringC(1.7976931348623157e308, 15, 100, &fits));
    EXPECT_EQ(1, fits);
    // Written without an exponent, this value has 309 digits before the point plus a sign, so the
    // buffer is made larger than the 500 characters the call is allowed to use.
    std::string wide(600, '\0');
    EXPECT_EQ(1, zelRealToString(-1.7976931348623157e308, 100, 500, wide.data()));
}

TEST(RealToText, FromRealCAndNLSFormatAndReportFailure) {
    int ok = -1;
    EXPECT_EQ("0.25", bytes(ZELString::fromRealC(0.25, ok, 15, 100)));
    EXPECT_EQ(1, ok);
    EXPECT_EQ("", bytes(ZELString::fromRealC(123456.0, ok, 2, 3)));
    EXPECT_EQ(0, ok);
    // The width 4000000000 does not fit a signed 32-bit int, whose maximum is 2147483647. It has
    // to count as plenty of room and not turn into a negative width.
    EXPECT_EQ("1e+300", bytes(ZELString::fromRealC(1e300, ok, 15, 4000000000u)));
    onFreshThread([] {
        // A failing ASSERT returns from this lambda only, which is enough here because the checks
        // that need the German locale are all inside it.
        ASSERT_EQ(0, ZELString::setDefaultLocale("de", "DE"));
        ZELLocale& de = ZELString::getDefaultLocale();
        int ok2 = -1;
        EXPECT_EQ("1,5", bytes(ZELString::fromRealNLS(1.5, ok2, de, 15, 100)));
        EXPECT_EQ(1, ok2);
        // The Decimal variant keeps exactly the number of decimals asked for, trailing zero
        // included, where fromRealNLS above prints 1.5 as "1,5" without padding.
        EXPECT_EQ("2,50", bytes(ZELString::fromRealNLSDecimal(2.5, de, 2)));
        EXPECT_DOUBLE_EQ(1.5, ZELString("1,5").asRealNLS(ok2, de));
        EXPECT_EQ(1, ok2);
        EXPECT_DOUBLE_EQ(-2.25, ZELString(" -2,25 ").asDoubleNLS(ok2, de));
        EXPECT_EQ(1, ok2);
    });
}

TEST(RealToText, FixedDecimalsInTheCConvention) {
    // The precision counts decimals here, not significant digits as in fromRealC. -0.5 with no
    // decimals is a tie that goes to the even neighbour, zero, and the sign stays, giving "-0".
    // 1e20 is written out in full and never switches to an exponent.
    struct Case { double v; unsigned precision; const char* text; } cases[] = {
        {2.5, 2, "2.50"},
        {-0.5, 0, "-0"},
        {1e20, 0, "100000000000000000000"},
        {1.0 / 3.0, 5, "0.33333"},
        {0.0, 3, "0.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, bytes(ZELString::fromRealCDecimal(c.v, c.precision))) << c.v;
    }
    // One digit, the point and 1200 decimals make 1202 characters, so the result must not be cut
    // by a fixed buffer sized for ordinary numbers.
    ZELString many = ZELString::fromRealCDecimal(0.5, 1200);
    EXPECT_EQ(1202u, many.length());
    EXPECT_EQ("0.50", bytes(many).substr(0, 4));
}

TEST(RealToText, IgnoresTheThreadsNumericLocale) {
    ThreadCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ("2,5", probe);   // the switch took effect for this thread
    EXPECT_EQ("2.50", bytes(ZELString::fromRealCDecimal(2.5, 2)));
    int fits = 0;
    EXPECT_EQ("0.1", realToStringC(0.1, 15, 32, &fits));
    char out[32];
    // The limit is 31 for an array of 32, which leaves the last place for the NUL.
    ASSERT_EQ(1, zelRealToString(1.25, 15, 31, out));
    EXPECT_STREQ("1.25", out);
    int ok = 0;
    // Under a decimal comma the plain C library reader would stop at the '.' and return 1, so this
    // fails if the conversion follows the thread's locale. The whole-number reader below has the
    // same dependence, as it must see "12.0" as one number.
    EXPECT_DOUBLE_EQ(1.5, zelStringToReal("1.5", ok));
    EXPECT_EQ(1, ok);
    EXPECT_EQ(12, zelStringToInteger("12.0", ok));
    EXPECT_EQ(1, ok);
}

TEST(IntegerToText, PrintsDecimalOfEveryWidth) {
    // LONG_MIN has no positive counterpart in a long, so a writer that negated the value before
    // printing its digits would overflow. ULONG_MAX below likewise needs all 64 bits treated as
    // unsigned.
    EXPECT_EQ("-9223372036854775808", bytes(ZELString::fromInt(LONG_MIN)));
    EXPECT_EQ("42", bytes(ZELString::fromInt(42)));
    EXPECT_EQ("-32768", bytes(ZELString::fromSmallInt(SHRT_MIN)));
    EXPECT_EQ("18446744073709551615", bytes(ZELString::fromNumber(ULONG_MAX)));
    EXPECT_EQ("0", bytes(ZELString::fromNumber(0)));
}

TEST(TextToReal, KernelParserAcceptsOnlyItsSyntax) {
    // A rejected text still returns the value of the part read before the error: "1.5x" gives 1.5
    // and "1 2" gives 1, both with ok 0. Blanks are allowed around the number but not inside it, a
    // digit is needed on at least one side of the point, and an exponent needs a digit of its own.
    // "0x10" is read as 0 followed by a stray character.
    struct Case { const char* text; double value; int ok; } cases[] = {
        {" -1.5e3 ", -1500.0, 1},
        {"1.", 1.0, 1},
        {".5", 0.5, 1},
        {"+2", 2.0, 1},
        {"\t7E-2\r\n", 0.07, 1},
        {"3.25e+1", 32.5, 1},
        {"", 0.0, 0},
        {"-", 0.0, 0},
        {".", 0.0, 0},
        {"1e", 1.0, 0},
        {"1 2", 1.0, 0},
        {"1,5", 1.0, 0},
        {"e5", 0.0, 0},
        {"1.5x", 1.5, 0},
        {"inf", 0.0, 0},
        {"0x10", 0.0, 0},
    };
    for (const auto& c : cases) {
        int ok = -1;
        double v = zelStringToRealC(c.text, ok);
        EXPECT_EQ(c.ok, ok) << '"' << c.text << '"';
        EXPECT_NEAR(c.value, v, 1e-12) << '"' << c.text << '"';
    }
    int ok = -1;
    // A null text is no number, but it must return zero and clear ok, not crash.
    EXPECT_EQ(0.0, zelStringToRealC(nullptr, ok));
    EXPECT_EQ(0, ok);
}

TEST(TextToReal, AllAlsoTakesACommaAsDecimalPoint) {
    int ok = -1;
    EXPECT_DOUBLE_EQ(1.5, zelStringToRealAll("1,5", ok));
    EXPECT_EQ(1, ok);
    // The comma may stand without a digit before it, just as '.' may in ".5".
    EXPECT_DOUBLE_EQ(-0.25, zelStringToRealAll("-,25", ok));
    EXPECT_EQ(1, ok);
    // Only one decimal sign is allowed, whichever character it is. The returned value is left
    // open; only the refusal counts.
    zelStringToRealAll("1,5,0", ok);
    EXPECT_EQ(0, ok);
}

TEST(TextToReal, ExtremeDigitStringsStayDefined) {
    int ok = -1;
    EXPECT_EQ(0.0, zelStringToRealC("0e400", ok));   // not 0 x inf
    EXPECT_EQ(1, ok);
    // A value beyond the range of a double is no number.
    EXPECT_TRUE(std::isinf(zelStringToRealC("1e99999999999999999999", ok)));
    EXPECT_EQ(0, ok);
    // Underflow is not an error: the value becomes zero and ok stays 1, while overflow above
    // clears ok. The twenty-digit exponent is itself too large for a 64-bit integer, so reading it
    // must not wrap round.
    EXPECT_EQ(0.0, zelStringToRealC("1e-99999999999999999999", ok));
    EXPECT_EQ(1, ok);
    // 400 nines come to about 1e400 without any exponent, so the overflow has to be noticed from
    // the digits alone.
    std::string digits(400, '9');
    double v = zelStringToRealC(digits.c_str(), ok);
    EXPECT_EQ(0, ok);
    EXPECT_TRUE(std::isinf(v));
    v = zelStringToRealC("123456789012345678901234567890", ok);
    EXPECT_EQ(1, ok);
    // Doubles near 1.2e29 lie 2^44, about 1.8e13, apart. The tolerance of 1e15 therefore checks
    // the size of the value and not that the nearest double was chosen.
    EXPECT_NEAR(1.2345678901234568e29, v, 1e15);
}

// Every number text reads as the nearest double, as the C library reads it,
// so that a number written with 16 or 17 digits reads back unchanged.
TEST(TextToReal, ReadsTheNearestDouble) {
    // Several of these sit on edges. 2.2250738585072014e-308 is the smallest normal double and
    // 4.9e-324 rounds to the smallest subnormal one. 9007199254740993 is 2^53 + 1, halfway between
    // two doubles, and must go to the even one, 9007199254740992.
    const char* texts[] = {"0.75", "0.7", "0.875", "0.3", "0.1", "2.2250738585072014e-308",
                           "4.9e-324", "123456789012345678", "1234567.5", "-0.000123456789",
                           "9007199254740993", "1.0000000000000002", "3.141592653589793"};
    for (const char* text : texts) {
        int ok = -1;
        EXPECT_EQ(std::strtod(text, nullptr), zelStringToRealC(text, ok)) << text;
        EXPECT_EQ(1, ok) << text;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        double d;
        // Random bits spread the values over the whole exponent range, subnormals included, which
        // random decimal values would hardly reach. Patterns that mean infinity or NaN are skipped
        // below because the syntax has no text for them.
        uint64_t bits = random();
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", d);
        int ok = -1;
        ASSERT_EQ(d, zelStringToRealC(text, ok)) << text;
        // Seventeen digits identify a double, so above the value itself is expected back. Sixteen
        // may round to a neighbouring double, so here the reference is what strtod makes of the
        // same text.
        std::snprintf(text, sizeof text, "%.16g", d);
        ASSERT_EQ(std::strtod(text, nullptr), zelStringToRealC(text, ok)) << text;
    }
}

// Differential check of both kernel readers: a text is a number exactly when
// it matches the syntax (and is finite), and then its value is the C
// library's reading of it ('.' for ','). The texts are short numbers of every
// shape (where the readers compute the value themselves), long ones, and
// random strings over the syntax's characters, near-misses included.
TEST(TextToReal, AcceptsTheSyntaxAndReadsTheCLibrarysValue) {
    // The two alternatives for the digits demand at least one digit, before or after the point, so
    // "." alone does not match. The second expression differs only in taking ',' where the first
    // takes '.'.
    const std::regex syntaxC("[ \t\n\r]*[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\n\r]*");
    const std::regex syntaxAll("[ \t\n\r]*[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)([eE][+-]?[0-9]+)?[ \t\n\r]*");
    std::mt19937_64 random(11);
    // The set must not be empty, since its length is the divisor. strlen leaves out the
    // terminating NUL, so that is never picked.
    auto pick = [&](const char* set) { return set[random() % std::strlen(set)]; };
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += pick("0123456789");
        return d;
    };
    // These fixed texts lie where exact arithmetic in doubles ends: 2^53 is 9007199254740992,
    // 10^22 is the largest power of ten a double holds exactly, and 20-digit numbers no longer fit
    // an unsigned 64-bit integer.
    std::vector<std::string> texts = {"0", "-0", "+0.0", "-0e5", "0.000", "9007199254740992",
                                      "9007199254740993", "-9007199254740993e-3", "1e22", "1e23",
                                      "123e-22", "1234567890123456789", "12345678901234567890",
                                      "1.5e-23", "4e22", "0.1e-21", "99999999999999999999e-40"};
    for (int i = 0; i < 60000; ++i) {
        std::string t;
        // Two of three texts follow the shape of a number; the third is up to eight random
        // characters and may be empty.
        if (i % 3 != 2) {
            // A well-formed shape, sometimes spoilt by one changed character.
            if (random() % 4 == 0) t += pick(" \t\n\r");
            if (random() % 3 == 0) t += pick("+-");
            int whole = static_cast<int>(random() % 12);
            int decimals = static_cast<int>(random() % (i % 5 == 0 ? 25 : 9));
            t += digits(whole);
            // Without digits before it a decimal sign is always added. If decimals is 0 as well,
            // the text has no digit at all and both readers must refuse it.
            if (whole == 0 || random() % 2) t += pick(".,") + digits(decimals);
            if (random() % 3 == 0) {
                t += pick("eE");
                if (random() % 2) t += pick("+-");
                // One to three digits allow exponents up to 999, so overflow to infinity and
                // underflow to zero both occur among the well-formed texts.
                t += digits(1 + static_cast<int>(random() % 3));
            }
            if (random() % 4 == 0) t += pick(" \t\n\r");
            if (i % 7 == 0 && !t.empty()) t[random() % t.size()] = pick("0123456789+-.,eE x\t");
        } else {
            int n = static_cast<int>(random() % 9);
            for (int k = 0; k < n; ++k) t += pick("0123456789+-.,eE \tx");
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        for (bool all : {false, true}) {
            int ok = -1;
            double v = all ? zelStringToRealAll(t.c_str(), ok) : zelStringToRealC(t.c_str(), ok);
            // strtod knows only '.' as the decimal sign here, so the reference reads a copy with
            // the commas replaced, while the regular expression is still matched against the
            // original text.
            std::string dotted = t;
            if (all) std::replace(dotted.begin(), dotted.end(), ',', '.');
            double expected = std::strtod(dotted.c_str(), nullptr);
            bool wellFormed = std::regex_match(t, all ? syntaxAll : syntaxC);
            // This checks both directions: nothing outside the syntax is accepted and nothing
            // finite inside it is refused. strtod's own verdict is not used, as it also takes
            // hexadecimal such as "0x1" and stops silently at trailing junk.
            ASSERT_EQ(wellFormed && std::isfinite(expected), ok == 1) << '"' << t << "\" all " << all;
            if (ok) {
                ASSERT_EQ(expected, v) << '"' << t << "\" all " << all;
                // -0.0 compares equal to 0.0, so a lost sign on a text such as "-0e5" would pass
                // the comparison above.
                ASSERT_EQ(std::signbit(expected), std::signbit(v)) << '"' << t << "\" all " << all;
            }
        }
    }
}

// The largest doubles read back as written with 17 digits; a text that
// rounds past them overflows and is no number, whichever reader.
TEST(TextToReal, TextsBeyondTheLargestDoubleAreNoNumber) {
    const double max = std::numeric_limits<double>::max();
    // -1.797693134862316e+308 is the largest double rounded to 16 digits. It lies more than half a
    // step beyond that double, so it overflows. The value column means nothing where ok is 0, and
    // it is not compared there.
    struct Case { const char* text; double value; int ok; } cases[] = {
        {"1.7976931348623157e308", max, 1},
        {"-1.7976931348623157e+308", -max, 1},
        {" 1.7976931348623157E308 ", max, 1},
        {"-1.797693134862316e+308", 0.0, 0},
        {"1e999", 0.0, 0},
        {"-1e309", 0.0, 0},
        {"1e-999", 0.0, 1},
    };
    for (const auto& c : cases) {
        int ok = -1;
        double v = zelStringToRealC(c.text, ok);
        EXPECT_EQ(c.ok, ok) << c.text;
        if (c.ok) { EXPECT_EQ(c.value, v) << c.text; }
        std::string comma = c.text;
        for (char& ch : comma) if (ch == '.') ch = ',';
        v = zelStringToRealAll(comma.c_str(), ok);
        EXPECT_EQ(c.ok, ok) << comma;
        if (c.ok) { EXPECT_EQ(c.value, v) << comma; }
    }
}

TEST(TextToReal, CLibraryParserAllowsOnlyTrailingBlanks) {
    // This parser differs from zelStringToRealC on empty and blank texts, which count as a valid
    // zero. On overflow it returns HUGE_VAL and clears ok.
    struct Case { const char* text; double value; int ok; } cases[] = {
        {"1.5", 1.5, 1}, {" 2e3  ", 2000.0, 1}, {"", 0.0, 1}, {"   ", 0.0, 1},
        {"1.5x", 1.5, 0}, {"1e999", HUGE_VAL, 0},
    };
    for (const auto& c : cases) {
        int ok = -1;
        double v = zelStringToReal(c.text, ok);
        EXPECT_EQ(c.ok, ok) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(c.value, v) << '"' << c.text << '"';
    }
    int ok = -1;
    zelStringToReal(nullptr, ok);
    EXPECT_EQ(0, ok);
    EXPECT_DOUBLE_EQ(1.5, ZELString("1.5").asRealC(ok));
    EXPECT_DOUBLE_EQ(1.5, ZELString("1.5").asDoubleC(ok));
}

TEST(TextToInteger, WholeNumbersInAnyRealFormOnly) {
    // A point is accepted when the part after it adds nothing, so "12.0" is 12 while "12.5"
    // returns 12 with ok 0. An exponent is refused even where the value is whole: "1e3" stops
    // after the 1. A number too large for a long returns LONG_MAX with ok 0.
    struct Case { const char* text; long value; int ok; } cases[] = {
        {"12", 12, 1},
        {"  12  ", 12, 1},
        {"12.0", 12, 1},
        {"-7", -7, 1},
        {"", 0, 1},
        {"   ", 0, 1},
        {"12.5", 12, 0},
        {"1e3", 1, 0},
        {"12abc", 12, 0},
        {"abc", 0, 0},
        {"0x10", 0, 0},
        {"99999999999", 99999999999L, 1},          // beyond int, within long
        {"99999999999999999999", LONG_MAX, 0},     // beyond long
    };
    for (const auto& c : cases) {
        int ok = -1;
        long v = zelStringToInteger(c.text, ok);
        EXPECT_EQ(c.value, v) << '"' << c.text << '"';
        EXPECT_EQ(c.ok, ok) << '"' << c.text << '"';
        EXPECT_EQ(c.value, ZELString(c.text).asInteger(ok)) << '"' << c.text << '"';
    }
    int ok = -1;
    EXPECT_EQ(0, zelStringToInteger(nullptr, ok));
    EXPECT_EQ(0, ok);
}

TEST(TextToInteger, SmallIntAndNumberRejectWhatDoesNotFit) {
    struct Case { const char* text; int ok; } smallCases[] = {
        {"32767", 1}, {"-32768", 1}, {"70000", 0}, {"-32769", 0}, {"x", 0},
    };
    for (const auto& c : smallCases) {
        int ok = -1;
        // Only the verdict is looked at, because the value returned for a text out of range is
        // left open. The lower limit is checked for its value after the loop.
        ZELString(c.text).asSmallInt(ok);
        EXPECT_EQ(c.ok, ok) << c.text;
    }
    int ok = -1;
    EXPECT_EQ(-32768, ZELString("-32768").asSmallInt(ok));

    // This reader is stricter than asInteger: a sign, an empty text and even a trailing blank are
    // refused. The value still holds the digits read so far, and one past ULONG_MAX stays at
    // ULONG_MAX and does not wrap to 0.
    struct NumberCase { const char* text; unsigned long value; int ok; } numberCases[] = {
        {"42", 42, 1},
        {"18446744073709551615", ULONG_MAX, 1},
        {"18446744073709551616", ULONG_MAX, 0},
        {"-1", 0, 0},
        {"+1", 0, 0},
        {"", 0, 0},
        {"4 2", 4, 0},
        {"42 ", 42, 0},
    };
    for (const auto& c : numberCases) {
        int ok2 = -1;
        EXPECT_EQ(c.value, ZELString(c.text).asNumber(ok2)) << c.text;
        EXPECT_EQ(c.ok, ok2) << c.text;
    }
}

TEST(CStringHelpers, TrailingBlanksAndCopies) {
    char a[] = "abc   ";
    zelRemoveTrailingBlanks(a);
    EXPECT_STREQ("abc", a);
    char b[] = "ab cd  ";
    // Only the first three characters, "ab ", count. Their trailing blank goes, and the "cd"
    // behind them is cut off with it.
    zelRemoveTrailingBlanksLen(b, 3);
    EXPECT_STREQ("ab", b);
    char c[] = "keep ";
    zelRemoveTrailingBlanksLen(c, -1);   // a negative end changes nothing
    EXPECT_STREQ("keep ", c);
    zelRemoveTrailingBlanks(nullptr);
    // The copy belongs to the caller and is released with delete[]. A null text gives a null
    // pointer and not an empty copy.
    char* copy = zelNewStr("text");
    EXPECT_STREQ("text", copy);
    delete[] copy;
    EXPECT_EQ(nullptr, zelNewStr(nullptr));
}

// The in-place reader of row-string values: where it answers, it gives the
// value and the verdict of zelStringToRealAll on a NUL-terminated copy; the
// common forms it always answers.
TEST(TextToReal, InPlaceReaderAgreesWithTheFullReader) {
    // No answer is expected where the text is no number or overflows, as with "1e400". "-1e-400"
    // is answered, because underflow gives a valid zero that keeps its minus sign.
    struct Case { const char* text; bool answers; } cases[] = {
        {"42", true}, {"-1234.5", true}, {"52341.75", true}, {"1.2e3", true}, {"0,8125", true},
        {"  7 ", true}, {"+.5", true}, {"1.", true}, {"9007199254740993e-16", true},
        {"123456789012345678901234567890e-29", true}, {"2.5e-22", true},
        {"1e400", false}, {"-1e-400", true}, {"", false}, {" ", false}, {"abc", false},
        {"1.2.3", false}, {"4.5&amp;", false}, {"0x10", false}, {"nan", false}, {"1e", false},
        {"- 1", false}, {".", false}, {"-", false}, {"-0", true}, {"-.5", true}, {"0.1", true},
        {"00012", true}, {"123456789012345", true}, {"1234567890123456", true},
        {"0.000000000000000000000000123", true}, {"12345678901234567890123", true},
    };
    for (const Case& c : cases) {
        // The markup placed behind the number shows that the reader stops at the end pointer,
        // since there is no NUL at that place.
        std::string row = std::string(c.text) + "</column>";
        const char* end = row.c_str() + std::strlen(c.text);
        // The value -99.0 occurs in no row, so it shows below that a refusal leaves the caller's
        // variable untouched.
        double inPlace = -99.0;
        bool answered = zelStringToRealAllN(row.c_str(), end, inPlace);
        int ok = 0;
        double full = zelStringToRealAll(c.text, ok);
        EXPECT_EQ(c.answers, answered) << c.text;
        if (answered) {
            EXPECT_EQ(1, ok) << c.text;
            // Comparing the bytes also tells -0 from 0, which == would treat as the same.
            EXPECT_EQ(0, std::memcmp(&full, &inPlace, sizeof full)) << c.text;
        } else {
            EXPECT_EQ(-99.0, inPlace) << c.text;
        }
    }
}

}  // namespace zel_number_text_test
