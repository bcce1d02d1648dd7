// engines/cluster/zel_demo_scoring.cc
// Scoring a record against the clusters of a loaded kernel.
#include <cfloat>
#include <memory>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "kernel/data/zel_lookaside_buffer.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_result_records.h"

namespace {

// Finds the best and second-best cluster for a record and, in a training pass, puts the record
// into one. scoreClusters compares the record with the clusters and leaves the two winners in
// kernel members, which hold until the next record is scored; placeRecord then uses them to
// create, leave or join a cluster. scoreRecord takes the same path and turns the winners into a
// result structure. During a pass with fresh clusters, equal positions in clusters and newClusters
// mean the same cluster, and the code keeps both lists in step.
void countUp(ZELArray<long>* counts, long i) {
    if (counts != nullptr && i >= 0) counts->replaceAtPosition(i, counts->get(i) + 1);
}

}  // namespace

short ZELDemoClusteringKernel::scoreClusters(int assignMode, int* newClusterMade) {
    int newCluster = 0;
    if (newClusterMade != nullptr) *newClusterMade = 0;
    // Unless both hold, the call only scores: no cluster is created or changed.
    const bool mining = trainingRun != 0 && passNumber > 0;
    const bool preAssigned = assignMode == 4;
    // Leaves before the best values are reset, so after this return they still belong to an
    // earlier record.
    if (mining && scoringVariant == 2 && passNumber == 1 && assignMode == 2 && updatableField != nullptr) {
        double previous = -1.0;
        if (updatableField->getRealValue(previous) && previous >= 0) return 0;   // placed already
    }
    // Records go into the fresh clusters if the pass has them, while scoring below runs against
    // the old ones.
    ZELArray<ZELDemoCluster*>* working = mining && mode == 0 && newClusters != nullptr ? newClusters : clusters;
    if (mining) {
        // Per kernel: the value a new cluster starts with.
        halfFieldCount = 0.5 * static_cast<double>(zeldemo::sizeOf(continuousFields) +
                                                   zeldemo::sizeOf(discreteNumericFields) +
                                                   zeldemo::sizeOf(categoricalFields));
        // A first record of a run meets no cluster: nothing of the previous
        // record may stand as its best.
        bestCondorcetValue = bestSimilarity = secondCondorcetValue = secondSimilarity = 0.0;
        bestClusterIndex = secondClusterIndex = -1;
    }
    short code = 0;
    bool haveBest = false;
    const long n = clusters != nullptr ? clusters->size() : 0;
    // The record's values are read once here and reused for each cluster in the loop.
    recordValues.read(continuousFields, discreteNumericFields, categoricalFields);
    for (long i = 0; i < n; ++i) {
        // In variant 2 a cluster with no records counted cannot win, but it keeps its position, so
        // the other indexes stay valid.
        if (mining && mode == 0 && scoringVariant == 2 && clusterRecordCounts != nullptr &&
            clusterRecordCounts->get(i) == 0) {
            continue;
        }
        double a = 0.0;
        double b = 0.0;
        int comparable = 0;
        code = clusters->items[i]->condorcetScore(recordValues, &a, &b, &comparable);
        if (!comparable) {
            // The clusters share the field lists: no other cluster can
            // compare the record either.
            bestCondorcetValue = bestSimilarity = secondCondorcetValue = secondSimilarity = 0.0;
            bestClusterIndex = secondClusterIndex = -1;
            // The counter rises in the first pass alone, and no more than ten records are
            // reported.
            if (passNumber == 1 && ++noClusterWarnings <= 10) ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3135);
            if (scoringVariant == 2 && passNumber > 0 && lookasideBuffer != nullptr) {
                (void)lookasideBuffer->writeRecordToUpdatableBuffer();
            }
            // Positive, so a training pass carries on with the next record.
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
            // The old best moves down before it is overwritten. A tie goes to the later cluster:
            // values 2, 5, 5 make index 2 the best and index 1 the second.
            secondCondorcetValue = bestCondorcetValue;
            secondSimilarity = bestSimilarity;
            secondClusterIndex = bestClusterIndex;
            bestCondorcetValue = a;
            bestSimilarity = b;
            bestClusterIndex = i;
        } else if (secondClusterIndex == -1 || a > secondCondorcetValue) {
            // While there is no second, any value is accepted, even a negative one; after that a
            // tie keeps the earlier cluster.
            secondCondorcetValue = a;
            secondSimilarity = b;
            secondClusterIndex = i;
        }
    }
    if (!mining) return code;
    return placeRecord(working, assignMode, preAssigned, newCluster, newClusterMade);
}

short ZELDemoClusteringKernel::placeRecord(ZELArray<ZELDemoCluster*>* working, int assignMode, bool preAssigned,
                                           int& newCluster, int* newClusterMade) {
    short code = 0;
    if (assignMode == 1 || assignMode == 2) {
        // Once the maximum number of clusters is reached, a record joins its best cluster even if
        // the value is 0 or less.
        if ((haveBestCluster() && bestCondorcetValue > 0) || clusters->size() >= maxNumberOfClusters) {
            if (scoringVariant == 3 && working != clusters && bestClusterIndex >= 0 &&
                bestClusterIndex < working->size()) {
                // Variant 3 takes the values again from the fresh cluster, which holds only what
                // this pass has put there so far. The chosen index does not change.
                double a = 0.0, b = 0.0;
                int comparable = 0;
                (void)working->get(bestClusterIndex)->condorcetScore(continuousFields, discreteNumericFields,
                                                                     categoricalFields, &a, &b, &comparable);
                bestCondorcetValue = a;
                bestSimilarity = b;
            }
        } else if (assignMode == 1) {
            auto make = [this](short& status) {
                return new ZELDemoCluster(status, continuousFields, discreteNumericFields, categoricalFields,
                                          suppContinuousFields, suppDiscreteNumericFields, suppCategoricalFields,
                                          continuousDistanceUnits, discreteDistanceUnits, this);
            };
            short status = 0;
            std::unique_ptr<ZELDemoCluster> made(make(status));
            if (status < 0) return status;
            working->addAsLast(made.release());
            if (working != clusters) {
                // The new cluster also joins the list used for scoring. Later records of this pass
                // can then find it, and positions stay equal in both lists.
                std::unique_ptr<ZELDemoCluster> twin(make(status));
                if (status < 0) return status;
                clusters->addAsLast(twin.release());
            }
            // With 6 active fields both values start at 3, so 2 * 3 - 3 = 3 and the score is 3 / 3
            // = 1.
            bestCondorcetValue = bestSimilarity = halfFieldCount;
            bestClusterIndex = working->size() - 1;
        } else {
            // Mode 2 creates nothing itself: it reports that the record needs a new cluster.
            newCluster = 1;
            if (newClusterMade != nullptr) *newClusterMade = 1;
        }
    }
    // Reached, for example, when assignMode 4 meets an empty cluster list; there is no index to
    // place the record by.
    if (bestClusterIndex < 0 && !newCluster) return 1;

    bool stayed = false;
    bool moved = false;
    const bool secondPassCase = mode == 0 && scoringVariant == 2 && passNumber >= 2 && !preAssigned &&
                                updatableField != nullptr;
    if (secondPassCase) {
        // The cluster number from the pass before, read here because the lines below overwrite it.
        // The value -2 marks a record that was waiting for a new cluster.
        const long previous = static_cast<long>(updatableField->value);
        if (newCluster) {
            updatableField->value = -2.0;
            moved = previous != -2;
        } else {
            updatableField->value = static_cast<double>(bestClusterIndex);
            moved = previous != bestClusterIndex && previous != -2;
        }
        stayed = !moved;
        // The record leaves its old cluster before it joins another, so it is not counted in both.
        // The range test keeps out negative marks.
        if (moved && previous >= 0 && previous < working->size()) {
            const short removed = working->get(previous)->removeRecord(
                continuousFields, discreteNumericFields, categoricalFields, suppContinuousFields,
                suppDiscreteNumericFields, suppCategoricalFields);
            if (removed < 0) return removed;
            countUp(clusterMoveCounts, previous);
        }
    }
    // A record that stayed is in its cluster already, and adding it again would count it twice.
    if ((moved || !secondPassCase) && !newCluster && bestClusterIndex < working->size()) {
        ZELDemoCluster* target = working->get(bestClusterIndex);
        const short added = target->addRecord(continuousFields, discreteNumericFields, categoricalFields,
                                              suppContinuousFields, suppDiscreteNumericFields, suppCategoricalFields);
        if (added < 0) return added;
        target->topRecords.offer(bestCondorcetValue, categoricalFields, discreteNumericFields, continuousFields);
        // The cluster used for scoring takes the record as well, so it influences how the rest of
        // the pass is scored.
        if (working != clusters && bestClusterIndex < clusters->size()) {
            const short twin = clusters->get(bestClusterIndex)->addRecord(
                continuousFields, discreteNumericFields, categoricalFields, suppContinuousFields,
                suppDiscreteNumericFields, suppCategoricalFields);
            if (twin < 0) return twin;
        }
    }
    // Stores the placement for the next pass to compare with. A record that stayed is not written
    // again.
    if (scoringVariant == 2 && !stayed && !preAssigned && updatableField != nullptr && lookasideBuffer != nullptr) {
        if (!newCluster) countUp(clusterRecordCounts, bestClusterIndex);
        updatableField->value = newCluster ? -2.0 : static_cast<double>(bestClusterIndex);
        updatableField->setValidity(1);
        code = lookasideBuffer->writeRecordToUpdatableBuffer();
    }
    return code;
}

short ZELDemoClusteringKernel::scoreRecord(ZELModelAssignedCluster& out) {
    const short code = scoreClusters(1, nullptr);   // scoring makes no cluster to report
    // The result is set to empty first, so a record that could not be scored goes back with its
    // flags at 0.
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
    // A record without a usable score is no failure to the caller; the flags tell it.
    if (code != 0) return 0;
    // D = 2B - A; the test fails for zero, negative and NaN values.
    const double d1 = 2.0 * bestSimilarity - bestCondorcetValue;
    const double d2 = 2.0 * secondSimilarity - secondCondorcetValue;
    // A = 2 and B = 3 give D = 4 and the score 0.75.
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
    // Needs both clusters: with a single one the second values are 0, D is 0 and the confidence
    // stays unset. Ratios 0.5 and 0.2 give 0.65.
    if (out.score1Set && out.score2Set) {
        out.confidence = (bestCondorcetValue / d1 - secondCondorcetValue / d2 + 1.0) * 0.5;
        out.confidenceSet = 1;
    }
    return 0;
}
