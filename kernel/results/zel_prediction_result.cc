// kernel/results/zel_prediction_result.cc
#include "kernel/results/zel_prediction_result.h"

#include <cstring>

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_string.h"

namespace {

// A copy of a non-null array (same default, same elements; capacity the
// count, at least 2), also of an empty one; null for null.
template <class T>
ZELArray<T>* copyOf(const ZELArray<T>* source) {
    if (source == nullptr) return nullptr;
    long n = source->size();
    // A source of five elements gives a copy with capacity 5, an empty source one with capacity 2
    // and no elements. Index -1 hands over the default value, not an element.
    ZELArray<T>* copy = new ZELArray<T>(source->get(-1), n < 2 ? 2 : n);
    for (long i = 0; i < n; ++i) copy->addAsLast(source->get(i));
    return copy;
}

template <class T>
void replaceWithCopy(ZELArray<T>*& member, const ZELArray<T>* source) {
    // The copy is made before the old array goes, so a caller may pass the member's own array as
    // the source; deleting first would copy from freed memory.
    ZELArray<T>* copy = copyOf(source);
    delete member;
    member = copy;
}

// Takes the pointer by reference so that a newly made array is stored in the member. A second call
// then returns the same array, and the owner's destructor frees it. The region getters can do this
// although they are const because the three array members are mutable.
ZELArray<double>* emptyIfNull(ZELArray<double>*& member) {
    if (member == nullptr) member = new ZELArray<double>(0.0, 2);
    return member;
}

}  // namespace

// ---- ZELDRegion -----------------------------------------------------------------------

void ZELDRegion::initRegionMembers() {
    // Runs at the start of each constructor body, before any member gets its real value. The
    // pointers must be null by then, since the destructor deletes whatever they hold.
    regionValue = 0.0;
    weight = 0.0;
    rootMeanSquaredError = 0.0;
    averageError = 0.0;
    maxError = 0.0;
    normalizedError = 0.0;
    parentName = nullptr;
    regionType = ZEL_REGION_BRANCH0;
    centerCoordinates = nullptr;
    coVariances = nullptr;
    variances = nullptr;
}

ZELDRegion::ZELDRegion() { initRegionMembers(); }

ZELDRegion::ZELDRegion(short& status, const char* regionName, ZELDPredictionResult* result, ZEL_RegionType type)
    : ZELDBasicPartition(status, regionName, result) {
    initRegionMembers();
    weight = 1.0;
    // Even an empty parent name is an allocated string, because the destructor and the file
    // readers release it with delete[].
    parentName = zelNewStr("");
    regionType = type;
}

ZELDRegion::ZELDRegion(short& status, const char* regionName, ZELDPredictionResult* result,
                       const ZELArray<ZELContinuousStatistics*>* contStats,
                       const ZELArray<ZELDiscreteStatistics*>* discrStats, const ZELArray<double>* centers,
                       const ZELArray<double>* coVariancesIn, const ZELArray<double>* variancesIn,
                       const char* parent, double regionWeight, ZEL_RegionType type)
    : ZELDBasicPartition(status, regionName, result, contStats, discrStats) {
    initRegionMembers();
    // The caller keeps its own arrays; the region works on copies. Plain assignment leaks nothing
    // here, as the members were set to null just before.
    centerCoordinates = copyOf(centers);
    coVariances = copyOf(coVariancesIn);
    variances = copyOf(variancesIn);
    parentName = zelNewStr(parent != nullptr ? parent : "");
    weight = regionWeight;
    regionType = type;
}

ZELDRegion::~ZELDRegion() {
    delete centerCoordinates;
    delete coVariances;
    delete variances;
    delete[] parentName;
}

const ZELArray<double>* ZELDRegion::getCenterCoordinates() const { return emptyIfNull(centerCoordinates); }
const ZELArray<double>* ZELDRegion::getVariances() const { return emptyIfNull(variances); }
const ZELArray<double>* ZELDRegion::getCoVariances() const { return emptyIfNull(coVariances); }

// ---- ZELDPredictionResult ----------------------------------------------------------------

void ZELDPredictionResult::initPredictionMembers() {
    statisticsValue = 0.0;
    predictedFieldName = nullptr;
    useMode = ZEL_USE_TRAINING;
    rootMeanSquaredError = 0.0;
    averageError = 0.0;
    maxError = 0.0;
    normalizedError = 0.0;
    // Starts at 1, not 0, and keeps that value when a result file's error line ends before this
    // count.
    nbCategoricalPredictedValues = 1;
    nbOfPasses = 0;
    quantileLabels = nullptr;
    quantiles = nullptr;
    originalQuantiles = nullptr;
    furtherCount1 = 0;
    furtherCount2 = 0;
    furtherIntArray1 = nullptr;
    furtherIntArray2 = nullptr;
    furtherRealArray = nullptr;
    meanPredictedValue = 0.0;
    categoricalPredictedValues = nullptr;
}

void ZELDPredictionResult::releasePredictionMembers() {
    delete quantileLabels;
    delete quantiles;
    delete originalQuantiles;
    delete[] predictedFieldName;
    delete furtherIntArray1;
    delete furtherIntArray2;
    delete furtherRealArray;
    deleteStringvalArray(categoricalPredictedValues);
    // Setting the pointers back to null leaves the object in its starting state, so a second
    // release deletes nothing twice.
    initPredictionMembers();
}

ZELDPredictionResult::ZELDPredictionResult() { initPredictionMembers(); }

ZELDPredictionResult::ZELDPredictionResult(short& status, const char* resultName, const char* resultFile,
                                           ZEL_UseMode mode)
    : ZELDBasicDescrStatsResult(status, resultName, resultFile) {
    initPredictionMembers();
    useMode = mode;
    version = 6.1;
}

ZELDPredictionResult::~ZELDPredictionResult() { releasePredictionMembers(); }

void ZELDPredictionResult::setPredictedFieldName(const char* fieldName) {
    char* copy = zelNewStr(fieldName);
    delete[] predictedFieldName;
    predictedFieldName = copy;
    // Null drops the stored name but leaves the field indicators alone, so getPredictedFieldName
    // can still find a field marked as predicted.
    if (fieldName != nullptr) setFieldIndicator(fieldName, ZEL_USAGE_PREDICTED);
}

const char* ZELDPredictionResult::getPredictedFieldName() const {
    // The stored name wins over the indicator. The pointer returned belongs to the result or to
    // the field, so the caller must not free it.
    if (predictedFieldName != nullptr) return predictedFieldName;
    const ZELField* field = findFieldByIndicator(ZEL_USAGE_PREDICTED);
    return field != nullptr ? field->name : nullptr;
}

void ZELDPredictionResult::setQuantileLabels(const ZELArray<double>* values) { replaceWithCopy(quantileLabels, values); }
void ZELDPredictionResult::setQuantiles(const ZELArray<double>* values) { replaceWithCopy(quantiles, values); }
void ZELDPredictionResult::setOriginalQuantiles(const ZELArray<double>* values) {
    replaceWithCopy(originalQuantiles, values);
}

ZELArray<ZELDRegion*>* ZELDPredictionResult::getQuantileRegions() const {
    if (partitions == nullptr) return nullptr;
    long n = partitions->size();
    // Sized for the case that all partitions are quantile regions. With five partitions, two of
    // them of type 4, the array has capacity 5 and holds 2.
    ZELArray<ZELDRegion*>* regions = new ZELArray<ZELDRegion*>(nullptr, n < 2 ? 2 : n);
    for (long i = 0; i < n; ++i) {
        // Only regions enter a prediction result's partition list.
        ZELDRegion* region = static_cast<ZELDRegion*>(partitions->get(i));
        if (region != nullptr && region->regionType == ZEL_REGION_QUANTILE) regions->addAsLast(region);
    }
    return regions;
}

short ZELDPredictionResult::writePMMLFooterExtensions(ZELUXMLostream&) const { return 0; }

long zelRegionPosition(const char* name) {
    if (name == nullptr) return 1;
    size_t digits = 0;
    while (name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0) return 1;
    // Skips leading zeros but keeps the last digit, so "000" still leaves one "0" to judge. "01"
    // is thereby treated like "1".
    size_t first = 0;
    while (first + 1 < digits && name[first] == '0') ++first;
    if (digits - first == 1 && name[first] == '1') return 0;
    // The last digit alone decides odd or even, so a long name cannot overflow a number. "12"
    // gives 1, "13" gives 2, and "13a" also gives 2, because the digits end at the letter.
    return (name[digits - 1] - '0') % 2 == 1 ? 2 : 1;
}
