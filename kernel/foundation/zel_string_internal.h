// kernel/foundation/zel_string_internal.h
// Helpers shared by the string, code-page and number-text sources of the
// kernel. Not part of the public interface.
#ifndef ZEL_STRING_INTERNAL_H
#define ZEL_STRING_INTERNAL_H

#include <cstdint>
#include <string>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

namespace zelstr {

// Text of the standard-error lines that report failed conversions.
void reportToUnicodeFailure(UErrorCode err);
void reportFromUnicodeFailure(UErrorCode err);

// n bytes in cnv's code page to host-order UTF-16 (ICU's default
// substitution for unmappable bytes). false, with the error line written, on
// failure; out is then empty.
bool toUnits(UConverter& cnv, const char* src, int32_t n, std::u16string& out);
// n host-order UTF-16 units to cnv's code page, as toUnits.
bool fromUnits(UConverter& cnv, const UChar* src, int32_t n, std::string& out);

void swapUnits(UChar* units, unsigned n);

// A blank of the text operations: U+0020 or what ICU calls white space.
inline bool isBlank(UChar32 c) { return c == 0x20 || u_isWhitespace(c); }

// White space of the C locale, whatever the process locale.
inline bool isCSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace zelstr

#endif
