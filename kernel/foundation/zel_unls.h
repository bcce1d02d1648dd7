// kernel/foundation/zel_unls.h
// Low-level conversions between a code page and UTF-16 (UCS-2) over ICU
// converters, in the style of iconv: counts are in bytes, and every pointer is
// advanced past what was consumed or produced. Pass the text with its
// terminator (one NUL byte or one NUL unit) to get a terminated result.
// A converter must be used by one thread at a time.
#ifndef ZEL_UNLS_H
#define ZEL_UNLS_H

#include <cstddef>

#include <unicode/ucnv.h>

#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELUNLS {
public:
    // The handle value that the open calls return on failure (not null).
    static UConverter* const cvInvalidHandle;
    static constexpr size_t cvFailed = static_cast<size_t>(-1);

    // Open the platform's default converter (UTF-8); cvInvalidHandle on failure.
    static UConverter* iconv_openToUCS2();
    static UConverter* iconv_openFromUCS2();
    static int iconv_closeUCS2(UConverter* c);   // 0

    // Code page -> UTF-16 in host order (big-endian when swap is not 0).
    // 0, or cvFailed: then the pointers and counts are as they were and a line
    // goes to standard error.
    static size_t iconvToUCS2(UConverter* c, const char** src, unsigned* srcLeft,
                              char** dst, unsigned* dstLeft, int swap);
    // UTF-16 in host order (big-endian when swap is not 0) -> code page. The
    // source is never written to. 0, or cvFailed as above.
    static size_t iconvFromUCS2(UConverter* c, const char** src, unsigned* srcLeft,
                                char** dst, unsigned* dstLeft, int swap);

    static void swapBytes(char* buf, unsigned n);   // swaps every byte pair
    static char* newStr(const char* s);             // new[] copy; null for null
    // Maximal runs of bytes that are not C-locale white space; 0 for null.
    static int countWords(const char* s);

    // Obfuscation (not encryption) of a text for storage in plain files: the
    // text's big-endian UTF-16 bytes (thread's converter), scrambled, written as
    // blank-separated decimal byte values. decodeNLS reverses it; a malformed
    // text gives the empty string.
    static ZELString encodeNLS(const ZELString& text);
    static ZELString decodeNLS(const ZELString& encoded);
    static void encryptInPlace(unsigned char* buf, unsigned n);
    static void decryptInPlace(unsigned char* buf, unsigned n);
};

#endif
