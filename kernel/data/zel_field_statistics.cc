// kernel/data/zel_field_statistics.cc
// The fields' statistics hooks: counting per record and per pass, the
// classification of numeric fields of type 4, loading stored statistics,
// merging the statistics of two tasks, and the summary of a numeric field.
#include <cmath>
#include <cstring>

#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"

namespace {

// Collects and combines the statistics of fields, with discrete counts kept per value index and
// continuous figures kept in a separate object. Records are fed in through the update methods and
// a pass is closed by the matching complete method; numeric fields also have a second pass. A
// ZEL_NUMERIC field starts with discrete counts and is settled later: too many different values
// make it continuous, while completing the counts makes it discrete. Statistics can also be loaded
// or merged, and merging requires equal names, two null names being equal.
int sameName(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Discrete statistics

void ZELField::initStatistics() {
    delete discrStatistics;
    discrStatistics = new ZELDiscreteStatistics();
}

// The news that the field became continuous is discarded here; a caller that needs it has to use
// updateDiscrStatistics.
void ZELField::updateStatistics() {
    int madeContinuous = 0;
    updateDiscrStatistics(madeContinuous);
}

void ZELField::updateDiscrStatistics(int& madeContinuous) {
    madeContinuous = 0;
    if (discrStatistics == nullptr) discrStatistics = new ZELDiscreteStatistics();
    long index = getIndexValue();
    // The record is counted before the limit is checked, so forceContinuous carries it over along
    // with the earlier ones.
    discrStatistics->update(index, isValidValue(), 1);
    // Indexes start at 0, so with a limit of 100 the field switches when index 100 turns up, the
    // 101st value.
    if (type == ZEL_NUMERIC && index >= cvMaxNbOfNumericValues) {
        auto* numeric = dynamic_cast<ZELNumericField*>(this);
        if (numeric == nullptr) return;
        // Deletes the discrete statistics and the value table, so index must not be used after
        // this call.
        numeric->forceContinuous();
        madeContinuous = 1;
        zelDataReport(0, 2089, fieldName(), zelArgInt(cvMaxNbOfNumericValues).c_str());
    }
}

void ZELField::completeStatistics() { completeDiscrStatistics(); }

void ZELField::completeDiscrStatistics() {
    if (discrStatistics != nullptr) discrStatistics->complete = 1;
    // A field that still has this type stayed below the limit. Changing the type also ends the
    // limit check in updateDiscrStatistics.
    if (type == ZEL_NUMERIC) {
        type = ZEL_DISCRETE_NUMERIC;
        zelDataReport(0, 2090, fieldName(), zelArgInt(cvMaxNbOfNumericValues).c_str());
    }
}

// Each count needs a dictionary value at its index: 5 counts with 3 values are refused, while 3
// counts with 5 values pass. A null list counts as empty and passes.
short ZELField::checkHashTable(const ZELArray<long>* frequencies) {
    long k = frequencies != nullptr ? frequencies->size() : 0;
    long m = valueTable != nullptr ? valueTable->size() : 0;
    if (m >= k) return 0;
    return zelDataReport(-2, 2050, fieldName(), zelArgInt(m).c_str(), zelArgInt(k).c_str());
}

short ZELField::setStatistics(const ZELDiscreteStatistics& s) {
    // Without this test, passing the field its own statistics would needlessly copy and replace
    // them.
    if (&s == discrStatistics) return 0;
    const ZELArray<long>* counts =
        s.frequencies != nullptr && s.frequencies->size() > 0 ? s.frequencies : nullptr;
    short status = checkHashTable(counts);
    if (status < 0) return status;
    ZELDiscreteStatistics* copy = new ZELDiscreteStatistics(s);
    delete discrStatistics;
    discrStatistics = copy;
    return status;
}

short ZELField::setStatistics(const ZELArray<long>* frequencies, long outOfRangeFrequency,
                              long totalFrequency) {
    short status = checkHashTable(frequencies);
    if (status < 0) return status;
    ZELDiscreteStatistics* loaded = new ZELDiscreteStatistics(
        status, frequencies, outOfRangeFrequency, totalFrequency, name);
    // The old statistics are deleted only after the new ones have been accepted, so a refused load
    // leaves the field's counts unchanged.
    if (status < 0) {
        delete loaded;
        return status;
    }
    delete discrStatistics;
    discrStatistics = loaded;
    return status;
}

// Adds the other field's counts value by value. Values are matched by their original text because
// the two dictionaries may number them differently: if "B" has index 0 there and 1 here, its count
// goes to index 1.
short ZELField::mergeWith(const ZELField& other) {
    if (!sameName(name, other.name)) {
        return zelDataReport(-2, 2060, fieldName(), other.fieldName());
    }
    if (discrStatistics == nullptr) discrStatistics = new ZELDiscreteStatistics();
    if (valueTable == nullptr) valueTable = new ZELHashTable(100, 0.6);
    const ZELDiscreteStatistics* theirs = other.discrStatistics;
    const ZELArray<long>* counts = theirs != nullptr ? theirs->frequencies : nullptr;
    if (other.valueTable != nullptr) {
        for (long i = 0, n = other.valueTable->size(); i < n; i++) {
            long count = counts != nullptr ? counts->get(i) : 0;
            // convert adds a value this field has not met, so even values with a count of 0 enter
            // the dictionary.
            discrStatistics->update(valueTable->convert(other.valueTable->original(i)), 1, count);
        }
    }
    if (theirs != nullptr) {
        // Index -1 carries counts that belong to no value, and the second argument tells valid
        // from invalid. With a total of 20, 2 out of range and 15 counted by value, the second
        // call adds the remaining 3 as invalid.
        discrStatistics->update(-1, 1, theirs->outOfRangeFrequency);
        discrStatistics->update(-1, 0,
                                theirs->totalFrequency - theirs->outOfRangeFrequency -
                                    theirs->getSumOfFrequencies());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Continuous statistics

void ZELNumericField::initStatistics() {
    // Explicit limits take precedence over the bucket count, width and outer limits. The discrete
    // statistics are not touched.
    ZELContinuousStatistics* fresh =
        bucketLimits != nullptr && bucketLimits->size() > 0
            ? new ZELContinuousStatistics(bucketLimits, widthUnit)
            : new ZELContinuousStatistics(numberOfBuckets, bucketWidth, lowestLimit,
                                          highestLimit, widthUnit);
    delete contStatistics;
    contStatistics = fresh;
}

// Feeds the continuous statistics whatever the field's type is; discrete counting of a numeric
// field goes through updateDiscrStatistics.
void ZELNumericField::updateStatistics() { updateContStatistics(); }

void ZELNumericField::updateContStatistics() {
    if (contStatistics == nullptr) initStatistics();
    contStatistics->update(getRealValue(), isValidValue(), 1);
}

void ZELNumericField::updateStatistics2() { updateContStatistics2(); }

void ZELNumericField::updateContStatistics2() {
    if (contStatistics == nullptr) initStatistics();
    contStatistics->update2(getRealValue(), isValidValue(), 1, 0);
}

void ZELNumericField::completeStatistics() { completeContStatistics(); }

void ZELNumericField::completeContStatistics() {
    // Lets a pass without any record be completed too, on newly created statistics.
    if (contStatistics == nullptr) initStatistics();
    contStatistics->complete1();
}

int ZELNumericField::completeStatistics2() { return completeContStatistics2(); }

int ZELNumericField::completeContStatistics2() {
    if (contStatistics == nullptr) initStatistics();
    return contStatistics->complete2();
}

// The copy is made before the old object is deleted, and passing the field's own statistics
// changes nothing.
void ZELNumericField::setStatistics(const ZELContinuousStatistics& s) {
    if (&s == contStatistics) return;
    ZELContinuousStatistics* copy = new ZELContinuousStatistics(s);
    delete contStatistics;
    contStatistics = copy;
}

short ZELNumericField::setStatistics(double minimum, double maximum, double valuesSum,
                                     const ZELArray<double>* bucketValuesSums, double squaresSum,
                                     const ZELArray<double>* bucketSquaresSums, double lowest,
                                     double highest, const ZELArray<double>* limits,
                                     const ZELArray<long>* frequencies, long totalFrequency,
                                     long nbValidValues, int histogramComplete) {
    short status = 0;
    ZELContinuousStatistics* loaded = new ZELContinuousStatistics(
        status, minimum, maximum, valuesSum, bucketValuesSums, squaresSum, bucketSquaresSums,
        lowest, highest, limits, frequencies, totalFrequency, name, nbValidValues,
        histogramComplete);
    if (status < 0) {
        delete loaded;
        return status;
    }
    delete contStatistics;
    contStatistics = loaded;
    // The field takes over the loaded width and bucket count, which a later initStatistics uses
    // when there are no explicit limits. The field's own limits stay as they were.
    bucketWidth = loaded->bucketWidth;
    numberOfBuckets = loaded->numberOfBuckets;
    return status;
}

// Turns the discrete counts into continuous statistics, feeding each value in once with its count
// as the weight. The table and whatever depends on its indexes are dropped only at the end.
void ZELNumericField::forceContinuous() {
    type = ZEL_CONTINUOUS;
    if (discrStatistics != nullptr) {
        ZELDiscreteStatistics* discrete = discrStatistics;
        discrStatistics = nullptr;
        initStatistics();
        // The values are listed by index, parallel to the counts, and must be fetched before the
        // value table is deleted below.
        ZELArray<double>* values = getAllRealValues();
        const ZELArray<long>* counts = discrete->frequencies;
        if (values != nullptr && counts != nullptr && counts->size() > 0) {
            for (long i = 0, n = counts->size(); i < n; i++) {
                contStatistics->update(values->get(i), 1, counts->get(i));
            }
            // For out-of-range records only a count was kept and no value, so they cannot enter
            // the sums and a report is made instead.
            if (discrete->outOfRangeFrequency > 0) {
                zelDataReport(1, 2091, fieldName(),
                              zelArgInt(discrete->outOfRangeFrequency).c_str());
            }
            // Everything not counted under a value goes in as invalid, out-of-range records
            // included: a total of 20 with 15 counted by value adds 5.
            contStatistics->update(0, 0,
                                   discrete->totalFrequency - discrete->getSumOfFrequencies());
            // If the discrete pass was already closed, the first continuous pass is closed as
            // well, so the field keeps its state.
            if (discrete->complete) contStatistics->complete1();
        }
        delete values;
        delete discrete;
    }
    // The cached index and the descriptions both refer to positions in the table, so they go
    // together with it.
    forgetIndexCache();
    delete valueTable;
    valueTable = nullptr;
    dropDescriptions();
}

short ZELNumericField::mergeWith(const ZELNumericField& other, int flag) {
    if (!sameName(name, other.name)) {
        return zelDataReport(-2, 2060, fieldName(), other.fieldName());
    }
    // Without continuous statistics on the other side there is nothing to add, and none are
    // created here.
    if (other.contStatistics == nullptr) return 0;
    if (contStatistics == nullptr) initStatistics();
    return contStatistics->mergeWith(*other.contStatistics, flag, name, other.name);
}

// Returns 1 when the figures could be worked out and 0 when not, with all outputs set to 0 first.
// Continuous statistics are preferred; otherwise the figures are computed from the discrete
// counts. Discrete counts that add up to 0 still return 1, with zeros.
int ZELNumericField::numericStats(long& count, double& mean, double& var, double& minimum,
                                  double& maximum) const {
    count = 0;
    mean = 0;
    var = 0;
    minimum = 0;
    maximum = 0;
    if (contStatistics != nullptr) {
        // Figures for a cyclic field are worked out only from discrete counts, where the single
        // values can be unwrapped.
        if (cycleLength != 0) return 0;
        mean = contStatistics->getMean();
        var = contStatistics->getVariance();
        count = contStatistics->nbValidValues;
        minimum = contStatistics->minimumValue;
        maximum = contStatistics->maximumValue;
        return 1;
    }
    if (discrStatistics == nullptr) return 0;
    ZELArray<double>* values = getAllRealValues();
    if (values == nullptr) return 0;
    // An empty list used when there are no frequencies, so that the loops below run over no
    // values.
    ZELArray<long> none(0, 2);
    const ZELArray<long>* counts =
        discrStatistics->frequencies != nullptr ? discrStatistics->frequencies : &none;
    long k = counts->size();
    double sum = 0;
    double sumSq = 0;
    // Only values that were counted widen the extremes.
    int seen = 0;
    auto extend = [&](double v) {
        if (!seen || v < minimum) minimum = v;
        if (!seen || v > maximum) maximum = v;
        seen = 1;
    };
    if (cycleLength == 0) {
        for (long i = 0; i < k; i++) {
            double v = values->get(i);
            long f = counts->get(i);
            count += f;
            if (f > 0) extend(v);
            sum += f * v;
            sumSq += f * v * v;
        }
    } else {
        // Values are unwrapped around the most frequent one, so that a
        // cluster across the cycle's end stays together.
        double cycle = cycleLength;
        long anchorIndex = 0;
        for (long i = 0; i < k; i++) {
            count += counts->get(i);
            // The strict comparison keeps the lowest index when several values are equally
            // frequent.
            if (counts->get(i) > counts->get(anchorIndex)) anchorIndex = i;
        }
        double anchor = values->get(anchorIndex);
        long fmax = counts->get(anchorIndex);
        // The anchor enters the sums here at its own value and is skipped in the loop below, so it
        // is not added twice.
        sum = fmax * anchor;
        sumSq = sum * anchor;
        if (fmax > 0) extend(anchor);
        for (long i = 0; i < k; i++) {
            if (i == anchorIndex) continue;
            double v = values->get(i);
            long f = counts->get(i);
            // The extremes take the value before it is shifted, so they stay on the field's own
            // scale while the sums use the unwrapped one.
            if (f > 0) extend(v);
            // A value more than half a cycle from the anchor moves by one cycle to its nearer
            // side; at exactly half it stays. With a cycle of 24, 23 counted 3 times and 1 counted
            // twice, the anchor is 23 and 1 becomes 25. The sum is 69 + 50 = 119 and the mean
            // 23.8, with minimum 1 and maximum 23.
            if (v > anchor && v - anchor > cycle / 2) {
                v -= cycle;
            } else if (v < anchor && anchor - v > cycle / 2) {
                v += cycle;
            }
            sum += f * v;
            sumSq += f * v * v;
        }
    }
    delete values;
    // Avoids dividing by zero; the outputs keep their initial zeros.
    if (count == 0) return 1;
    mean = sum / count;
    // The sample variance, with count - 1 as divisor, hence 0 for a single record. For 2 counted
    // twice and 5 once, the sum is 9, the squares add up to 33 and the mean is 3, so (33 - 27) / 2
    // = 3.
    var = count > 1 ? (sumSq - mean * sum) / (count - 1) : 0;
    // Rounding can leave a tiny negative result when the values are nearly equal, and a variance
    // must not be below 0.
    if (var < 0) var = 0;
    return 1;
}
