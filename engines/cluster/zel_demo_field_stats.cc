// engines/cluster/zel_demo_field_stats.cc
// The three per-field statistics classes of a demographic cluster and their
// comparison of a value with the cluster's values.
#include "engines/cluster/zel_demo_field_stats.h"

#include <algorithm>
#include <cmath>

#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "kernel/data/zel_field.h"

namespace {

// The weights of a weighted object, or null.
const ZELDemoValueWeights* weightsOf(long weighted, const ZELDemoValueWeights* weights) {
    // An object with the flag off gets null even when it holds a weights pointer, and every
    // formula below then falls back to plain counts.
    return weighted ? weights : nullptr;
}

// Sum over the values j of weight(j) * g(j): D for the information types,
// P for the others.
void discreteTotals(const ZELDiscreteStatistics& statistics, const ZELDemoValueWeights* weights,
                    double& probabilityTotal, double& informationTotal) {
    probabilityTotal = 0.0;
    informationTotal = 0.0;
    // Both totals stay 0 for an unweighted object. That does no harm, because the unweighted
    // comparison takes its total from the frequencies instead.
    if (weights == nullptr || statistics.frequencies == nullptr) return;
    const ZELArray<long>& g = *statistics.frequencies;
    // Types 1 and 3 use the information weights. Only the total that belongs to the type is
    // summed, and the other one remains 0.
    const bool information = weights->weightingType == 1 || weights->weightingType == 3;
    for (long j = 0; j < g.size(); ++j) {
        if (information) {
            informationTotal += weights->dissimilarityInformation->get(j) * static_cast<double>(g.get(j));
        } else {
            probabilityTotal += weights->probabilityWeights->get(j) * static_cast<double>(g.get(j));
        }
    }
}

}  // namespace

int zelDemoRealValue(const ZELField* field, double& x) {
    int valid = field->getRealValue(x);
    // NaN is treated as a missing value. It would otherwise pass the outlier limits, since both
    // comparisons with NaN are false.
    return valid && !std::isnan(x);
}

// Compares value v with all values the cluster has counted: s collects the similar share and d the
// rest. Without weights or matrix only equal values are similar, so counts 3, 5, 2 and v = 1 give
// s = 5 and d = 5. With matrix row 0.5, 1, 0 they give s = 6.5 and d = 3.5. The caller passes
// totals that match the current counts.
void zelDemoDiscreteSimilarity(const ZELDiscreteStatistics& statistics, long v, long n,
                               const ZELDemoSimilarityMatrix* matrix, const ZELDemoValueWeights* weights,
                               double probabilityTotal, double informationTotal, double* s, double* d) {
    const ZELArray<long>* frequencies = statistics.frequencies;
    // The loops stop at the shorter of the value range and the counts, so neither a short
    // frequency list nor a missing one is read past its end.
    const long m = frequencies != nullptr ? std::min(n, frequencies->size()) : 0;
    const long* g = frequencies != nullptr ? frequencies->items : nullptr;
    const double gv = frequencies != nullptr ? static_cast<double>(frequencies->get(v)) : 0.0;
    if (weights == nullptr) {
        const double total = static_cast<double>(statistics.getSumOfFrequencies());
        double similar = 0.0;
        if (matrix != nullptr) {
            for (long j = 0; j < m; ++j) similar += matrix->get(v, j) * static_cast<double>(g[j]);
        } else {
            similar = gv;
        }
        *s = similar;
        *d = total - similar;
        return;
    }
    // Each cluster value j brings its own weight, and d is what remains of the stored total.
    // Weights 0.8 and 0.5 with counts 10 and 4 give a total of 10, so v = 0 without a matrix has s
    // = 8 and d = 2.
    if (weights->isProbability()) {
        const ZELArray<double>& p = *weights->probabilityWeights;
        double similar = 0.0;
        if (matrix != nullptr) {
            for (long j = 0; j < m; ++j) similar += p.get(j) * matrix->get(v, j) * static_cast<double>(g[j]);
        } else {
            similar = p.get(v) * gv;
        }
        *s = similar;
        *d = probabilityTotal - similar;
        return;
    }
    // The information types weight agreement and disagreement differently, so s and d do not add
    // up to one common total. The similar share is summed a second time with the dissimilarity
    // weights, as e, and taken off informationTotal.
    const ZELArray<double>& si = *weights->similarityInformation;
    const ZELArray<double>& di = *weights->dissimilarityInformation;
    if (matrix != nullptr) {
        double similar = 0.0;
        double e = 0.0;
        for (long j = 0; j < m; ++j) {
            // Values without records would add nothing, so they are skipped before the matrix is
            // read.
            if (g[j] <= 0) continue;
            const double mg = matrix->get(v, j) * static_cast<double>(g[j]);
            similar += si.get(j) * mg;
            e += di.get(j) * mg;
        }
        *s = similar;
        *d = informationTotal - e;
        return;
    }
    *s = si.get(v) * gv;
    *d = informationTotal - di.get(v) * gv;
}

// ---- categorical ------------------------------------------------------------------

ZELDemoCategoricalStats::ZELDemoCategoricalStats(short& status, ZELDemoClusteringKernel* owner,
                                                 ZELDemoValueWeights* weights, const ZELDiscreteStatistics& stats,
                                                 long isWeighted)
    : statistics(stats), valueWeights(weights), weighted(isWeighted), probabilityTotal(0.0),
      informationTotal(0.0), kernel(owner) {
    status = 0;
    // The counts were copied in already filled, so the totals must be computed here. Otherwise a
    // comparison made before the first addValue would use totals of 0.
    refreshTotals();
}

ZELDemoCategoricalStats::ZELDemoCategoricalStats(short& status, ZELDemoClusteringKernel* owner,
                                                 ZELDemoValueWeights* weights, long isWeighted)
    : statistics(), valueWeights(weights), weighted(isWeighted), probabilityTotal(0.0), informationTotal(0.0),
      kernel(owner) {
    // There are no counts yet, so the zero totals are already right. The first valid addValue
    // refreshes them.
    status = 0;
}

void ZELDemoCategoricalStats::refreshTotals() {
    // Must run after every change of the counts, since the weighted comparisons subtract from
    // these stored totals and do not sum them again.
    discreteTotals(statistics, weightsOf(weighted, valueWeights), probabilityTotal, informationTotal);
}

short ZELDemoCategoricalStats::addValue(const ZELField* field) {
    // The preset -2 also stands for a value without an index, so an index left at -2 is handled
    // like an invalid field: the record is counted without a value and the status is 1.
    long index = -2;
    int valid = field->getIndexValue(index);
    if (!valid || index == -2) {
        statistics.update(-1, 0, 1);
        return 1;
    }
    statistics.update(index, 1, 1);
    // Totals are recomputed from the counts, so a removal restores them exactly.
    refreshTotals();
    return 0;
}

short ZELDemoCategoricalStats::removeValue(const ZELField* field) {
    long index = -2;
    int valid = field->getIndexValue(index);
    if (!valid || index == -2) {
        // Counterpart of the missing branch in addValue: only the number of records is taken back,
        // as no value was counted for this record.
        statistics.totalFrequency -= 1;
        return 1;
    }
    short status = statistics.updateRemove(index, 1, 1);
    // A failed removal returns before the totals are refreshed, and the caller gets the negative
    // status unchanged.
    if (status < 0) return status;
    refreshTotals();
    return 0;
}

short ZELDemoCategoricalStats::similarity(const ZELField* field, double* s, double* d, long position) const {
    long v = -2;
    const int valid = field->getIndexValue(v);
    // The comparison has three stages: read the index, sort out missing values, compute. A caller
    // that has already read the index can enter at indexSimilarity and save the field access.
    return indexSimilarity(valid, v, s, d, position);
}

short ZELDemoCategoricalStats::indexSimilarity(int valid, long v, double* s, double* d, long position) const {
    // Every negative index is refused here, because v is used below as a position in the counts,
    // weights and matrix.
    if (!valid || v < 0) {
        *s = 0.0;
        *d = 0.0;
        return 1;
    }
    const long n = statistics.frequencies != nullptr ? statistics.frequencies->size() : 0;
    // A cluster without counts also gives 0 and 0, but with status 0: the value itself is usable,
    // whereas status 1 above reports a missing one.
    if (n <= 0) {
        *s = 0.0;
        *d = 0.0;
        return 0;
    }
    return valueSimilarity(v, n, s, d, position);
}

short ZELDemoCategoricalStats::valueSimilarity(long v, long n, double* s, double* d, long position) const {
    const ZELDemoSimilarityMatrix* matrix = nullptr;
    // The matrix is used only when the kernel's flag for this field position is 1. In all other
    // cases the pointer stays null and the value is similar only to itself.
    if (kernel != nullptr && kernel->categoricalMatrixFlags != nullptr &&
        kernel->categoricalMatrixFlags->get(position) == 1 && kernel->categoricalSimilarityMatrices != nullptr) {
        matrix = kernel->categoricalSimilarityMatrices->get(position);
    }
    zelDemoDiscreteSimilarity(statistics, v, n, matrix, weightsOf(weighted, valueWeights), probabilityTotal,
                              informationTotal, s, d);
    return 0;
}

// ---- discrete numeric ---------------------------------------------------------------

ZELDemoDiscreteNumericStats::ZELDemoDiscreteNumericStats(short& status, ZELDemoClusteringKernel* owner,
                                                         ZELDemoValueWeights* weights,
                                                         const ZELDiscreteStatistics& stats, const ZELField* field,
                                                         double unit, long isWeighted)
    : statistics(stats), valueWeights(weights), weighted(isWeighted), distanceUnit(unit),
      cycleLength(field != nullptr ? field->getCycleLength() : 0.0), probabilityTotal(0.0),
      informationTotal(0.0), kernel(owner) {
    status = 0;
    // As in the categorical class, copied counts need their totals at once. The distance unit is
    // only stored here: the comparison below reads distances solely through the matrix it is
    // given.
    refreshTotals();
}

ZELDemoDiscreteNumericStats::ZELDemoDiscreteNumericStats(short& status, ZELDemoClusteringKernel* owner,
                                                         ZELDemoValueWeights* weights, const ZELField* field,
                                                         double unit, long isWeighted)
    : statistics(), valueWeights(weights), weighted(isWeighted), distanceUnit(unit),
      cycleLength(field != nullptr ? field->getCycleLength() : 0.0), probabilityTotal(0.0),
      informationTotal(0.0), kernel(owner) {
    status = 0;
}

void ZELDemoDiscreteNumericStats::refreshTotals() {
    discreteTotals(statistics, weightsOf(weighted, valueWeights), probabilityTotal, informationTotal);
}

short ZELDemoDiscreteNumericStats::addValue(const ZELField* field) {
    double x = 0.0;
    long index = -2;
    // The real value is read first so that NaN is rejected before an index is looked up. Both
    // reads must succeed for the value to be counted.
    int valid = zelDemoRealValue(field, x);
    if (valid) valid = field->getIndexValue(index);
    if (!valid || index == -2) {
        statistics.update(-1, 0, 1);
        return 1;
    }
    statistics.update(index, 1, 1);
    refreshTotals();
    return 0;
}

short ZELDemoDiscreteNumericStats::removeValue(const ZELField* field) {
    double x = 0.0;
    long index = -2;
    int valid = zelDemoRealValue(field, x);
    // The same two tests as in addValue decide the branch, so a record is removed in the way it
    // was added. If they differed, counts and record total would drift apart.
    if (valid) valid = field->getIndexValue(index);
    if (!valid || index == -2) {
        statistics.totalFrequency -= 1;
        return 1;
    }
    short status = statistics.updateRemove(index, 1, 1);
    if (status < 0) return status;
    refreshTotals();
    return 0;
}

short ZELDemoDiscreteNumericStats::similarity(const ZELField* field, double* s, double* d,
                                              const ZELDemoSimilarityMatrix* matrix) const {
    long v = -2;
    // Unlike the categorical class, this one gets its matrix from the caller and does not look it
    // up in the kernel. A null matrix means that only the same value is similar.
    const int valid = field->getIndexValue(v);
    return indexSimilarity(valid, v, s, d, matrix);
}

short ZELDemoDiscreteNumericStats::indexSimilarity(int valid, long v, double* s, double* d,
                                                   const ZELDemoSimilarityMatrix* matrix) const {
    if (!valid || v == -2) {
        *s = 0.0;
        *d = 0.0;
        return 1;
    }
    return valueSimilarity(v, s, d, matrix);
}

short ZELDemoDiscreteNumericStats::valueSimilarity(long v, double* s, double* d,
                                                   const ZELDemoSimilarityMatrix* matrix) const {
    // Missing counts give a size of 0 here, which the shared function accepts: it then sums
    // nothing and finds no similar share.
    const long n = statistics.frequencies != nullptr ? statistics.frequencies->size() : 0;
    zelDemoDiscreteSimilarity(statistics, v, n, matrix, weightsOf(weighted, valueWeights), probabilityTotal,
                              informationTotal, s, d);
    return 0;
}

// ---- continuous ---------------------------------------------------------------------

ZELDemoContinuousStats::ZELDemoContinuousStats(short& status, ZELDemoClusteringKernel* owner, long nbBuckets,
                                               double bucketWidth, double lower, double upper, double smallest,
                                               double largest, ZELDemoValueWeights* weights, double unit,
                                               long isWeighted)
    : statistics(nbBuckets, bucketWidth, lower, upper, ZEL_ABSOLUTE), valueWeights(weights),
      weighted(isWeighted), distanceUnit(unit), probabilityTotal(0.0), informationTotal(0.0),
      bucketWidths(nullptr), inverseBucketWidths(nullptr), bucketDensities(nullptr), kernel(owner) {
    status = 0;
    // The order matters: makeWidths creates the density array that makeCompareBuckets reads.
    // Densities start at 0 because the histogram is still empty, and the totals need no computing
    // for the same reason.
    makeWidths(smallest, largest, 0);
    makeCompareBuckets();
}

ZELDemoContinuousStats::ZELDemoContinuousStats(short& status, ZELDemoClusteringKernel* owner,
                                               const ZELArray<double>* limits, ZEL_WidthUnit widthUnit,
                                               double smallest, double largest, ZELDemoValueWeights* weights,
                                               double unit, long isWeighted)
    : statistics(limits, widthUnit), valueWeights(weights), weighted(isWeighted), distanceUnit(unit),
      probabilityTotal(0.0), informationTotal(0.0), bucketWidths(nullptr), inverseBucketWidths(nullptr),
      bucketDensities(nullptr), kernel(owner) {
    status = 0;
    // Explicit limits may give buckets of unequal width, which is why each bucket keeps its own
    // width and inverse instead of sharing one.
    makeWidths(smallest, largest, 0);
    makeCompareBuckets();
}

ZELDemoContinuousStats::ZELDemoContinuousStats(short& status, ZELDemoClusteringKernel* owner,
                                               ZELDemoValueWeights* weights, const ZELContinuousStatistics& stats,
                                               double unit, long isWeighted)
    : statistics(stats), valueWeights(weights), weighted(isWeighted), distanceUnit(unit),
      probabilityTotal(0.0), informationTotal(0.0), bucketWidths(nullptr), inverseBucketWidths(nullptr),
      bucketDensities(nullptr), kernel(owner) {
    status = 0;
    // The copied statistics already hold records, so their minimum and maximum close the two outer
    // buckets, and the last argument asks for densities from the existing counts.
    makeWidths(statistics.minimumValue, statistics.maximumValue, 1);
    computeTotals();
    makeCompareBuckets();
}

ZELDemoContinuousStats::~ZELDemoContinuousStats() {
    // The object owns just the three arrays from makeWidths. The weights and the kernel are shared
    // pointers of others and are not deleted.
    delete bucketWidths;
    delete inverseBucketWidths;
    delete bucketDensities;
}

double ZELDemoContinuousStats::lowerLimit() const {
    const ZELArray<double>* limits = statistics.bucketLimits;
    // Explicit bucket limits take precedence over the lowest limit of the equal-width layout, and
    // upperLimit follows the same rule. The outer widths and the outlier test both rely on this
    // pair.
    return limits != nullptr && limits->size() > 0 ? limits->get(0) : statistics.lowestLimit;
}

double ZELDemoContinuousStats::upperLimit() const {
    const ZELArray<double>* limits = statistics.bucketLimits;
    return limits != nullptr && limits->size() > 0 ? limits->get(limits->size() - 1) : statistics.highestLimit;
}

void ZELDemoContinuousStats::makeWidths(double smallest, double largest, int withDensities) {
    const long n = statistics.numberOfBuckets;
    // There are n + 2 entries: 0 for values below the limits, 1 to n for the inner buckets and n +
    // 1 for values above. Limits 0, 10, 20 with smallest -5 and largest 20 give widths 5, 10, 10,
    // 0 and inverses 0.2, 0.1, 0.1, 0.
    bucketWidths = new ZELArray<double>(0.0, n + 2);
    inverseBucketWidths = new ZELArray<double>(0.0, n + 2);
    bucketDensities = new ZELArray<double>(0.0, n + 2);
    for (long b = 0; b <= n + 1; ++b) {
        double width = 0.0;
        if (b == 0) {
            width = lowerLimit() - smallest;
        } else if (b == n + 1) {
            width = largest - upperLimit();
        } else {
            double lo = 0.0;
            double hi = 0.0;
            statistics.getBucketLimits(b, lo, hi);
            width = hi - lo;
        }
        // Written as a negated test so that NaN becomes 0 as well as a negative width. The inverse
        // is then 0 too, which avoids a division by zero and gives that bucket density 0.
        if (!(width > 0.0)) width = 0.0;
        const double inverse = width > 0.0 ? 1.0 / width : 0.0;
        bucketWidths->addAsLast(width);
        inverseBucketWidths->addAsLast(inverse);
        const double frequency = withDensities ? static_cast<double>(statistics.getFrequency(b)) : 0.0;
        bucketDensities->addAsLast(frequency * inverse);
    }
}

void ZELDemoContinuousStats::computeTotals() {
    probabilityTotal = 0.0;
    informationTotal = 0.0;
    const ZELDemoValueWeights* weights = weightsOf(weighted, valueWeights);
    if (weights == nullptr || kernel == nullptr) return;
    const bool information = weights->weightingType == 1 || weights->weightingType == 3;
    const long last = statistics.numberOfBuckets + kernel->outliersUntreated;
    // The two kernel values shift the ends of the range. With n = 10, values 0 and 1 cover buckets
    // 0 to 11, while 1 and 0 cover the inner buckets 1 to 10. The weights are read at the same
    // index b.
    for (long b = kernel->outliersTreated; b <= last; ++b) {
        const double f = static_cast<double>(statistics.getFrequency(b));
        if (information) {
            informationTotal += weights->dissimilarityInformation->get(b) * f;
        } else {
            probabilityTotal += weights->probabilityWeights->get(b) * f;
        }
    }
}

void ZELDemoContinuousStats::makeCompareBuckets() {
    // Rebuilds the short list that valueSimilarity walks, with weight and density already
    // multiplied. It holds copies, so it has to be rebuilt after any change of counts, densities
    // or weights.
    compareBuckets.clear();
    const long n = statistics.numberOfBuckets;
    sumOfFrequencies = static_cast<double>(statistics.getSumOfFrequencies(0));
    outerFrequencies = 0.0;
    if (kernel == nullptr) return;
    // Under treatment 2 the records in the outer buckets are remembered apart, so that the
    // unweighted comparison can leave them out of the dissimilar share.
    if (kernel->outlierTreatment == 2) {
        outerFrequencies = static_cast<double>(statistics.getFrequency(0L) + statistics.getFrequency(n + 1));
    }
    const ZELDemoValueWeights* weights = weightsOf(weighted, valueWeights);
    const long last = n + kernel->outliersUntreated;
    for (long b = kernel->outliersTreated; b <= last; ++b) {
        // Empty buckets are left out to shorten the comparison. Two entries next to each other in
        // the list therefore need not share a limit.
        if (statistics.getFrequency(b) <= 0) continue;
        CompareBucket bucket{0.0, 0.0, 0.0, 0.0};
        statistics.getBucketLimits(b, bucket.lo, bucket.hi);
        const double density = bucketDensities->get(b);
        if (weights == nullptr) {
            bucket.sCoefficient = density;
        } else if (weights->isProbability()) {
            bucket.sCoefficient = weights->probabilityWeights->get(b) * density;
        } else {
            bucket.sCoefficient = weights->similarityInformation->get(b) * density;
            // Only the information types set this second coefficient. It stays 0 for the others,
            // whose dissimilar share comes from the similar one.
            bucket.eCoefficient = weights->dissimilarityInformation->get(b) * density;
        }
        compareBuckets.push_back(bucket);
    }
}

short ZELDemoContinuousStats::addValue(const ZELField* field) {
    double x = 0.0;
    if (!zelDemoRealValue(field, x)) {
        statistics.update(-1.0, 0, 1);
        return 1;
    }
    statistics.update(x, 1, 1);
    // Only the bucket that received x has a new count, so one density is replaced and the widths
    // stay as they were built.
    long b = 0;
    statistics.getHistoBucket(x, b);
    // A density is the bucket's frequency times its inverse width, so a
    // removal restores it exactly.
    if (b >= 0) bucketDensities->replaceAtPosition(b, static_cast<double>(statistics.getFrequency(b)) * inverseBucketWidths->get(b));
    // Both steps follow the density update, because the compare list copies densities and would
    // otherwise keep the old one.
    computeTotals();
    makeCompareBuckets();
    return 0;
}

short ZELDemoContinuousStats::removeValue(const ZELField* field) {
    double x = 0.0;
    if (!zelDemoRealValue(field, x)) {
        statistics.totalFrequency -= 1;
        return 1;
    }
    statistics.updateRemove(x, 1);
    // The valid count is lowered here in addition to updateRemove, and the flag for the basic
    // statistics is cleared along with it.
    statistics.nbValidValues -= 1;
    statistics.basicStatistics = 0;
    long b = 0;
    statistics.getHistoBucket(x, b);
    // After the removal the density is taken from the new count, just as in addValue. With 4
    // records and width 10 it was 0.4, and with 3 left it becomes 0.3.
    if (b >= 0) bucketDensities->replaceAtPosition(b, static_cast<double>(statistics.getFrequency(b)) * inverseBucketWidths->get(b));
    computeTotals();
    makeCompareBuckets();
    return 0;
}

// Adds the other cluster's histogram to this one, working on a copy so that the other object stays
// unchanged. Both need the same bucket layout, as the densities are formed with this object's own
// widths.
void ZELDemoContinuousStats::mergeWith(const ZELDemoContinuousStats& other) {
    // The histograms of a cluster count from the first record on: both take
    // part in the merge as complete ones, so their buckets are added.
    ZELContinuousStatistics theirs(other.statistics);
    theirs.complete = 1;
    const int mine = statistics.complete;
    statistics.complete = 1;
    statistics.mergeWith(theirs, 0, nullptr, nullptr);
    // The flag was raised only for the merge, so this object's earlier value is put back.
    statistics.complete = mine;
    const long buckets = std::max(bucketDensities->size(), other.bucketDensities->size());
    for (long b = 0; b < buckets; ++b) {
        bucketDensities->replaceAtPosition(b, static_cast<double>(statistics.getFrequency(b)) * inverseBucketWidths->get(b));
    }
    // The merge changes many buckets at once, so totals and compare list are rebuilt only after
    // all densities are in place.
    computeTotals();
    makeCompareBuckets();
}

short ZELDemoContinuousStats::similarity(const ZELField* field, double* s, double* d, long position) const {
    double x = 0.0;
    const int valid = zelDemoRealValue(field, x);
    return readSimilarity(valid, x, s, d, position);
}

short ZELDemoContinuousStats::readSimilarity(int valid, double x, double* s, double* d, long position) const {
    if (valid && kernel != nullptr) {
        // With limits 0 and 100, a value of 120 is missing under treatment 2 (status 1, both
        // results 0) and is compared as 100 under treatment 3. Any other treatment keeps 120.
        // Values equal to a limit are inside.
        if (kernel->outlierTreatment == 2) {
            if (x < lowerLimit() || x > upperLimit()) valid = 0;
        } else if (kernel->outlierTreatment == 3) {
            x = std::clamp(x, lowerLimit(), upperLimit());
        }
    }
    if (!valid) {
        *s = 0.0;
        *d = 0.0;
        return 1;
    }
    return valueSimilarity(x, s, d, position);
}

short ZELDemoContinuousStats::valueSimilarity(double x, double* s, double* d, long position) const {
    const double* table = nullptr;
    if (kernel != nullptr && kernel->continuousSimilarityTables != nullptr) {
        table = kernel->continuousSimilarityTables->get(position);
    }
    // Without a similarity table for this field nothing can be compared, so both shares are 0. The
    // status is still 0, since the value was not missing.
    if (table == nullptr) {
        *s = 0.0;
        *d = 0.0;
        return 0;
    }
    double similar = 0.0;
    double e = 0.0;
    // u(b) = F((hi - x) k) - F((lo - x) k); neighbouring buckets share a
    // limit, so F of the last upper limit serves as the next lower one.
    const double k = table[702];
    double lastHi = 0.0;
    double lastF = 0.0;
    bool haveLast = false;
    for (const CompareBucket& bucket : compareBuckets) {
        // The stored result is reused only when the limits are exactly equal. After a skipped
        // empty bucket they differ, and the table is read again.
        const double lowF = haveLast && bucket.lo == lastHi ? lastF : zelDemoTableF((bucket.lo - x) * k, table);
        const double highF = zelDemoTableF((bucket.hi - x) * k, table);
        const double u = highF - lowF;
        // The factor u acts as the part of the bucket's width that counts as similar to x: density
        // 0.4 and u = 5 add 2 similar records.
        similar += u * bucket.sCoefficient;
        e += u * bucket.eCoefficient;
        lastHi = bucket.hi;
        lastF = highF;
        haveLast = true;
    }
    const ZELDemoValueWeights* weights = weightsOf(weighted, valueWeights);
    double total = sumOfFrequencies;
    double dissimilar = 0.0;
    if (weights == nullptr) {
        // The outer records are neither similar nor dissimilar under treatment 2. A total of 100
        // with 60 similar and 10 outer records leaves 30.
        dissimilar = total - similar - outerFrequencies;
    } else if (weights->isProbability()) {
        total = probabilityTotal;
        // No outer count is subtracted here, because probabilityTotal was summed over the same
        // bucket range as the compare list.
        dissimilar = total - similar;
    } else {
        total = informationTotal;
        dissimilar = total - e;
    }
    // The table sums can come out slightly above the total. A negative rest is set to 0 and the
    // similar share to the total, so 100.01 of 100 becomes 100 and 0.
    if (dissimilar < 0) {
        similar = total;
        dissimilar = 0.0;
    }
    *s = similar;
    *d = dissimilar;
    return 0;
}
