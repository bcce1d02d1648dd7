// stored/zel_real_text.cc
// "%.16g" of a double by exact integer arithmetic. A finite x = m * 2^e
// (m < 2^53) with decimal exponent E has the 16 digits D = round(x *
// 10^(15 - E)): for 10^-7 <= x < 10^16 that is m * 10^k / 2^-e (k <= 22, so
// the product stays below 2^128), for larger x below 2^127 it is m * 2^e /
// 10^-k; both give the exact remainder, so rounding half to even matches
// the C library's.
#include "stored/zel_real_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/foundation/zel_string.h"

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kLowest16 = 1000000000000000ULL;   // 10^15
constexpr uint64_t kBeyond16 = 10000000000000000ULL;  // 10^16

constexpr u128 pow10(int n) {
    u128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

struct Powers {
    u128 value[24];
    constexpr Powers() : value() {
        for (int i = 0; i < 24; ++i) value[i] = pow10(i);
    }
};
constexpr Powers kPowers;

// "00" to "99", two characters each.
struct Pairs {
    char text[200];
    constexpr Pairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr Pairs kPairs;

// x * 10^k as its whole part and whether rounding half to even adds one;
// false when the operands leave 128 bits (the caller then falls back).
bool scaled(uint64_t m, int e, int k, uint64_t& whole, bool& up) {
    up = false;
    if (k >= 0) {
        if (k > 22 || e > 20) return false;
        u128 a = static_cast<u128>(m) * kPowers.value[k];
        if (e >= 0) {
            a <<= e;
            if (a >> 64) return false;
            whole = static_cast<uint64_t>(a);
            return true;
        }
        const int s = -e;
        if (s > 127) return false;
        const u128 w = a >> s;
        const u128 rest = a & ((static_cast<u128>(1) << s) - 1);
        const u128 half = static_cast<u128>(1) << (s - 1);
        if (w >> 64) return false;
        whole = static_cast<uint64_t>(w);
        up = rest > half || (rest == half && (whole & 1));
        return true;
    }
    const int d = -k;
    if (d > 23 || e < 0 || e > 74) return false;
    const u128 a = static_cast<u128>(m) << e;
    const u128 divisor = kPowers.value[d];
    const u128 w = a / divisor;
    const u128 rest = a - w * divisor;
    if (w >> 64) return false;
    whole = static_cast<uint64_t>(w);
    up = 2 * rest > divisor || (2 * rest == divisor && (whole & 1));
    return true;
}

// The 16 digits and decimal exponent (after rounding) of a positive normal
// x; false when x is outside the fast range.
bool digits16(double x, uint64_t& digits, int& exponent) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0) return false;   // subnormal: far below the fast range
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int e = biased - 1075;
    const int binary = e + 52;                 // x in [2^binary, 2^(binary+1))
    int estimate = (binary * 78913) >> 18;     // floor(binary * log10 2)
    for (int tries = 0; tries < 3; ++tries) {
        uint64_t whole = 0;
        bool up = false;
        if (!scaled(m, e, 15 - estimate, whole, up)) return false;
        if (whole >= kBeyond16) {
            ++estimate;
        } else if (whole < kLowest16) {
            --estimate;
        } else {
            digits = whole + (up ? 1 : 0);
            exponent = estimate;
            if (digits == kBeyond16) {   // 9999999999999999.5 and up carry
                digits = kLowest16;
                ++exponent;
            }
            return true;
        }
    }
    return false;
}

}  // namespace

size_t zelRealText16(double value, char* out) {
    uint64_t digits = 0;
    int exponent = 0;
    const bool negative = std::signbit(value);
    const double x = negative ? -value : value;
    if (x == 0.0) {
        char* p = out;
        if (negative) *p++ = '-';
        *p++ = '0';
        *p = '\0';
        return static_cast<size_t>(p - out);
    }
    if (!(x < 1.7e38) || !digits16(x, digits, exponent)) {
        if (!zelRealToStringC(value, 16, 32, out)) out[0] = '\0';
        return std::strlen(out);
    }
    char d[16];
    // Two halves of eight digits in 32-bit arithmetic, two digits a step.
    uint32_t halves[2] = {static_cast<uint32_t>(digits / 100000000), static_cast<uint32_t>(digits % 100000000)};
    for (int h = 0; h < 2; ++h) {
        uint32_t v = halves[h];
        for (int i = 6; i >= 0; i -= 2) {
            std::memcpy(d + 8 * h + i, kPairs.text + 2 * (v % 100), 2);
            v /= 100;
        }
    }
    int n = 16;   // significant digits without trailing zeros
    while (n > 1 && d[n - 1] == '0') --n;
    char* p = out;
    if (negative) *p++ = '-';
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            std::memcpy(p, d, static_cast<size_t>(exponent) + 1);
            p += exponent + 1;
            if (n > exponent + 1) {
                *p++ = '.';
                std::memcpy(p, d + exponent + 1, static_cast<size_t>(n - exponent - 1));
                p += n - exponent - 1;
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = -1; i > exponent; --i) *p++ = '0';
            std::memcpy(p, d, static_cast<size_t>(n));
            p += n;
        }
    } else {
        *p++ = d[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, d + 1, static_cast<size_t>(n - 1));
            p += n - 1;
        }
        *p++ = 'e';
        int ex = exponent;
        *p++ = ex < 0 ? '-' : '+';
        if (ex < 0) ex = -ex;
        if (ex >= 100) *p++ = static_cast<char>('0' + ex / 100);
        *p++ = static_cast<char>('0' + ex / 10 % 10);
        *p++ = static_cast<char>('0' + ex % 10);
    }
    *p = '\0';
    return static_cast<size_t>(p - out);
}
