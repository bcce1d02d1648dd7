// engines/predict/zel_rbf_region.h
// ZELRBFRegion: one region of an RBF network: its centre (coordinates), the
// normal vector of its split hyperplane (splitWeights), its per-dimension
// distance units, the weight of its basis function or the constant of a
// constant region, and, for training and test runs, the statistics and
// errors of the records that fall into it.
//
// Arrays are indexed in the model's dimension order (continuous fields,
// discrete numeric fields, one dimension per category); a read beyond an
// array's elements gives 0.0.
//
// Scoring (application mode, the model's useMode 2) builds no statistics and
// no errors: their objects stay empty. splitSide and squaredDistance read
// the record values that ZELRBFModel::markMissingFields kept, which also set
// the model's dimensionsWithValue and missingFields as these would.
//
// Ownership: a region owns its arrays, statistics and errors; the model is
// not owned. One thread at a time.
#ifndef ZEL_RBF_REGION_H
#define ZEL_RBF_REGION_H

#include <string>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"

class ZELRBFModel;
class ZELDPredictionResult;

// v with 3 decimals and the decimal mark of the thread's ZELLocale (message
// arguments of the training reports).
std::string zelRBFDecimal3(double v);

// The training records of one region (empty in application mode).
class ZELRBFRegionStatistics {
public:
    explicit ZELRBFRegionStatistics(ZELRBFModel* model);
    ~ZELRBFRegionStatistics();
    ZELRBFRegionStatistics(const ZELRBFRegionStatistics&) = delete;
    ZELRBFRegionStatistics& operator=(const ZELRBFRegionStatistics&) = delete;

    // Frees every statistics object and list (weightedSums stays).
    void releaseStatistics();
    // The continuous statistics become copies of the fields' own (the
    // root's after the first pass, which read every record through the
    // statistics filter: a layout relative to the data is fixed only then,
    // and a result takes region histograms only in the fields' layout).
    void takeFieldStatistics();

    // Training accessors (zel_rbf_region_training.cc). Field indexes count
    // within the model's list of the kind; n is the field's record count and
    // the target mean targetSum / count (0 without records).
    double contMean(long i) const;
    double contVariance(long i) const;
    double contCovariance(long i) const;   // 0 without records
    // A cyclic field (cycle length L, begin B, both truncated) is averaged
    // around its most frequent value: values farther than L / 2 from it are
    // taken one cycle nearer, and the mean is moved back into [B, B + L].
    double discNumMean(long j) const;
    double discNumVariance(long j) const;   // 0 below 2 records
    double discNumCovariance(long j) const;   // 0 without records
    double catFrequency(long k, long c) const;
    double catVariance(long k, long c) const;
    double catCovariance(long k, long c) const;   // 0 without records
    double targetVariance() const;   // 0 below 2 records

    ZELRBFModel* model;   // not owned
    int targetKind;
    double targetSum;
    double targetSquares;
    double count;
    ZELContinuousStatistics* targetContStats;
    ZELDiscreteStatistics* targetDiscStats;
    ZELArray<ZELContinuousStatistics*>* contStats;
    ZELArray<ZELDiscreteStatistics*>* discNumStats;
    ZELArray<ZELDiscreteStatistics*>* catStats;
    ZELArray<ZELContinuousStatistics*>* suppContStats;
    ZELArray<ZELDiscreteStatistics*>* suppDiscNumStats;
    ZELArray<ZELDiscreteStatistics*>* suppCatStats;
    ZELArray<double>* weightedSums;
};

// The errors of the network's predictions for a region's records (empty in
// application mode).
class ZELRBFRegionErrors {
public:
    explicit ZELRBFRegionErrors(ZELRBFModel* model);
    ~ZELRBFRegionErrors();
    ZELRBFRegionErrors(const ZELRBFRegionErrors&) = delete;
    ZELRBFRegionErrors& operator=(const ZELRBFRegionErrors&) = delete;

    void resetErrors();
    // One record's error (prediction - target) on the in-sample or the
    // out-of-sample side. A target of 0 adds |prediction| to the relative
    // sums.
    void addError(double prediction, double target, int inSample);
    double errorVariance(int inSample) const;
    // The out-of-sample sum of squared errors and its record count.
    double outSquaredErrorSum() const;
    // 25 sqrt(sum of squared errors / n / v), in percent.
    double outNormalizedError(double v) const;

    ZELRBFModel* model;   // not owned
    ZELContinuousStatistics* errorStats;
    int inCount;
    double inErrorSum;
    double inSquaredErrorSum;
    double inRelativeErrorSum;
    double inSquaredRelativeErrorSum;
    double inAbsoluteErrorSum;
    int outCount;
    double outAbsoluteErrorSum;
    ZELNumericField* outErrorField;
    ZELContinuousStatistics* outPredictionStats;
    ZELContinuousStatistics* outTargetStats;
};

class ZELRBFRegion {
public:
    // Arrays of the model's numberOfDimensions zeros; value 0.0, needsUpdate
    // 1, not constant.
    ZELRBFRegion(int id, int centreIndex, ZELRBFModel* model);
    // A son of parent on side 1 (the positive side of its split) or 2: the
    // centre moves by 0.6 split weights per target standard deviation of the
    // parent, the units are the parent's, the split weights 0. Fails with -2
    // after 3237 for a parent target variance that is not above 0, 3236 for
    // a parent unit that is not above 0, 3222 (the side) for another side,
    // where the arrays stay zero. Training only: single-threaded.
    ZELRBFRegion(short& status, const ZELRBFRegion& parent, int side, int id, int centreIndex,
                 ZELRBFModel* model);
    // A copy of source's arrays. Arrays of unequal length report 3221 (units,
    // coordinates, split weights) and are copied as they are.
    ZELRBFRegion(const ZELRBFRegion& source, int id, int centreIndex, ZELRBFModel* model);
    ~ZELRBFRegion();
    ZELRBFRegion(const ZELRBFRegion&) = delete;
    ZELRBFRegion& operator=(const ZELRBFRegion&) = delete;

    int getId() const { return id; }

    // 1 when the record lies on the positive side of the split hyperplane
    // (sum of w[d] (x[d] - c[d]) above 0), else 2.
    int splitSide() const;
    // Squared distance of the record to the centre in distance units: a unit
    // that is not above 0 is replaced by the model's default unit of the
    // dimension; where that is 0 too, "Zero default distance unit at index
    // d." is written and the dimension adds nothing.
    double squaredDistance() const;
    // zelRBFBasis of the squared distance (distance out) and the valued
    // dimensions.
    double basisValue(double& distance) const;

    // ---- training (single-threaded by contract)
    // Centre, units, split weights and target variance from the statistics:
    // a field without records keeps its coordinates and units (a numeric
    // one gets split weight 0); a variance that is not above 0 keeps the
    // unit.
    void computeCentre();
    // 1 when the out-of-sample normalized RMS (fraction) exceeds the
    // in-sample one by more than 0.1; a side without records counts 0.
    int isOverfitted(double v) const;
    // 1 when the region should be split: 0 after 3244 when its out-of-sample
    // normalized error is not above the integer part of the model's accuracy
    // (a NaN error counts as accurate), or after 3245 when it is overfitted.
    // v is the root region's target variance; 0 skips the accuracy test.
    int needsSplit(double v) const;
    // 3247 for the root (six arguments), else 3246 (five); nothing while a
    // side has no records.
    void reportStatistics(double v) const;
    // Adds this region to result as a ZELDRegion (see the export table in
    // zel_rbf_region_errors.cc); parentId -1 is the root, -4 a quantile region
    // named "lower-upper". Leaves and quantile regions with out-of-sample
    // records (and v above 0) get the error measures, the maximum absolute
    // error being the larger of the absolute integer parts of the extreme
    // errors; every other region -1.0. The ZELDRegion's negative status is
    // returned.
    [[nodiscard]] short writeResultRegion(ZELDPredictionResult* result, int leaf, int parentId, double v,
                                          double lower, double upper) const;

    ZELRBFModel* model;               // not owned
    ZELArray<double>* splitWeights;   // owned
    ZELArray<double>* coordinates;    // owned
    ZELArray<double>* distanceUnits;  // owned
    double targetVariance;
    ZELRBFRegionStatistics statistics;
    ZELRBFRegionErrors errors;
    int id;
    int centreIndex;                  // in the network's centres; -1 for none
    double value;
    int needsUpdate;
    int isConstant;
};

#endif
