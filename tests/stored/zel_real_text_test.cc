// The fast result-string number against the general formatter it replaces:
// the same bytes for every value.
#include "stored/zel_real_text.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"

namespace zel_real_text_test {

// Compares one value; returns whether the texts agree.
bool agrees(double v) {
    char expected[64];
    // The general formatter reports failure by its result; the expected text is then empty, so the
    // fast one has to write an empty string for the same values.
    if (!zelRealToStringC(v, 16, 32, expected)) expected[0] = '\0';
    char got[ZEL_REAL_TEXT_SIZE];
    // The result must be the length without the terminating zero, which the strlen check below
    // confirms.
    const size_t n = zelRealText16(v, got);
    EXPECT_EQ(std::string(expected), std::string(got)) << std::hexfloat << v;
    EXPECT_EQ(std::strlen(got), n);
    // The expectations above have already reported a difference; the result only lets the long
    // loops count mismatches and stop early.
    return std::strcmp(expected, got) == 0;
}

// Both signs, and the neighbouring doubles.
void checkAround(double v) {
    // Makes six comparisons for a value. For DBL_MAX the upper neighbour is infinity, and for 0
    // the neighbours are the smallest denormals of either sign.
    for (double s : {v, -v}) {
        agrees(s);
        agrees(std::nextafter(s, std::numeric_limits<double>::infinity()));
        agrees(std::nextafter(s, -std::numeric_limits<double>::infinity()));
    }
}

TEST(RealText16, WritesSpecialAndEdgeValuesAsTheGeneralFormatter) {
    const double inf = std::numeric_limits<double>::infinity();
    const double edges[] = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN(), DBL_MIN, DBL_MAX,
                            std::numeric_limits<double>::denorm_min(), 1.0, 0.1, 0.3, 9.3, 0.75,
                            1e-4, 9.99999999999999e-5, 1e-5, 1e15, 1e16, 9999999999999999.0,
                            9999999999999998.0, 99999999999999990.0, 4503599627370497.5,
                            4503599627370496.5, 1e-7, 1e-8, 1e-9, 1e22, 1e23, 1.7e38, 1.7014118346046923e38,
                            1e38, 1e39, 123456789012345678.0, 0.000123456789012345678, 5e-324,
                            2.5, 0.5, 0.125, 1.0 / 3.0, 2.0 / 3.0, 100.0, 1e100, 1e-100};
    for (double v : edges) checkAround(v);
}

TEST(RealText16, WritesEveryPowerOfTenAndTwoAndTheirNeighboursAsTheGeneralFormatter) {
    // The range goes past what a double holds at both ends: 10 to the -330 becomes 0 and 10 to the
    // 310 becomes infinity.
    for (int p = -330; p <= 310; ++p) {
        checkAround(std::pow(10.0, p));
        // The halfway points between two 16-digit texts around each power.
        checkAround(std::pow(10.0, p) * (1.0 - 5e-17));
        checkAround(std::pow(10.0, p) * 9.9999999999999995);
    }
    // From the smallest denormal, 2 to the -1074, up to 2 to the 1023, the largest power of two a
    // double can hold.
    for (int p = -1074; p <= 1023; ++p) checkAround(std::ldexp(1.0, p));
}

TEST(RealText16, WritesIntegersAndFloatsAsTheGeneralFormatter) {
    for (int64_t i = -2000; i <= 2000; ++i) agrees(static_cast<double>(i));
    // Above 2 to the 53rd a double holds only even integers, so odd counters are rounded by the
    // cast before they are written.
    for (int64_t i = (int64_t{1} << 53) - 1000; i <= (int64_t{1} << 53) + 1000; ++i) agrees(static_cast<double>(i));
    // Crosses 10 to the 15th, where the integers grow from 15 to 16 digits and so fill the whole
    // precision.
    for (int64_t i = 999999999999000; i <= 1000000000001000; ++i) agrees(static_cast<double>(i));
    std::mt19937_64 random(20261218);
    std::uniform_int_distribution<uint32_t> floatBits;
    int mismatches = 0;
    // Stops after 20 mismatches, so that a broken formatter does not flood the log with hundreds
    // of thousands of reports.
    for (int i = 0; i < 200000 && mismatches < 20; ++i) {
        // Any 32-bit pattern is allowed, so NaNs, infinities and denormal floats occur too.
        const float f = std::bit_cast<float>(floatBits(random));
        if (!agrees(static_cast<double>(f))) ++mismatches;
    }
    for (int i = 0; i <= 10000 && mismatches < 20; ++i) {
        // A float widened to double shows its rounding: 0.7 becomes 0.699999988079071, while the
        // next line tests the plain double 0.7.
        if (!agrees(static_cast<double>(static_cast<float>(i / 10000.0)))) ++mismatches;
        if (!agrees(i / 10000.0)) ++mismatches;
    }
}

TEST(RealText16, WritesRandomDoublesAsTheGeneralFormatter) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> scaled(-40.0, 40.0);
    int mismatches = 0;
    for (int i = 0; i < 300000 && mismatches < 20; ++i) {
        // Any bit pattern, a value in [0, 1) like a score, and any magnitude.
        if (!agrees(std::bit_cast<double>(random()))) ++mismatches;
        if (!agrees(unit(random))) ++mismatches;
        // The factor from -0.5 up to 0.5 gives both signs, over about eighty powers of ten.
        if (!agrees(std::pow(10.0, scaled(random)) * (unit(random) - 0.5))) ++mismatches;
    }
}

}  // namespace zel_real_text_test
