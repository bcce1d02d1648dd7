// stored/zel_real_text.h
// The numbers of result strings: a double as zelRealToStringC(v, 16, 32)
// writes it (the C convention's "%.16g": 16 significant digits rounded half
// to even from the exact value, fixed form for decimal exponents -4..15,
// else d.ddde+XX; trailing zeros and a bare point dropped; "-0", "inf",
// "-inf", "nan" as that function gives them), byte for byte, but without
// the general formatter for the common magnitudes: the digits come from one
// exact 128-bit product or quotient. Other values go to zelRealToStringC.
// Threads: no shared state.
#ifndef ZEL_REAL_TEXT_H
#define ZEL_REAL_TEXT_H

#include <cstddef>

// Room that zelRealText16 needs, terminator included.
inline constexpr size_t ZEL_REAL_TEXT_SIZE = 40;

// Writes the text and its terminator into out (ZEL_REAL_TEXT_SIZE bytes);
// returns its length.
size_t zelRealText16(double value, char* out);

#endif
