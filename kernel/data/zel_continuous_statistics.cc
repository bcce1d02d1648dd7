// kernel/data/zel_continuous_statistics.cc
#include "kernel/data/zel_continuous_statistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <utility>
#include <vector>

#include "kernel/data/zel_data_support.h"
#include "kernel/params/zel_mining_parameters.h"

namespace {

// Dense storage serves layouts of up to this many inner buckets.
const long kMaxDenseBuckets = 42;
// Initial slots of a bucket dictionary are capped; the dictionary grows on
// demand, so the cap only bounds the memory taken up front.
const long kMaxInitialSlots = 65536;
// Bucket counts derived from data or settings stay within 32-bit bucket numbers.
const double kMaxBucketCount = 2147483647.0;

// The negated test catches NaN as well as zero and negative input, so a broken division yields 0
// buckets. Fractions are cut off, so 7.9 gives 7, and the cap is applied before the conversion to
// long.
long bucketCount(double n) {
    if (!(n > 0)) return 0;
    return zelTruncToLong(std::min(n, kMaxBucketCount));
}

// Open-ended layouts, which have no count yet, start with 84 slots. Otherwise there are two slots
// for each bucket, so 100 buckets take 200. Comparing with half the cap first keeps 2 * n from
// overflowing for a huge n.
long hashSlots(long n) {
    if (n <= 0) return 84;
    return n > kMaxInitialSlots / 2 ? kMaxInitialSlots : 2 * n;
}

// Adding is a read followed by a replace. Hashed storage starts with arrays of two entries, so
// these helpers leave it to ZELArray to deal with an index past the current size.
void addAt(ZELArray<long>* a, long i, long v) { a->replaceAtPosition(i, a->get(i) + v); }
void addAt(ZELArray<double>* a, long i, double v) { a->replaceAtPosition(i, a->get(i) + v); }

// The entry at a dense index; 0 without the array or the entry.
template <class T>
T entryAt(const ZELArray<T>* a, long denseIndex) {
    return a != nullptr ? a->get(denseIndex) : T();
}

// An empty array counts as no limits at all, so a caller may read the first and last entry once
// this returns 1.
int hasLimits(const ZELArray<double>* limits) { return limits != nullptr && limits->size() > 0; }

}  // namespace

// Meant for constructors alone: it overwrites the owned pointers without deleting them. The start
// state has 10 buckets but no range, which leaves the range to be taken from the data.
void ZELContinuousStatistics::initEmpty() {
    complete = 0;
    bucketIndex = nullptr;
    frequencies = nullptr;
    maximumValue = 0;
    minimumValue = 0;
    meanValue = 0;
    countsInFirstPass = 0;
    basicStatistics = 0;
    layoutChanged = 0;
    firstBucketNumber = 1;
    lowestLimit = 0;
    highestLimit = 0;
    valuesSum = 0;
    bucketValuesSums = nullptr;
    squaresSum = 0;
    bucketSquaresSums = nullptr;
    variance = 0;
    bucketWidth = 0;
    numberOfBuckets = 10;
    bucketLimits = nullptr;
    widthUnit = ZEL_ABSOLUTE;
    totalFrequency = 0;
    secondPassFrequency = 0;
    // -1 marks the cached sum as unknown, because a real sum of 0 must stay distinguishable from
    // it.
    sumOfFrequencies = -1;
    nbValidValues = 0;
}

// With 10 buckets, no limits and no width, firstPassTest gives 0, so a default object counts its
// buckets in the second pass, after makeAbsoluteLimits has derived a range from the minimum and
// maximum.
ZELContinuousStatistics::ZELContinuousStatistics() {
    initEmpty();
    countsInFirstPass = firstPassTest();
}

ZELContinuousStatistics::ZELContinuousStatistics(long nbBuckets, double width, double lowest,
                                                 double highest, ZEL_WidthUnit unit) {
    initEmpty();
    // The unit must be stored before applyLayout runs. Its unit argument only steers how the width
    // is derived, while the firstPassTest at its end reads the member.
    widthUnit = unit;
    applyLayout(nbBuckets, width, lowest, highest, unit);
}

ZELContinuousStatistics::ZELContinuousStatistics(const ZELArray<double>* limits,
                                                 ZEL_WidthUnit unit) {
    initEmpty();
    widthUnit = unit;
    applyLimits(limits);
}

// Restores statistics from stored values. The argument checks come before anything is stored, so
// refused input leaves the object in its empty start state. A failure while loading the buckets
// comes later and leaves the totals in place, with complete still 0.
ZELContinuousStatistics::ZELContinuousStatistics(
    short& status, double minimum, double maximum, double sumOfValues,
    const ZELArray<double>* valuesSums, double sumOfSquares,
    const ZELArray<double>* squaresSums, double lowest, double highest,
    const ZELArray<double>* limits, const ZELArray<long>* counts, long total,
    const char* fieldName, long nbValid, int histogramComplete) {
    initEmpty();
    countsInFirstPass = firstPassTest();
    status = 0;
    auto refuse = [&](long number, const ZELString& arg1, const ZELString& arg2) {
        status = zelDataRefuse(2109, fieldName, number, arg1.c_str(),
                               arg2.empty() ? nullptr : arg2.c_str());
    };

    if (total < 0) {
        refuse(2051, zelArgInt(total), ZELString());
        return;
    }
    if (!histogramComplete) {
        if (nbValid < 0) {
            refuse(2168, zelArgInt(nbValid), ZELString());
            return;
        }
        if (nbValid > total) {
            refuse(2169, zelArgInt(nbValid), zelArgInt(total));
            return;
        }
    } else if (counts != nullptr) {
        // For a complete histogram the counts themselves define the number of valid values, and
        // the argument is replaced. Counts of 1, 4, 3 and 0 give 8.
        nbValid = 0;
        for (long i = 0, n = counts->size(); i < n; i++) zelAddCount(nbValid, counts->get(i));
    }
    // Explicit limits carry their own range, so the lowest and highest arguments are compared only
    // without them.
    if (!hasLimits(limits) && lowest >= highest) {
        refuse(2103, zelArgReal(lowest), zelArgReal(highest));
        return;
    }
    if (minimum > maximum) {
        refuse(2053, zelArgReal(minimum), zelArgReal(maximum));
        return;
    }

    storeTotals(total, nbValid, minimum, maximum, sumOfValues, sumOfSquares);
    lowestLimit = lowest;
    highestLimit = highest;
    meanValue = nbValid < 1 ? 0 : sumOfValues / nbValid;
    variance = nbValid >= 2 ? (sumOfSquares - sumOfValues * meanValue) / (nbValid - 1) : 0;
    // From here on getMean and getVariance return the stored results, and a later complete1
    // returns at once instead of recomputing them.
    basicStatistics = 1;

    if (counts == nullptr) return;
    long n;
    if (hasLimits(limits)) {
        bucketLimits = zelCopyArray(limits);
        // Limits are borders, so there is one inner bucket fewer than limits: 0, 10 and 20 give
        // two. The counts must then hold four entries, because an outer bucket lies at each end.
        n = limits->size() - 1;
    } else {
        n = counts->size() - 2;
        // An empty count vector is treated like a missing one: the totals are kept and the status
        // stays 0.
        if (n == -2) return;
        if (n <= 0) {
            // One or two entries hold no inner bucket: there is no width to
            // derive, and the vector is not a histogram.
            status = zelDataReport(-2, 2109, fieldName != nullptr ? fieldName : "");
            return;
        }
    }
    numberOfBuckets = n;
    // A single explicit limit gives n = 0. A width of 0 then avoids a division by zero and also
    // keeps internalBucketNumber out of its open-ended branch.
    bucketWidth = n > 0 ? (highestLimit - lowestLimit) / n : 0;
    // set2 reads the number of buckets, the width, the limits and the minimum from the members, so
    // all of them have to be stored before this call.
    short loaded = set2(fieldName, counts, valuesSums, squaresSums);
    if (loaded < 0) {
        status = loaded;
        return;
    }
    complete = histogramComplete;
}

ZELContinuousStatistics::ZELContinuousStatistics(const ZELContinuousStatistics& other) {
    // copyFrom deletes the members it replaces, so the pointers must be null before it is called
    // on a new object.
    initEmpty();
    copyFrom(other);
}

ZELContinuousStatistics& ZELContinuousStatistics::operator=(const ZELContinuousStatistics& other) {
    if (this != &other) copyFrom(other);
    return *this;
}

ZELContinuousStatistics::~ZELContinuousStatistics() {
    freeBuckets();
    delete bucketLimits;
}

void ZELContinuousStatistics::copyFrom(const ZELContinuousStatistics& other) {
    // All copies are made before any member is touched, so an exception during allocation leaves
    // the old contents in place.
    ZELHashTable* index = other.bucketIndex ? new ZELHashTable(*other.bucketIndex) : nullptr;
    ZELArray<long>* counts = zelCopyArray(other.frequencies);
    ZELArray<double>* values = zelCopyArray(other.bucketValuesSums);
    ZELArray<double>* squares = zelCopyArray(other.bucketSquaresSums);
    ZELArray<double>* limits = zelCopyArray(other.bucketLimits);
    // freeBuckets releases the counts and their dictionary but not the limits, which belong to the
    // layout and are deleted separately.
    freeBuckets();
    delete bucketLimits;

    complete = other.complete;
    bucketIndex = index;
    frequencies = counts;
    maximumValue = other.maximumValue;
    minimumValue = other.minimumValue;
    meanValue = other.meanValue;
    countsInFirstPass = other.countsInFirstPass;
    basicStatistics = other.basicStatistics;
    layoutChanged = other.layoutChanged;
    firstBucketNumber = other.firstBucketNumber;
    lowestLimit = other.lowestLimit;
    highestLimit = other.highestLimit;
    valuesSum = other.valuesSum;
    bucketValuesSums = values;
    squaresSum = other.squaresSum;
    bucketSquaresSums = squares;
    variance = other.variance;
    bucketWidth = other.bucketWidth;
    numberOfBuckets = other.numberOfBuckets;
    bucketLimits = limits;
    widthUnit = other.widthUnit;
    totalFrequency = other.totalFrequency;
    secondPassFrequency = other.secondPassFrequency;
    sumOfFrequencies = other.sumOfFrequencies;
    nbValidValues = other.nbValidValues;
}

// Clearing the pointers matters as much as deleting: createStorage takes a null frequencies
// pointer as the sign to choose dense or hashed storage anew. The cached sum goes too, since it
// described the freed counts.
void ZELContinuousStatistics::freeBuckets() {
    delete frequencies;
    delete bucketValuesSums;
    delete bucketSquaresSums;
    delete bucketIndex;
    frequencies = nullptr;
    bucketValuesSums = nullptr;
    bucketSquaresSums = nullptr;
    bucketIndex = nullptr;
    sumOfFrequencies = -1;
}

// ---------------------------------------------------------------------------
// Layout

void ZELContinuousStatistics::applyLayout(long n, double w, double lo, double hi,
                                          ZEL_WidthUnit unit) {
    firstBucketNumber = 1;
    if (lo < hi) {
        lowestLimit = lo;
        highestLimit = hi;
    } else {
        lowestLimit = 0;
        highestLimit = 0;
    }
    // A width and a number given together are both taken as they are, so the buckets need not end
    // exactly at the highest limit.
    if (w > 0 && n > 0) {
        bucketWidth = w;
        numberOfBuckets = n;
    } else if (w > 0) {
        bucketWidth = w;
        if (lowestLimit < highestLimit) {
            // The range is covered by whole buckets and its upper end moves up if needed. With
            // limits 0 and 10 and width 3, k is 3, 9 is below 10, so there are 4 buckets and the
            // highest limit becomes 12.
            long k = bucketCount((highestLimit - lowestLimit) / w);
            numberOfBuckets = k;
            if (lowestLimit + k * w < highestLimit) numberOfBuckets++;
            highestLimit = lowestLimit + numberOfBuckets * w;
        } else {
            // Zero buckets with a positive width marks an open-ended layout: values are numbered
            // by multiples of the width, and complete1 fills in the range and the number of
            // buckets later.
            numberOfBuckets = 0;
        }
    } else if (n > 0) {
        numberOfBuckets = n;
        // For other units the limits are not final yet. The width has to stay 0, because
        // makeAbsoluteLimits treats a positive width as one that was given and would ignore the
        // limits.
        bucketWidth = lowestLimit < highestLimit && unit == ZEL_ABSOLUTE
                          ? (highestLimit - lowestLimit) / n
                          : 0;
    } else {
        numberOfBuckets = 10;
        bucketWidth = lowestLimit < highestLimit ? 0.1 * (highestLimit - lowestLimit) : 0;
    }
    // This has to come last, as the test depends on the limits, width and number just set.
    countsInFirstPass = firstPassTest();
}

void ZELContinuousStatistics::applyLimits(const ZELArray<double>* limits) {
    firstBucketNumber = 1;
    if (hasLimits(limits)) {
        ZELArray<double>* copy = zelCopyArray(limits);
        delete bucketLimits;
        bucketLimits = copy;
        // Limits 0, 5 and 20 give two inner buckets, with 0 and 20 as the lowest and highest
        // limit. The ends are taken by position, so the array is expected in ascending order.
        numberOfBuckets = limits->size() - 1;
        lowestLimit = limits->get(0);
        highestLimit = limits->get(limits->size() - 1);
    } else {
        numberOfBuckets = 10;
    }
    countsInFirstPass = firstPassTest();
}

// Tells whether a value can be put into its bucket as soon as it arrives. That needs absolute
// units and either a known range or a positive width. Units based on the deviation or the range
// need the whole first pass before a border is known, so their counting waits for update2.
int ZELContinuousStatistics::firstPassTest() const {
    if (hasLimits(bucketLimits) || (numberOfBuckets > 0 && lowestLimit < highestLimit)) {
        return widthUnit == ZEL_ABSOLUTE;
    }
    return bucketWidth > 0 && widthUnit == ZEL_ABSOLUTE;
}

short ZELContinuousStatistics::updateLimits(double lowest, double highest) {
    if (lowest >= highest) {
        return zelDataReport(-2, 2103, zelArgReal(lowest).c_str(), zelArgReal(highest).c_str());
    }
    // Unchanged limits return early so that counts already gathered survive; reset would throw
    // them away.
    if (lowest == lowestLimit && highest == highestLimit) return 0;
    applyLayout(numberOfBuckets, bucketWidth, lowest, highest, ZEL_ABSOLUTE);
    // Counts belong to the layout they were gathered under, so they are dropped once it changes.
    // The totals of the first pass stay valid and are kept.
    reset();
    return 0;
}

short ZELContinuousStatistics::updateBucketLimits(const ZELArray<double>* limits) {
    applyLimits(limits);
    reset();
    return 0;
}

short ZELContinuousStatistics::updateBucketWidth(double width) {
    if (width > 0 && width != bucketWidth) {
        // Passing 0 as the number makes applyLayout derive it from the new width, which may also
        // raise the highest limit to a whole number of buckets.
        applyLayout(0, width, lowestLimit, highestLimit, widthUnit);
        reset();
    }
    return 0;
}

short ZELContinuousStatistics::updateNumberOfHistoBuckets(long n) {
    if (n > 0 && n != numberOfBuckets) {
        // Passing 0 as the width makes applyLayout derive it from the number. The old width would
        // otherwise be kept and no longer divide the range.
        applyLayout(n, 0, lowestLimit, highestLimit, widthUnit);
        reset();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Buckets

long ZELContinuousStatistics::internalBucketNumber(double v, int openEnded) const {
    if ((numberOfBuckets == 0 || openEnded) && bucketWidth > 0) {
        double w = bucketWidth;
        double r = v / w;
        // Comparisons with NaN are false, so without this exit NaN would pass the range checks
        // below and reach a cast to long that has no defined result.
        if (std::isnan(r)) return -2147483648L;
        // A tiny quotient is taken as 0, so that rounding noise just below zero, such as -1e-40,
        // lands in bucket 0 and not in bucket -1.
        if (std::fabs(r) < FLT_MIN) r = 0;
        if (r > FLT_MAX) r = FLT_MAX;
        if (r < -FLT_MAX) r = -FLT_MAX;
        if (r <= -2147483648.0 || r >= 2147483648.0) {
            int low = r < 0;
            zelDataReport(1, low ? 2126 : 2127, zelArgReal(r).c_str(), zelArgReal(v).c_str(),
                          zelArgReal(w).c_str());
            return low ? -2147483648L : 2147483647L;
        }
        if (r >= 0) return static_cast<long>(std::trunc(r));
        // Truncation rounds towards zero, but negative values need the lower border. Start one
        // bucket too low and step up by what the remainder allows. For v = -7 and width 5, t is -2
        // and the remainder adds 0, giving the bucket from -10 to -5. For v = -10, t is -3 and the
        // remainder adds 1, giving the same bucket.
        long t = static_cast<long>(std::trunc(r)) - 1;
        return t + zelTruncToLong((v - t * w) / w);
    }
    if (hasLimits(bucketLimits)) {
        // Number of limits that are <= v.
        long lo = 0;
        long hi = bucketLimits->size();
        // The binary search presumes ascending limits. With limits 0, 10 and 20, the value -1
        // gives 0, 10 gives 2 and 25 gives 3, so a value equal to a limit belongs to the bucket
        // that starts there.
        while (lo < hi) {
            long mid = lo + (hi - lo) / 2;
            if (bucketLimits->get(mid) <= v) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }
    // Without a width there is nothing to number against. In dense storage the -1 makes
    // updateBucketStats skip the value.
    if (bucketWidth <= 0) return -1;
    if (v < lowestLimit) return firstBucketNumber - 1;
    if (v >= highestLimit) return firstBucketNumber + numberOfBuckets;
    // Buckets include their lower border and exclude the upper one. With lowest limit 0, width 2
    // and first number 1, the value 5 gives q = 2.5 and number 3, the bucket from 4 to 6.
    double q = (v - lowestLimit) / bucketWidth;
    if (q < FLT_MIN) q = 0;
    // A layout whose width and number were both given need not reach its
    // highest limit at lowest + n * width; its bucket numbers are clamped to
    // 32 bits like those of an open-ended layout.
    double number = static_cast<double>(firstBucketNumber) + std::trunc(q);
    if (number >= 2147483647.0) return 2147483647L;
    return static_cast<long>(number);
}

// Used while storing, so it goes through convert to obtain an index for the bucket number. Queries
// use getBucketIndex, which only looks the number up.
long ZELContinuousStatistics::createBucketIndex(double v) {
    long number = internalBucketNumber(v, 0);
    return bucketIndex != nullptr ? bucketIndex->convert(number) : number;
}

long ZELContinuousStatistics::getBucketIndex(double v) const {
    long number = internalBucketNumber(v, 0);
    return bucketIndex != nullptr ? bucketIndex->lookup(number) : number;
}

// Callers count buckets from 0, the one below the range, to numberOfBuckets + 1, the one above it.
// This maps such a position to the stored number: with firstBucketNumber 5, bucket 1 is number 5.
// It reverses the shift made in getHistoBucket.
long ZELContinuousStatistics::denseIndexOfBucket(long bucket) const {
    long number = firstBucketNumber + bucket - 1;
    return bucketIndex != nullptr ? bucketIndex->lookup(number) : number;
}

// Runs before each stored value, but allocates only what is absent, so the choice between dense
// and hashed storage holds until freeBuckets is called.
void ZELContinuousStatistics::createStorage() {
    if (frequencies == nullptr) {
        delete bucketIndex;
        bucketIndex = nullptr;
        long capacity;
        if (hasLimits(bucketLimits) ||
            (numberOfBuckets > 0 && numberOfBuckets <= kMaxDenseBuckets)) {
            // Dense storage is indexed by the bucket number itself; a layout
            // anchored on earlier data (open-ended completion) keeps its
            // limits but numbers its buckets from 1 again.
            firstBucketNumber = 1;
            // Two entries are added for the outer buckets below and above the range.
            capacity = std::max(numberOfBuckets + 2, 2L);
        } else {
            // Open-ended and large layouts are hashed. Their numbers may be negative or far apart,
            // so they cannot serve as array positions.
            bucketIndex = new ZELHashTable(hashSlots(numberOfBuckets), 0.6);
            capacity = 2;
        }
        frequencies = new ZELArray<long>(0, capacity);
    }
    // The sums can be absent while the counts exist, for instance after set2 was given counts
    // only. They are sized to match the counts because one dense index addresses all three arrays.
    long capacity = std::max(frequencies->size(), 2L);
    if (bucketValuesSums == nullptr) bucketValuesSums = new ZELArray<double>(0.0, capacity);
    if (bucketSquaresSums == nullptr) bucketSquaresSums = new ZELArray<double>(0.0, capacity);
}

void ZELContinuousStatistics::updateBucketStats(double v, long weight, double squares) {
    createStorage();
    // Any change to the counts makes the cached sum stale.
    sumOfFrequencies = -1;
    long i = createBucketIndex(v);
    if (i < 0) return;
    addAt(frequencies, i, weight);
    addAt(bucketValuesSums, i, weight * v);
    // In a merge v is the mean of several values, and its square would lose their spread. Values 1
    // and 3 have mean 2: two times 4 is 8, while the true sum of squares is 10. A sum handed in is
    // therefore preferred, and a negative weight always subtracts the computed square.
    addAt(bucketSquaresSums, i, squares > 0 && weight > 0 ? squares : v * (weight * v));
}

void ZELContinuousStatistics::reset() {
    secondPassFrequency = 0;
    // This test must come before freeBuckets clears the pointers. The mark is set only if there
    // was storage to lose, and complete2 uses it to ask for another pass.
    if (frequencies != nullptr || bucketIndex != nullptr) layoutChanged = 1;
    freeBuckets();
    complete = 0;
}

// Clears the totals as well but keeps the layout, so the object can gather new data with the same
// buckets. The next valid value sets the minimum and maximum afresh because nbValidValues is 0.
void ZELContinuousStatistics::resetAll() {
    reset();
    minimumValue = 0;
    maximumValue = 0;
    meanValue = 0;
    valuesSum = 0;
    squaresSum = 0;
    variance = 0;
    totalFrequency = 0;
    nbValidValues = 0;
    basicStatistics = 0;
    sumOfFrequencies = -1;
    // A relative layout may have been made absolute in the meantime, in which case the next first
    // pass can already count the buckets.
    countsInFirstPass = firstPassTest();
}

// ---------------------------------------------------------------------------
// Gathering

void ZELContinuousStatistics::update(double v, int isValid, long weight) {
    if (weight <= 0) return;
    totalFrequency += weight;
    // Invalid values count in the total alone. They never reach the sums, the extremes or the
    // buckets.
    if (!isValid) return;
    // The first valid value has to set both extremes. Their start value of 0 would otherwise
    // survive as the minimum of data that is positive throughout.
    if (nbValidValues == 0) {
        minimumValue = v;
        maximumValue = v;
        valuesSum = v * weight;
        squaresSum = weight * v * v;
    } else {
        if (v < minimumValue) minimumValue = v;
        if (v > maximumValue) maximumValue = v;
        valuesSum += v * weight;
        squaresSum += v * (v * weight);
    }
    nbValidValues += weight;
    if (countsInFirstPass) updateBucketStats(v, weight, 0);
}

void ZELContinuousStatistics::updateRemove(double v, int isValid) {
    totalFrequency -= 1;
    if (!isValid) return;
    updateBucketStats(v, -1, 0);
    valuesSum -= v;
    squaresSum -= v * v;
}

// Sample variance from the running sums: 2, 4 and 6 have sum 12, squares sum 56 and mean 4, so (56
// - 48) / 2 gives 4. Rounding can push nearly equal values slightly below 0, which is clamped
// because callers take the square root.
void ZELContinuousStatistics::recomputeMoments() {
    meanValue = nbValidValues > 0 ? valuesSum / nbValidValues : 0;
    variance = 0;
    if (nbValidValues > 1) {
        variance = (squaresSum - valuesSum * meanValue) / (nbValidValues - 1);
        if (variance < 0) variance = 0;
    }
    basicStatistics = 1;
}

void ZELContinuousStatistics::complete1() {
    if (basicStatistics) return;
    recomputeMoments();
    // If the buckets could not be counted yet, complete stays 0 and the histogram is left to
    // update2 and complete2.
    if (!countsInFirstPass) return;
    complete = 1;
    // One explicit limit also gives 0 inner buckets; only a layout without
    // limits is open-ended.
    if (numberOfBuckets == 0 && !hasLimits(bucketLimits)) {
        // The range is fitted to the data in whole buckets. With width 5, minimum 12 and maximum
        // 27, the first number is 2, the lowest limit 10, the number of buckets 4 and the highest
        // limit 30. The counts keep their stored numbers, and firstBucketNumber maps bucket 1 to
        // number 2.
        firstBucketNumber = internalBucketNumber(minimumValue, 1);
        lowestLimit = firstBucketNumber * bucketWidth;
        numberOfBuckets = internalBucketNumber(maximumValue, 1) - firstBucketNumber + 1;
        highestLimit = lowestLimit + numberOfBuckets * bucketWidth;
    }
}

void ZELContinuousStatistics::update2(double v, int isValid, long weight, double squares) {
    if (complete || weight <= 0) return;
    // The first record of the pass fixes the final borders, since no value can be assigned to a
    // bucket before the layout is absolute. This must happen before the frequency is raised from
    // 0.
    if (secondPassFrequency == 0) makeAbsoluteLimits();
    // Invalid values are counted here too, so that complete2 can compare this sum with the total
    // of the first pass.
    secondPassFrequency += weight;
    if (isValid) updateBucketStats(v, weight, squares);
}

// Returns 1 once the histogram is finished. A layout change that discarded counts makes it return
// 0 once and clears the mark, which tells the caller that the data must be read again.
int ZELContinuousStatistics::complete2() {
    if (complete) return 1;
    if (layoutChanged) {
        layoutChanged = 0;
        return 0;
    }
    // No records arrived in the second pass, so update2 has not fixed the borders yet.
    if (secondPassFrequency == 0) makeAbsoluteLimits();
    if (totalFrequency != secondPassFrequency) {
        if (ZELMiningParameters::pcvTraceLevel > 0) {
            zelDataReport(0, 2067, zelArgInt(totalFrequency).c_str(),
                          zelArgInt(secondPassFrequency).c_str());
        }
        // When the two passes saw different numbers of records, both totals take the larger one.
        // The difference is reported only if tracing is on.
        long larger = std::max(totalFrequency, secondPassFrequency);
        totalFrequency = larger;
        secondPassFrequency = larger;
    }
    complete = 1;
    return 1;
}

// Turns the layout into absolute borders using the results of the first pass. A given width takes
// precedence over explicit limits, and those over a mere number of buckets. Setting the unit to
// absolute at the end keeps a second call from scaling the borders again.
void ZELContinuousStatistics::makeAbsoluteLimits() {
    double mean = getMean();
    double s = 0;
    if (widthUnit == ZEL_STAND_DEV || widthUnit == ZEL_NICE_STAND_DEV) {
        s = std::sqrt(getVariance());
    } else if (widthUnit == ZEL_RANGE || widthUnit == ZEL_NICE_RANGE) {
        s = maximumValue - minimumValue;
    }
    int relative = widthUnit == ZEL_STAND_DEV || widthUnit == ZEL_RANGE ||
                   widthUnit == ZEL_NICE_STAND_DEV || widthUnit == ZEL_NICE_RANGE;

    if (bucketWidth > 0) {
        if (widthUnit == ZEL_ABSOLUTE) return;
        double w = bucketWidth;
        if (relative) w *= s;
        // Constant data gives s = 0 and therefore no usable width, so 1.0 is used instead. The
        // negated test covers NaN too.
        if (!(w > 0)) w = 1.0;
        // The mean becomes a border, with k buckets below it and m above. For mean 10, minimum 3,
        // maximum 18 and width 4, k is raised from 1 to 2 and the lowest limit is 2.
        long k = bucketCount((mean - minimumValue) / w);
        if (mean - k * w > minimumValue) k++;
        lowestLimit = mean - k * w;
        // The extra 1 keeps the maximum strictly below the highest limit, which is exclusive. In
        // the same example m is 3 and the highest limit 22; without it the limit would be 18 and
        // the maximum would fall outside.
        long m = bucketCount((maximumValue - mean) / w + 1.0);
        numberOfBuckets = k + m;
        highestLimit = mean + m * w;
        bucketWidth = w;
    } else if (hasLimits(bucketLimits)) {
        if (relative) {
            for (long i = 0, n = bucketLimits->size(); i < n; i++) {
                // The limits are multiples of s around the mean and are overwritten in place: -1,
                // 0 and 1 with mean 10 and s = 2 become 8, 10 and 12.
                bucketLimits->replaceAtPosition(i, mean + s * bucketLimits->get(i));
            }
        }
        lowestLimit = bucketLimits->get(0);
        highestLimit = bucketLimits->get(bucketLimits->size() - 1);
        widthUnit = ZEL_ABSOLUTE;
    } else if (numberOfBuckets > 0) {
        if (widthUnit == ZEL_ABSOLUTE) {
            if (highestLimit > lowestLimit) return;
        } else if (relative) {
            // Constant data has no spread to scale by, so it gets one bucket of width 1 starting
            // at the value.
            if (minimumValue == maximumValue) {
                lowestLimit = minimumValue;
                highestLimit = minimumValue + 1.0;
                bucketWidth = 1.0;
                numberOfBuckets = 1;
            } else {
                lowestLimit = mean + s * lowestLimit;
                highestLimit = mean + s * highestLimit;
            }
        }
        // Still no usable range, for instance because none was given and both scaled limits equal
        // the mean. The extremes of the data are used instead.
        if (!(highestLimit > lowestLimit)) {
            lowestLimit = minimumValue;
            // The highest limit is exclusive, so it has to lie just above the maximum. Scaling by
            // slightly more than 1 does this for positive values; a negative maximum needs a
            // factor slightly below 1, so -50 becomes -49.999995.
            if (maximumValue > 0) {
                highestLimit = maximumValue * 1.0000001;
            } else if (maximumValue == 0) {
                highestLimit = 1e-07;
            } else {
                highestLimit = maximumValue * 0.9999999;
            }
        }
        bucketWidth = (highestLimit - lowestLimit) / numberOfBuckets;
    }
    if (bucketWidth > 0) {
        if (widthUnit == ZEL_NICE_ABSOLUTE || widthUnit == ZEL_NICE_STAND_DEV ||
            widthUnit == ZEL_NICE_RANGE) {
            // This must run before the unit is set to absolute, because both the call and its
            // handling of the range depend on the unit.
            makeNiceBuckets();
        }
        widthUnit = ZEL_ABSOLUTE;
    }
}

void ZELContinuousStatistics::makeNiceBuckets() {
    if (std::sqrt(getVariance()) == 0 || bucketWidth == 0) return;
    if (widthUnit == ZEL_NICE_STAND_DEV || widthUnit == ZEL_NICE_RANGE) {
        if (minimumValue == maximumValue && numberOfBuckets == 1) {
            lowestLimit = std::floor(minimumValue);
            highestLimit = lowestLimit + 1;
            return;
        }
        // Borders scaled from the mean can reach beyond the data. They are pulled in to the
        // observed extremes so that no buckets are spent on empty range.
        if (lowestLimit < minimumValue) lowestLimit = minimumValue;
        if (highestLimit > maximumValue) highestLimit = maximumValue;
    }
    if (numberOfBuckets <= 0) return;
    double w = (highestLimit - lowestLimit) / numberOfBuckets;
    if (!(w > 0) || !std::isfinite(w)) return;
    // The width is split into a power of ten and a fraction, and the fraction picks a round
    // factor. For limits 3 and 40 with 10 buckets, w is 3.7, p is 0 and the factor is 2.5, so the
    // width becomes 2.5.
    double e = std::log10(w);
    double p = std::floor(e);
    double f = e - p;
    double g;
    if (f < std::log10(1.4999)) {
        g = 1;
    } else if (f < std::log10(2.4999)) {
        g = 2;
    } else if (f < std::log10(3.7499)) {
        g = 2.5;
    } else if (f < std::log10(7.4999)) {
        g = 5;
    } else {
        g = 10;
    }
    bucketWidth = g * std::pow(10.0, p);
    // The lower border moves down to a multiple of the new width and buckets are added until the
    // old upper limit is reached. In the example the range runs from 2.5 to 40 with 15 buckets, so
    // the requested number is not kept.
    lowestLimit = std::floor(lowestLimit / bucketWidth) * bucketWidth;
    double target = highestLimit;
    highestLimit = lowestLimit;
    numberOfBuckets = 0;
    while (highestLimit < target) {
        double next = highestLimit + bucketWidth;
        // Far from 0 a width below the spacing of doubles would never arrive.
        if (!(next > highestLimit)) {
            highestLimit = target;
            numberOfBuckets = std::max(numberOfBuckets, 1L);
            break;
        }
        highestLimit = next;
        numberOfBuckets++;
    }
    // Counts gathered under the old borders no longer fit. When called at the start of the second
    // pass with no storage yet, this leaves layoutChanged as it was.
    reset();
}

// ---------------------------------------------------------------------------
// Stored values

short ZELContinuousStatistics::set2(const char* fieldName, const ZELArray<long>* counts,
                                    const ZELArray<double>* valuesSums,
                                    const ZELArray<double>* squaresSums) {
    freeBuckets();
    long n = numberOfBuckets;
    long capacity;
    if (n <= kMaxDenseBuckets || hasLimits(bucketLimits)) {
        firstBucketNumber = 1;
        capacity = std::max(n + 2, 2L);
    } else {
        firstBucketNumber = internalBucketNumber(minimumValue, 1);
        bucketIndex = new ZELHashTable(hashSlots(n), 0.6);
        capacity = 2;
    }
    frequencies = new ZELArray<long>(0, capacity);
    // Sums that were not given stay null, and the queries then report 0 for them.
    if (valuesSums != nullptr) bucketValuesSums = new ZELArray<double>(0.0, capacity);
    if (squaresSums != nullptr) bucketSquaresSums = new ZELArray<double>(0.0, capacity);

    auto refuse = [&](long number, const ZELString& arg1, const ZELString& arg2) {
        freeBuckets();
        return zelDataRefuse(2109, fieldName, number, arg1.c_str(),
                             arg2.empty() ? nullptr : arg2.c_str());
    };

    long nbLimits = bucketLimits != nullptr ? bucketLimits->size() : 0;
    double x;
    double width = 1.0;
    if (nbLimits == 1) {
        x = bucketLimits->get(0) - 0.5;
    } else if (nbLimits >= 2) {
        x = bucketLimits->get(0) - (bucketLimits->get(1) - bucketLimits->get(0)) / 2;
    } else {
        // Each count is stored through a value from the middle of its bucket, where rounding
        // cannot push it into a neighbour. With lowest limit 0 and width 10 the values run -5, 5,
        // 15 and so on, the first one standing for the bucket below the range.
        x = lowestLimit - bucketWidth / 2;
    }
    long sum = 0;
    int fits = 1;
    for (long i = 0; i <= n + 1; i++) {
        long f = counts->get(i);
        if (f < 0) return refuse(2051, zelArgInt(f), ZELString());
        if (f > 0) {
            // Explicit limits keep the counts by position: the limits are not
            // sorted, so a value's bucket could be another one.
            long d = nbLimits > 0 ? i : createBucketIndex(x);
            if (d >= 0) {
                addAt(frequencies, d, f);
                if (bucketValuesSums != nullptr) addAt(bucketValuesSums, d, valuesSums->get(i));
                if (bucketSquaresSums != nullptr) addAt(bucketSquaresSums, d, squaresSums->get(i));
            }
            // An overflow is only noted here and refused after the loop, together with a sum that
            // exceeds the total.
            if (!zelAddCount(sum, f)) fits = 0;
        }
        if (nbLimits == 0) {
            x += bucketWidth;
        } else {
            if (i < nbLimits - 1) width = bucketLimits->get(i + 1) - bucketLimits->get(i);
            x = bucketLimits->get(i) + width / 2;
        }
    }
    if (sum >= 1) {
        // The counts supply the number of valid values if the caller had none.
        if (nbValidValues == 0) nbValidValues = sum;
        if (!fits || totalFrequency < sum) {
            return refuse(2052, zelArgInt(sum), zelArgInt(totalFrequency));
        }
    }
    return 0;
}

void ZELContinuousStatistics::storeTotals(long total, long nbValid, double minimum,
                                          double maximum, double sumOfValues,
                                          double sumOfSquares) {
    totalFrequency = total;
    nbValidValues = nbValid;
    minimumValue = minimum;
    maximumValue = maximum;
    valuesSum = sumOfValues;
    squaresSum = sumOfSquares;
}

short ZELContinuousStatistics::set(const char* fieldName, long total, long nbValid,
                                   double minimum, double maximum, double sumOfValues,
                                   double sumOfSquares, const ZELArray<long>* counts,
                                   const ZELArray<double>* valuesSums,
                                   const ZELArray<double>* squaresSums) {
    // Clearing basicStatistics is essential: complete1 at the end would otherwise return at once
    // and leave the old mean and variance.
    resetAll();
    // The totals go in before the counts because set2 checks against the total frequency and may
    // use the minimum to number the buckets.
    storeTotals(total, nbValid, minimum, maximum, sumOfValues, sumOfSquares);
    if (counts != nullptr) {
        short status = set2(fieldName, counts, valuesSums, squaresSums);
        if (status < 0) return status;
    }
    complete1();
    return 0;
}

// ---------------------------------------------------------------------------
// Merging

short ZELContinuousStatistics::mergeWith(const ZELContinuousStatistics& other, int secondPass,
                                         const char*, const char*) {
    if (&other == this) return 0;
    // Without valid values the other side has no extremes or sums worth merging, and its zeros
    // would distort the minimum and maximum here. Only its record count is added.
    if (other.nbValidValues == 0) {
        if (secondPass) {
            secondPassFrequency += other.secondPassFrequency;
        } else {
            totalFrequency += other.totalFrequency;
        }
        return 0;
    }
    if (nbValidValues == 0) {
        // copyFrom overwrites both counters, so this object's own records are saved first and
        // added back.
        long total = totalFrequency;
        long second = secondPassFrequency;
        copyFrom(other);
        if (secondPass) {
            secondPassFrequency = second + other.secondPassFrequency;
        } else {
            totalFrequency = total + other.totalFrequency;
        }
        return 0;
    }

    if (!secondPass) {
        int bothComplete = complete && other.complete;
        valuesSum += other.valuesSum;
        squaresSum += other.squaresSum;
        totalFrequency += other.totalFrequency;
        nbValidValues += other.nbValidValues;
        recomputeMoments();
        minimumValue = std::min(minimumValue, other.minimumValue);
        maximumValue = std::max(maximumValue, other.maximumValue);
        complete = bothComplete;
        if (bothComplete && bucketWidth > 0) {
            int moved = 0;
            // Half a bucket of tolerance keeps rounding differences between equal layouts from
            // being taken as a shift.
            if (lowestLimit - bucketWidth / 2 > other.lowestLimit) {
                // The added 0.1 corrects quotients that fall just short of a whole number: 0.3 /
                // 0.1 comes out slightly below 3 and would be cut to 2.
                long k = zelTruncToLong((lowestLimit - other.lowestLimit) / bucketWidth + 0.1);
                if (k > 0 && bucketIndex == nullptr && frequencies != nullptr) {
                    for (long j = 0; j < k; j++) {
                        // Dense counts are addressed by position, so k empty entries at the front
                        // move them to their new buckets. With lowest limits 20 and 10 and width
                        // 5, k is 2 and the old bucket 1 becomes bucket 3.
                        frequencies->addAtPosition(0, 0);
                        if (bucketValuesSums != nullptr) bucketValuesSums->addAtPosition(0, 0.0);
                        if (bucketSquaresSums != nullptr) bucketSquaresSums->addAtPosition(0, 0.0);
                    }
                }
                // Hashed buckets keep their numbers: bucket 1 moves down by k.
                if (bucketIndex != nullptr) firstBucketNumber -= k;
                lowestLimit = other.lowestLimit;
                moved = 1;
            }
            if (highestLimit + bucketWidth / 2 < other.highestLimit) {
                highestLimit = other.highestLimit;
                moved = 1;
            }
            if (moved) {
                // The added 0.5 rounds to the nearest whole number, as the range should already be
                // a multiple of the width.
                numberOfBuckets = bucketCount((highestLimit - lowestLimit) / bucketWidth + 0.5);
            }
        }
    }

    if (complete && other.complete) {
        // The other's buckets that hold counts, in bucket order.
        std::vector<std::pair<long, long>> buckets;  // (bucket, dense index in other)
        if (other.frequencies != nullptr) {
            for (long d = 0, n = other.frequencies->size(); d < n; d++) {
                long number = d;
                if (other.bucketIndex != nullptr) {
                    const char* key = other.bucketIndex->original(d);
                    // The dictionary keeps bucket numbers as text. An index without a key holds no
                    // bucket and is skipped.
                    if (key == nullptr) continue;
                    number = std::strtol(key, nullptr, 10);
                }
                long bucket = number - other.firstBucketNumber + 1;
                if (bucket >= 0 && bucket <= other.numberOfBuckets + 1) {
                    buckets.emplace_back(bucket, d);
                }
            }
        }
        // Dictionary order depends on the order in which values arrived. Sorting makes the
        // sequence of floating-point additions independent of it.
        std::sort(buckets.begin(), buckets.end());
        // update2 ignores its input while complete is set, so the flag is lowered for the transfer
        // and raised again afterwards.
        complete = 0;
        for (const auto& [bucket, d] : buckets) {
            long f = other.frequencies->get(d);
            double x;
            if (other.bucketValuesSums != nullptr && f > 0) {
                // The mean of the bucket represents its values, so that weight times mean gives
                // back the bucket's sum. Without sums the middle of the bucket has to do.
                x = other.bucketValuesSums->get(d) / f;
            } else {
                double lower = 0;
                double upper = 0;
                other.getBucketLimits(bucket, lower, upper);
                x = (lower + upper) / 2;
            }
            double squares = other.bucketSquaresSums != nullptr ? other.bucketSquaresSums->get(d) : 0;
            update2(x, 1, f, squares);
        }
        complete = 1;
        if (secondPass) {
            nbValidValues = getSumOfFrequencies(1);
            recomputeMoments();
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Queries

double ZELContinuousStatistics::getMean() const {
    // While data is still being gathered the mean comes from the running sums; after the first
    // pass the stored result is used.
    if (basicStatistics) return meanValue;
    return nbValidValues > 0 ? valuesSum / nbValidValues : meanValue;
}

double ZELContinuousStatistics::getVariance() const {
    if (basicStatistics) return variance;
    if (nbValidValues < 2) return 0;
    double v = (squaresSum - getMean() * valuesSum) / (nbValidValues - 1);
    return v < 0 ? 0 : v;
}

// Gives 0 for values below the range, 1 to numberOfBuckets inside it and numberOfBuckets + 1 above
// it, whatever number the storage uses internally.
int ZELContinuousStatistics::getHistoBucket(double value, long& bucket) const {
    bucket = internalBucketNumber(value, 0) - firstBucketNumber + 1;
    return 1;
}

// An outer bucket extends to the observed extreme: with lowest limit 10 and minimum 3, bucket 0
// runs from 3 to 10. If no data lies outside, both borders are equal. An unknown bucket returns 0
// and leaves the outputs untouched.
int ZELContinuousStatistics::getBucketLimits(long bucket, double& lower, double& upper) const {
    if (bucket < 0 || bucket > numberOfBuckets + 1) return 0;
    int limits = hasLimits(bucketLimits);
    double first = limits ? bucketLimits->get(0) : lowestLimit;
    double last = limits ? bucketLimits->get(bucketLimits->size() - 1) : highestLimit;
    if (bucket == 0) {
        lower = std::min(minimumValue, first);
        upper = first;
    } else if (bucket == numberOfBuckets + 1) {
        lower = last;
        upper = std::max(maximumValue, last);
    } else if (limits) {
        lower = bucketLimits->get(bucket - 1);
        upper = bucketLimits->get(bucket);
    } else {
        // Borders are computed from the lowest limit and not by adding widths up, so rounding does
        // not accumulate. With lowest limit 10 and width 5, bucket 3 runs from 20 to 25.
        lower = lowestLimit + (bucket - 1) * bucketWidth;
        upper = lowestLimit + bucket * bucketWidth;
    }
    return 1;
}

int ZELContinuousStatistics::getBucketLimitsAsString(long bucket, char*& text) const {
    double lower = 0;
    double upper = 0;
    // The text is set to null first, so it is defined even when the bucket does not exist. On
    // success it comes from zelNewStr, and this object keeps no pointer to it.
    text = nullptr;
    if (!getBucketLimits(bucket, lower, upper)) return 0;
    ZELString joined("[");
    joined += zelArgReal(lower);
    joined += ZELString(", ");
    joined += zelArgReal(upper);
    joined += ')';
    text = zelNewStr(joined.c_str());
    return 1;
}

long ZELContinuousStatistics::getFrequency(long bucket) const {
    return entryAt(frequencies, denseIndexOfBucket(bucket));
}

double ZELContinuousStatistics::getValuesSum(long bucket) const {
    return entryAt(bucketValuesSums, denseIndexOfBucket(bucket));
}

double ZELContinuousStatistics::getSquaresSum(long bucket) const {
    return entryAt(bucketSquaresSums, denseIndexOfBucket(bucket));
}

long ZELContinuousStatistics::getFrequency(double value) const {
    return entryAt(frequencies, getBucketIndex(value));
}

// The sum includes the outer buckets. It is cached only once the histogram is complete, as the
// counts still change before that, and a nonzero argument forces a fresh sum.
long ZELContinuousStatistics::getSumOfFrequencies(int recompute) const {
    if (!recompute && sumOfFrequencies >= 0) return sumOfFrequencies;
    long sum = 0;
    if (frequencies != nullptr) {
        for (long i = 0, n = frequencies->size(); i < n; i++) sum += frequencies->get(i);
    }
    if (complete) sumOfFrequencies = sum;
    return sum;
}

std::ostream& operator<<(std::ostream& out, const ZELContinuousStatistics& s) {
    out << "Total frequency:    " << s.totalFrequency << std::endl;
    out << "Sum of frequencies: " << s.getSumOfFrequencies(0) << std::endl;
    out << "Nb of valid values: " << s.nbValidValues << std::endl;
    out << "Mean value:         " << s.getMean() << std::endl;
    out << "Values sum:         " << s.valuesSum << std::endl;
    out << "Minimum value:      " << s.minimumValue << std::endl;
    out << "Maximum value:      " << s.maximumValue << std::endl;
    out << "Lowest limit:       " << s.lowestLimit << std::endl;
    out << "Highest limit:      " << s.highestLimit << std::endl;
    out << "Variance:           " << s.getVariance() << std::endl;
    out << "Standard deviation: " << std::sqrt(s.getVariance()) << std::endl;
    out << "Squares sum:        " << s.squaresSum << std::endl;
    out << "Basic statistics:   " << s.basicStatistics << std::endl;
    out << "Complete:           " << s.complete << std::endl;
    out << "Number of buckets: " << s.numberOfBuckets << std::endl;
    out << "Bucket width:      " << s.bucketWidth << std::endl;
    // The loop includes the outer buckets 0 and numberOfBuckets + 1, so values outside the range
    // show up as well.
    for (long k = 0; k <= s.numberOfBuckets + 1; k++) {
        double lower = 0;
        double upper = 0;
        s.getBucketLimits(k, lower, upper);
        out << k << " " << lower << " " << upper << " " << s.getFrequency(k) << " "
            << s.getValuesSum(k) << " " << s.getSquaresSum(k) << std::endl;
    }
    return out;
}
