// engines/predict/zel_rbf_region_training.cc
// The training members of ZELRBFRegion and ZELRBFRegionStatistics: sons and
// copies of a region, and the centre computed from the gathered statistics.
#include <cmath>
#include <memory>
#include <string>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_region.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

namespace {

double records(const ZELContinuousStatistics* s) { return s != nullptr ? static_cast<double>(s->nbValidValues) : 0.0; }
// Discrete statistics count records as the sum of their frequencies. Null counts as 0 in both
// overloads, so callers can test for an empty field without a null check of their own.
double records(const ZELDiscreteStatistics* s) {
    return s != nullptr ? static_cast<double>(s->getSumOfFrequencies()) : 0.0;
}

template <class S>
const S* entry(const ZELArray<S*>* list, long i) {
    // A null list and a null entry look the same to the caller; the index itself is not checked
    // here.
    return list != nullptr ? list->get(i) : nullptr;
}

// Null gives an empty array, not null, so the result can always be handed to replace. The caller
// owns it.
ZELArray<double>* copyOf(const ZELArray<double>* source) {
    const long n = source != nullptr ? source->size() : 0;
    auto* copy = new ZELArray<double>(0.0, n);
    for (long i = 0; i < n; ++i) copy->addAsLast(source->get(i));
    return copy;
}

ZELArray<double>* zerosLike(const ZELArray<double>* source) {
    const long n = source != nullptr ? source->size() : 0;
    auto* zeros = new ZELArray<double>(0.0, n);
    for (long i = 0; i < n; ++i) zeros->addAsLast(0.0);
    return zeros;
}

// Takes ownership of array and frees the old one first, so array must not be the member itself.
void replace(ZELArray<double>*& member, ZELArray<double>* array) {
    delete member;
    member = array;
}

// The values of a discrete numeric field taken around the reference r (the
// first most frequent value) so that a cyclic field is averaged across its
// wrap: S1 = sum f x', S2 = sum f x'^2.
struct CyclicSums {
    double s1 = 0.0;
    double s2 = 0.0;
    double n = 0.0;
};

CyclicSums cyclicSums(const ZELNumericField* field, const ZELDiscreteStatistics* counts) {
    CyclicSums sums;
    if (field == nullptr || counts == nullptr || counts->frequencies == nullptr) return sums;
    // The field hands over a fresh array that is freed here. If it returns null, valueAt reads
    // each value as 0.
    std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
    const ZELArray<long>& f = *counts->frequencies;
    sums.n = records(counts);
    auto valueAt = [&values](long v) { return values != nullptr ? values->get(v) : 0.0; };
    const long cycle = static_cast<long>(field->getCycleLength());
    long reference = 0;
    // The strict comparison keeps the first of several equally frequent values, so the reference
    // does not depend on later ties.
    for (long v = 1; v < f.size(); ++v) {
        if (f.get(v) > f.get(reference)) reference = v;
    }
    const double r = valueAt(reference);
    for (long v = 0; v < f.size(); ++v) {
        double x = valueAt(v);
        if (cycle != 0 && v != reference) {
            // Values more than half a cycle from r move by one cycle to its nearer side. With
            // cycle 24, three records at 23 and one at 1, r is 23 and the 1 becomes 25: s1 = 94
            // and the mean is 23.5, where plain averaging would give 17.5.
            if (x > r && x - r > cycle / 2.0) {
                x -= cycle;
            } else if (x < r && r - x > cycle / 2.0) {
                x += cycle;
            }
        }
        const double w = static_cast<double>(f.get(v));
        sums.s1 += w * x;
        sums.s2 += w * x * x;
    }
    return sums;
}

}  // namespace

// ---- statistics accessors -----------------------------------------------------------

double ZELRBFRegionStatistics::contMean(long i) const {
    const ZELContinuousStatistics* s = entry(contStats, i);
    return s != nullptr ? s->getMean() : 0.0;
}

double ZELRBFRegionStatistics::contVariance(long i) const {
    const ZELContinuousStatistics* s = entry(contStats, i);
    return s != nullptr ? s->getVariance() : 0.0;
}

double ZELRBFRegionStatistics::contCovariance(long i) const {
    const double n = records(entry(contStats, i));
    // Mean of the products minus the product of the means, divided by n. For values 1 and 3 with
    // targets 2 and 4 the products sum to 14, giving 14 / 2 - 2 * 3 = 1. weightedSums must
    // therefore hold the sum of value times target for this dimension.
    if (n == 0) return 0.0;
    const double targetMean = count != 0 ? targetSum / count : 0.0;
    return weightedSums->get(i) / n - contMean(i) * targetMean;
}

double ZELRBFRegionStatistics::discNumMean(long j) const {
    const ZELNumericField* field = model->discreteNumericFields->get(j);
    const CyclicSums sums = cyclicSums(field, entry(discNumStats, j));
    // Divides by the number of records, so callers first check that there are some, as
    // discNumCovariance and computeCentre do.
    double m = sums.s1 / sums.n;
    const long cycle = static_cast<long>(field->getCycleLength());
    if (cycle == 0) return m;
    const long begin = static_cast<long>(field->getCycleBegin());
    // The shifted values can pull the mean out of the cycle's range; one step brings it back. With
    // begin 0 and cycle 24, a mean of -0.25 becomes 23.75.
    if (m < begin) m += cycle;
    if (m > begin + cycle) m -= cycle;
    return m;
}

double ZELRBFRegionStatistics::discNumVariance(long j) const {
    const CyclicSums sums = cyclicSums(model->discreteNumericFields->get(j), entry(discNumStats, j));
    // Sample variance with divisor n - 1, hence 0 below two records. It uses the shifted values
    // without moving the mean back, as a common shift does not change a variance. The values 23,
    // 23, 23 and 25 give 2212 / 3 - 8836 / 12 = 1.
    if (sums.n < 2) return 0.0;
    return sums.s2 / (sums.n - 1) - sums.s1 * sums.s1 / (sums.n * (sums.n - 1));
}

double ZELRBFRegionStatistics::discNumCovariance(long j) const {
    const double n = records(entry(discNumStats, j));
    if (n == 0) return 0.0;
    const double targetMean = count != 0 ? targetSum / count : 0.0;
    // Discrete numeric dimensions follow the continuous ones in weightedSums, hence the offset.
    return weightedSums->get(model->numberOfContinuous + j) / n - discNumMean(j) * targetMean;
}

double ZELRBFRegionStatistics::catFrequency(long k, long c) const {
    const ZELDiscreteStatistics* s = entry(catStats, k);
    const double f = s != nullptr && s->frequencies != nullptr ? static_cast<double>(s->frequencies->get(c)) : 0.0;
    // The category's share of the field's records. It needs at least one record, which
    // catCovariance and computeCentre make sure of.
    return f / records(s);
}

double ZELRBFRegionStatistics::catVariance(long k, long c) const {
    const double p = catFrequency(k, c);
    // Each category is a 0/1 input of its own, and this is the variance of such an input: a share
    // of 0.25 gives 0.1875.
    return p * (1 - p);
}

double ZELRBFRegionStatistics::catCovariance(long k, long c) const {
    const double n = records(entry(catStats, k));
    if (n == 0) return 0.0;
    const double targetMean = count != 0 ? targetSum / count : 0.0;
    return weightedSums->get(model->categoryOffsets->get(k) + c) / n - catFrequency(k, c) * targetMean;
}

double ZELRBFRegionStatistics::targetVariance() const {
    // One record has no spread, and the divisor count - 1 would be 0. Targets 2, 4 and 6 give (56
    // - 12 * 4) / 2 = 4.
    if (count < 2) return 0.0;
    return (targetSquares - targetSum * (targetSum / count)) / (count - 1);
}

// ---- sons and copies ------------------------------------------------------------------

ZELRBFRegion::ZELRBFRegion(short& status, const ZELRBFRegion& parent, int side, int regionId, int centre,
                           ZELRBFModel* owner)
    : ZELRBFRegion(regionId, centre, owner) {
    status = 0;
    // The arrays get their full length before any check, so a son rejected below still holds three
    // valid arrays of zeros. The split weights stay 0 until computeCentre fills them.
    replace(coordinates, zerosLike(parent.coordinates));
    replace(splitWeights, zerosLike(parent.splitWeights));
    replace(distanceUnits, zerosLike(parent.distanceUnits));
    if (side != 1 && side != 2) {
        status = ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3222, std::to_string(side).c_str());
        return;
    }
    // A parent without spread gives no direction to move in: its sons would
    // get infinite coordinates.
    if (!(parent.targetVariance > 0)) {
        status = ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3237);
        return;
    }
    // The sons move in opposite directions along the parent's covariances with the target. With
    // covariance 3, target variance 4 and coordinate 10, the step is 0.3, so side 1 lands at 10.9
    // and side 2 at 9.1. The parent's computeCentre must have run first, since it sets both the
    // weights and the variance.
    const double step = (side == 1 ? 0.6 : -0.6) / std::sqrt(parent.targetVariance);
    const long n = parent.coordinates->size();
    for (long i = 0; i < n; ++i) {
        coordinates->replaceAtPosition(i, parent.coordinates->get(i) + parent.splitWeights->get(i) * step);
    }
    bool unitsPositive = true;
    for (long i = 0; i < n; ++i) {
        const double unit = parent.distanceUnits->get(i);
        distanceUnits->replaceAtPosition(i, unit);
        // Written so that NaN fails too. The loop goes on after a bad unit, so the son has all
        // units copied even when the status is negative.
        if (!(unit > 0)) unitsPositive = false;
    }
    if (!unitsPositive) status = ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3236);
}

ZELRBFRegion::ZELRBFRegion(const ZELRBFRegion& source, int regionId, int centre, ZELRBFModel* owner)
    : ZELRBFRegion(regionId, centre, owner) {
    const long units = source.distanceUnits->size();
    const long coordinateCount = source.coordinates->size();
    const long weights = source.splitWeights->size();
    // Unequal lengths are only reported: the copy goes ahead and each array keeps its own length.
    // The constructor has no status, so the caller learns of it through the message alone.
    if (units != coordinateCount || units != weights) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3221, std::to_string(units).c_str(),
                                         std::to_string(coordinateCount).c_str(), std::to_string(weights).c_str());
    }
    // Only the three arrays are taken over. Statistics, errors and the target variance of the
    // source are not copied here.
    replace(splitWeights, copyOf(source.splitWeights));
    replace(coordinates, copyOf(source.coordinates));
    replace(distanceUnits, copyOf(source.distanceUnits));
}

// ---- the centre ---------------------------------------------------------------------------

void ZELRBFRegion::computeCentre() {
    // Turns the gathered statistics into a centre: means become coordinates, variances distance
    // units, and covariances with the target the split weights. Dimensions run continuous,
    // discrete numeric, then one per category, the order weightedSums uses as well. It must run
    // after the records are gathered and before sons are built from this region.
    const ZELRBFRegionStatistics& s = statistics;
    const long nc = model->numberOfContinuous;
    const long nd = model->numberOfDiscreteNumeric;
    auto set = [this](long d, double centre, double variance, double weight) {
        coordinates->replaceAtPosition(d, centre);
        // A field with a single value has variance 0. Its former unit is kept, because the son
        // constructor rejects units that are not above 0.
        if (variance > 0) distanceUnits->replaceAtPosition(d, variance);
        splitWeights->replaceAtPosition(d, weight);
    };
    for (long i = 0; i < nc; ++i) {
        if (records(entry(s.contStats, i)) > 0) {
            set(i, s.contMean(i), s.contVariance(i), s.contCovariance(i));
        } else {
            // Without records the coordinate and unit stay as they were. The zero weight keeps the
            // sons from moving along this dimension on an outdated covariance.
            splitWeights->replaceAtPosition(i, 0.0);
        }
    }
    for (long j = 0; j < nd; ++j) {
        if (records(entry(s.discNumStats, j)) > 0) {
            set(nc + j, s.discNumMean(j), s.discNumVariance(j), s.discNumCovariance(j));
        } else {
            splitWeights->replaceAtPosition(nc + j, 0.0);
        }
    }
    for (long k = 0; k < model->numberOfCategorical; ++k) {
        if (!(records(entry(s.catStats, k)) > 0)) continue;
        const long first = model->categoryOffsets->get(k);
        for (long c = 0; c < model->categoryCounts->get(k); ++c) {
            set(first + c, s.catFrequency(k, c), s.catVariance(k, c), s.catCovariance(k, c));
        }
    }
    // Sets the divisor for the sons' step; at 0, as with fewer than two records, the son
    // constructor refuses to build.
    targetVariance = s.targetVariance();
}
