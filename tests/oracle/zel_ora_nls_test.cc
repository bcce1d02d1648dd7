// The session's character set, language and territory.
#include <string>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"
#include "oracle/zel_ora_nls.h"
#include "platform/oci/oci_host.h"
#include "tests/oracle/zel_ora_test_util.h"

namespace zel_ora_nls_test {

using zel_ora_test::handlesOf;
using zel_ora_test::OraTest;

// The base fixture's TearDown clears injected faults, so a status injected here cannot reach the
// next test.
class OraNls : public OraTest {};

// Names are matched by exact case: WE8ISO8859P1 gives 819, while the lower-case spelling falls
// back to 437. A name without an entry, such as KO16KSC5601, is not an error; the read still
// returns OCI_SUCCESS.
TEST_F(OraNls, CharacterSetsMapExactlyToCodePages) {
    struct Case {
        const char* characterSet;
        int codePage;
    } cases[] = {
        {"UTF8", 1208},          {"AL32UTF8", 1208},     {"UTF-8", 1208},
        {"WE8MSWIN1252", 5348},  {"WE8ISO8859P1", 819},  {"we8iso8859p1", 437},
        {"US7ASCII", 437},       {"ZHT32EUC", 1383},     {"JA16EUC", 33722},
        {"KO16KSC5601", 437},    {"", 437},
    };
    for (const auto& c : cases) {
        OCISessionSettings settings;
        settings.characterSet = c.characterSet;
        OCITestSession session(settings);
        session.runOneCall([&](OCIExtProcContext* ctx, int) {
            ocictx h = handlesOf(ctx);
            // Starts at a value no row expects, so a call that leaves it untouched fails.
            int codePage = -1;
            EXPECT_EQ(OCI_SUCCESS, getOracleCodepage(h, codePage));
            EXPECT_EQ(c.codePage, codePage) << c.characterSet;
            return OCIProcedureResult{};
        });
    }
}

// The status reaches the caller, and the code page is still set to the fallback 437 instead of
// staying at -1.
TEST_F(OraNls, AFailedReadGives437AndItsStatus) {
    OCITestSession session;
    ociInjectStatus(OCIFunction::nlsGetInfo, 1, OCI_ERROR);
    session.runOneCall([&](OCIExtProcContext* ctx, int) {
        ocictx h = handlesOf(ctx);
        int codePage = -1;
        EXPECT_EQ(OCI_ERROR, getOracleCodepage(h, codePage));
        EXPECT_EQ(437, codePage);
        return OCIProcedureResult{};
    });
}

// Ties the name table to the converter library: a code page number that the library cannot open
// would surface here and not in a user's session.
TEST_F(OraNls, EveryCodePageOfTheTableOpensInTheKernel) {
    const char* names[] = {
        "US7ASCII",      "UTF8",          "WE8ISO8859P1",  "EE8ISO8859P2",  "SE8ISO8859P3",
        "NEE8ISO8859P4", "CL8ISO8859P5",  "AR8ISO8859P6",  "EL8ISO8859P7",  "IW8ISO8859P8",
        "WE8ISO8859P9",  "WE8ISO8859P15", "EE8MSWIN1250",  "CL8MSWIN1251",  "WE8MSWIN1252",
        "EL8MSWIN1253",  "TR8MSWIN1254",  "IW8MSWIN1255",  "AR8MSWIN1256",  "BLT8MSWIN1257",
        "VN8MSWIN1258",  "JA16EUC",       "JA16SJIS",      "ZHT16BIG5",     "ZHT32EUC",
    };
    for (const char* name : names) {
        UConverter* converter = ZELString::createConverter(zelOraCodePageOf(name));
        EXPECT_NE(nullptr, converter) << name << " " << zelOraCodePageOf(name);
        // The test owns the converter and must release it. EXPECT_NE does not stop the test, hence
        // the null check.
        if (converter != nullptr) ZELString::deleteConverter(converter);
    }
}

// The two halves are looked up independently. FRENCH with FRANCE gives "en" and "FR": the
// unmatched language becomes English while the country is still found. An unmatched territory, as
// in the mixed-case Germany, leaves the country empty.
TEST_F(OraNls, LanguageAndTerritoryBecomeTheThreadsLocale) {
    struct Case {
        const char* language;
        const char* territory;
        const char* expectedLanguage;
        const char* expectedCountry;
    } cases[] = {
        {"FRC", "CANADA", "fr", "CA"},   {"ZHT", "TAIWAN", "zh", "TW"},
        {"FRENCH", "FRANCE", "en", "FR"}, {"D", "GERMANY", "de", "DE"},
        {"D", "Germany", "de", ""},       {"US", "AMERICA", "en", "US"},
        {"us", "UNITED KINGDOM", "en", "GB"},
    };
    for (const auto& c : cases) {
        OCISessionSettings settings;
        settings.language = c.language;
        settings.territory = c.territory;
        OCITestSession session(settings);
        session.runOneCall([&](OCIExtProcContext* ctx, int) {
            ocictx h = handlesOf(ctx);
            ZELLocale* locale = nullptr;
            EXPECT_EQ(OCI_SUCCESS, setOracleLocaleAsDefault(h, locale));
            // The caller gets the address of the default locale itself, not a copy.
            EXPECT_EQ(&ZELString::getDefaultLocale(), locale);
            // An ASSERT cannot be used in a lambda that returns a value, so this return keeps a
            // null locale from being dereferenced below.
            if (locale == nullptr) return OCIProcedureResult{};
            EXPECT_STREQ(c.expectedLanguage, locale->locale->getLanguage()) << c.language;
            EXPECT_STREQ(c.expectedCountry, locale->locale->getCountry()) << c.territory;
            return OCIProcedureResult{};
        });
    }
}

TEST_F(OraNls, AFailedReadLeavesTheLocale) {
    OCISessionSettings settings;
    settings.language = "JA";
    OCITestSession session(settings);
    ZELString::setDefaultLocale(ZELString("it"), ZELString("IT"));
    // The first read succeeds and the second fails, so a locale set from half the answers would
    // show up as a changed default.
    ociInjectStatus(OCIFunction::nlsGetInfo, 2, OCI_INVALID_HANDLE);
    session.runOneCall([&](OCIExtProcContext* ctx, int) {
        ocictx h = handlesOf(ctx);
        ZELLocale* locale = nullptr;
        EXPECT_EQ(OCI_INVALID_HANDLE, setOracleLocaleAsDefault(h, locale));
        EXPECT_EQ(nullptr, locale);
        EXPECT_STREQ("it", ZELString::getDefaultLocale().locale->getLanguage());
        return OCIProcedureResult{};
    });
}

}  // namespace zel_ora_nls_test
