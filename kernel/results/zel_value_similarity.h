// kernel/results/zel_value_similarity.h
// The similarity of two numbers as the demographic clustering compares
// values: 2^-((a - b) / unit)^2, 1 for equal values and 0.5 one distance
// unit apart. An exponent below -307 (about 21 units apart) gives exactly 0.
// Shared by the clustering engine and the symmetric matrices that it fills
// from a field's values.
#ifndef ZEL_VALUE_SIMILARITY_H
#define ZEL_VALUE_SIMILARITY_H

#include <cmath>

inline double zelDemoValueSimilarity(double a, double b, double unit) {
    const double z = (a - b) * 0.8325546112 / unit;   // sqrt(ln 2)
    const double exponent = -z * z;
    return exponent < -307.0 ? 0.0 : std::exp(exponent);
}

#endif
