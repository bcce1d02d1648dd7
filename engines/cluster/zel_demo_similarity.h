// engines/cluster/zel_demo_similarity.h
// The numeric comparisons of demographic clustering.
//
// zelDemoValueSimilarity (kernel/results/zel_value_similarity.h) compares
// two numbers: 2^-((a - b) / unit)^2.
//
// A continuous value x is compared with a histogram bucket [lo, hi] by the
// integral of that similarity over the bucket, read from a table T of 703
// doubles made once per field from its distance unit:
//   T[j]   = unit * sqrt(pi / ln 2) * Phi(0.005 j), j = 0..700
//   T[701] = unit * sqrt(pi / ln 2)
//   T[702] = sqrt(2 ln 2) / unit
// Phi, the normal distribution function, comes from the approximation of
// Abramowitz and Stegun 26.2.19, its argument advanced by adding 0.005.
// The unit must be above 0 (loading sees to it).
//
// Everything here is pure: no allocation, no state, safe on any thread.
#ifndef ZEL_DEMO_SIMILARITY_H
#define ZEL_DEMO_SIMILARITY_H

#include <cmath>

#include "kernel/results/zel_value_similarity.h"

constexpr int zelDemoTableSize = 703;
constexpr int zelDemoBaseTableSize = 701;

// Phi(0.005 j) for j = 0..700 into base.
void zelDemoNormalTable(double* base);
// The table T of a distance unit from the base table.
void zelDemoSimilarityTable(const double* base, double unit, double* table);

// F(z) of the bucket integral: 0 below -3.5 (and for NaN), T[701] above 3.5.
inline double zelDemoTableF(double z, const double* table) {
    if (z > 0) {
        if (z > 3.5) return table[701];
        return table[static_cast<int>(200.0 * z + 0.5)];
    }
    if (z >= -3.5) return table[701] - table[static_cast<int>(-200.0 * z + 0.5)];
    return 0.0;   // below -3.5, and NaN
}

// Integral over y from lo to hi of 2^-((y - x) / unit)^2, from the table.
inline double zelDemoBucketSimilarity(double x, double lo, double hi, const double* table) {
    const double k = table[702];
    return zelDemoTableF((hi - x) * k, table) - zelDemoTableF((lo - x) * k, table);
}

#endif
