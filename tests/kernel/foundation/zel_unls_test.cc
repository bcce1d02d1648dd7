/*
 * Exercises the ZELUNLS helpers: conversion to and from UCS-2 in the style of iconv, byte
 * swapping, word counting and the encoding of text. The conversions take source and target as
 * pointers with counts of the bytes left. Success moves the pointers and lowers the counts by what
 * was used; failure returns cvFailed and leaves them alone, so a caller can try again with a
 * larger target. A last argument of 1 means big-endian units, 0 the machine's own order.
 */
#include "kernel/foundation/zel_unls.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/kernel/foundation/zel_string_test_util.h"

namespace zel_unls_test {

TEST(UNLSToUCS2, ConvertsAndSwapsToBigEndian) {
    OwnedConverter latin1 = openCCSID(819);
    const char text[] = "AB";
    const char* src = text;
    unsigned srcLeft = 3;   // with the NUL
    char out[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    char* dst = out;
    unsigned dstLeft = sizeof out;
    ASSERT_EQ(0u, ZELUNLS::iconvToUCS2(latin1.get(), &src, &srcLeft, &dst, &dstLeft, 1));
    // The high byte comes first, so A is 00 41, and the NUL is converted like any other character:
    // three units fill six of the eight bytes.
    EXPECT_EQ(std::string("\0A\0B\0\0", 6), std::string(out, 6));
    EXPECT_EQ(0u, srcLeft);
    EXPECT_EQ(text + 3, src);
    EXPECT_EQ(2u, dstLeft);
    EXPECT_EQ(out + 6, dst);
}

TEST(UNLSToUCS2, FailureLeavesPointersAndCountsAsTheyWere) {
    OwnedConverter ebcdic = openCCSID(37);
    const char text[] = "\xC1\xC2\xC3";
    const char* src = text;
    unsigned srcLeft = 3;
    char out[3];
    char* dst = out;
    unsigned dstLeft = sizeof out;   // room for one unit only
    // Three characters need six bytes and there are three, so the call fails as a whole and does
    // not report the one unit that would fit.
    EXPECT_EQ(ZELUNLS::cvFailed, ZELUNLS::iconvToUCS2(ebcdic.get(), &src, &srcLeft, &dst, &dstLeft, 0));
    EXPECT_EQ(text, src);
    EXPECT_EQ(3u, srcLeft);
    EXPECT_EQ(out, dst);
    EXPECT_EQ(3u, dstLeft);
    // The converter is usable afterwards.
    dstLeft = 0;
    char big[8];
    dst = big;
    dstLeft = sizeof big;
    // src and srcLeft go in again without a reset, which works because the failed call did not
    // move them.
    ASSERT_EQ(0u, ZELUNLS::iconvToUCS2(ebcdic.get(), &src, &srcLeft, &dst, &dstLeft, 0));
    UChar u[3];
    // Copied out because a char array need not be aligned for UChar.
    std::memcpy(u, big, sizeof u);
    EXPECT_EQ(u'A', u[0]);
    EXPECT_EQ(u'C', u[2]);
}

TEST(UNLSFromUCS2, ConvertsBigEndianWithoutTouchingTheSource) {
    OwnedConverter ebcdic = openCCSID(37);
    const char be[] = {0, 'A', 0, static_cast<char>(0xE9), 0, 0};
    char source[sizeof be];
    std::memcpy(source, be, sizeof be);
    const char* src = source;
    unsigned srcLeft = sizeof source;
    char out[8] = {};
    char* dst = out;
    unsigned dstLeft = sizeof out;
    ASSERT_EQ(0u, ZELUNLS::iconvFromUCS2(ebcdic.get(), &src, &srcLeft, &dst, &dstLeft, 1));
    // In CCSID 37 A is C1 and é is 51; with the NUL that makes three bytes and leaves 8 - 3 = 5.
    EXPECT_EQ(std::string("\xC1\x51\0", 3), std::string(out, 3));
    EXPECT_EQ(0, std::memcmp(be, source, sizeof be));   // not swapped in place
    EXPECT_EQ(0u, srcLeft);
    EXPECT_EQ(5u, dstLeft);
    EXPECT_EQ(out + 3, dst);
}

TEST(UNLSFromUCS2, OddByteCountsAndFailures) {
    OwnedConverter utf8 = openCCSID(1208);
    UChar in[] = {u'a', u'b'};
    const char* src = reinterpret_cast<const char*>(in);
    unsigned srcLeft = 3;   // one unit and a half
    char out[8];
    char* dst = out;
    unsigned dstLeft = sizeof out;
    // The odd third byte counts as used but gives no output, so srcLeft drops to 0 while only one
    // target byte is taken.
    ASSERT_EQ(0u, ZELUNLS::iconvFromUCS2(utf8.get(), &src, &srcLeft, &dst, &dstLeft, 0));
    EXPECT_EQ('a', out[0]);
    EXPECT_EQ(0u, srcLeft);
    EXPECT_EQ(7u, dstLeft);

    src = reinterpret_cast<const char*>(in);
    srcLeft = 4;
    dst = out;
    // The two letters need two bytes in UTF-8, so one is too few.
    dstLeft = 1;
    EXPECT_EQ(ZELUNLS::cvFailed, ZELUNLS::iconvFromUCS2(utf8.get(), &src, &srcLeft, &dst, &dstLeft, 0));
    EXPECT_EQ(reinterpret_cast<const char*>(in), src);
    EXPECT_EQ(out, dst);
    unsigned zero = 0;
    EXPECT_EQ(0u, ZELUNLS::iconvFromUCS2(utf8.get(), &src, &zero, &dst, &dstLeft, 0));
}

TEST(UNLSHelpers, OpenSwapCopyAndCount) {
    UConverter* c = ZELUNLS::iconv_openToUCS2();
    ASSERT_NE(ZELUNLS::cvInvalidHandle, c);
    EXPECT_EQ("UTF-8", bytes(ZELString::getConverterName(*c)));
    // The handle is a raw pointer with no OwnedConverter around it, so this call has to release
    // it.
    EXPECT_EQ(0, ZELUNLS::iconv_closeUCS2(c));

    char b[] = "abcde";
    // Only whole pairs are swapped, so the fifth byte keeps its place.
    ZELUNLS::swapBytes(b, 5);
    EXPECT_STREQ("badce", b);

    char* copy = ZELUNLS::newStr("x y");
    EXPECT_STREQ("x y", copy);
    // The copy belongs to the caller and is an array, hence delete[].
    delete[] copy;

    // Blanks, tabs and line ends separate words, but the byte A0 does not: "\xA0\xE9 x" counts as
    // two.
    struct Case { const char* text; int words; } cases[] = {
        {nullptr, 0}, {"", 0}, {"  ", 0}, {"a", 1}, {" a  b\tc\n", 3}, {"\xA0\xE9 x", 2},
    };
    for (const auto& k : cases) EXPECT_EQ(k.words, ZELUNLS::countWords(k.text)) << (k.text ? k.text : "null");
}

TEST(UNLSEncoding, EncodedTextDecodesBack) {
    onFreshThread([] {
        ZELString text("gr\xC3\xBC\xC3\x9F" " dich");
        ZELString encoded = ZELUNLS::encodeNLS(text);
        EXPECT_EQ(std::string::npos, bytes(encoded).find("gr"));
        EXPECT_EQ(bytes(text), bytes(ZELUNLS::decodeNLS(encoded)));
        // Input that cannot be decoded gives an empty string, not a partial text.
        EXPECT_EQ("", bytes(ZELUNLS::decodeNLS(ZELString("1 2 x"))));
        EXPECT_EQ("", bytes(ZELUNLS::decodeNLS(ZELString("1 999"))));
        EXPECT_EQ("", bytes(ZELUNLS::decodeNLS(ZELString())));
    });
}

TEST(UNLSConversions, AHandleOfAFailedOpenFailsInsteadOfCrashing) {
    for (UConverter* handle : {ZELUNLS::cvInvalidHandle, static_cast<UConverter*>(nullptr)}) {
        const char text[] = "AB";
        const char* src = text;
        unsigned srcLeft = 3;
        char out[8];
        char* dst = out;
        unsigned dstLeft = sizeof out;
        EXPECT_EQ(ZELUNLS::cvFailed, ZELUNLS::iconvToUCS2(handle, &src, &srcLeft, &dst, &dstLeft, 0));
        // Gets the same pointers and counts as the call before, so it also depends on that one
        // leaving them alone.
        EXPECT_EQ(ZELUNLS::cvFailed, ZELUNLS::iconvFromUCS2(handle, &src, &srcLeft, &dst, &dstLeft, 0));
        EXPECT_EQ(text, src);
        EXPECT_EQ(3u, srcLeft);
        EXPECT_EQ(out, dst);
        EXPECT_EQ(sizeof out, dstLeft);
    }
}

}  // namespace zel_unls_test
