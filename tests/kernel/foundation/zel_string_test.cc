/*
 * Pins down how ZELString builds texts, when strings share one buffer, how they compare and join,
 * and how they convert to and from Unicode through ICU converters. Sharing is checked by comparing
 * the pointers that c_str() and the asUTF calls return, contents by copying them out with bytes()
 * and units(). Tests that convert open a converter by CCSID and pass it in, except the unit count
 * test, which relies on the thread's default converter and so runs on a thread of its own.
 */
#include "kernel/foundation/zel_string.h"

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/kernel/foundation/zel_string_test_util.h"

namespace zel_string_test {

TEST(StringRep, CapacityIsThePowerOfTwoAboveTheLengthFrom16) {
    // The terminating NUL takes a byte too, so a length that is itself a power of two needs the
    // next one: 15 fits into 16, but 16 goes to 32 and 4096 to 8192.
    struct Case { unsigned n, capacity; } cases[] = {
        {0, 16}, {1, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 64}, {100, 128}, {4096, 8192},
    };
    for (const auto& c : cases) EXPECT_EQ(c.capacity, ZELStringRep::capacity(c.n)) << c.n;
}

TEST(StringConstruction, EveryEmptyFormSharesTheOneEmptyRepresentation) {
    // The temporary string is gone after this line, so the checks below rely on the empty
    // representation outliving the strings that point to it.
    const char* empty = ZELString().c_str();
    EXPECT_STREQ("", empty);
    EXPECT_EQ(empty, ZELString(static_cast<const char*>(nullptr)).c_str());
    EXPECT_EQ(empty, ZELString("").c_str());
    EXPECT_EQ(empty, ZELString("abc", 0).c_str());
    EXPECT_EQ(empty, ZELString(0u, 'x').c_str());
    EXPECT_EQ(empty, ZELString::linkBuffer("").c_str());
    EXPECT_EQ(empty, ZELString(ZELString("abc"), 0, 0).c_str());
    OwnedConverter utf8 = openCCSID(1208);
    static const UChar none[1] = {0};
    EXPECT_EQ(empty, ZELString(ZELUTF16ptr(none), *utf8).c_str());
    EXPECT_EQ(empty, ZELString(ZELUTF8ptr(""), *utf8).c_str());
}

TEST(StringConstruction, CopiesBytesIncludingEmbeddedNuls) {
    // The explicit length carries the NUL into the string; measuring the literal as a C string
    // would stop after the a.
    ZELString s("a\0b", 3);
    EXPECT_EQ(3u, s.length());
    EXPECT_EQ(std::string("a\0b", 3), bytes(s));
    EXPECT_EQ("xxxx", bytes(ZELString(4u, 'x')));
}

TEST(StringCopyOnWrite, CopiesShareUntilOneChanges) {
    ZELString a("abc");
    ZELString b(a);
    ZELString c;
    c = a;
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());
    EXPECT_EQ(0, a.compare(b));

    // b leaves the shared buffer before it grows, so a and c go on sharing the old one with the
    // old text.
    b.append("d");
    EXPECT_EQ("abc", bytes(a));
    EXPECT_EQ("abcd", bytes(b));
    EXPECT_EQ(a.c_str(), c.c_str());

    c = 'z';
    EXPECT_EQ("z", bytes(c));
    EXPECT_EQ("abc", bytes(a));
}

TEST(StringCopyOnWrite, AppendToAnUnsharedStringStaysInItsBuffer) {
    ZELString s("a");
    // Kept to compare addresses only: once the string moves to a bigger buffer, this pointer must
    // not be read.
    const char* before = s.c_str();
    s += 'b';
    EXPECT_EQ(before, s.c_str());
    EXPECT_EQ("ab", bytes(s));
    s.append(13, 'c');   // 15 bytes still fit the 16-byte buffer
    EXPECT_EQ(before, s.c_str());
    s += 'd';            // 16 bytes need 32
    EXPECT_NE(before, s.c_str());
    EXPECT_EQ("ab" + std::string(13, 'c') + "d", bytes(s));
}

TEST(StringCopyOnWrite, AppendingAStringToItselfDoublesIt) {
    ZELString s("abc");
    // Source and target are one object, so the length to copy has to be the one from before the
    // append; copying until a NUL would chase the text being written.
    s.append(s);
    EXPECT_EQ("abcabc", bytes(s));
    // A second owner forces s to move to a buffer of its own while it still reads the old text.
    ZELString shared(s);
    s += s;
    EXPECT_EQ("abcabcabcabc", bytes(s));
    EXPECT_EQ("abcabc", bytes(shared));
}

TEST(StringCopyOnWrite, CopyConstructorSharesOnlyTheWholeString) {
    ZELString s("hello");
    // npos as the length means up to the end, so from position 0 this is the whole string and
    // shares its buffer.
    EXPECT_EQ(s.c_str(), ZELString(s, 0, ZELString::npos).c_str());
    ZELString tail(s, 1);
    EXPECT_EQ("ello", bytes(tail));
    EXPECT_EQ("ll", bytes(ZELString(s, 2, 2)));
    EXPECT_EQ("", bytes(ZELString(s, 9)));   // beyond the end
}

TEST(StringLinkBuffer, SharesTheCallersBufferAndCopiesBeforeAnyChange) {
    // The linked string points straight into buf, so buf has to outlive the strings that still
    // share it.
    char buf[] = "linked text";
    ZELString s = ZELString::linkBuffer(buf);
    EXPECT_EQ(buf, s.c_str());
    EXPECT_EQ(11u, s.length());

    ZELString appended = s;
    appended.append("!");
    EXPECT_STREQ("linked text", buf);
    EXPECT_EQ("linked text!", bytes(appended));

    // The byte after these six in buf is a blank, not a NUL, so the length alone ends the text.
    ZELString edited = ZELString::linkBuffer(buf, 6);
    edited.insert(0, ZELString(">"));
    EXPECT_EQ(">linked", bytes(edited));
    ZELString stripped = ZELString::linkBuffer(buf);
    // The seven bytes of "linked " become "a ", which leaves no leading blank for the strip to
    // remove.
    stripped.replace(0, 7, ZELString("a "));
    stripped.stripLeadingBlanks();
    EXPECT_STREQ("linked text", buf);
    EXPECT_EQ("a text", bytes(stripped));
}

TEST(StringCompare, ComparesSignedBytesAndShorterPrefixFirst) {
    // compare is held to exactly -1, 0 or 1, not just to a sign: a raw byte difference, -128 - 97
    // = -225 in the last case, would fail.
    struct Case { const char* a; const char* b; int result; } cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1},
        {"ab", "abc", -1}, {"abc", "ab", 1},   {"", "a", -1},
        {"\x80", "a", -1},   // bytes are signed: 0x80 is below 'a'
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, ZELString(c.a).compare(ZELString(c.b))) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(ZELString("x") == "x");
    EXPECT_FALSE(ZELString("x") == ZELString("x", 0));
    EXPECT_TRUE(ZELString() == static_cast<const char*>(nullptr));
}

TEST(StringConcatenation, FreeAndIStringOperators) {
    ZELString a("ab");
    EXPECT_EQ("abcd", bytes(a + ZELString("cd")));
    EXPECT_EQ("abx", bytes(a + "x"));
    EXPECT_EQ("ab", bytes(a + static_cast<const char*>(nullptr)));
    IString i("x");
    IString j = i + IString("y") + "z";
    EXPECT_EQ("xyz", bytes(j));
    EXPECT_EQ("x", bytes(i));
}

TEST(IStringLines, LineFromReadsUpToTheDelimiter) {
    // Nothing follows "second", so the second read stops at the end of input instead of a
    // delimiter and leaves eof set.
    std::istringstream in("first;second");
    EXPECT_EQ("first", bytes(IString::lineFrom(in, ';')));
    EXPECT_EQ("second", bytes(IString::lineFrom(in, ';')));
    EXPECT_TRUE(in.eof());
}

// ---- Unicode forms --------------------------------------------------------------

TEST(StringUnicode, ConvertsThroughTheNamedCodePageBothWays) {
    // "é A" in ISO-8859-1, UTF-8 and EBCDIC (CCSID 37).
    struct Case { int ccsid; std::string text; } cases[] = {
        {819, "\xE9 A"},
        {1208, "\xC3\xA9 A"},
        {37, "\x51\x40\xC1"},
    };
    const std::u16string expected = u"\u00e9 A";
    for (const auto& c : cases) {
        OwnedConverter cnv = openCCSID(c.ccsid);
        // A failed open has to stop the test here, since the lines below dereference the
        // converter.
        ASSERT_TRUE(cnv) << c.ccsid;
        ZELString s(c.text.c_str());
        EXPECT_EQ(expected, units(s.asUTF16(*cnv))) << c.ccsid;
        ZELString back(ZELUTF16ptr(expected.c_str()), *cnv);
        EXPECT_EQ(c.text, bytes(back)) << c.ccsid;
        ZELString fromUTF8(ZELUTF8ptr("\xC3\xA9 A"), *cnv);
        EXPECT_EQ(c.text, bytes(fromUTF8)) << c.ccsid;
        EXPECT_STREQ("\xC3\xA9 A", fromUTF8.asUTF8(*cnv)) << c.ccsid;
    }
}

TEST(StringUnicode, BigAndLittleEndianInputGiveTheSameText) {
    OwnedConverter latin1 = openCCSID(819);
    const UChar le[] = {0x00E9, 0x0041, 0};
    // On a little-endian machine, which these constants assume, 0xE900 lies in memory as 00 E9,
    // the big-endian form of U+00E9.
    const UChar be[] = {0xE900, 0x4100, 0};
    // The literal is split because the A would otherwise be read as one more hex digit of the
    // escape.
    EXPECT_EQ("\xE9" "A", bytes(ZELString(ZELUTF16LEptr(le), *latin1)));
    EXPECT_EQ("\xE9" "A", bytes(ZELString(ZELUTF16BEptr(be), *latin1)));
    // The 1 counts units, not bytes.
    EXPECT_EQ("\xE9", bytes(ZELString(ZELUTF16BEptr(be), 1, *latin1)));
    EXPECT_EQ("\xE9", bytes(ZELString::fromUnicodeChar(0xE9, *latin1)));
}

TEST(StringUnicode, BothByteOrdersSwapTheOneCacheInPlace) {
    OwnedConverter latin1 = openCCSID(819);
    ZELString s("AB");
    const UChar* le = s.asUTF16(*latin1);
    EXPECT_EQ(u"AB", units(le));
    const UChar* be = s.asUTF16BE(*latin1);
    EXPECT_EQ(le, be);
    EXPECT_EQ(0x4100, be[0]);
    EXPECT_EQ(0x4200, be[1]);
    EXPECT_EQ(0, be[2]);
    // A sharer asking for the other order swaps the units under the first pointer.
    ZELString sharer(s);
    EXPECT_EQ(le, sharer.asUTF16LE(*latin1));
    // be shows native units again, so a caller who needs the big-endian text for longer has to
    // copy it before a sharer asks for the other order.
    EXPECT_EQ(0x0041, be[0]);
}

TEST(StringUnicode, AsUTF8ReturnsTheTextItselfOnlyForAUTF8Converter) {
    OwnedConverter utf8 = openCCSID(1208);
    OwnedConverter latin1 = openCCSID(819);
    ZELString s("\xE9t\xE9");
    // These bytes are not valid UTF-8, yet the text's own pointer comes back: for a UTF-8
    // converter nothing is converted or rejected.
    EXPECT_EQ(s.c_str(), s.asUTF8(*utf8));
    const char* u8 = s.asUTF8(*latin1);
    EXPECT_NE(s.c_str(), u8);
    EXPECT_STREQ("\xC3\xA9t\xC3\xA9", u8);
    // The UTF-8 cache converts back to UTF-16 on request.
    EXPECT_EQ(u"\u00e9t\u00e9", units(s.asUTF16(*latin1)));
}

TEST(StringUnicode, AChangedTextDropsItsCache) {
    OwnedConverter latin1 = openCCSID(819);
    ZELString s("ab");
    EXPECT_EQ(u"ab", units(s.asUTF16(*latin1)));
    s.append("c");
    EXPECT_EQ(u"abc", units(s.asUTF16(*latin1)));
    ZELString t("xy");
    // Called only to fill the cache, so that the append has something stale to drop.
    t.asUTF8(*latin1);
    t += 'z';
    EXPECT_STREQ("xyz", t.asUTF8(*latin1));
}

TEST(StringUnicode, ULengthCountsUnitsOfTheThreadsConverter) {
    onFreshThread([] {
        ZELString s("\xC3\xA9\xF0\x9D\x84\x9E" "a");   // é, U+1D11E (two units), a
        // The bytes are 2 + 4 + 1 = 7, the UTF-16 units 1 + 2 + 1 = 4.
        EXPECT_EQ(7u, s.length());
        EXPECT_EQ(4u, s.ulength());
        EXPECT_EQ(0u, ZELString().ulength());
    });
}

TEST(StringUnicode, EscapedAsciiTurnsEscapesIntoUnits) {
    ZELUESCAPE e("a\\u00e9\\u00C9-\\u12-\\x");
    EXPECT_EQ(u"a\u00e9\u00c9-\\u12-\\x", units(e.asUTF16()));
    OwnedConverter latin1 = openCCSID(819);
    EXPECT_EQ("a\xE9\xC9-\\u12-\\x", bytes(ZELString(e, *latin1)));
}

TEST(StringUnicode, UnitCountHelpers) {
    const unsigned short u[] = {1, 2, 3, 0};
    const UChar v[] = {u'x', 0};
    EXPECT_EQ(3u, ZELString::wcslen(u));
    EXPECT_EQ(1u, ZELString::wcslen(v));
}

TEST(StringUnicode, UnmappableCharactersBecomeTheSubstitute) {
    OwnedConverter latin1 = openCCSID(819);
    // U+20AC is not in ISO-8859-1. The checks fix that exactly one byte stands in for it between
    // its neighbours and leave the value of that byte open.
    ZELString s(ZELUTF16ptr(u"a\u20acb"), *latin1);
    EXPECT_EQ(3u, s.length());
    EXPECT_EQ('a', s.c_str()[0]);
    EXPECT_EQ('b', s.c_str()[2]);
}

}  // namespace zel_string_test
