// tests/statres/zel_stepwise_test_support.h
// The straight-line fit of the stepwise regression tests: y on x over
// (1, 3.1), (2, 4.9), (3, 7.2), (4, 8.8), (5, 11.0), with a constant and
// divisor 1; x is swept in and made active, and calcAnova has run.
#ifndef ZEL_STEPWISE_TEST_SUPPORT_H
#define ZEL_STEPWISE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "statres/zel_stepwise_regression.h"

namespace statrestest {

struct StraightLineFit {
    explicit StraightLineFit(bool activate = true) {
        EXPECT_EQ(0, r.init(2));
        const double data[5][2] = {{3.1, 1}, {4.9, 2}, {7.2, 3}, {8.8, 4}, {11.0, 5}};
        for (const auto& d : data) {
            double row[2] = {d[0], d[1]};
            r.addObservation(row);
        }
        EXPECT_EQ(0, r.computeStatistics(1, 1));
        if (!activate) return;
        r.sweep(1);
        r.active[1] = 1;
        EXPECT_EQ(0, r.calcAnova(r.active));
    }
    ZELStepwiseRegression r;
};

}  // namespace statrestest

#endif
