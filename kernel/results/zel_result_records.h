// kernel/results/zel_result_records.h
// The three result records that every scoring engine fills in its fetch, for
// every library of both database builds. Each value has its own flag: 1 when
// the value is set, 0 when not; serializers write only set values.
// Plain structs with fixed-width flags: engines include this header without
// any of the database layers (NBX, Oracle).
#ifndef ZEL_RESULT_RECORDS_H
#define ZEL_RESULT_RECORDS_H

#include <cstdint>

struct ZELModelPredictedClass {
    // Predicted class; owned by the engine and replaced at its next fetch.
    const char* classLabel = nullptr;
    int32_t classLabelSet = 0;
    double confidence = 0.0;
    int32_t confidenceSet = 0;
};

struct ZELModelAssignedCluster {
    int32_t clusterId1 = 0;      // best cluster
    int32_t clusterId1Set = 0;
    double score1 = 0.0;
    int32_t score1Set = 0;
    int32_t clusterId2 = 0;      // second-best cluster
    int32_t clusterId2Set = 0;
    double score2 = 0.0;
    int32_t score2Set = 0;
    double confidence = 0.0;
    int32_t confidenceSet = 0;
};

struct ZELModelPredictedValue {
    double predictedValue = 0.0;
    int32_t predictedValueSet = 0;
    double lowerQuantile = 0.0;  // label of the lower quantile
    int32_t lowerQuantileSet = 0;
    double upperQuantile = 0.0;  // label of the upper quantile
    int32_t upperQuantileSet = 0;
    int32_t regionId = 0;        // region of an RBF model
    int32_t regionIdSet = 0;
};

#endif
