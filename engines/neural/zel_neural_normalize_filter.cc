// engines/neural/zel_neural_normalize_filter.cc
#include "engines/neural/zel_neural_normalize_filter.h"

#include <memory>

#include "kernel/data/zel_numeric_field.h"

namespace {

// Scales numeric field values in place for the network and puts the raw ones back afterwards.
// setFields works out one range per field and keeps it in an entry; getNextRecord then pulls a
// record from the upstream, saves raw value and validity in the entries and overwrites the fields.
// Until restoreRawValues runs, whoever reads those fields sees scaled numbers. The ranges are
// taken once, so a later change of statistics or outlier mode reaches them only through another
// setFields.
bool isCategoricalKind(ZEL_FieldType t) { return t == ZEL_CATEGORICAL || t == ZEL_BINARY; }

}   // namespace

void zelNeuralFieldRange(const ZELField* field, int outlierMode, double& lo, double& middle,
                         double& hi) {
    lo = middle = hi = 0;
    if (field->type == ZEL_CONTINUOUS) {
        // Without statistics the range stays 0, 0, 0, and normalize then takes 5 as above the
        // range and -5 as below it.
        const auto* numeric = dynamic_cast<const ZELNumericField*>(field);
        const ZELContinuousStatistics* stats = numeric != nullptr ? numeric->contStatistics : nullptr;
        if (stats == nullptr) return;
        if (outlierMode == 2 || outlierMode == 3) {
            lo = stats->lowestLimit;
            hi = stats->highestLimit;
        } else {
            lo = stats->minimumValue;
            hi = stats->maximumValue;
        }
        middle = stats->getMean();
        return;
    }
    std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
    if (!values || values->size() == 0) return;
    lo = hi = values->get(0);
    for (long i = 1; i < values->size(); i++) {
        double v = values->get(i);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    // Halfway between the extremes, not the mean: the values 2, 3 and 10 give 6.
    middle = (lo + hi) / 2;
}

ZELNeuralNormalizeFilter::ZELNeuralNormalizeFilter(ZELDataInput* upstream)
    : ZELInputFilter(upstream) {}

ZELNeuralNormalizeFilter::~ZELNeuralNormalizeFilter() = default;

short ZELNeuralNormalizeFilter::open() {
    if (lowerInput == nullptr) return -2;
    ZEL_State state = lowerInput->getState();
    if (state == ZEL_STATE_OPEN || state == ZEL_STATE_END_OF_DATA) return lowerInput->rewind();
    return lowerInput->open();
}

ZELNeuralNormalizeFilter::Entry ZELNeuralNormalizeFilter::makeEntry(ZELNumericField* field) const {
    Entry e{field, 0, 0, 0, 0, 0};
    zelNeuralFieldRange(field, outlierMode, e.minimum, e.middle, e.maximum);
    return e;
}

int ZELNeuralNormalizeFilter::setFields(const ZELArray<ZELField*>* fields, int mode,
                                        ZELField* targetField, int targetFlag) {
    enabled = mode;
    entries.clear();
    hasTarget = false;
    for (long i = 0; fields != nullptr && i < fields->size(); i++) {
        ZELField* f = fields->get(i);
        if (f == nullptr || isCategoricalKind(f->type)) continue;
        if (auto* numeric = dynamic_cast<ZELNumericField*>(f)) entries.push_back(makeEntry(numeric));
    }
    if (targetFlag && targetField != nullptr && !isCategoricalKind(targetField->type)) {
        if (auto* numeric = dynamic_cast<ZELNumericField*>(targetField)) {
            target = makeEntry(numeric);
            hasTarget = true;
        }
    }
    return 1;
}

void ZELNeuralNormalizeFilter::normalize(Entry& e, double a, double b) {
    double v = 0;
    e.rawValidity = e.field->getRealValue(v) ? 1 : 0;
    // With a range of 10 to 40 a missing value, taken as 0, lies below the minimum and becomes a,
    // or 0.5 in mode 2; its validity stays 0 in both cases.
    if (!e.rawValidity) v = 0;
    e.rawValue = v;
    int validity = e.rawValidity;
    double x;
    if (v < e.minimum || v > e.maximum) {
        if (outlierMode == 2) {
            x = 0.5;
            validity = 0;
        } else {
            x = v < e.minimum ? a : b;
        }
    } else if (v <= e.middle) {
        // When middle equals minimum, only v = minimum gets here, so the factor merely avoids a
        // division by zero and x is a. A constant target thus becomes 0.1, not 0.5.
        double f = e.middle == e.minimum ? 1 : (0.5 - a) / (e.middle - e.minimum);
        x = a + (v - e.minimum) * f;
    } else {
        double f = e.maximum == e.middle ? 1 : (b - 0.5) / (e.maximum - e.middle);
        x = 0.5 + (v - e.middle) * f;
    }
    e.field->value = x;
    e.field->validity = validity;
}

int ZELNeuralNormalizeFilter::getNextRecord() {
    if (lowerInput == nullptr || !lowerInput->getNextRecord()) return 0;
    if (!enabled) return 1;
    for (Entry& e : entries) normalize(e, 0.0, 1.0);
    if (hasTarget) normalize(target, 0.1, 0.9);
    return 1;
}

void ZELNeuralNormalizeFilter::putBack(const Entry& e) {
    e.field->value = e.rawValue;
    e.field->validity = 1;
    e.field->validity = e.rawValidity;
}

// Call it after a record was normalized: entries fresh from setFields hold 0 and invalid, which
// would overwrite the fields.
void ZELNeuralNormalizeFilter::restoreRawValues() {
    if (!enabled) return;
    for (const Entry& e : entries) putBack(e);
    if (hasTarget) putBack(target);
}

double ZELNeuralNormalizeFilter::denormalize(double x) const {
    if (!hasTarget) return x;
    // 2.5 is 1 / 0.4, the inverse of the target's 0.1 to 0.5 and 0.5 to 0.9 halves. With 10, 20,
    // 40 the raw value 30 was scaled to 0.7, and 20 + 20 x 0.2 x 2.5 gives 30 again; an output of
    // 0.95 gives 42.5, beyond the maximum.
    if (x > 0.5) return target.middle + (target.maximum - target.middle) * (x - 0.5) * 2.5;
    return target.minimum + (target.middle - target.minimum) * (x - 0.1) * 2.5;
}
