// engines/cluster/zel_demo_cluster.cc
#include "engines/cluster/zel_demo_cluster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_status.h"

namespace {

using zeldemo::deleteEach;
using zeldemo::sizeOf;

// Keeps what a cluster knows about its records, as one statistics object per field in six lists
// for active and supplementary fields. addRecord and removeRecord keep these in step with the
// membership, condorcetScore compares a record with them, quality1 rates the cluster by its own
// contents, and mergeWith adds another cluster. Position i means the same field in the statistics,
// Condorcet values, weights and matrices, so callers must keep the field order used at
// construction. ZELDemoTopRecords separately holds the records with the highest offered values,
// sorted downwards.
ZELDemoValueWeights* weightAt(const ZELArray<ZELDemoValueWeights*>* weights, long i) {
    return weights != nullptr ? weights->get(i) : nullptr;
}

// The statistics at i, or empty statistics for a missing entry.
const ZELDiscreteStatistics& discreteAt(const ZELArray<ZELDiscreteStatistics*>* list, long i,
                                        const ZELDiscreteStatistics& empty) {
    // The result refers either into the list or to the caller's empty object, so that object must
    // outlive the reference. A null list is treated like a list of missing entries.
    const ZELDiscreteStatistics* s = list != nullptr ? list->get(i) : nullptr;
    return s != nullptr ? *s : empty;
}

const ZELContinuousStatistics& continuousAt(const ZELArray<ZELContinuousStatistics*>* list, long i,
                                            const ZELContinuousStatistics& empty) {
    const ZELContinuousStatistics* s = list != nullptr ? list->get(i) : nullptr;
    return s != nullptr ? *s : empty;
}

// An empty continuous statistics object shaped like the field's own.
ZELDemoContinuousStats* emptyLike(short& status, ZELDemoClusteringKernel* kernel, const ZELNumericField* field,
                                  ZELDemoValueWeights* weights, double unit, long weighted) {
    // Picks one of three shapes: no buckets when the field has no statistics, the field's explicit
    // bucket limits when it has some, and otherwise equally wide buckets. Only the shape is taken
    // over, not the field's counts.
    const ZELContinuousStatistics* own = field != nullptr ? field->contStatistics : nullptr;
    if (own == nullptr) return new ZELDemoContinuousStats(status, kernel, 0, 0.0, 0.0, 0.0, 0.0, 0.0, weights, unit, weighted);
    if (own->bucketLimits != nullptr && own->bucketLimits->size() > 0) {
        return new ZELDemoContinuousStats(status, kernel, own->bucketLimits, own->widthUnit, own->minimumValue,
                                          own->maximumValue, weights, unit, weighted);
    }
    // The common width is read off bucket 1: limits of 10 and 15 give a width of 5.
    double lo = 0.0;
    double hi = 0.0;
    own->getBucketLimits(1, lo, hi);
    return new ZELDemoContinuousStats(status, kernel, own->numberOfBuckets, hi - lo, own->lowestLimit,
                                      own->highestLimit, own->minimumValue, own->maximumValue, weights, unit,
                                      weighted);
}

// A new list of count statistics objects made by make(status, i, weights,
// weighted), and, when values is given, a list of one Condorcet value 0.0
// per object. The worst construction status is kept.
template <class S, class Make>
ZELArray<S*>* makeStatistics(short& status, long count, const ZELArray<ZELDemoValueWeights*>* weighting,
                             ZELArray<double>** values, Make make) {
    // The caller owns the new list and, when asked for, the list of values. Both get exactly count
    // entries, so an index valid in one is valid in the other.
    auto* list = new ZELArray<S*>(nullptr, count);
    if (values != nullptr) *values = new ZELArray<double>(0.0, count);
    for (long i = 0; i < count; ++i) {
        short built = 0;
        ZELDemoValueWeights* weights = weightAt(weighting, i);
        // The weighted flag follows the weights object of the single field, so a cluster can mix
        // weighted and unweighted fields.
        list->addAsLast(make(built, i, weights, weights != nullptr ? 1L : 0L));
        if (values != nullptr) (*values)->addAsLast(0.0);
        // A failed construction does not stop the loop. The lists stay complete and aligned by
        // index, and the caller learns of the failure through status.
        status = zelWorseStatus(status, built);
    }
    return list;
}

// The kernel's value weighting lists when it uses value weighting.
struct Weighting {
    // The three lists are borrowed from the kernel and not freed here. They stay null without a
    // kernel or with value weighting switched off, and weightAt then yields null for every field,
    // which makes its statistics unweighted.
    const ZELArray<ZELDemoValueWeights*>* categorical = nullptr;
    const ZELArray<ZELDemoValueWeights*>* discrete = nullptr;
    const ZELArray<ZELDemoValueWeights*>* continuous = nullptr;
    explicit Weighting(const ZELDemoClusteringKernel* kernel) {
        if (kernel == nullptr || !kernel->useValueWeighting) return;
        categorical = kernel->categoricalValueWeighting;
        discrete = kernel->discreteNumericValueWeighting;
        continuous = kernel->continuousValueWeighting;
    }
};

// Adds the other's frequency of every value index to the statistics.
void mergeFrequencies(ZELDiscreteStatistics& into, const ZELDiscreteStatistics& other) {
    // The loop runs to the end of the longer list. With two counts here and three in the other,
    // indexes 0 to 2 are updated, so a value that only the other cluster has met is passed on as
    // well.
    const long n = std::max(sizeOf(into.frequencies), sizeOf(other.frequencies));
    for (long j = 0; j < n; ++j) {
        into.update(j, 1, other.frequencies != nullptr ? other.frequencies->get(j) : 0);
    }
}

}  // namespace

// ---- top records --------------------------------------------------------------------

ZELDemoTopRecords::ZELDemoTopRecords() : count(0) {
    // The entries form a doubly linked list whose links are slot numbers. Slot 0 with the highest
    // possible value and slot maxEntries + 1 with the lowest are fixed ends, so a real entry
    // always has a neighbour on both sides and linking needs no special case for an empty list.
    // The other slots start as null, which the destructor relies on to tell used from unused ones.
    for (Entry*& slot : slots) slot = nullptr;
    slots[0] = new Entry{HUGE_VAL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, maxEntries + 1};
    slots[maxEntries + 1] = new Entry{-HUGE_VAL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1};
}

ZELDemoTopRecords::~ZELDemoTopRecords() {
    for (Entry*& slot : slots) {
        // Slots that were never filled are null, and freeValues reads through the pointer without
        // a test.
        if (slot != nullptr) freeValues(slot);
        delete slot;
        slot = nullptr;
    }
}

// Frees what the entry holds but keeps the entry and its links. The pointers are set to null
// afterwards, so the entry can be filled again or freed a second time without harm.
void ZELDemoTopRecords::freeValues(Entry* entry) {
    if (entry->categoricalValues != nullptr) {
        // The texts were made by fill with new[], so each one has to be deleted as an array before
        // its list goes.
        for (long i = 0; i < entry->categoricalValues->size(); ++i) delete[] entry->categoricalValues->get(i);
    }
    delete entry->categoricalValues;
    delete entry->discreteNumericValues;
    delete entry->continuousValues;
    delete entry->categoricalValid;
    delete entry->discreteNumericValid;
    delete entry->continuousValid;
    entry->categoricalValues = nullptr;
    entry->discreteNumericValues = entry->continuousValues = nullptr;
    entry->categoricalValid = entry->discreteNumericValid = entry->continuousValid = nullptr;
}

// Stores the values the fields show at the time of the call, so it must run while the offered
// record is still the current one. Old contents are released first, which lets offer reuse a full
// entry.
void ZELDemoTopRecords::fill(Entry* entry, double value, const ZELArray<ZELField*>* categorical,
                             const ZELArray<ZELNumericField*>* discreteNumeric,
                             const ZELArray<ZELNumericField*>* continuous) {
    freeValues(entry);
    entry->value = value;
    entry->categoricalValues = new ZELArray<char*>(nullptr, sizeOf(categorical));
    entry->categoricalValid = new ZELArray<long>(0, sizeOf(categorical));
    for (long i = 0; i < sizeOf(categorical); ++i) {
        const char* text = nullptr;
        int valid = categorical->get(i)->getStringValue(text);
        char* copy = nullptr;
        if (valid && text != nullptr) {
            // The entry needs its own copy, because the text belongs to the field and the entry
            // outlives the current record.
            copy = new char[std::strlen(text) + 1];
            std::strcpy(copy, text);
        }
        entry->categoricalValues->replaceAtPosition(i, copy);
        // The flag is kept apart from the text: a null copy alone would not tell an invalid value
        // from a valid one without text.
        entry->categoricalValid->replaceAtPosition(i, valid ? 1 : 0);
    }
    // Takes the two list pointers by reference, because it creates the lists and the entry has to
    // receive them.
    auto reals = [](const ZELArray<ZELNumericField*>* fields, ZELArray<double>*& values, ZELArray<long>*& valid) {
        values = new ZELArray<double>(0.0, sizeOf(fields));
        valid = new ZELArray<long>(0, sizeOf(fields));
        for (long i = 0; i < sizeOf(fields); ++i) {
            double x = 0.0;
            int ok = fields->get(i)->getRealValue(x);
            // An invalid value is stored as 0.0, and the flag in the other list tells it from a
            // real zero.
            values->replaceAtPosition(i, ok ? x : 0.0);
            valid->replaceAtPosition(i, ok ? 1 : 0);
        }
    };
    reals(discreteNumeric, entry->discreteNumericValues, entry->discreteNumericValid);
    reals(continuous, entry->continuousValues, entry->continuousValid);
}

// Joins the two neighbours and marks the entry as unlinked with -1. It must not be called for an
// end slot, whose own link of -1 would be used as an index.
void ZELDemoTopRecords::unlink(long slot) {
    Entry* entry = slots[slot];
    slots[entry->previous]->next = entry->next;
    slots[entry->next]->previous = entry->previous;
    entry->previous = entry->next = -1;
}

// The entry has to be unlinked or new. With the order 0, 2, tail, linking slot 1 before slot 2
// sets its links to 0 and 2, then points slot 0 forward and slot 2 back to slot 1.
void ZELDemoTopRecords::linkBefore(long slot, long before) {
    Entry* entry = slots[slot];
    Entry* after = slots[before];
    entry->previous = after->previous;
    entry->next = before;
    // Has to come before the next line, which overwrites the old predecessor in after->previous.
    slots[after->previous]->next = slot;
    after->previous = slot;
}

// Keeps at most maxEntries records, the ones with the highest values. It first finds the place by
// value and then either uses a free slot or recycles the slot of the lowest entry.
void ZELDemoTopRecords::offer(double value, const ZELArray<ZELField*>* categorical,
                              const ZELArray<ZELNumericField*>* discreteNumeric,
                              const ZELArray<ZELNumericField*>* continuous) {
    const long tail = maxEntries + 1;
    // When full, a value below the lowest one held is turned away before anything is copied. An
    // equal value passes and takes the place of that lowest entry.
    if (count == maxEntries && value < slots[slots[tail]->previous]->value) return;
    // The first entry whose value is at most the new one: an equal value goes
    // before the held one.
    long at = slots[0]->next;
    while (at != tail && slots[at]->value > value) at = slots[at]->next;
    // Free slots are used in the order 1, 2, 3 and so on. The slot number therefore says nothing
    // about the rank, which comes from the links alone.
    if (count < maxEntries) {
        ++count;
        slots[count] = new Entry{value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, -1};
        fill(slots[count], value, categorical, discreteNumeric, continuous);
        linkBefore(count, at);
        return;
    }
    const long lowest = slots[tail]->previous;
    // With room for three and 9, 7, 5 held, an offered 8 overwrites the entry of 5, which then
    // moves before 7 and leaves 9, 8, 7. The place was searched before this line because the fill
    // changes the value the search compares.
    fill(slots[lowest], value, categorical, discreteNumeric, continuous);
    // An offered 6 belongs exactly where 5 stood, so the links can stay. Moving the entry before
    // itself would break the list.
    if (at != lowest) {
        unlink(lowest);
        linkBefore(lowest, at);
    }
}

// The index is a rank, 0 for the highest value, and not a slot number. It walks the links from the
// top and gives null outside 0 to count - 1. The entry stays owned by this object, and a later
// offer may overwrite it.
const ZELDemoTopRecords::Entry* ZELDemoTopRecords::at(long i) const {
    if (i < 0 || i >= count) return nullptr;
    long slot = slots[0]->next;
    for (long k = 0; k < i; ++k) slot = slots[slot]->next;
    return slots[slot];
}

// ---- cluster ------------------------------------------------------------------------

void ZELDemoCluster::clearMembers(ZELDemoClusteringKernel* owner) {
    // Overwrites the pointers without freeing anything, so it belongs at the start of a
    // constructor, before the first list is made. On a cluster already in use it would lose all
    // its statistics.
    recordCount = 0;
    startRecordCount = 0;
    lastCondorcetValue = 0.0;
    lastSimilarity = 0.0;
    totalSimilarity = 0.0;
    totalComparison = 0.0;
    quality = 0.0;
    kernel = owner;
    discreteNumericStats = nullptr;
    categoricalStats = nullptr;
    continuousStats = nullptr;
    suppDiscreteNumericStats = nullptr;
    suppCategoricalStats = nullptr;
    suppContinuousStats = nullptr;
    categoricalCondorcetValues = nullptr;
    discreteNumericCondorcetValues = nullptr;
    continuousCondorcetValues = nullptr;
}

// Builds a cluster from existing statistics. The lengths of the statistics lists decide how many
// objects are made, and a missing entry becomes empty statistics, so positions are kept. The
// record count is not part of the lists and stays 0 here.
ZELDemoCluster::ZELDemoCluster(short& status, const ZELArray<ZELContinuousStatistics*>* continuousStatistics,
                               const ZELArray<ZELDiscreteStatistics*>* discreteNumericStatistics,
                               const ZELArray<ZELDiscreteStatistics*>* categoricalStatistics,
                               const ZELArray<ZELContinuousStatistics*>* suppContinuousStatistics,
                               const ZELArray<ZELDiscreteStatistics*>* suppDiscreteNumericStatistics,
                               const ZELArray<ZELDiscreteStatistics*>* suppCategoricalStatistics,
                               const ZELArray<ZELNumericField*>* discreteNumericFields,
                               const ZELArray<ZELNumericField*>* suppDiscreteNumericFields,
                               const ZELArray<double>* continuousDistanceUnits,
                               const ZELArray<double>* discreteDistanceUnits, ZELDemoClusteringKernel* owner) {
    status = 0;
    clearMembers(owner);
    const Weighting weighting(owner);
    const ZELDiscreteStatistics emptyDiscrete;
    const ZELContinuousStatistics emptyContinuous;
    // A distance unit of -1.0 stands for none given, the same value the supplementary fields get
    // below.
    auto unit = [](const ZELArray<double>* units, long i) { return units != nullptr ? units->get(i) : -1.0; };
    auto fieldAt = [](const ZELArray<ZELNumericField*>* fields, long i) -> const ZELField* {
        return fields != nullptr ? fields->get(i) : nullptr;
    };
    // Only the active fields get a list of Condorcet values, since quality1 computes such values
    // for them alone.
    categoricalStats = makeStatistics<ZELDemoCategoricalStats>(
        status, sizeOf(categoricalStatistics), weighting.categorical, &categoricalCondorcetValues,
        [&](short& built, long i, ZELDemoValueWeights* w, long weighted) {
            return new ZELDemoCategoricalStats(built, owner, w, discreteAt(categoricalStatistics, i, emptyDiscrete),
                                               weighted);
        });
    discreteNumericStats = makeStatistics<ZELDemoDiscreteNumericStats>(
        status, sizeOf(discreteNumericStatistics), weighting.discrete, &discreteNumericCondorcetValues,
        [&](short& built, long i, ZELDemoValueWeights* w, long weighted) {
            return new ZELDemoDiscreteNumericStats(built, owner, w,
                                                   discreteAt(discreteNumericStatistics, i, emptyDiscrete),
                                                   fieldAt(discreteNumericFields, i), unit(discreteDistanceUnits, i),
                                                   weighted);
        });
    continuousStats = makeStatistics<ZELDemoContinuousStats>(
        status, sizeOf(continuousStatistics), weighting.continuous, &continuousCondorcetValues,
        [&](short& built, long i, ZELDemoValueWeights* w, long weighted) {
            return new ZELDemoContinuousStats(built, owner, w, continuousAt(continuousStatistics, i, emptyContinuous),
                                              unit(continuousDistanceUnits, i), weighted);
        });
    // Supplementary fields: never weighted, distance unit -1.
    suppCategoricalStats = makeStatistics<ZELDemoCategoricalStats>(
        status, sizeOf(suppCategoricalStatistics), nullptr, nullptr, [&](short& built, long i, auto, long) {
            return new ZELDemoCategoricalStats(built, owner, nullptr,
                                               discreteAt(suppCategoricalStatistics, i, emptyDiscrete), 0);
        });
    suppDiscreteNumericStats = makeStatistics<ZELDemoDiscreteNumericStats>(
        status, sizeOf(suppDiscreteNumericStatistics), nullptr, nullptr, [&](short& built, long i, auto, long) {
            return new ZELDemoDiscreteNumericStats(built, owner, nullptr,
                                                   discreteAt(suppDiscreteNumericStatistics, i, emptyDiscrete),
                                                   fieldAt(suppDiscreteNumericFields, i), -1.0, 0);
        });
    suppContinuousStats = makeStatistics<ZELDemoContinuousStats>(
        status, sizeOf(suppContinuousStatistics), nullptr, nullptr, [&](short& built, long i, auto, long) {
            return new ZELDemoContinuousStats(built, owner, nullptr,
                                              continuousAt(suppContinuousStatistics, i, emptyContinuous), -1.0, 0);
        });
}

// Builds an empty cluster straight from the field lists, one statistics object per field and in
// the same order. Later calls of addRecord and removeRecord depend on this order.
ZELDemoCluster::ZELDemoCluster(short& status, const ZELArray<ZELNumericField*>* continuousFields,
                               const ZELArray<ZELNumericField*>* discreteNumericFields,
                               const ZELArray<ZELField*>* categoricalFields,
                               const ZELArray<ZELNumericField*>* suppContinuousFields,
                               const ZELArray<ZELNumericField*>* suppDiscreteNumericFields,
                               const ZELArray<ZELField*>* suppCategoricalFields,
                               const ZELArray<double>* continuousDistanceUnits,
                               const ZELArray<double>* discreteDistanceUnits, ZELDemoClusteringKernel* owner) {
    status = 0;
    clearMembers(owner);
    const Weighting weighting(owner);
    auto unit = [](const ZELArray<double>* units, long i) { return units != nullptr ? units->get(i) : -1.0; };
    categoricalStats = makeStatistics<ZELDemoCategoricalStats>(
        status, sizeOf(categoricalFields), weighting.categorical, &categoricalCondorcetValues,
        [&](short& built, long, ZELDemoValueWeights* w, long weighted) {
            return new ZELDemoCategoricalStats(built, owner, w, weighted);
        });
    discreteNumericStats = makeStatistics<ZELDemoDiscreteNumericStats>(
        status, sizeOf(discreteNumericFields), weighting.discrete, &discreteNumericCondorcetValues,
        [&](short& built, long i, ZELDemoValueWeights* w, long weighted) {
            return new ZELDemoDiscreteNumericStats(built, owner, w, discreteNumericFields->get(i),
                                                   unit(discreteDistanceUnits, i), weighted);
        });
    continuousStats = makeStatistics<ZELDemoContinuousStats>(
        status, sizeOf(continuousFields), weighting.continuous, &continuousCondorcetValues,
        [&](short& built, long i, ZELDemoValueWeights* w, long weighted) {
            // Continuous fields need their bucket shape before the first value arrives, so it is
            // taken from the field's own statistics.
            return emptyLike(built, owner, continuousFields->get(i), w, unit(continuousDistanceUnits, i), weighted);
        });
    suppCategoricalStats = makeStatistics<ZELDemoCategoricalStats>(
        status, sizeOf(suppCategoricalFields), nullptr, nullptr,
        [&](short& built, long, auto, long) { return new ZELDemoCategoricalStats(built, owner, nullptr, 0); });
    suppDiscreteNumericStats = makeStatistics<ZELDemoDiscreteNumericStats>(
        status, sizeOf(suppDiscreteNumericFields), nullptr, nullptr, [&](short& built, long i, auto, long) {
            return new ZELDemoDiscreteNumericStats(built, owner, nullptr, suppDiscreteNumericFields->get(i), -1.0, 0);
        });
    suppContinuousStats = makeStatistics<ZELDemoContinuousStats>(
        status, sizeOf(suppContinuousFields), nullptr, nullptr, [&](short& built, long i, auto, long) {
            return emptyLike(built, owner, suppContinuousFields->get(i), nullptr, -1.0, 0);
        });
}

// Frees the statistics objects with their lists, and the value lists. The kernel pointer is
// borrowed and left alone.
ZELDemoCluster::~ZELDemoCluster() {
    deleteEach(discreteNumericStats);
    deleteEach(categoricalStats);
    deleteEach(continuousStats);
    deleteEach(suppDiscreteNumericStats);
    deleteEach(suppCategoricalStats);
    deleteEach(suppContinuousStats);
    delete categoricalCondorcetValues;
    delete discreteNumericCondorcetValues;
    delete continuousCondorcetValues;
}

// Reads each active field of the current record once. The second form of condorcetScore works from
// this copy, so one record can be compared with many clusters without asking the fields again.
void ZELDemoRecordValues::read(const ZELArray<ZELNumericField*>* continuousFields,
                               const ZELArray<ZELNumericField*>* discreteNumericFields,
                               const ZELArray<ZELField*>* categoricalFields) {
    const long nc = sizeOf(continuousFields);
    // The vectors are resized on every call, so the object can serve record after record and
    // reuses its memory.
    continuous.resize(static_cast<size_t>(nc));
    continuousValid.resize(static_cast<size_t>(nc));
    for (long i = 0; i < nc; ++i) {
        double x = 0.0;
        // Validity is stored next to the value. The value starts at 0.0 for every field, so
        // nothing of the previous record shows through after a failed read.
        continuousValid[i] = zelDemoRealValue(continuousFields->items[i], x);
        continuous[i] = x;
    }
    // Generic because numeric and categorical fields come in lists of different types, while both
    // give an index through getIndexValue.
    auto readIndexes = [](const auto* fields, std::vector<long>& indexes, std::vector<int>& valid) {
        const long n = sizeOf(fields);
        indexes.resize(static_cast<size_t>(n));
        valid.resize(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) {
            long v = -2;
            valid[i] = fields->items[i]->getIndexValue(v);
            indexes[i] = v;
        }
    };
    readIndexes(discreteNumericFields, discreteNumeric, discreteNumericValid);
    readIndexes(categoricalFields, categorical, categoricalValid);
}

short ZELDemoCluster::condorcetScore(const ZELArray<ZELNumericField*>* continuous,
                                     const ZELArray<ZELNumericField*>* discreteNumeric,
                                     const ZELArray<ZELField*>* categorical, double* condorcetValue,
                                     double* similarity, int* comparable) {
    // This buffer belongs to the kernel and is shared by its clusters, so every call overwrites
    // the record read before. Two threads must not use this form on the same kernel at once.
    ZELDemoRecordValues& values = kernel->recordValues;
    values.read(continuous, discreteNumeric, categorical);
    return condorcetScore(values, condorcetValue, similarity, comparable);
}

short ZELDemoCluster::condorcetScore(const ZELDemoRecordValues& values, double* condorcetValue,
                                     double* similarity, int* comparable) {
    const double t = kernel->similarityThreshold;
    double a = 0.0;
    double b = 0.0;
    int compared = 0;
    // Adds one field with weight w, similarity s and dissimilarity d. With a threshold of 0.5 and
    // weight 1, s = 8 and d = 2 add 8 - 5 = 3, while s = 4 and d = 6 add 4 - 5 = -1. A field
    // speaks for the cluster when its share s / (s + d) is above the threshold.
    auto count = [&](double w, double s, double d) {
        compared = 1;
        b += w * s;
        a += w * (s - t * (s + d));
    };
    double s = 0.0;
    double d = 0.0;
    const long nc = static_cast<long>(values.categorical.size());
    for (long i = 0; i < nc; ++i) {
        const ZELDemoCategoricalStats* stats = categoricalStats->get(i);
        // A nonzero code from the statistics means the value gives no comparison. The field then
        // adds neither for nor against, and s and d are not used.
        if (stats != nullptr &&
            stats->indexSimilarity(values.categoricalValid[i], values.categorical[i], &s, &d, i) == 0) {
            count(kernel->fieldWeight(kernel->categoricalWeights, i), s, d);
        }
    }
    const long nd = static_cast<long>(values.discreteNumeric.size());
    for (long i = 0; i < nd; ++i) {
        const ZELDemoDiscreteNumericStats* stats = discreteNumericStats->get(i);
        // The matrix is optional; without matrices null is passed on to the statistics.
        const ZELDemoSimilarityMatrix* matrix =
            kernel->discreteNumericMatrices != nullptr ? kernel->discreteNumericMatrices->get(i) : nullptr;
        if (stats != nullptr &&
            stats->indexSimilarity(values.discreteNumericValid[i], values.discreteNumeric[i], &s, &d, matrix) == 0) {
            count(kernel->fieldWeight(kernel->discreteNumericWeights, i), s, d);
        }
    }
    const long nn = static_cast<long>(values.continuous.size());
    for (long i = 0; i < nn; ++i) {
        const ZELDemoContinuousStats* stats = continuousStats->get(i);
        if (stats != nullptr &&
            stats->readSimilarity(values.continuousValid[i], values.continuous[i], &s, &d, i) == 0) {
            count(kernel->fieldWeight(kernel->continuousWeights, i), s, d);
        }
    }
    // Doubling changes neither the sign nor the order of clusters compared by this value: the sum
    // 3 becomes 6 and -1 becomes -2.
    a *= 2.0;
    // Both results are also kept in the cluster, where they stay until the next score or
    // startPass.
    lastCondorcetValue = a;
    lastSimilarity = b;
    *condorcetValue = a;
    *similarity = b;
    *comparable = compared;
    // Returns 1 when not a single field could be compared. Both results are then 0.0, which could
    // also come out of a real comparison, so callers have to look at the code or at comparable.
    return compared ? 0 : 1;
}

// Counts the current record in all six groups. The lists must have the length and order used at
// construction, because object i is used without a null test. Supplementary fields are counted as
// well, although they enter neither the score nor the quality.
short ZELDemoCluster::addRecord(const ZELArray<ZELNumericField*>* continuous,
                                const ZELArray<ZELNumericField*>* discreteNumeric,
                                const ZELArray<ZELField*>* categorical,
                                const ZELArray<ZELNumericField*>* suppContinuous,
                                const ZELArray<ZELNumericField*>* suppDiscreteNumeric,
                                const ZELArray<ZELField*>* suppCategorical) {
    recordCount += 1;
    short code = 0;
    for (long i = 0; i < sizeOf(categorical); ++i) code = categoricalStats->get(i)->addValue(categorical->get(i));
    for (long i = 0; i < sizeOf(discreteNumeric); ++i) {
        code = discreteNumericStats->get(i)->addValue(discreteNumeric->get(i));
    }
    for (long i = 0; i < sizeOf(continuous); ++i) code = continuousStats->get(i)->addValue(continuous->get(i));
    for (long i = 0; i < sizeOf(suppCategorical); ++i) {
        code = suppCategoricalStats->get(i)->addValue(suppCategorical->get(i));
    }
    for (long i = 0; i < sizeOf(suppDiscreteNumeric); ++i) {
        code = suppDiscreteNumericStats->get(i)->addValue(suppDiscreteNumeric->get(i));
    }
    for (long i = 0; i < sizeOf(suppContinuous); ++i) {
        code = suppContinuousStats->get(i)->addValue(suppContinuous->get(i));
    }
    return code;
}

// The reverse of addRecord. The fields must show the same values as when the record was added,
// otherwise other counts are lowered than were raised. The first negative code ends the work and
// is returned.
short ZELDemoCluster::removeRecord(const ZELArray<ZELNumericField*>* continuous,
                                   const ZELArray<ZELNumericField*>* discreteNumeric,
                                   const ZELArray<ZELField*>* categorical,
                                   const ZELArray<ZELNumericField*>* suppContinuous,
                                   const ZELArray<ZELNumericField*>* suppDiscreteNumeric,
                                   const ZELArray<ZELField*>* suppCategorical) {
    recordCount -= 1;
    short code = 0;
    for (long i = 0; i < sizeOf(categorical); ++i) {
        if ((code = categoricalStats->get(i)->removeValue(categorical->get(i))) < 0) return code;
    }
    for (long i = 0; i < sizeOf(discreteNumeric); ++i) {
        if ((code = discreteNumericStats->get(i)->removeValue(discreteNumeric->get(i))) < 0) return code;
    }
    for (long i = 0; i < sizeOf(continuous); ++i) {
        if ((code = continuousStats->get(i)->removeValue(continuous->get(i))) < 0) return code;
    }
    for (long i = 0; i < sizeOf(suppCategorical); ++i) {
        if ((code = suppCategoricalStats->get(i)->removeValue(suppCategorical->get(i))) < 0) return code;
    }
    for (long i = 0; i < sizeOf(suppDiscreteNumeric); ++i) {
        if ((code = suppDiscreteNumericStats->get(i)->removeValue(suppDiscreteNumeric->get(i))) < 0) return code;
    }
    for (long i = 0; i < sizeOf(suppContinuous); ++i) {
        if ((code = suppContinuousStats->get(i)->removeValue(suppContinuous->get(i))) < 0) return code;
    }
    return 0;
}

// Rates the cluster by comparing its own contents with itself: each value's similarity is weighted
// by how often the value occurs. It works from the counts alone and reads no records, so its cost
// depends on the number of values and buckets and not on the number of records.
double ZELDemoCluster::quality1(double& similaritySum, double& comparisonSum) {
    double allSimilarity = 0.0;
    double allComparison = 0.0;
    // Stores a field's Condorcet value and adds its sums to the totals.
    auto finish = [&](ZELArray<double>* values, long i, double w, double sim, double tot) {
        // The weight scales both sums, so it cancels out in the field's own ratio and matters only
        // for the field's share in the totals.
        sim *= w;
        tot *= w;
        // A field with nothing to compare, or with weight 0, gets 1.0 and adds nothing to the
        // totals.
        values->replaceAtPosition(i, tot > 0 ? sim / tot : 1.0);
        allSimilarity += sim;
        allComparison += tot;
    };
    double s = 0.0;
    double d = 0.0;
    for (long i = 0; i < sizeOf(categoricalStats); ++i) {
        const ZELDemoCategoricalStats* stats = categoricalStats->get(i);
        const long n = sizeOf(stats->statistics.frequencies);
        if (n <= 0) break;
        double sim = 0.0;
        double tot = 0.0;
        for (long j = 0; j < n; ++j) {
            stats->valueSimilarity(j, n, &s, &d, i);
            const double g = static_cast<double>(stats->statistics.frequencies->get(j));
            // Suppose frequencies 3 and 1, with s and d of 3 and 1 for the first value and 1 and 3
            // for the second. Then sim is 9 + 1 = 10 and tot is 12 + 4 = 16, which gives the field
            // 0.625.
            sim += g * s;
            tot += g * (s + d);
        }
        finish(categoricalCondorcetValues, i, kernel->fieldWeight(kernel->categoricalWeights, i), sim, tot);
    }
    for (long i = 0; i < sizeOf(discreteNumericStats); ++i) {
        const ZELDemoDiscreteNumericStats* stats = discreteNumericStats->get(i);
        const long n = sizeOf(stats->statistics.frequencies);
        if (n <= 0) break;
        const ZELDemoSimilarityMatrix* matrix =
            kernel->discreteNumericMatrices != nullptr ? kernel->discreteNumericMatrices->get(i) : nullptr;
        double sim = 0.0;
        double tot = 0.0;
        for (long j = 0; j < n; ++j) {
            stats->valueSimilarity(j, &s, &d, matrix);
            const double g = static_cast<double>(stats->statistics.frequencies->get(j));
            sim += g * s;
            tot += g * (s + d);
        }
        finish(discreteNumericCondorcetValues, i, kernel->fieldWeight(kernel->discreteNumericWeights, i), sim, tot);
    }
    for (long i = 0; i < sizeOf(continuousStats); ++i) {
        const ZELDemoContinuousStats* stats = continuousStats->get(i);
        const ZELContinuousStatistics& histogram = stats->statistics;
        double sim = 0.0;
        double tot = 0.0;
        // The two kernel settings move the ends of the bucket range. With 10 buckets,
        // outliersTreated 0 and outliersUntreated 1 visit the indexes 0 to 11; the values 1 and 0
        // visit 1 to 10 and leave out both outer buckets.
        const long last = histogram.numberOfBuckets + kernel->outliersUntreated;
        for (long b = kernel->outliersTreated; b <= last; ++b) {
            const long f = histogram.getFrequency(b);
            // An empty bucket has no mean; skipping it also avoids the division by zero below.
            if (f <= 0) continue;
            // The mean stands for all values of the bucket: a sum of 42 over 6 values is compared
            // as 7.0 and counted 6 times.
            stats->valueSimilarity(histogram.getValuesSum(b) / static_cast<double>(f), &s, &d, i);
            sim += static_cast<double>(f) * s;
            tot += static_cast<double>(f) * (s + d);
        }
        finish(continuousCondorcetValues, i, kernel->fieldWeight(kernel->continuousWeights, i), sim, tot);
    }
    totalSimilarity = allSimilarity;
    totalComparison = allComparison;
    // A cluster without any comparison gets 0.0, unlike the single field above, which gets 1.0 in
    // that case.
    quality = allComparison != 0.0 ? allSimilarity / allComparison : 0.0;
    similaritySum = totalSimilarity;
    comparisonSum = totalComparison;
    return quality;
}

// Hands out the cluster's own lists and no copies. The caller must not delete them, sees later
// changes in them, and may use them only while the cluster lives.
void ZELDemoCluster::getStatistics(ZELArray<ZELDemoContinuousStats*>*& continuous,
                                   ZELArray<ZELDemoDiscreteNumericStats*>*& discreteNumeric,
                                   ZELArray<ZELDemoCategoricalStats*>*& categorical,
                                   ZELArray<ZELDemoContinuousStats*>*& suppContinuous,
                                   ZELArray<ZELDemoDiscreteNumericStats*>*& suppDiscreteNumeric,
                                   ZELArray<ZELDemoCategoricalStats*>*& suppCategorical) const {
    continuous = continuousStats;
    discreteNumeric = discreteNumericStats;
    categorical = categoricalStats;
    suppContinuous = suppContinuousStats;
    suppDiscreteNumeric = suppDiscreteNumericStats;
    suppCategorical = suppCategoricalStats;
}

// Makes copies for a result, so later changes to the cluster do not reach them. The caller owns
// both lists and their entries; pointers passed in are overwritten and not freed.
void ZELDemoCluster::exportToResult(ZELArray<ZELContinuousStatistics*>*& continuous,
                                    ZELArray<ZELDiscreteStatistics*>*& discrete) const {
    continuous = new ZELArray<ZELContinuousStatistics*>(nullptr, sizeOf(continuousStats) + sizeOf(suppContinuousStats));
    for (long i = 0; i < sizeOf(continuousStats); ++i) {
        continuous->addAsLast(new ZELContinuousStatistics(continuousStats->get(i)->statistics));
    }
    for (long i = 0; i < sizeOf(suppContinuousStats); ++i) {
        continuous->addAsLast(new ZELContinuousStatistics(suppContinuousStats->get(i)->statistics));
    }
    // The order is fixed: active numeric, active categorical, supplementary numeric, supplementary
    // categorical. With 2 active numeric and 1 active categorical field, the first supplementary
    // entry has index 3. A reader of the list has to count in the same way.
    discrete = new ZELArray<ZELDiscreteStatistics*>(nullptr, 2);
    for (long i = 0; i < sizeOf(discreteNumericStats); ++i) {
        discrete->addAsLast(new ZELDiscreteStatistics(discreteNumericStats->get(i)->statistics));
    }
    for (long i = 0; i < sizeOf(categoricalStats); ++i) {
        discrete->addAsLast(new ZELDiscreteStatistics(categoricalStats->get(i)->statistics));
    }
    for (long i = 0; i < sizeOf(suppDiscreteNumericStats); ++i) {
        discrete->addAsLast(new ZELDiscreteStatistics(suppDiscreteNumericStats->get(i)->statistics));
    }
    for (long i = 0; i < sizeOf(suppCategoricalStats); ++i) {
        discrete->addAsLast(new ZELDiscreteStatistics(suppCategoricalStats->get(i)->statistics));
    }
}

// Keeps the member statistics and clears just the values of the last scoring and quality run. The
// saved count lets the change in size during the pass be seen: 40 at the start and 46 later means
// 6 more records.
void ZELDemoCluster::startPass() {
    startRecordCount = recordCount;
    lastCondorcetValue = 0.0;
    lastSimilarity = 0.0;
    totalSimilarity = 0.0;
    totalComparison = 0.0;
    quality = 0.0;
}

// Adds the other cluster's counts to this one and leaves the other unchanged. Both should come
// from the same field lists, since statistics are paired by position. The quality, its totals and
// the Condorcet values are not recomputed here; they describe the merged cluster only after
// quality1 has run again.
void ZELDemoCluster::mergeWith(const ZELDemoCluster& other) {
    // Merging a cluster with itself would double all its counts.
    if (&other == this) return;
    recordCount += other.recordCount;
    startRecordCount += other.startRecordCount;
    // Totals and densities follow the merged counts.
    auto discrete = [](auto* into, const auto* from) {
        // The shorter list sets the end, so a position that one side lacks is left out instead of
        // read through null.
        for (long i = 0; i < std::min(sizeOf(into), sizeOf(from)); ++i) {
            mergeFrequencies(into->get(i)->statistics, from->get(i)->statistics);
            // The frequencies were changed directly in the inner statistics, past the object
            // around them, so its derived totals have to be brought up to date afterwards.
            into->get(i)->refreshTotals();
        }
    };
    discrete(categoricalStats, other.categoricalStats);
    discrete(suppCategoricalStats, other.suppCategoricalStats);
    discrete(discreteNumericStats, other.discreteNumericStats);
    discrete(suppDiscreteNumericStats, other.suppDiscreteNumericStats);
    for (long i = 0; i < std::min(sizeOf(continuousStats), sizeOf(other.continuousStats)); ++i) {
        // Continuous statistics merge themselves, as buckets with their limits and value sums need
        // more than the adding of counts by index.
        continuousStats->get(i)->mergeWith(*other.continuousStats->get(i));
    }
    for (long i = 0; i < std::min(sizeOf(suppContinuousStats), sizeOf(other.suppContinuousStats)); ++i) {
        suppContinuousStats->get(i)->mergeWith(*other.suppContinuousStats->get(i));
    }
}
