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

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"

class ZELRBFModel;

// The training records of one region (empty in application mode).
class ZELRBFRegionStatistics {
public:
    explicit ZELRBFRegionStatistics(ZELRBFModel* model);
    ~ZELRBFRegionStatistics();
    ZELRBFRegionStatistics(const ZELRBFRegionStatistics&) = delete;
    ZELRBFRegionStatistics& operator=(const ZELRBFRegionStatistics&) = delete;

    // Frees every statistics object and list (weightedSums stays).
    void releaseStatistics();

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
