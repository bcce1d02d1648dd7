// engines/cluster/zel_demo_field_lookups.cc
#include "engines/cluster/zel_demo_field_lookups.h"

#include <algorithm>
#include <cmath>

#include <memory>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"

// A null name is reported as empty text, so the message gets a real string. The status of
// iexception is handed on, which lets a lookup return this call directly.
short zelDemoReportMissingDescription(const char* name) {
    return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3113, name != nullptr ? name : "");
}

namespace {

// The description of the field's name and of the class D, or null after
// message 3113.
template <class D, class F>
const D* descriptionOf(const ZELField& field, const ZELArray<F*>* descriptions) {
    // Only the first field of that name is tried. If it is not of class D it counts as missing,
    // even when a later entry with the same name would fit.
    const long at = zelDemoFieldPosition(descriptions, field.name);
    const D* description = at >= 0 ? dynamic_cast<const D*>(descriptions->get(at)) : nullptr;
    if (description == nullptr) zelDemoReportMissingDescription(field.name);
    return description;
}

short copyDiscreteStatistics(ZELField& field, const ZELField& description, bool withStatistics) {
    const ZELDiscreteStatistics* statistics = description.getDiscrStatistics();
    return withStatistics && statistics != nullptr ? field.setStatistics(*statistics) : 0;
}

}  // namespace

short zelDemoCategoricalFromDescription(ZELCategoricalField& field, const ZELArray<ZELField*>* descriptions,
                                        bool withStatistics) {
    const auto* description = descriptionOf<ZELCategoricalField>(field, descriptions);
    if (description == nullptr) return -2;
    // The list and its strings belong to this function. The strings are deleted only after
    // setValueRange has read them, and the unique_ptr then frees the list itself.
    std::unique_ptr<ZELArray<char*>> values(description->getAllStringValues());
    field.setValueRange(values.get());
    if (values != nullptr) {
        for (long i = 0; i < values->size(); ++i) delete[] values->get(i);
    }
    // The range has to be set before this step, because the statistics are checked against the
    // number of values the range holds. That status becomes the result.
    return copyDiscreteStatistics(field, *description, withStatistics);
}

short zelDemoNumericFromDescription(ZELNumericField& field, const ZELArray<ZELField*>* descriptions,
                                    bool withStatistics) {
    const auto* description = descriptionOf<ZELNumericField>(field, descriptions);
    if (description == nullptr) return -2;
    const std::unique_ptr<ZELArray<double>> values(description->getAllRealValues());
    field.setValueRange(values.get());
    return copyDiscreteStatistics(field, *description, withStatistics);
}

short zelDemoContinuousFromDescription(ZELNumericField& field, const ZELArray<ZELNumericField*>* descriptions,
                                       bool withStatistics) {
    const auto* description = descriptionOf<ZELNumericField>(field, descriptions);
    if (description == nullptr) return -2;
    const ZELContinuousStatistics* statistics = description->contStatistics;
    // A description without statistics leaves the field as it was and still gives 0, so the caller
    // cannot tell the two cases apart by the status.
    if (withStatistics) {
        if (statistics != nullptr) field.setStatistics(*statistics);
        return 0;
    }
    // Once the description has statistics, their layout decides alone. The description's own
    // bucket limits are read only when there are no statistics.
    const ZELArray<double>* limits = statistics != nullptr ? statistics->bucketLimits : description->bucketLimits;
    std::unique_ptr<ZELArray<double>> copied;
    if (limits != nullptr && limits->size() > 0) {
        copied = std::make_unique<ZELArray<double>>(0.0, limits->size());
        copied->append(limits);
    } else if (statistics != nullptr) {
        field.lowestLimit = statistics->lowestLimit;
        field.highestLimit = statistics->highestLimit;
        field.numberOfBuckets = statistics->numberOfBuckets;
        field.bucketWidth = statistics->bucketWidth;
    } else {
        field.lowestLimit = description->lowestLimit;
        field.highestLimit = description->highestLimit;
        field.numberOfBuckets = description->numberOfBuckets;
        field.bucketWidth = description->bucketWidth;
    }
    field.widthUnit = statistics != nullptr ? statistics->widthUnit : description->widthUnit;
    // The new limits were copied before the old ones are deleted here, and release passes them to
    // the field. Without explicit limits the pointer becomes null, so the limits, count and width
    // set above describe the histogram.
    delete field.bucketLimits;
    field.bucketLimits = copied.release();
    // This comes last because the empty statistics are built from the layout fields set above.
    field.initStatistics();
    return 0;
}

void zelDemoGridLimits(ZELContinuousStatistics& statistics, double& lower, double& upper) {
    double l = statistics.lowestLimit;
    double h = statistics.highestLimit;
    long n = statistics.numberOfBuckets;
    const double sigma = std::sqrt(statistics.getVariance());
    // Without spread or buckets the logarithm below would have no usable argument, so the limits
    // stay as they are.
    if (sigma != 0.0 && n != 0) {
        const double mean = statistics.getMean();
        l = std::max(l, mean - 2 * sigma);
        h = std::min(h, mean + 2 * sigma);
        const double clipped = h;
        const double e = std::log10((h - l) / static_cast<double>(n));
        const double k = std::floor(e);
        // The step is the next of 2, 5 or 10 above the raw width. Limits 0 and 37 with 10 buckets
        // give 3.7, so k is 0, g is 5 and w is 5.
        const double g = e - k >= std::log10(5.0) ? 10.0 : e - k >= std::log10(2.0) ? 5.0 : 2.0;
        const double w = g * std::pow(10.0, k);
        l = w * std::floor(l / w);
        h = l + static_cast<double>(n) * w;
        // In the same example the upper limit starts at 50 and the clipped one is 37. Buckets are
        // dropped at 50 and 45, which leaves 0 to 40 with 8 buckets. At least one bucket is kept.
        while (h - w >= clipped && n > 1) {
            h -= w;
            --n;
            statistics.updateNumberOfHistoBuckets(n);
        }
    }
    lower = l;
    upper = h;
}
