// kernel/data/zel_continuous_statistics.h
// Statistics of one numeric field: counts of all and of valid values,
// extremes, sums, mean, variance, and a histogram whose buckets each keep a
// frequency, a sum of values and a sum of squares.
//
// Buckets: with n inner buckets, bucket 0 holds the values below the lowest
// limit, buckets 1..n the inner intervals (closed below, open above), bucket
// n+1 the values at or above the highest limit. The layout is absolute
// (explicit limits, n buckets between two limits, or a bucket width) or
// relative to the data (standard deviations or value ranges, optionally
// rounded to nice widths). An absolute layout is counted by update() in the
// first pass; a relative one needs mean and variance first and is counted by
// update2() in a second pass. An open-ended layout (width known, n = 0)
// numbers buckets by floor(value / width) and fixes its limits on completion.
//
// Per-bucket data lives in three parallel arrays indexed by a dense index:
// the bucket number itself (dense storage: explicit limits or 0 < n <= 42),
// or an index handed out by bucketIndex in order of first use (hashed).
//
// The members are read directly by engines and result classes. The object
// owns the hash table and the four arrays; copies are deep. Not thread-safe.
#ifndef ZEL_CONTINUOUS_STATISTICS_H
#define ZEL_CONTINUOUS_STATISTICS_H

#include <cstdint>
#include <iosfwd>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_hash_table.h"
#include "kernel/foundation/zel_export.h"

// Unit of a numeric field's bucket width or limits.
enum ZEL_WidthUnit : int32_t {
    ZEL_ABSOLUTE = 0,         // "absolute"
    ZEL_STAND_DEV = 1,        // "stand-dev": standard deviations around the mean
    ZEL_RANGE = 2,            // "range": value ranges (maximum - minimum) around the mean
    ZEL_NICE_ABSOLUTE = 3,    // "nice-absolute"
    ZEL_NICE_STAND_DEV = 4,   // "nice-stand-dev"
    ZEL_NICE_RANGE = 5        // "nice-range"
};

class ZEL_EXPORT ZELContinuousStatistics {
public:
    int complete;                         // the histogram is complete
    ZELHashTable* bucketIndex;            // hashed storage: bucket number text -> dense index
    ZELArray<long>* frequencies;          // frequency per dense index
    double maximumValue;                  // largest valid value
    double minimumValue;                  // smallest valid value
    double meanValue;                     // set on completion
    int countsInFirstPass;                // update() counts the buckets
    int basicStatistics;                  // mean and variance are final
    int layoutChanged;                    // counts were discarded by a layout change
    long firstBucketNumber;               // internal bucket number of bucket 1
    double lowestLimit;                   // lower limit of bucket 1
    double highestLimit;                  // upper limit of the last inner bucket
    double valuesSum;                     // weighted sum of the valid values
    ZELArray<double>* bucketValuesSums;   // sum of values per dense index
    double squaresSum;                    // weighted sum of squares of the valid values
    ZELArray<double>* bucketSquaresSums;  // sum of squares per dense index
    double variance;                      // sample variance, set on completion
    double bucketWidth;                   // width of the inner buckets; 0 when not known
    long numberOfBuckets;                 // inner buckets n; 0 for an open-ended layout
    ZELArray<double>* bucketLimits;       // explicit limits l0 < ... < ln, or null
    ZEL_WidthUnit widthUnit;              // unit of width and limits until made absolute
    long totalFrequency;                  // weight of all values, valid or not
    long secondPassFrequency;             // weight counted by update2()
    mutable long sumOfFrequencies;        // cached sum of the bucket frequencies; -1 if none
    long nbValidValues;                   // weight of the valid values

    // 10 buckets, no limits, width 0, unit absolute.
    ZELContinuousStatistics();
    ZELContinuousStatistics(long nbBuckets, double bucketWidth, double lowestLimit,
                            double highestLimit, ZEL_WidthUnit unit);
    // Explicit limits (copied; neither sorted nor checked). Null or empty:
    // 10 buckets without limits.
    ZELContinuousStatistics(const ZELArray<double>* limits, ZEL_WidthUnit unit);
    // Completed statistics from stored values; frequencies hold buckets 0 to
    // n+1. status is 0 or the severity of the reported error (2051, 2052,
    // 2053, 2103, 2168, 2169, or 2109 alone for a frequency vector of one or
    // two entries without limits). fieldName only serves the messages.
    ZELContinuousStatistics(short& status, double minimum, double maximum, double valuesSum,
                            const ZELArray<double>* bucketValuesSums, double squaresSum,
                            const ZELArray<double>* bucketSquaresSums, double lowestLimit,
                            double highestLimit, const ZELArray<double>* limits,
                            const ZELArray<long>* frequencies, long totalFrequency,
                            const char* fieldName, long nbValidValues, int histogramComplete);

    ZELContinuousStatistics(const ZELContinuousStatistics& other);
    ZELContinuousStatistics& operator=(const ZELContinuousStatistics& other);
    ~ZELContinuousStatistics();

    // Layout changes; each that changes the layout discards the counts.
    short updateLimits(double lowest, double highest);      // 2103 when lowest >= highest
    short updateBucketLimits(const ZELArray<double>* limits);
    short updateBucketWidth(double width);
    short updateNumberOfHistoBuckets(long n);

    // First pass: one value (weight <= 0 ignored).
    void update(double value, int isValid, long weight);
    // Takes one value away: totalFrequency and the bucket go down, as do the
    // sums for a valid value; nbValidValues and the extremes stay (a caller
    // that removes a valid value lowers nbValidValues itself and clears
    // basicStatistics).
    void updateRemove(double value, int isValid);
    // Second pass: one value; its first call makes the limits absolute.
    void update2(double value, int isValid, long weight, double squares);
    // Ends the first pass: mean and variance become final; with first-pass
    // counts the histogram is complete too. (The flag `complete` and this
    // operation cannot share a name in C++.)
    void complete1();
    // Ends the second pass: 1 when the histogram is complete, 0 when the
    // layout changed and the caller must pass again.
    int complete2();
    // Turns a relative layout into an absolute one.
    void makeAbsoluteLimits();
    // Forgets all counts and sums; keeps the layout.
    void resetAll();

    double getMean() const;
    double getVariance() const;
    // Bucket number of a value; always returns 1.
    int getHistoBucket(double value, long& bucket) const;
    // Limits of a bucket: 0 for a bucket outside 0..n+1, else 1.
    int getBucketLimits(long bucket, double& lower, double& upper) const;
    // As getBucketLimits, as a new text "[lower, upper)" (delete[] by the
    // caller), or null for an invalid bucket.
    int getBucketLimitsAsString(long bucket, char*& text) const;
    long getFrequency(long bucket) const;
    double getValuesSum(long bucket) const;
    double getSquaresSum(long bucket) const;
    // Frequency of the value's bucket (0 when it was never used).
    long getFrequency(double value) const;
    // Sum of the bucket frequencies; cached when complete, unless recompute.
    // Every change of the counts or of the layout drops the cached sum.
    long getSumOfFrequencies(int recompute) const;

protected:
    // Sets counts, extremes, sums and bucket arrays on statistics whose
    // layout the caller has set; completes them. 0 or a negative status.
    short set(const char* fieldName, long totalFrequency, long nbValidValues, double minimum,
              double maximum, double valuesSum, double squaresSum,
              const ZELArray<long>* frequencies, const ZELArray<double>* bucketValuesSums,
              const ZELArray<double>* bucketSquaresSums);
    // Adds the statistics of another task. secondPass selects which pass is
    // merged. The names are not used. Returns 0.
    short mergeWith(const ZELContinuousStatistics& other, int secondPass, const char* name,
                    const char* otherName);

    friend class ZELNumericField;
    friend class ZELDBasicDescrStatsResult;
    friend class ZELDemoContinuousStats;   // merges the clusters of the clustering code
    friend class ZELFieldsStatistics;

private:
    void initEmpty();
    void copyFrom(const ZELContinuousStatistics& other);
    void freeBuckets();
    void applyLayout(long n, double width, double lowest, double highest, ZEL_WidthUnit unit);
    void applyLimits(const ZELArray<double>* limits);
    int firstPassTest() const;
    long internalBucketNumber(double value, int openEnded) const;
    long createBucketIndex(double value);
    long getBucketIndex(double value) const;
    long denseIndexOfBucket(long bucket) const;
    void createStorage();
    void updateBucketStats(double value, long weight, double squares);
    void reset();
    void makeNiceBuckets();
    void storeTotals(long total, long nbValid, double minimum, double maximum,
                     double sumOfValues, double sumOfSquares);
    short set2(const char* fieldName, const ZELArray<long>* frequencies,
               const ZELArray<double>* valuesSums, const ZELArray<double>* squaresSums);
    void recomputeMoments();
};

// Diagnostic listing of the totals and of every bucket 0..n+1.
ZEL_EXPORT std::ostream& operator<<(std::ostream& out, const ZELContinuousStatistics& s);

#endif
