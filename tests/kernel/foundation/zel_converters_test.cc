/*
 * Checks the converter and locale that ZELString keeps as defaults, and the names it reports for
 * converters. The default-converter and default-locale tests run inside onFreshThread, so each
 * starts without a converter or locale set by an earlier test. The current default converter is an
 * open ICU handle: installing another one closes it, while the temporary replacement hands it back
 * to the caller. That makes the order of calls matter wherever a test still holds a reference to
 * it.
 */
#include <unicode/locid.h>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"
#include "tests/kernel/foundation/zel_string_test_util.h"

namespace zel_converters_test {

TEST(DefaultConverter, PlatformDefaultIsUTF8) {
    onFreshThread([] {
        EXPECT_EQ("UTF-8", bytes(ZELString::getConverterName(ZELString::getDefaultConverter())));
        OwnedConverter zero = openCCSID(0);
        ASSERT_TRUE(zero);
        EXPECT_EQ("UTF-8", bytes(ZELString::getConverterName(*zero)));
    });
}

TEST(DefaultConverter, StaysTheSameForTheThread) {
    onFreshThread([] {
        UConverter* first = &ZELString::getDefaultConverter();
        EXPECT_EQ(first, &ZELString::getDefaultConverter());
        // The outer thread's converter is still open while the nested thread gets its own, so the
        // two addresses cannot coincide through reuse of freed memory.
        UConverter* other = nullptr;
        onFreshThread([&] { other = &ZELString::getDefaultConverter(); });
        EXPECT_NE(first, other);
    });
}

TEST(DefaultConverter, SetFromCodePageOrNameAndRejectUnknownOnes) {
    onFreshThread([] {
        ASSERT_EQ(0, ZELString::setDefaultConverter(1208));
        UConverter& utf8 = ZELString::getDefaultConverter();
        EXPECT_EQ("UTF-8", bytes(ZELString::getConverterName(utf8)));
        ZELString s("\xC3\xA9");
        EXPECT_EQ(s.c_str(), s.asUTF8(utf8));

        // A failed change, by number or by name, returns -2 and must leave the installed converter
        // open, since utf8 still refers to it.
        EXPECT_EQ(-2, ZELString::setDefaultConverter(999999));
        EXPECT_EQ(-2, ZELString::setDefaultConverter(ZELString("no-such-code-page")));
        EXPECT_EQ(&utf8, &ZELString::getDefaultConverter());

        ASSERT_EQ(0, ZELString::setDefaultConverter(ZELString("ISO-8859-1")));
        EXPECT_EQ("ISO-8859-1", bytes(ZELString::getConverterName(ZELString::getDefaultConverter())));
        // The same two bytes now read as two Latin-1 characters, U+00C3 and U+00A9; under UTF-8
        // they would be the single character U+00E9.
        EXPECT_EQ(u"\u00c3\u00a9", units(ZELString("\xC3\xA9").asUTF16(ZELString::getDefaultConverter())));
    });
}

TEST(DefaultConverter, SettingTheCurrentConverterAgainKeepsItOpen) {
    onFreshThread([] {
        UConverter& current = ZELString::getDefaultConverter();
        ZELString::setDefaultConverter(&current);
        ASSERT_EQ(&current, &ZELString::getDefaultConverter());
        // Used after the call: a closed converter would fail under the sanitizers.
        EXPECT_EQ(u"ab", units(ZELString("ab").asUTF16(current)));
    });
}

TEST(DefaultConverter, TemporaryReplacementReturnsThePreviousOne) {
    onFreshThread([] {
        // A start value of 5 shows that the call itself writes rc, on success as well as on
        // failure.
        short rc = 5;
        // A fresh thread has no converter to hand back, so the result is null although the
        // replacement succeeded; only rc tells this apart from a failure.
        EXPECT_EQ(nullptr, ZELString::temporarilyReplaceDefaultConverter(rc, 0));
        EXPECT_EQ(0, rc);
        UConverter* installed = &ZELString::getDefaultConverter();

        rc = 5;
        UConverter* previous = ZELString::temporarilyReplaceDefaultConverter(rc, 37);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(installed, previous);
        EXPECT_EQ("IBM037", bytes(ZELString::getConverterName(ZELString::getDefaultConverter())));

        rc = 5;
        EXPECT_EQ(nullptr, ZELString::temporarilyReplaceDefaultConverter(rc, 999999));
        EXPECT_EQ(-2, rc);
        EXPECT_EQ("IBM037", bytes(ZELString::getConverterName(ZELString::getDefaultConverter())));

        // Passing the saved converter back makes it the thread's default again, so the test must
        // not close it itself.
        ZELString::setDefaultConverter(previous);   // closes the temporary one
        EXPECT_EQ(installed, &ZELString::getDefaultConverter());
    });
}

TEST(Converters, NamesPreferMIMEThenIANA) {
    struct Case { int ccsid; const char* name; } cases[] = {
        {1208, "UTF-8"}, {819, "ISO-8859-1"}, {37, "IBM037"}, {1200, "UTF-16BE"},
    };
    for (const auto& c : cases) {
        OwnedConverter cnv = openCCSID(c.ccsid);
        ASSERT_TRUE(cnv) << c.ccsid;
        EXPECT_EQ(c.name, bytes(ZELString::getConverterName(*cnv))) << c.ccsid;
    }
    EXPECT_EQ(nullptr, ZELString::createConverter(ZELString("bogus-encoding")));
    OwnedConverter unnamed(ZELString::createConverter(ZELString("")));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ("UTF-8", bytes(ZELString::getConverterName(*unnamed)));
    EXPECT_EQ(1, ZELString::loadICUData());
}

TEST(DefaultLocale, DecimalSeparatorFollowsTheLanguage) {
    onFreshThread([] {
        ZELLocale& initial = ZELString::getDefaultLocale();
        EXPECT_NE(0, initial.decimalSeparator);
        EXPECT_EQ(&initial, &ZELString::getDefaultLocale());

        ASSERT_EQ(0, ZELString::setDefaultLocale("de", "DE"));
        EXPECT_EQ(',', ZELString::getDefaultLocale().decimalSeparator);
        EXPECT_STREQ("de_DE", ZELString::getDefaultLocale().locale->getName());

        ASSERT_EQ(0, ZELString::setDefaultLocale("en", ""));
        EXPECT_EQ('.', ZELString::getDefaultLocale().decimalSeparator);
        EXPECT_STREQ("en", ZELString::getDefaultLocale().locale->getName());
    });
}

TEST(DefaultLocale, NonAsciiSeparatorNeedsOneByteInTheThreadsCodePage) {
    // Arabic digits use U+066B as separator; its low byte would be 'k'.
    onFreshThread([] {
        ZELLocale utf8(new icu::Locale("ar", "EG"));
        // The thread's code page is still UTF-8 here, where U+066B takes two bytes, so the
        // one-byte field falls back to a full stop.
        EXPECT_EQ('.', utf8.decimalSeparator);
        // The code page has to change before the next ZELLocale is built, because the separator is
        // worked out against the converter current at that time.
        ASSERT_EQ(0, ZELString::setDefaultConverter(ZELString("windows-1256")));
        ZELLocale arabic(new icu::Locale("ar", "EG"));
        EXPECT_NE('k', arabic.decimalSeparator);
        EXPECT_NE(0, arabic.decimalSeparator);
    });
}

}  // namespace zel_converters_test
