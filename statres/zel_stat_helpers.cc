// Tolerant comparisons, extremes, the integer power and missing-row removal
// of the statistics numerics.
#include <cfloat>
#include <cmath>

#include "statres/zel_stat_numerics.h"

namespace {

int isNotIntegerWithin(double x, double limit) {
    if (std::isnan(x)) return 1;   // NaN is no number at all
    // The fractional part is taken by magnitude, so that negative
    // non-integers count as non-integers too.
    return std::fabs(std::fmod(x, 1.0)) > std::fabs(x) * 0x1p-52 || std::fabs(x) > limit ? 1 : 0;
}

}  // namespace

extern "C" {

double zelStatMinimum(const double* values, int count) {
    double result = DBL_MAX;
    for (int i = 0; i < count; ++i)
        if (values[i] < result) result = values[i];
    return result;
}

double zelStatMaximum(const double* values, int count) {
    double result = -DBL_MAX;
    for (int i = 0; i < count; ++i)
        if (values[i] > result) result = values[i];
    return result;
}

int zelStatNearlyEqual(double a, double b, int k) {
    int exponent = 0;
    std::frexp(std::fabs(a) > std::fabs(b) ? a : b, &exponent);
    return std::fabs(a - b) <= k * std::ldexp(1.0, exponent - 53) ? 1 : 0;
}

int zelStatDefinitelyLess(double a, double b, int k) {
    return a < b && !zelStatNearlyEqual(a, b, k) ? 1 : 0;
}

int zelStatDefinitelyGreater(double a, double b, int k) {
    return a > b && !zelStatNearlyEqual(a, b, k) ? 1 : 0;
}

double zelStatPower(double x, int n) {
    if (n == 0) return 1.0;
    // The magnitude as unsigned, so that INT_MIN is negated safely.
    unsigned int e = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    double result = 1.0;
    double base = x;
    while (e != 0) {
        if (e & 1u) result *= base;
        base *= base;
        e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

int zelStatIsNotShort(double x) { return isNotIntegerWithin(x, 32767.0); }

int zelStatIsNotLong(double x) { return isNotIntegerWithin(x, 2147483647.0); }

int zelStatDropMissingRows(double** columns, int rows, int columnCount, double** out, int* kept) {
    int next = 0;
    for (int row = 1; row <= rows; ++row) {
        bool missing = false;
        for (int c = 1; c <= columnCount && !missing; ++c) missing = columns[c][row] == DBL_MAX;
        if (missing) continue;
        ++next;
        for (int c = 1; c <= columnCount; ++c) out[c][next] = columns[c][row];
    }
    *kept = next;
    return next < rows ? 1 : 0;
}

}
