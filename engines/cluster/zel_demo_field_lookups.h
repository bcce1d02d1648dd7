// engines/cluster/zel_demo_field_lookups.h
// Field lookups of the clustering code by name (byte comparison), fields set
// from a result's field descriptions, and the 1-2-5 grid of histogram limits.
#ifndef ZEL_DEMO_FIELD_LOOKUPS_H
#define ZEL_DEMO_FIELD_LOOKUPS_H

#include <cstring>

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_array.h"

class ZELCategoricalField;
class ZELContinuousStatistics;
class ZELNumericField;

// Position of the first field of that name in a list; -1 when absent (also
// for a null list or name).
template <class F>
long zelDemoFieldPosition(const ZELArray<F*>* fields, const char* name) {
    if (fields == nullptr || name == nullptr) return -1;
    for (long i = 0; i < fields->size(); ++i) {
        const F* field = fields->get(i);
        if (field != nullptr && field->name != nullptr && std::strcmp(field->name, name) == 0) return i;
    }
    return -1;
}

// The position of the name in a result's list of field descriptions: 0
// with position set, or -2 after message 3113 (the name) when no
// description has it (position -1).
template <class F>
short zelDemoDescriptionPosition(const ZELArray<F*>* descriptions, const char* name, long& position);

// 0 when a description has the name, else -2 after message 3113.
template <class F>
short zelDemoCheckDescription(const ZELArray<F*>* descriptions, const char* name) {
    long position = -1;
    return zelDemoDescriptionPosition(descriptions, name, position);
}

// Reports 3113 for the name; -2.
short zelDemoReportMissingDescription(const char* name);

template <class F>
short zelDemoDescriptionPosition(const ZELArray<F*>* descriptions, const char* name, long& position) {
    position = zelDemoFieldPosition(descriptions, name);
    return position >= 0 ? 0 : zelDemoReportMissingDescription(name);
}

// Fields set from the result's description of the same name (a field of the
// result's discreteFields for the first two, of its continuousFields for the
// third). Each returns 0, or -2 after message 3113 (the name) when no
// description of that kind has the name; the field is then unchanged.
//
// The categorical field's value range becomes the description's values (its
// range closed); with withStatistics its discrete statistics become a copy
// of the description's (2050 and its status when they count more values than
// the range holds). A description without statistics leaves the field's.
short zelDemoCategoricalFromDescription(ZELCategoricalField& field, const ZELArray<ZELField*>* descriptions,
                                        bool withStatistics);
// The same for a discrete numeric field and a numeric description.
short zelDemoNumericFromDescription(ZELNumericField& field, const ZELArray<ZELField*>* descriptions,
                                    bool withStatistics);
// With withStatistics the continuous field's statistics become a copy of the
// description's. Otherwise only its histogram layout is taken: the explicit
// bucket limits of the description's statistics when they have them, else
// their lower and upper limit, bucket count and width (the unit with
// either); the field then starts empty statistics of that layout. A
// description without statistics gives its own histogram settings.
short zelDemoContinuousFromDescription(ZELNumericField& field, const ZELArray<ZELNumericField*>* descriptions,
                                       bool withStatistics);

// Histogram limits on a 1-2-5 grid: within mean +- 2 standard deviations
// of the statistics and its own limits, bucket width g 10^k (g 2, 5 or 10)
// for its number of inner buckets, the lower limit on the grid; trailing
// buckets that lie wholly above the clipped upper limit are dropped, the
// statistics' bucket count lowered to match (which discards its counts).
// Without spread or buckets the limits are handed out unchanged.
void zelDemoGridLimits(ZELContinuousStatistics& statistics, double& lower, double& upper);

#endif
