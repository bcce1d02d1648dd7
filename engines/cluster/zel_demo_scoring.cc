// engines/cluster/zel_demo_scoring.cc
// Scoring a record against the clusters of a loaded kernel.
#include <cfloat>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_result_records.h"

short ZELDemoClusteringKernel::scoreClusters(ZELArray<ZELDemoCluster*>*, int, int* newClusterMade) {
    if (newClusterMade != nullptr) *newClusterMade = 0;
    short code = 0;
    bool haveBest = false;
    const long n = clusters != nullptr ? clusters->size() : 0;
    for (long i = 0; i < n; ++i) {
        double a = 0.0;
        double b = 0.0;
        int comparable = 0;
        code = clusters->items[i]->condorcetScore(continuousFields, discreteNumericFields, categoricalFields, &a,
                                                  &b, &comparable);
        if (!comparable) {
            // The clusters share the field lists: no other cluster can
            // compare the record either.
            bestCondorcetValue = bestSimilarity = secondCondorcetValue = secondSimilarity = 0.0;
            bestClusterIndex = secondClusterIndex = -1;
            if (passNumber == 1 && ++noClusterWarnings <= 10) ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3135);
            return 1;
        }
        if (!haveBest) {
            bestCondorcetValue = a;
            bestSimilarity = b;
            bestClusterIndex = i;
            secondCondorcetValue = secondSimilarity = 0.0;
            secondClusterIndex = -1;
            haveBest = true;
        } else if (a >= bestCondorcetValue) {
            secondCondorcetValue = bestCondorcetValue;
            secondSimilarity = bestSimilarity;
            secondClusterIndex = bestClusterIndex;
            bestCondorcetValue = a;
            bestSimilarity = b;
            bestClusterIndex = i;
        } else if (secondClusterIndex == -1 || a > secondCondorcetValue) {
            secondCondorcetValue = a;
            secondSimilarity = b;
            secondClusterIndex = i;
        }
    }
    return code;
}

short ZELDemoClusteringKernel::scoreRecord(ZELModelAssignedCluster& out) {
    int newCluster = 0;
    const short code = scoreClusters(clusters, 1, &newCluster);
    out.clusterId1 = -1;
    out.clusterId1Set = 0;
    out.score1 = DBL_MIN;
    out.score1Set = 0;
    out.clusterId2 = -1;
    out.clusterId2Set = 0;
    out.score2 = DBL_MIN;
    out.score2Set = 0;
    out.confidence = DBL_MIN;
    out.confidenceSet = 0;
    if (code != 0) return 0;
    // D = 2B - A; the test fails for zero, negative and NaN values.
    const double d1 = 2.0 * bestSimilarity - bestCondorcetValue;
    const double d2 = 2.0 * secondSimilarity - secondCondorcetValue;
    if (d1 > 0) {
        out.clusterId1 = static_cast<int32_t>(bestClusterIndex);
        out.clusterId1Set = 1;
        out.score1 = bestSimilarity / d1;
        out.score1Set = 1;
    }
    if (d2 > 0) {
        out.clusterId2 = static_cast<int32_t>(secondClusterIndex);
        out.clusterId2Set = 1;
        out.score2 = secondSimilarity / d2;
        out.score2Set = 1;
    }
    if (out.score1Set && out.score2Set) {
        out.confidence = (bestCondorcetValue / d1 - secondCondorcetValue / d2 + 1.0) * 0.5;
        out.confidenceSet = 1;
    }
    return 0;
}
