// engines/cluster/zel_demo_centers.cc
// The centre fields of a demographic clustering model and the centre vector
// of a cluster, in the same order: continuous fields (mapped through the
// population's smallest and largest value), discrete numeric fields
// (through the smallest and largest known value), then one entry per value
// of each categorical field.
#include <algorithm>
#include <memory>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/data/zel_numeric_field.h"

namespace {

using zeldemo::sizeOf;

// Builds the two sides of a cluster centre: normalizedCenterFields describes the entries, and
// clusterCenterVector gives their values for one cluster. Entry k of one list belongs to entry k
// of the other, so both walk the three kinds of field in the same order, and a categorical field
// takes as many places as it has values. The vector holds plain means and shares; the mapping of a
// numeric field's smallest value to 0 and largest to 1 sits in the field objects that rangeField
// makes. The caller owns both returned lists.
ZELDNormalizedField* rangeField(const ZELField* field, double smallest, double largest) {
    auto normalized = std::make_unique<ZELDNormalizedField>();
    normalized->setField(field);
    normalized->setNumMap(smallest, 0.0);
    normalized->setNumMap(largest, 1.0);
    return normalized.release();
}

// Adds up as double, so that dividing a frequency by the sum gives a fraction and not a whole
// number.
double frequencySum(const ZELDiscreteStatistics& statistics) {
    double sum = 0.0;
    for (long j = 0; j < sizeOf(statistics.frequencies); ++j) sum += static_cast<double>(statistics.frequencies->get(j));
    return sum;
}

}  // namespace

ZELArray<ZELDNormalizedField*>* ZELDemoClusteringKernel::normalizedCenterFields() const {
    auto list = std::make_unique<ZELArray<ZELDNormalizedField*>>(nullptr, 2);
    auto guard = [](ZELArray<ZELDNormalizedField*>* l) { zeldemo::deleteEach(l); };
    // The guard frees the entries together with the list if something throws halfway; a plain
    // unique_ptr would free just the array.
    std::unique_ptr<ZELArray<ZELDNormalizedField*>, decltype(guard)> owned(list.release(), guard);
    for (long i = 0; i < sizeOf(continuousFields); ++i) {
        const ZELDemoContinuousStats* stats =
            populationCluster != nullptr && populationCluster->continuousStats != nullptr
                ? populationCluster->continuousStats->get(i)
                : nullptr;
        // The range is taken from the population and not from one cluster, so the centres of
        // different clusters share one scale.
        const double smallest = stats != nullptr ? stats->statistics.minimumValue : 0.0;
        const double largest = stats != nullptr ? stats->statistics.maximumValue : 0.0;
        owned->addAsLast(rangeField(continuousFields->get(i), smallest, largest));
    }
    for (long i = 0; i < sizeOf(discreteNumericFields); ++i) {
        const ZELNumericField* field = discreteNumericFields->get(i);
        std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
        double smallest = 0.0;
        double largest = 0.0;
        for (long j = 0; j < sizeOf(values.get()); ++j) {
            const double v = values->get(j);
            // The first value sets both bounds. Comparing with the initial 0.0 would pull the
            // range down: values 3, 5 and 9 have to give 3 to 9, not 0 to 9.
            smallest = j == 0 ? v : std::min(smallest, v);
            largest = j == 0 ? v : std::max(largest, v);
        }
        owned->addAsLast(rangeField(field, smallest, largest));
    }
    for (long i = 0; i < sizeOf(categoricalFields); ++i) {
        const ZELField* field = categoricalFields->get(i);
        // The value texts are copies of the caller's.
        auto texts = [](ZELArray<char*>* l) { zeldemo::deleteEachArray(l); };
        std::unique_ptr<ZELArray<char*>, decltype(texts)> values(field->getAllStringValues(), texts);
        // A field with three values adds three entries, matching the three shares
        // clusterCenterVector adds for it.
        for (long j = 0; j < sizeOf(values.get()); ++j) {
            auto normalized = std::make_unique<ZELDNormalizedField>();
            normalized->setField(field);
            normalized->linkToCategory(values->get(j));
            owned->addAsLast(normalized.release());
        }
    }
    return owned.release();
}

ZELArray<double>* ZELDemoClusteringKernel::clusterCenterVector(const ZELDemoCluster& cluster) const {
    auto vector = std::make_unique<ZELArray<double>>(0.0, 2);
    for (long i = 0; i < sizeOf(continuousFields); ++i) {
        const ZELDemoContinuousStats* stats = cluster.continuousStats != nullptr ? cluster.continuousStats->get(i) : nullptr;
        // A missing statistics object still adds an entry, because skipping it would shift the
        // entries of the fields behind it.
        vector->addAsLast(stats != nullptr ? stats->statistics.getMean() : 0.0);
    }
    for (long i = 0; i < sizeOf(discreteNumericFields); ++i) {
        std::unique_ptr<ZELArray<double>> values(discreteNumericFields->get(i)->getAllRealValues());
        const ZELDemoDiscreteNumericStats* stats =
            cluster.discreteNumericStats != nullptr ? cluster.discreteNumericStats->get(i) : nullptr;
        double weighted = 0.0;
        double total = 0.0;
        for (long j = 0; stats != nullptr && j < sizeOf(values.get()); ++j) {
            const double g = static_cast<double>(stats->statistics.frequencies != nullptr
                                                     ? stats->statistics.frequencies->get(j)
                                                     : 0);
            // The mean weighted by frequency: values 1, 2 and 4 seen 2, 1 and 1 times give 8 over
            // 4, so 2.0.
            weighted += values->get(j) * g;
            total += g;
        }
        // The test on total avoids a division by zero for a cluster that has counted no value of
        // the field.
        vector->addAsLast(sizeOf(values.get()) > 0 && total >= 1.0 ? weighted / total : 0.0);
    }
    for (long i = 0; i < sizeOf(categoricalFields); ++i) {
        const long m = categoricalFields->get(i)->getNbValues();
        const ZELDemoCategoricalStats* stats =
            cluster.categoricalStats != nullptr ? cluster.categoricalStats->get(i) : nullptr;
        const double total = stats != nullptr ? frequencySum(stats->statistics) : 0.0;
        for (long j = 0; j < m; ++j) {
            const double g = stats != nullptr && stats->statistics.frequencies != nullptr
                                 ? static_cast<double>(stats->statistics.frequencies->get(j))
                                 : 0.0;
            // Each entry is the share of one value: frequencies 6, 3 and 1 give 0.6, 0.3 and 0.1.
            // With nothing counted, m zeros are added and the positions still match.
            vector->addAsLast(total >= 1.0 ? g / total : 0.0);
        }
    }
    return vector.release();
}
