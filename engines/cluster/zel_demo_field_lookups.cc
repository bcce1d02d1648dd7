// engines/cluster/zel_demo_field_lookups.cc
#include "engines/cluster/zel_demo_field_lookups.h"

#include <algorithm>
#include <cmath>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/foundation/zel_msg.h"

short zelDemoReportMissingDescription(const char* name) {
    return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3113, name != nullptr ? name : "");
}

void zelDemoGridLimits(ZELContinuousStatistics& statistics, double& lower, double& upper) {
    double l = statistics.lowestLimit;
    double h = statistics.highestLimit;
    long n = statistics.numberOfBuckets;
    const double sigma = std::sqrt(statistics.getVariance());
    if (sigma != 0.0 && n != 0) {
        const double mean = statistics.getMean();
        l = std::max(l, mean - 2 * sigma);
        h = std::min(h, mean + 2 * sigma);
        const double clipped = h;
        const double e = std::log10((h - l) / static_cast<double>(n));
        const double k = std::floor(e);
        const double g = e - k >= std::log10(5.0) ? 10.0 : e - k >= std::log10(2.0) ? 5.0 : 2.0;
        const double w = g * std::pow(10.0, k);
        l = w * std::floor(l / w);
        h = l + static_cast<double>(n) * w;
        while (h - w >= clipped && n > 1) {
            h -= w;
            --n;
            statistics.updateNumberOfHistoBuckets(n);
        }
    }
    lower = l;
    upper = h;
}
