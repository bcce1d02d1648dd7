// iconv-style conversions between a code page and UTF-16, and the small text
// helpers of ZELUNLS.
#include "kernel/foundation/zel_unls.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/foundation/zel_string_internal.h"

// Converts text between a code page and UTF-16 with ICU converters, and turns strings into lists
// of scrambled decimal byte values and back. The two conversion calls work on copies in aligned
// vectors and move the caller's pointers and counts only after success. This handle has all bits
// set and is never dereferenced; every function that takes a converter compares against it first.
UConverter* const ZELUNLS::cvInvalidHandle = reinterpret_cast<UConverter*>(~static_cast<uintptr_t>(0));

UConverter* ZELUNLS::iconv_openToUCS2() {
    UConverter* c = ZELString::createConverter(0);
    return c ? c : cvInvalidHandle;
}

// The same kind of converter serves both ways, since an ICU converter holds separate state for
// each direction.
UConverter* ZELUNLS::iconv_openFromUCS2() { return iconv_openToUCS2(); }

int ZELUNLS::iconv_closeUCS2(UConverter* c) {
    if (c && c != cvInvalidHandle) ucnv_close(c);
    return 0;
}

size_t ZELUNLS::iconvToUCS2(UConverter* c, const char** src, unsigned* srcLeft, char** dst,
                            unsigned* dstLeft, int swap) {
    // Empty input succeeds before the handle is looked at, so it returns 0 even after a failed
    // open.
    if (*srcLeft == 0) return 0;
    if (c == nullptr || c == cvInvalidHandle) return cvFailed;   // a failed open
    // Converted into an aligned work area: the caller's destination may be at
    // any byte address.
    std::vector<UChar> out(*dstLeft / 2);
    UChar* target = out.data();
    const char* source = *src;
    UErrorCode err = U_ZERO_ERROR;
    // The whole input is passed as final. A result larger than the work area is an ICU failure, so
    // the caller never gets part of a text reported as success.
    ucnv_toUnicode(c, &target, out.data() + out.size(), &source, *src + *srcLeft, nullptr,
                   true, &err);
    if (U_FAILURE(err)) {
        // After an overflow ICU keeps the units that did not fit inside the converter; without the
        // reset they would turn up in the next conversion.
        ucnv_resetToUnicode(c);
        zelstr::reportToUnicodeFailure(err);
        return cvFailed;
    }
    unsigned units = static_cast<unsigned>(target - out.data());
    // Swapped only now, because ICU delivers units in host order.
    if (swap) zelstr::swapUnits(out.data(), units);
    std::memcpy(*dst, out.data(), 2 * units);
    *dst += 2 * units;
    *dstLeft -= 2 * units;
    *srcLeft -= static_cast<unsigned>(source - *src);
    *src = source;
    return 0;
}

size_t ZELUNLS::iconvFromUCS2(UConverter* c, const char** src, unsigned* srcLeft, char** dst,
                              unsigned* dstLeft, int swap) {
    if (*srcLeft == 0) return 0;
    if (c == nullptr || c == cvInvalidHandle) return cvFailed;   // a failed open
    // A copy, so that swapping never writes into the caller's text.
    unsigned units = *srcLeft / 2;
    std::vector<UChar> in(units);
    std::memcpy(in.data(), *src, 2 * units);
    if (swap) zelstr::swapUnits(in.data(), units);
    const UChar* source = in.data();
    char* target = *dst;
    UErrorCode err = U_ZERO_ERROR;
    // This writes straight into the caller's buffer, so after a failure bytes there may have
    // changed although the pointers and counts have not.
    ucnv_fromUnicode(c, &target, *dst + *dstLeft, &source, in.data() + units, nullptr, true,
                     &err);
    if (U_FAILURE(err)) {
        ucnv_resetFromUnicode(c);
        zelstr::reportFromUnicodeFailure(err);
        return cvFailed;
    }
    // Counts are in bytes, units are two bytes wide. With 7 bytes left, 3 units are converted,
    // consumed is 6, and the mask below turns the odd byte left over into 0.
    unsigned consumed = static_cast<unsigned>(source - in.data()) * 2;
    *src += consumed;
    *srcLeft = (*srcLeft - consumed) & ~1u;
    *dstLeft -= static_cast<unsigned>(target - *dst);
    *dst = target;
    return 0;
}

void ZELUNLS::swapBytes(char* buf, unsigned n) {
    // Testing i + 1 keeps the last byte of an odd length in place: for n = 5 the pairs 0/1 and 2/3
    // are swapped.
    for (unsigned i = 0; i + 1 < n; i += 2) {
        char t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}

char* ZELUNLS::newStr(const char* s) { return zelNewStr(s); }

int ZELUNLS::countWords(const char* s) {
    if (!s) return 0;
    int words = 0;
    bool inWord = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        bool space = zelstr::isCSpace(*p);
        // A word is counted at its first byte, where a non-space follows a space or the start of
        // the text.
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

// Each byte is combined with a key that changes with its position.
void ZELUNLS::encryptInPlace(unsigned char* buf, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        // The key byte is 0x5A, 0x61, 0x68 and so on, cut to eight bits. XOR with the same key
        // restores the byte, which is why decryptInPlace can call this function.
        buf[i] = static_cast<unsigned char>(buf[i] ^ static_cast<unsigned char>(0x5A + 7 * i));
    }
}

void ZELUNLS::decryptInPlace(unsigned char* buf, unsigned n) { encryptInPlace(buf, n); }

ZELString ZELUNLS::encodeNLS(const ZELString& text) {
    const UChar* units = text.asUTF16BE(ZELString::getDefaultConverter());
    unsigned n = 2 * ZELString::wcslen(units);
    std::vector<unsigned char> bytes(n);
    std::memcpy(bytes.data(), units, n);
    // For the text A the bytes 0x00 0x41 become 0x5A 0x20, which is written as "90 32".
    encryptInPlace(bytes.data(), n);
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        if (i) out.push_back(' ');
        out += std::to_string(bytes[i]);
    }
    return ZELString(out.c_str());
}

ZELString ZELUNLS::decodeNLS(const ZELString& encoded) {
    int count = countWords(encoded.c_str());
    // Two numbers make one UTF-16 unit, so an odd count cannot come from encodeNLS.
    if (count % 2 != 0) return ZELString();
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(count) + 2);
    const char* p = encoded.c_str();
    while (*p) {
        while (zelstr::isCSpace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        unsigned value = 0;
        int digits = 0;
        // Stopping at four digits keeps value from overflowing on a long run of digits; a fifth
        // digit then fails the white space test below, and a value such as 300 fails the range
        // test.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || value > 255 || (*p && !zelstr::isCSpace(static_cast<unsigned char>(*p)))) {
            return ZELString();
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    decryptInPlace(bytes.data(), static_cast<unsigned>(bytes.size()));
    // These two zero bytes form the terminating unit. They are added after unscrambling, and the
    // length passed below leaves them out.
    bytes.push_back(0);
    bytes.push_back(0);
    std::vector<UChar> units(bytes.size() / 2);
    std::memcpy(units.data(), bytes.data(), bytes.size());
    return ZELString(ZELUTF16BEptr(units.data()), static_cast<unsigned>(units.size() - 1),
                     ZELString::getDefaultConverter());
}
