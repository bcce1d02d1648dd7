// engines/neural/zel_neural_normalize_filter.h
// ZELNeuralNormalizeFilter: the record filter between a record source and
// the Import object. For every record it replaces the value of each
// normalized field by a value in [a, b] (inputs a = 0, b = 1; the target
// a = 0.1, b = 0.9), piecewise linear through (lo, a), (m, 0.5), (hi, b):
//   v < lo or v > hi: outlier mode 2 gives 0.5 and makes the field invalid,
//                     other modes give a or b;
//   lo <= v <= m:     a + (v - lo) x (0.5 - a) / (m - lo)   (factor 1 when m = lo)
//   m < v <= hi:      0.5 + (v - m) x (b - 0.5) / (hi - m)  (factor 1 when hi = m)
// A field without a valid value is normalized from 0 and stays invalid.
// restoreRawValues puts the raw values and validities back after the
// network ran; denormalize maps a network output back to the target's scale
// without clipping.
//
// Ranges (lo, m, hi) of a field, also used for the PMML of a model:
//   type 1:  outlier modes 2 and 3: the lowest and highest limit of the
//            statistics' buckets, else the smallest and largest value seen;
//            m is the mean of the statistics (all 0 without statistics);
//   other numeric fields (types 2, 4, and the general type 3): the smallest
//            and largest of the field's real values, m halfway (all 0 without
//            values).
// Categorical fields (types 0 and 5) are never normalized: they pass
// unchanged.
//
// The filter shows the upstream's fields (ZELInputFilter) and does not own
// the upstream or the fields. Threads: a filter belongs to one engine
// handle.
#ifndef ZEL_NEURAL_NORMALIZE_FILTER_H
#define ZEL_NEURAL_NORMALIZE_FILTER_H

#include <vector>

#include "kernel/data/zel_field.h"
#include "kernel/data/zel_input_filter.h"

class ZELNumericField;

// Range of a field under an outlier mode (see the top).
void zelNeuralFieldRange(const ZELField* field, int outlierMode, double& lo, double& middle,
                         double& hi);

class ZELNeuralNormalizeFilter : public ZELInputFilter {
public:
    explicit ZELNeuralNormalizeFilter(ZELDataInput* upstream);
    ~ZELNeuralNormalizeFilter() override;

    // Rewinds the upstream when its state is 0 or 1, else opens it; returns
    // that status.
    [[nodiscard]] short open() override;
    // The upstream's next record, normalized when enabled; 0 at the end.
    int getNextRecord() override;

    // enabled := mode; one entry per field of a type other than 0 and 5, in
    // order, with its range; a target entry when targetFlag is set and the
    // target is given and not categorical. Returns 1.
    int setFields(const ZELArray<ZELField*>* fields, int mode, ZELField* target, int targetFlag);
    // 0 as valid values (clip to the values seen), 2 as missing values, 3 as
    // extreme values (clip to the bucket range). Set before setFields.
    void setOutlierMode(int mode) { outlierMode = mode; }
    int getOutlierMode() const { return outlierMode; }
    int isEnabled() const { return enabled; }

    // When enabled: every normalized field gets its raw value and validity
    // back.
    void restoreRawValues();
    // The network output x in the target's scale: x > 0.5: m + (hi - m) x
    // (x - 0.5) x 2.5, else lo + (m - lo) x (x - 0.1) x 2.5. x itself
    // without a target entry.
    double denormalize(double x) const;

private:
    struct Entry {
        ZELNumericField* field;
        double minimum;
        double middle;
        double maximum;
        double rawValue;
        int rawValidity;
    };
    Entry makeEntry(ZELNumericField* field) const;
    void normalize(Entry& e, double lowBound, double highBound);
    static void putBack(const Entry& e);

    int enabled = 1;
    std::vector<Entry> entries;
    bool hasTarget = false;
    Entry target{};
    int outlierMode = 0;
};

#endif
