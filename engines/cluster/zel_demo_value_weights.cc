// engines/cluster/zel_demo_value_weights.cc
#include "engines/cluster/zel_demo_value_weights.h"

#include <cmath>

#include "engines/cluster/zel_demo_field_stats.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"

namespace {

ZELArray<double>* newList(long n) { return new ZELArray<double>(0.0, n); }

}  // namespace

// Turns the similarity sum s and dissimilarity sum d of value j into weights. With s = 2 and d =
// 6, probability weighting stores 8 / 2 = 4; otherwise p = 0.25, and the lists get -log(0.25) =
// 1.386 and -log(0.75) = 0.288.
void ZELDemoValueWeights::store(long j, double s, double d) {
    if (isProbability()) {
        probabilityWeights->replaceAtPosition(j, s != 0.0 ? (s + d) / s : 0.0);
        return;
    }
    const double p = s + d != 0.0 ? s / (s + d) : 0.0;
    // Both logarithms are guarded: p = 0 or p = 1 would give an infinite weight, and 0.0 is stored
    // instead. If s and d are both 0, p is 0 and both weights come out as 0.
    similarityInformation->replaceAtPosition(j, p != 0.0 ? -std::log(p) : 0.0);
    dissimilarityInformation->replaceAtPosition(j, p != 1.0 ? -std::log(1.0 - p) : 0.0);
}

ZELDemoValueWeights::ZELDemoValueWeights(ZELDemoClusteringKernel* owner, const ZELDiscreteStatistics& statistics,
                                         long type, long position)
    : probabilityWeights(nullptr), similarityInformation(nullptr), dissimilarityInformation(nullptr),
      valueCount(statistics.frequencies != nullptr ? statistics.frequencies->size() : 0), weightingType(type),
      kernel(owner) {
    probabilityWeights = newList(valueCount);
    similarityInformation = newList(valueCount);
    dissimilarityInformation = newList(valueCount);
    if (isProbability()) {
        // P = N / g: the inverse share of the value among all records.
        double total = 0.0;
        // Summed in double, so large counts cannot overflow a long. Frequencies 2, 6 and 0 give a
        // total of 8 and the weights 4, 1.33 and 0.
        for (long j = 0; j < valueCount; ++j) total += static_cast<double>(statistics.frequencies->get(j));
        for (long j = 0; j < valueCount; ++j) {
            const long g = statistics.frequencies->get(j);
            probabilityWeights->replaceAtPosition(j, g != 0 ? total / static_cast<double>(g) : 0.0);
        }
        return;
    }
    short status = 0;
    ZELDemoCategoricalStats unweighted(status, owner, nullptr, statistics, 0);
    for (long j = 0; j < valueCount; ++j) {
        double s = 0.0;
        double d = 0.0;
        unweighted.valueSimilarity(j, valueCount, &s, &d, position);
        store(j, s, d);
    }
}

ZELDemoValueWeights::ZELDemoValueWeights(ZELDemoClusteringKernel* owner, double distanceUnit,
                                         const ZELDiscreteStatistics& statistics, const ZELField* field, long type,
                                         const ZELDemoSimilarityMatrix* matrix)
    : probabilityWeights(nullptr), similarityInformation(nullptr), dissimilarityInformation(nullptr),
      valueCount(statistics.frequencies != nullptr ? statistics.frequencies->size() : 0), weightingType(type),
      kernel(owner) {
    probabilityWeights = newList(valueCount);
    similarityInformation = newList(valueCount);
    dissimilarityInformation = newList(valueCount);
    short status = 0;
    ZELDemoDiscreteNumericStats unweighted(status, owner, nullptr, statistics, field, distanceUnit, 0);
    for (long j = 0; j < valueCount; ++j) {
        double s = 0.0;
        double d = 0.0;
        // Unlike the categorical case there is no shortcut from the frequencies: probability
        // weights also come from s and d, so similar neighbouring values influence them.
        unweighted.valueSimilarity(j, &s, &d, matrix);
        store(j, s, d);
    }
}

ZELDemoValueWeights::ZELDemoValueWeights(ZELDemoClusteringKernel* owner, double distanceUnit,
                                         const ZELContinuousStatistics& statistics, long type, long position,
                                         long firstBucket, long lastBucketOffset)
    : probabilityWeights(nullptr), similarityInformation(nullptr), dissimilarityInformation(nullptr),
      valueCount(statistics.numberOfBuckets), weightingType(type), kernel(owner) {
    // Two positions more than there are buckets, because the caller's range may reach past them.
    // With 10 buckets the positions are 0 to 11, so firstBucket must not be below 0 nor
    // lastBucketOffset above 1.
    probabilityWeights = newList(valueCount + 2);
    similarityInformation = newList(valueCount + 2);
    dissimilarityInformation = newList(valueCount + 2);
    short status = 0;
    ZELDemoContinuousStats unweighted(status, owner, nullptr, statistics, distanceUnit, 0);
    for (long b = firstBucket; b <= valueCount + lastBucketOffset; ++b) {
        const long f = statistics.getFrequency(b);
        if (f <= 0) {
            // An empty bucket has no mean, and computing one would divide by 0. Storing zeros
            // gives it weight 0 under either kind of weighting.
            store(b, 0.0, 0.0);
            continue;
        }
        // The bucket is represented by the mean of its values, not by its midpoint: a sum of 30
        // over 4 records is compared as 7.5.
        const double mean = statistics.getValuesSum(b) / static_cast<double>(f);
        double s = 0.0;
        double d = 0.0;
        unweighted.valueSimilarity(mean, &s, &d, position);
        store(b, s, d);
    }
}

// All three lists are created by every constructor, whatever the weighting type, and belong to
// this object; the kernel is only borrowed.
ZELDemoValueWeights::~ZELDemoValueWeights() {
    delete probabilityWeights;
    delete similarityInformation;
    delete dissimilarityInformation;
}
