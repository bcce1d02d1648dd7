// engines/cluster/zel_demo_field_stats.h
// Per-field statistics of a demographic cluster: the value frequencies (or,
// for a continuous field, the histogram) of the cluster's records, wrapped
// with what the Condorcet comparison needs: the field's value weights and
// their running totals, and for continuous fields the width and density of
// every bucket.
//
// similarity compares the field's current value with the cluster's values
// and answers 0 with the similarity s and dissimilarity d, or 1 (s = d = 0)
// when the value is not compared (missing, invalid, not among the field's
// values, NaN, or outside the limits under outlier treatment 2).
// valueSimilarity compares a value that the caller gives and answers 0.
// The comparisons allocate nothing and change nothing.
//
// With value weights of a probability type (2, 4) s and d are weighted by
// P; with any other type by the information S and D (Itot - e for d).
// Without weights s counts the similar and d the other records.
//
// Objects belong to one cluster of one kernel; the value weights are the
// kernel's (not owned). Used by one thread at a time.
#ifndef ZEL_DEMO_FIELD_STATS_H
#define ZEL_DEMO_FIELD_STATS_H

#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/foundation/zel_array.h"

class ZELField;
class ZELDemoClusteringKernel;
class ZELDemoSimilarityMatrix;
class ZELDemoValueWeights;

// A numeric value that can be compared: the field has one and it is no NaN.
int zelDemoRealValue(const ZELField* field, double& x);

// Steps shared by categorical and discrete numeric fields: value index v
// against frequencies g(0..n-1) (g beyond the array is 0), matrix M or
// none, value weights or none.
void zelDemoDiscreteSimilarity(const ZELDiscreteStatistics& statistics, long v, long n,
                               const ZELDemoSimilarityMatrix* matrix, const ZELDemoValueWeights* weights,
                               double probabilityTotal, double informationTotal, double* s, double* d);

class ZELDemoCategoricalStats {
public:
    ZELDemoCategoricalStats(short& status, ZELDemoClusteringKernel* kernel, ZELDemoValueWeights* weights,
                            const ZELDiscreteStatistics& statistics, long weighted);
    // Empty statistics.
    ZELDemoCategoricalStats(short& status, ZELDemoClusteringKernel* kernel, ZELDemoValueWeights* weights,
                            long weighted);

    // 0, or 1 for a missing or invalid value (counted as missing).
    short addValue(const ZELField* field);
    // 0, 1 for a missing or invalid value.
    short removeValue(const ZELField* field);
    // position: the field's position in the kernel's categorical list, which
    // selects the model's value matrix when it has one.
    short similarity(const ZELField* field, double* s, double* d, long position) const;
    // The same for an index read from the field beforehand (valid: what
    // the field's getIndexValue returned).
    short indexSimilarity(int valid, long v, double* s, double* d, long position) const;
    short valueSimilarity(long v, long n, double* s, double* d, long position) const;

    ZELDiscreteStatistics statistics;
    ZELDemoValueWeights* valueWeights;
    long weighted;
    double probabilityTotal;
    double informationTotal;
    ZELDemoClusteringKernel* kernel;

    // The totals from the counts (never adjusted step by step, so removing
    // what was added restores them exactly).
    void refreshTotals();
};

class ZELDemoDiscreteNumericStats {
public:
    ZELDemoDiscreteNumericStats(short& status, ZELDemoClusteringKernel* kernel, ZELDemoValueWeights* weights,
                                const ZELDiscreteStatistics& statistics, const ZELField* field,
                                double distanceUnit, long weighted);
    ZELDemoDiscreteNumericStats(short& status, ZELDemoClusteringKernel* kernel, ZELDemoValueWeights* weights,
                                const ZELField* field, double distanceUnit, long weighted);

    short addValue(const ZELField* field);
    short removeValue(const ZELField* field);
    // matrix: the field's value similarity matrix (always present in a
    // loaded kernel; none compares like a categorical field without one).
    short similarity(const ZELField* field, double* s, double* d, const ZELDemoSimilarityMatrix* matrix) const;
    // The same for an index read from the field beforehand.
    short indexSimilarity(int valid, long v, double* s, double* d, const ZELDemoSimilarityMatrix* matrix) const;
    short valueSimilarity(long v, double* s, double* d, const ZELDemoSimilarityMatrix* matrix) const;

    ZELDiscreteStatistics statistics;
    ZELDemoValueWeights* valueWeights;
    long weighted;
    double distanceUnit;
    double cycleLength;
    double probabilityTotal;
    double informationTotal;
    ZELDemoClusteringKernel* kernel;

    // The totals from the counts (never adjusted step by step, so removing
    // what was added restores them exactly).
    void refreshTotals();
};

class ZELDemoContinuousStats {
public:
    // Empty histogram of n inner buckets of a width between two limits.
    ZELDemoContinuousStats(short& status, ZELDemoClusteringKernel* kernel, long nbBuckets, double bucketWidth,
                           double lowerLimit, double upperLimit, double smallestValue, double largestValue,
                           ZELDemoValueWeights* weights, double distanceUnit, long weighted);
    // Empty histogram with explicit limits.
    ZELDemoContinuousStats(short& status, ZELDemoClusteringKernel* kernel, const ZELArray<double>* limits,
                           ZEL_WidthUnit widthUnit, double smallestValue, double largestValue,
                           ZELDemoValueWeights* weights, double distanceUnit, long weighted);
    ZELDemoContinuousStats(short& status, ZELDemoClusteringKernel* kernel, ZELDemoValueWeights* weights,
                           const ZELContinuousStatistics& statistics, double distanceUnit, long weighted);
    ~ZELDemoContinuousStats();
    ZELDemoContinuousStats(const ZELDemoContinuousStats&) = delete;
    ZELDemoContinuousStats& operator=(const ZELDemoContinuousStats&) = delete;

    short addValue(const ZELField* field);
    short removeValue(const ZELField* field);
    // position: the field's position in the kernel's continuous list (its
    // similarity table).
    short similarity(const ZELField* field, double* s, double* d, long position) const;
    // The same for a value read from the field beforehand (valid: the
    // field had a value and it is no NaN).
    short readSimilarity(int valid, double x, double* s, double* d, long position) const;
    short valueSimilarity(double x, double* s, double* d, long position) const;
    // Adds the other's counts, totals and densities (cluster merging).
    void mergeWith(const ZELDemoContinuousStats& other);

    // Limits of the histogram: the first and the last bucket limit.
    double lowerLimit() const;
    double upperLimit() const;

    ZELContinuousStatistics statistics;
    ZELDemoValueWeights* valueWeights;
    long weighted;
    double distanceUnit;
    double probabilityTotal;
    double informationTotal;
    ZELArray<double>* bucketWidths;          // buckets 0..n+1; owned
    ZELArray<double>* inverseBucketWidths;   // owned
    ZELArray<double>* bucketDensities;       // owned
    ZELDemoClusteringKernel* kernel;

private:
    // The buckets that the comparison visits (frequency above 0, in the
    // kernel's bucket range) with their limits and their coefficients of s
    // and e; remade whenever the counts change, so scoring reads one array.
    struct CompareBucket {
        double lo;
        double hi;
        double sCoefficient;
        double eCoefficient;
    };
    // Widths from the limits, the outer ones from the smallest and largest
    // value; densities from the frequencies, or 0.
    void makeWidths(double smallest, double largest, int withDensities);
    void computeTotals();
    void makeCompareBuckets();

    std::vector<CompareBucket> compareBuckets;
    double sumOfFrequencies = 0.0;   // N
    double outerFrequencies = 0.0;   // buckets 0 and n+1 under outlier treatment 2
};

#endif
