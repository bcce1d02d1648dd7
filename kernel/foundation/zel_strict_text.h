// kernel/foundation/zel_strict_text.h
// Texts of old files taken into XML: bytes in a code page converted without
// substitution, so that a byte that is no text there is found instead of
// becoming a replacement character, and the control characters that an XML
// document cannot carry.
//
// Threads: the converter is the caller's (a thread's own); its to-Unicode
// callback is put back before the call returns.
#ifndef ZEL_STRICT_TEXT_H
#define ZEL_STRICT_TEXT_H

#include <unicode/ucnv.h>

#include <string>
#include <string_view>

#include "kernel/foundation/zel_export.h"

// bytes in cnv's code page to UTF-16 (host order): false, with units
// unspecified, when a byte sequence is illegal or unmapped there, or the
// text is longer than ICU's 32-bit counts.
ZEL_EXPORT bool zelStrictToUnits(UConverter& cnv, std::string_view bytes, std::u16string& units);

// The first unit below 32 in units (tab, line feed and carriage return
// excepted when whiteSpace is set), or -1 when there is none.
ZEL_EXPORT int zelFirstControlUnit(std::u16string_view units, bool whiteSpace);

#endif
