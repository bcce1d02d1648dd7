// Conversions between numbers and text. None of them depends on the process
// locale: formatting goes through std::to_chars, which is defined by the C
// locale's printf, and the C library's parsers run under a "C" locale_t.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_string_internal.h"

namespace {

// Room for "%.100f" of the largest double (309 digits, point, 100 decimals, sign).
constexpr size_t kScratch = 512;

// "%.*g" (general) or "%.*f" (fixed) of v in the C convention; the length.
size_t formatReal(char* buf, size_t size, double v, std::chars_format fmt, int precision) {
    std::to_chars_result r = std::to_chars(buf, buf + size - 1, v, fmt, precision);
    if (r.ec != std::errc()) {
        buf[0] = '\0';
        return size;   // longer than any width that fits the scratch area
    }
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buf);
}

// strtod in the C locale; clean when the value is in range and only blanks
// follow.
double readCReal(const char* s, bool& clean) {
    char* end = nullptr;
    bool outOfRange = false;
    double d = zelStrtodC(s, &end, &outOfRange);
    clean = !outOfRange && (*end == '\0' || zelIsNullOrOnlyBlanks(end));
    return d;
}

template <typename T>
ZELString integerText(T v) {
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return ZELString(buf, static_cast<unsigned>(r.ptr - buf));
}

// The value of a text that parseReal has found well formed: [sign]mantissa
// [exponent] between first and last, with ',' as the point when commaIsPoint.
// Correctly rounded (std::from_chars); beyond the double range the C library
// tells an overflow (infinity) from an underflow (0 or a subnormal).
double valueOfRealText(const char* first, const char* last, bool commaIsPoint) {
    char buf[128];
    std::string longText;
    size_t n = static_cast<size_t>(last - first);
    char* text = buf;
    if (n >= sizeof buf) {
        longText.assign(first, n);
        text = longText.data();
    } else {
        std::memcpy(buf, first, n);
        buf[n] = '\0';
    }
    if (commaIsPoint) {
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == ',') text[i] = '.';
        }
    }
    const char* digits = text;
    bool negative = false;
    if (*digits == '+' || *digits == '-') {
        negative = *digits == '-';
        ++digits;
    }
    double v = 0.0;
    std::from_chars_result r = std::from_chars(digits, text + n, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) v = zelStrtodC(digits, nullptr);
    return negative ? -v : v;
}

bool isRealBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDecimalDigit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// True when the floating-point unit rounds to nearest (a host may have
// changed the mode); only then is one product or quotient the nearest double.
bool roundsToNearest() {
    static volatile float smallest = std::numeric_limits<float>::min();
    float f = smallest;
    return f + 1.0f == 1.0f - f;
}

// One pass over a text of the kernel's syntax (see parseReal): true and its
// value when it is well formed, false (nothing read) otherwise. A mantissa of
// at most 2^53 with a power of ten up to 22 is one exact operand times or by
// another, so one rounding gives the nearest double (the value from_chars
// gives); other numbers go to from_chars. kBounded: the text ends at end
// (whose character stops every part of the syntax) instead of at its NUL.
template <bool kBounded>
bool readWellFormedReal(const char* s, const char* end, bool commaIsPoint, double& value) {
    const char* p = s;
    while (isRealBlank(static_cast<unsigned char>(*p))) ++p;
    const char* first = p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    std::uint64_t mantissa = 0;
    const char* digitsStart = p;
    while (isDecimalDigit(static_cast<unsigned char>(*p))) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    std::size_t digits = static_cast<std::size_t>(p - digitsStart);
    std::size_t decimals = 0;
    bool comma = false;
    if (*p == '.' || (commaIsPoint && *p == ',')) {
        comma = *p == ',';
        const char* decimalsStart = ++p;
        while (isDecimalDigit(static_cast<unsigned char>(*p))) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        decimals = static_cast<std::size_t>(p - decimalsStart);
    }
    if (digits + decimals == 0) return false;
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        const char* exponentStart = p;
        while (isDecimalDigit(static_cast<unsigned char>(*p))) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (p == exponentStart) return false;
        if (negativeExponent) exponent = -exponent;
    }
    const char* last = p;
    while (isRealBlank(static_cast<unsigned char>(*p))) ++p;
    if constexpr (kBounded) {
        if (p != end) return false;
    } else {
        if (*p != '\0') return false;
    }

    // The mantissa above wraps beyond 19 digits; it is used only below that.
    long power = exponent - static_cast<long>(decimals);
    if (digits + decimals <= 19 && mantissa <= (std::uint64_t{1} << 53) && power >= -22 &&
        power <= 22 && roundsToNearest()) {
        double m = static_cast<double>(mantissa);
        double v = power < 0 ? m / kExactPowersOfTen[-power] : m * kExactPowersOfTen[power];
        value = negative ? -v : v;
        return true;
    }
    const char* unsignedFirst = first + (*first == '+' || *first == '-' ? 1 : 0);
    double v = 0.0;
    std::from_chars_result r =
        comma ? std::from_chars_result{nullptr, std::errc::invalid_argument}
              : std::from_chars(unsignedFirst, last, v, std::chars_format::general);
    if (r.ec != std::errc()) {
        value = valueOfRealText(first, last, commaIsPoint);
    } else {
        value = negative ? -v : v;
    }
    return true;
}

// The kernel's own real syntax; see zelStringToRealC in the header.
double parseReal(const char* s, int& ok, bool commaIsPoint) {
    ok = 0;
    if (!s) return 0.0;
    double read = 0.0;
    if (readWellFormedReal<false>(s, nullptr, commaIsPoint, read)) {
        ok = 1;
        return read;
    }
    enum Class { WS, DIGIT, EXP, PLUS, MINUS, POINT, END, OTHER };
    int state = 0;
    const char* first = nullptr;   // the number's first character
    const char* last = nullptr;    // one past its last character
    auto value = [&]() { return valueOfRealText(first, last, commaIsPoint); };
    for (const char* p = s;; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        Class k = OTHER;
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') k = WS;
        else if (ch >= '0' && ch <= '9') k = DIGIT;
        else if (ch == 'e' || ch == 'E') k = EXP;
        else if (ch == '+') k = PLUS;
        else if (ch == '-') k = MINUS;
        else if (ch == '.' || (commaIsPoint && ch == ',')) k = POINT;
        else if (ch == '\0') k = END;
        if (k != WS && k != END) {
            if (first == nullptr) first = p;
            last = p + 1;
        }
        int next = -1;
        switch (state) {
        case 0:
            if (k == WS) next = 0;
            else if (k == DIGIT) next = 2;
            else if (k == PLUS || k == MINUS) next = 1;
            else if (k == POINT) next = 8;
            break;
        case 1:
            if (k == DIGIT) next = 2;
            else if (k == POINT) next = 8;
            break;
        case 2:
            if (k == DIGIT) next = 2;
            else if (k == WS) next = 9;
            else if (k == EXP) next = 5;
            else if (k == POINT) next = 3;
            else if (k == END) { ok = 1; return value(); }
            break;
        case 3:
        case 4:
        case 8:
            if (k == DIGIT) next = 4;
            else if (state != 8 && k == WS) next = 9;
            else if (state != 8 && k == EXP) next = 5;
            else if (state != 8 && k == END) { ok = 1; return value(); }
            break;
        case 5:
            if (k == DIGIT) next = 7;
            else if (k == PLUS || k == MINUS) next = 6;
            break;
        case 6:
        case 7:
            if (k == DIGIT) next = 7;
            else if (state == 7 && k == WS) next = 9;
            else if (state == 7 && k == END) { ok = 1; return value(); }
            break;
        case 9:
            if (k == WS) next = 9;
            else if (k == END) { ok = 1; return value(); }
            break;
        }
        if (next < 0) {
            // ok stays 0; the value is that of the leading number, if any.
            return first != nullptr && first < p ? valueOfRealText(first, p, commaIsPoint) : 0.0;
        }
        state = next;
    }
}

// parseReal, but a text whose value lies beyond the range of a double is no
// number (ok 0).
double parseFiniteReal(const char* s, int& ok, bool commaIsPoint) {
    double v = parseReal(s, ok, commaIsPoint);
    if (ok && !std::isfinite(v)) ok = 0;
    return v;
}

// zelStringToRealAllN beyond its most common form; apart, so that the
// common form needs no registers saved.
[[gnu::noinline]] bool readBoundedReal(const char* s, const char* end, double& value) {
    double read = 0.0;
    if (!readWellFormedReal<true>(s, end, true, read) || !std::isfinite(read)) return false;
    value = read;
    return true;
}

std::string withSeparator(const ZELString& s, char from, char to) {
    std::string text(s.c_str(), s.length());
    if (from && to && from != to) {
        for (char& c : text) {
            if (c == from) c = to;
        }
    }
    return text;
}

}  // namespace

// ---- plain functions ------------------------------------------------------------

long zelStringToInteger(const char* s, int& ok) {
    double d = zelStringToReal(s, ok);
    if (!s) return 0;
    bool outOfRange = false;
    long v = zelStrtolC(s, nullptr, 10, &outOfRange);
    ok = ok && !outOfRange && d == static_cast<double>(v);
    return v;
}

double zelStringToReal(const char* s, int& ok) {
    if (!s) {
        ok = 0;
        return 0.0;
    }
    bool clean = false;
    double d = readCReal(s, clean);
    ok = clean;
    return d;
}

double zelStringToRealC(const char* s, int& ok) { return parseFiniteReal(s, ok, false); }

double zelStringToRealAll(const char* s, int& ok) { return parseFiniteReal(s, ok, true); }

bool zelStringToRealAllN(const char* s, const char* end, double& value) {
    if (!s || !end || end <= s) return false;
    // The most common form first, as readWellFormedReal reads it:
    // [-]digits[.digits] with at most 15 digits, an exact mantissa divided by
    // an exact power of ten.
    const char* p = s;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* digitsStart = p;
    std::uint64_t mantissa = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10u; ++p) mantissa = mantissa * 10 + d;
    long digits = p - digitsStart;
    long decimals = 0;
    if (*p == '.') {
        const char* decimalsStart = ++p;
        for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10u; ++p) mantissa = mantissa * 10 + d;
        decimals = p - decimalsStart;
        digits += decimals;
    }
    if (p == end && digits > 0 && digits <= 15 && roundsToNearest()) {
        double v = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
        value = negative ? -v : v;
        return true;
    }
    return readBoundedReal(s, end, value);
}

int zelRealToString(double v, long precision, long width, char* out) {
    if (!out) return 0;
    long p = precision;
    if (p < 0 || p > 100) p = 100;
    if (p > width) p = width;
    char general[kScratch];
    char fixed[kScratch];
    while (p > 0) {
        const char* candidate = general;
        size_t len = formatReal(general, sizeof general, v, std::chars_format::general, static_cast<int>(p));
        if (static_cast<long>(len) > width) {
            size_t fixedLen = formatReal(fixed, sizeof fixed, v, std::chars_format::fixed, static_cast<int>(p));
            if (fixedLen < len) {
                candidate = fixed;
                len = fixedLen;
            }
        }
        if (static_cast<long>(len) <= width) {
            std::memcpy(out, candidate, len + 1);
            return 1;
        }
        p -= static_cast<long>(len) >= width + 3 ? 2 : 1;
    }
    if (width >= 0) out[0] = '\0';
    return 0;
}

// zelRealToString formats through std::to_chars, whose decimal point is always '.'.
int zelRealToStringC(double v, long precision, long width, char* out) {
    return zelRealToString(v, precision, width, out);
}

char* zelNewStr(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char* copy = new char[n + 1];
    std::memcpy(copy, s, n + 1);
    return copy;
}

// ---- numbers to text --------------------------------------------------------------

ZELString ZELString::fromInt(long v) { return integerText(v); }

ZELString ZELString::fromSmallInt(short v) { return integerText(static_cast<int>(v)); }

ZELString ZELString::fromNumber(unsigned long v) { return integerText(v); }

ZELString ZELString::fromRealC(double v, int& ok, unsigned precision, unsigned width) {
    // No text is longer than kScratch, so a wider field changes nothing.
    unsigned w = width < kScratch ? width : static_cast<unsigned>(kScratch);
    char out[kScratch + 1];
    ok = zelRealToStringC(v, precision, w, out);
    return ok ? ZELString(out) : ZELString();
}

ZELString ZELString::fromRealNLS(double v, int& ok, ZELLocale& locale, unsigned precision,
                                 unsigned width) {
    ZELString text = fromRealC(v, ok, precision, width);
    if (!ok) return ZELString();
    return ZELString(withSeparator(text, '.', locale.decimalSeparator).c_str());
}

ZELString ZELString::fromRealCDecimal(double v, unsigned precision) {
    std::vector<char> buf(static_cast<size_t>(precision) + 330);
    std::to_chars_result r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                      static_cast<int>(precision > INT_MAX ? INT_MAX : precision));
    if (r.ec != std::errc()) return ZELString();
    return ZELString(buf.data(), static_cast<unsigned>(r.ptr - buf.data()));
}

ZELString ZELString::fromRealNLSDecimal(double v, ZELLocale& locale, unsigned precision) {
    ZELString text = fromRealCDecimal(v, precision);
    return ZELString(withSeparator(text, '.', locale.decimalSeparator).c_str());
}

// ---- text to numbers --------------------------------------------------------------

long ZELString::asInteger(int& ok) const { return zelStringToInteger(c_str(), ok); }

short ZELString::asSmallInt(int& ok) const {
    long v = zelStringToInteger(c_str(), ok);
    if (v < SHRT_MIN || v > SHRT_MAX) ok = 0;
    return static_cast<short>(v);
}

unsigned long ZELString::asNumber(int& ok) const {
    const char* s = c_str();
    const char* p = s;
    while (zelstr::isCSpace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '-' || *p == '+') {
        ok = 0;
        return 0;
    }
    char* end = nullptr;
    bool outOfRange = false;
    unsigned long v = zelStrtoulC(p, &end, 10, &outOfRange);
    ok = length() > 0 && end != p && *end == '\0' && !outOfRange;
    return v;
}

double ZELString::asRealC(int& ok) const { return zelStringToRealC(c_str(), ok); }

double ZELString::asDoubleC(int& ok) const { return zelStringToRealC(c_str(), ok); }

double ZELString::asRealNLS(int& ok, ZELLocale& locale) const {
    return zelStringToRealC(withSeparator(*this, locale.decimalSeparator, '.').c_str(), ok);
}

double ZELString::asDoubleNLS(int& ok, ZELLocale& locale) const {
    return zelStringToReal(withSeparator(*this, locale.decimalSeparator, '.').c_str(), ok);
}
