// engines/cluster/zel_demo_run_fields.cc
// Field lists, distance units, histogram limits and weights of a run driven
// by the mining parameters, taken from the kernel's data input.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"

namespace {

using zeldemo::sizeOf;

// Removes every later duplicate of a name (byte comparison), and every name
// that `others` holds; the removed texts are freed.
void removeNames(ZELArray<char*>* names, const ZELArray<char*>* others) {
    // The index moves on only when nothing was removed, since a removal brings the next name to
    // position i. With A, B, A, C the second A goes at i = 2 and C is tested at the same position.
    for (long i = 0; i < sizeOf(names);) {
        const char* name = names->get(i);
        bool drop = false;
        // Comparing with the names before i keeps the first occurrence of a name and drops the
        // later ones.
        for (long k = 0; k < i && !drop; ++k) drop = std::strcmp(names->get(k), name) == 0;
        for (long k = 0; k < sizeOf(others) && !drop; ++k) drop = std::strcmp(others->get(k), name) == 0;
        if (drop) {
            delete[] names->removeAtPosition(i);
        } else {
            ++i;
        }
    }
}

// Takes over the list passed in and deletes it on return, while the field pointers go on in a new
// list of the base type. The kernel keeps its categorical lists in that type.
template <class F>
ZELArray<ZELField*>* asFields(ZELArray<F*>* fields) {
    std::unique_ptr<ZELArray<F*>> owned(fields);
    auto list = std::make_unique<ZELArray<ZELField*>>(nullptr, sizeOf(fields) > 2 ? sizeOf(fields) : 2);
    for (long i = 0; i < sizeOf(fields); ++i) list->addAsLast(fields->get(i));
    return list.release();
}

// The unit of a numeric field by its width unit: 0 absolute, 1 standard
// deviations, 2 value ranges; any other leaves it.
double scaledUnit(double unit, long widthUnit, double variance, double range) {
    switch (widthUnit) {
    case 1:
        // A variance that is negative or not a number counts as 0, which gives the unit 0 and
        // leaves the caller to replace it. Variance 16 and unit 0.5 give 4 * 0.5 = 2.
        return std::sqrt(variance > 0 ? variance : 0.0) * unit;
    case 2:
        // Unit 0.1 over a range of 40 gives 4. Without a positive range the unit is returned
        // unscaled, so a field with a single value does not end up with 0.
        return unit > 0 && range > 0 ? unit * range : unit;
    default:
        return unit;
    }
}

}  // namespace

// Derives the two switches that weightsFromParameters tests, so it has to run before it. The
// switches are only turned on here; a value already set stays.
void ZELDemoClusteringKernel::weightsInUseFromParameters() {
    for (long i = 0; i < sizeOf(paramFieldWeights); ++i) {
        if (paramFieldWeights->get(i) != 1.0) useFieldWeights = 1;
    }
    for (long i = 0; i < sizeOf(paramWeightingFlags); ++i) {
        const long flag = paramWeightingFlags->get(i);
        if (flag != 0) useValueWeighting = 1;
        // Flags 3 and 4 need both kinds of weights: flags {0, 3} with field weights {1, 1} set
        // useValueWeighting and useFieldWeights alike.
        if (flag == 3 || flag == 4) useFieldWeights = 1;
    }
}

// A name given as both active and supplementary stays active, because the supplementary list is
// the one checked against the other.
void ZELDemoClusteringKernel::dedupeFieldNames() {
    removeNames(activeFieldNames, nullptr);
    removeNames(supplementaryFieldNames, activeFieldNames);
}

void ZELDemoClusteringKernel::fieldListsFromInput() {
    if (currentInput == nullptr) return;
    // Stands in for a missing name list, so the input is asked in the same way whether or not
    // names were given.
    const ZELArray<char*> none(nullptr, 2);
    const ZELArray<char*>& active = activeFieldNames != nullptr ? *activeFieldNames : none;
    const ZELArray<char*>& supplementary = supplementaryFieldNames != nullptr ? *supplementaryFieldNames : none;
    // The old lists are freed before the new ones are fetched, so a pointer to one of them taken
    // earlier is invalid after this call. Without an input the method has returned above and the
    // old lists stay.
    delete discreteNumericFields;
    delete categoricalFields;
    delete continuousFields;
    delete suppDiscreteNumericFields;
    delete suppCategoricalFields;
    delete suppContinuousFields;
    discreteNumericFields = currentInput->getDiscreteNumericFields(active);
    categoricalFields = asFields(currentInput->getDiscreteNonNumericFields(active));
    continuousFields = currentInput->getContinuousFields(active);
    suppDiscreteNumericFields = currentInput->getDiscreteNumericFields(supplementary);
    suppCategoricalFields = asFields(currentInput->getDiscreteNonNumericFields(supplementary));
    suppContinuousFields = currentInput->getContinuousFields(supplementary);
}

// Turns the given units into absolute ones, appending one value per name that the input knows as a
// numeric field, in the order of names. A unit of -1 stands for none given. Doubtful units bring
// warnings and a replacement value, so the result is 0 or the worst warning status.
short ZELDemoClusteringKernel::distanceUnitsFromParameters(const ZELArray<char*>& names, const ZELArray<double>& units) {
    delete discreteDistanceUnits;
    delete continuousDistanceUnits;
    discreteDistanceUnits = new ZELArray<double>(-1.0, 2);
    continuousDistanceUnits = new ZELArray<double>(-1.0, 2);
    short status = 0;
    ZELMsg& msg = ZELMsg::getInstance();
    for (long i = 0; i < names.size(); ++i) {
        const char* name = names.get(i);
        ZELNumericField* continuous = nullptr;
        ZELNumericField* discreteNumeric = nullptr;
        ZELCategoricalField* categorical = nullptr;
        if (currentInput != nullptr) currentInput->getField(name, continuous, discreteNumeric, categorical);
        double unit = units.get(i);
        auto warnUnit = [&](double given) {
            int ok = 0;
            const ZELString text = ZELString::fromRealC(given, ok, 6, 32);
            status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3107, name, text.c_str()));
        };
        // Written as a negation so that a unit that is not a number is caught as well. A unit of 0
        // or -3 is reported and then handled like a missing one.
        if (!(unit > 0) && unit != -1.0) {
            warnUnit(unit);
            unit = -1.0;
        }
        // A categorical field has no use for a distance unit: one that was given is reported,
        // while -1 passes silently.
        if (categorical != nullptr && unit != -1.0) {
            int ok = 0;
            const ZELString text = ZELString::fromRealC(unit, ok, 6, 32);
            status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3108, name, text.c_str()));
            unit = -1.0;
        }
        ZELNumericField* field = continuous != nullptr ? continuous : discreteNumeric;
        // Categorical fields and names unknown to the input add no entry, so the unit lists hold
        // numeric fields alone.
        if (field == nullptr) continue;

        double variance = 0.0;
        double range = 0.0;
        if (discreteNumeric != nullptr) {
            long count = 0;
            double mean = 0.0, smallest = 0.0, largest = 0.0;
            field->numericStats(count, mean, variance, smallest, largest);
            std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
            // The range comes from the field's own values, replacing the extremes that
            // numericStats returned; the variance is still taken from there. Values 3, 10 and 7
            // give the range 7.
            for (long j = 0; j < sizeOf(values.get()); ++j) {
                smallest = j == 0 ? values->get(j) : std::fmin(smallest, values->get(j));
                largest = j == 0 ? values->get(j) : std::fmax(largest, values->get(j));
            }
            range = sizeOf(values.get()) > 0 ? largest - smallest : 0.0;
        } else if (field->contStatistics != nullptr) {
            variance = field->contStatistics->getVariance();
            range = field->contStatistics->maximumValue - field->contStatistics->minimumValue;
        }
        long widthUnit = widthUnits != nullptr ? widthUnits->get(i) : 0;
        // The default is half a standard deviation, whatever width unit was given for the name: a
        // variance of 16 leads to 0.5 * 4 = 2.
        if (unit == -1.0) {
            unit = 0.5;
            widthUnit = 1;
        }
        double scaled = scaledUnit(unit, widthUnit, variance, range);
        // The unit itself is positive by now, so this is typically a standard deviation of 0, as
        // in a field with one constant value. The retry with the default then gives 0 too and
        // falls through to the next test.
        if (!(scaled > 0)) {
            warnUnit(scaled);
            widthUnit = 1;
            scaled = scaledUnit(0.5, widthUnit, variance, range);
        }
        if (widthUnit == 1 && scaled == 0.0) {
            status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3106, name));
            // Keeps the unit above 0 for a field without spread.
            scaled = 0.001;
        }
        (discreteNumeric != nullptr ? discreteDistanceUnits : continuousDistanceUnits)->addAsLast(scaled);
    }
    return status;
}

void ZELDemoClusteringKernel::extendHistogramLimits(const ZELArray<ZELNumericField*>* fields) {
    for (long f = 0; f < sizeOf(fields); ++f) {
        ZELContinuousStatistics* statistics = fields->get(f)->contStatistics;
        if (statistics == nullptr || statistics->numberOfBuckets < 1) continue;
        const long n = statistics->numberOfBuckets;
        std::vector<double> limits;
        // n buckets give n + 1 limits: the lower limit of each bucket and the upper limit of the
        // last. This takes the buckets to be adjacent.
        for (long b = 1; b <= n; ++b) {
            double lower = 0.0;
            double upper = 0.0;
            statistics->getBucketLimits(b, lower, upper);
            limits.push_back(lower);
            if (b == n) limits.push_back(upper);
        }
        const double smallest = statistics->minimumValue;
        const double largest = statistics->maximumValue;
        // Nothing to extend when both extremes lie within the limits. The negated tests also skip
        // extremes that are not numbers.
        if (!(smallest < limits.front()) && !(largest > limits.back())) continue;
        // Buckets of doubling width towards the values beyond the limits; a
        // width that is not a number above 0 would never get there, so the
        // value itself becomes the limit at once. The outer limits then move
        // onto the smallest and the largest value, unless that would put a
        // limit beyond its neighbour (a value inside the inner buckets).
        double step = limits[1] - limits[0];
        // Limits 0, 10, 20 with a smallest value of -45: the step doubles to 20 and adds -20, then
        // to 40 and adds -60, which is far enough. The next statement moves -60 to -45, giving
        // -45, -20, 0, 10, 20.
        while (std::isfinite(step) && step > 0 && limits.front() > smallest) {
            step *= 2;
            limits.insert(limits.begin(), limits.front() - step);
        }
        if (smallest < limits[1]) limits.front() = smallest;
        // Taken afresh from the last bucket, because the loop above has changed step and the
        // buckets need not be equally wide.
        step = limits[limits.size() - 1] - limits[limits.size() - 2];
        while (std::isfinite(step) && step > 0 && limits.back() < largest) {
            step *= 2;
            limits.push_back(limits.back() + step);
        }
        if (largest > limits[limits.size() - 2]) limits.back() = largest;
        ZELArray<double> updated(0.0, static_cast<long>(limits.size()));
        for (double limit : limits) updated.addAsLast(limit);
        statistics->updateBucketLimits(&updated);
    }
}

// Splits the parameters' weights, given in the order of the active field names, into one list per
// field kind. Within a kind that order is kept. Lists whose switch is off are left as they are.
void ZELDemoClusteringKernel::weightsFromParameters(const ZELArray<long>& weightingFlags) {
    if (currentInput == nullptr) return;
    // The list of the named active field's kind; null when it has none.
    auto kindList = [this](long i, auto* continuous, auto* discreteNumeric, auto* categorical) {
        ZELNumericField* c = nullptr;
        ZELNumericField* n = nullptr;
        ZELCategoricalField* k = nullptr;
        // The input sets the pointer that matches the field's kind; if all three stay null the
        // name is unknown and its weight is skipped.
        if (activeFieldNames != nullptr) currentInput->getField(activeFieldNames->get(i), c, n, k);
        return c != nullptr ? continuous : n != nullptr ? discreteNumeric : k != nullptr ? categorical : nullptr;
    };
    if (useFieldWeights) {
        delete categoricalWeights;
        delete discreteNumericWeights;
        delete continuousWeights;
        categoricalWeights = new ZELArray<double>(1.0, 2);
        discreteNumericWeights = new ZELArray<double>(1.0, 2);
        continuousWeights = new ZELArray<double>(1.0, 2);
        for (long i = 0; i < sizeOf(activeFieldNames); ++i) {
            ZELArray<double>* list = kindList(i, continuousWeights, discreteNumericWeights, categoricalWeights);
            // Weights {2, 0.5} for a continuous and a categorical field put 2 into
            // continuousWeights and 0.5 into categoricalWeights. Without parameter weights, as
            // when flag 3 alone turned the switch on, the entry is 1.
            if (list != nullptr) list->addAsLast(paramFieldWeights != nullptr ? paramFieldWeights->get(i) : 1.0);
        }
    }
    if (useValueWeighting) {
        delete categoricalWeightingTypes;
        delete discreteNumericWeightingTypes;
        delete continuousWeightingTypes;
        categoricalWeightingTypes = new ZELArray<long>(0, 2);
        discreteNumericWeightingTypes = new ZELArray<long>(0, 2);
        continuousWeightingTypes = new ZELArray<long>(0, 2);
        // Flag i belongs to active field name i, so the two lists have to run in parallel.
        for (long i = 0; i < weightingFlags.size(); ++i) {
            ZELArray<long>* list =
                kindList(i, continuousWeightingTypes, discreteNumericWeightingTypes, categoricalWeightingTypes);
            if (list != nullptr) list->addAsLast(weightingFlags.get(i));
        }
    }
}
