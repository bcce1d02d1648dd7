// engines/cluster/zel_demo_similarity.cc
#include "engines/cluster/zel_demo_similarity.h"

namespace {

// Abramowitz and Stegun 26.2.19, z >= 0.
double normalDistribution(double z) {
    const double z2 = z * z;
    const double z3 = z2 * z;
    double p = 1.0 + 0.049867347 * z + 0.0211410061 * z2 + 0.0032776263 * z3 +
               0.0000380036 * z2 * z2 + 0.0000488906 * z2 * z3 + 0.000005383 * z3 * z3;
    p *= p;   // ^2
    p *= p;   // ^4
    p *= p;   // ^8
    p *= p;   // ^16
    // At z = 0, p is 1 and the result is exactly 0.5, so both branches of zelDemoTableF meet there
    // at half of T[701].
    return 1.0 - 0.5 / p;
}

}  // namespace

void zelDemoNormalTable(double* base) {
    double z = 0.0;
    for (int j = 0; j < zelDemoBaseTableSize; ++j) {
        base[j] = normalDistribution(z);
        // The step must stay the inverse of the 200.0 in zelDemoTableF: z = 3.5 reads entry
        // int(700.5) = 700, the last one filled here.
        z += 0.005;
    }
}

void zelDemoSimilarityTable(const double* base, double unit, double* table) {
    const double scale = unit * 2.12893403886;   // sqrt(pi / ln 2)
    for (int j = 0; j < zelDemoBaseTableSize; ++j) table[j] = scale * base[j];
    table[701] = scale;
    table[702] = 1.1774100225 / unit;   // sqrt(2 ln 2)
}
