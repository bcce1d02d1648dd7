// engines/cluster/zel_demo_value_weights.h
// ZELDemoValueWeights: the value weights of one field of a demographic
// clustering model, built by the kernel's set-up from the field's
// population statistics and owned by the kernel.
//
// Probability types (2 prob, 4 compProb) fill P: the inverse share of the
// value among all records, so a match on a rare value counts more. The
// information types (1 info, 3 compInfo) fill S = -ln p and D = -ln(1 - p),
// p being the chance that a random record is similar to the value (0 where
// p is 0 or 1 respectively). Lists are indexed by value index, or by
// histogram bucket for a continuous field; entries without weights are 0.
//
// Building compares through temporary unweighted statistics objects and so
// needs the kernel's value matrices and similarity tables made first.
#ifndef ZEL_DEMO_VALUE_WEIGHTS_H
#define ZEL_DEMO_VALUE_WEIGHTS_H

#include "kernel/foundation/zel_array.h"

class ZELField;
class ZELDiscreteStatistics;
class ZELContinuousStatistics;
class ZELDemoClusteringKernel;
class ZELDemoSimilarityMatrix;

class ZELDemoValueWeights {
public:
    // Categorical field at position in the kernel's categorical list.
    ZELDemoValueWeights(ZELDemoClusteringKernel* kernel, const ZELDiscreteStatistics& statistics,
                        long weightingType, long position);
    // Discrete numeric field with its value similarity matrix.
    ZELDemoValueWeights(ZELDemoClusteringKernel* kernel, double distanceUnit,
                        const ZELDiscreteStatistics& statistics, const ZELField* field, long weightingType,
                        const ZELDemoSimilarityMatrix* matrix);
    // Continuous field at position in the kernel's continuous list; the
    // buckets from firstBucket to n + lastBucketOffset get weights.
    ZELDemoValueWeights(ZELDemoClusteringKernel* kernel, double distanceUnit,
                        const ZELContinuousStatistics& statistics, long weightingType, long position,
                        long firstBucket, long lastBucketOffset);
    ~ZELDemoValueWeights();
    ZELDemoValueWeights(const ZELDemoValueWeights&) = delete;
    ZELDemoValueWeights& operator=(const ZELDemoValueWeights&) = delete;

    bool isProbability() const { return weightingType == 2 || weightingType == 4; }

    ZELArray<double>* probabilityWeights;        // P; owned
    ZELArray<double>* similarityInformation;     // S; owned
    ZELArray<double>* dissimilarityInformation;  // D; owned
    long valueCount;
    long weightingType;
    ZELDemoClusteringKernel* kernel;

private:
    // Stores the weights of index j from its (s, d): P = (s + d) / s, or
    // S and D from p = s / (s + d).
    void store(long j, double s, double d);
};

#endif
