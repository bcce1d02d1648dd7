// The C-locale number readers hand back their range status themselves and
// keep the caller's errno, whatever errno holds when they are called (a
// first-use static or an allocation before them may leave EAGAIN there).
#include "kernel/foundation/zel_c_locale.h"

#include <cerrno>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"

namespace zel_c_locale_test {

TEST(CLocaleReaders, HandBackTheRangeStatusAndKeepTheCallersErrno) {
    enum Reader { real, integer, natural };
    struct Case { Reader reader; const char* text; bool outOfRange; size_t used; } cases[] = {
        {real, "1.5", false, 3},
        {real, " -2e3x", false, 5},
        {real, "abc", false, 0},
        {real, "1e999", true, 5},
        {real, "-1e999", true, 6},
        {real, "1e-400", true, 6},                      // underflow
        {integer, "9223372036854775807", false, 19},
        {integer, "9223372036854775808", true, 19},
        {integer, "-9223372036854775809", true, 20},
        {natural, "18446744073709551615", false, 20},
        {natural, "18446744073709551616", true, 20},
    };
    for (const Case& c : cases) {
        for (int before : {0, EAGAIN, ERANGE}) {
            errno = before;
            bool outOfRange = !c.outOfRange;
            char* end = nullptr;
            if (c.reader == real) zelStrtodC(c.text, &end, &outOfRange);
            if (c.reader == integer) zelStrtolC(c.text, &end, 10, &outOfRange);
            if (c.reader == natural) zelStrtoulC(c.text, &end, 10, &outOfRange);
            EXPECT_EQ(c.outOfRange, outOfRange) << c.text << " errno before " << before;
            EXPECT_EQ(c.used, static_cast<size_t>(end - c.text)) << c.text;
            EXPECT_EQ(before, errno) << c.text;
        }
    }
    errno = 0;
}

// The readers built on them give the same answers whatever errno holds
// before, and leave it as they found it.
TEST(CLocaleReaders, NumberTextReadersAreImmuneToTheCallersErrno) {
    struct Case { const char* text; int realOk; int integerOk; int naturalOk; } cases[] = {
        {"12", 1, 1, 1},
        {"1.5", 1, 0, 0},
        {"1e999", 0, 0, 0},
        {"99999999999999999999", 1, 0, 0},
        {"x", 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int before : {0, EAGAIN, ERANGE}) {
            int realOk = -1, integerOk = -1, naturalOk = -1;
            errno = before;
            zelStringToReal(c.text, realOk);
            zelStringToInteger(c.text, integerOk);
            ZELString(c.text).asNumber(naturalOk);
            EXPECT_EQ(before, errno) << c.text;
            EXPECT_EQ(c.realOk, realOk) << c.text << " errno before " << before;
            EXPECT_EQ(c.integerOk, integerOk) << c.text << " errno before " << before;
            EXPECT_EQ(c.naturalOk, naturalOk) << c.text << " errno before " << before;
        }
    }
    errno = 0;
}

}  // namespace zel_c_locale_test
