// kernel/results/zel_statistics_filter.cc
#include "kernel/results/zel_statistics_filter.h"

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/results/zel_fields_statistics.h"

namespace {

// Gathers statistics on fields while records pass through an input filter. Two lists hold the
// continuous and the discrete fields: the first pass counts both, later passes only the continuous
// ones, until statsComplete is set. In the filter, open prepares the fields, getNextRecord counts
// a record, and rewind or close ends a pass through gatherStats. A discrete field can turn
// continuous and then moves to the other list. The item pointers and counts kept beside the lists
// must be refreshed after such a move.
template <class T>
ZELArray<T>* copyOf(const ZELArray<T>* list) {
    if (list == nullptr) return nullptr;
    // The new list holds the same field pointers, not copies of the fields, and belongs to the
    // caller. Later moves between the lists do not show in it.
    ZELArray<T>* copy = new ZELArray<T>(nullptr, list->size() < 2 ? 2 : list->size());
    for (long i = 0; i < list->size(); ++i) copy->addAsLast(list->get(i));
    return copy;
}

// A field without continuous statistics does not count as incomplete, so moving it leaves
// statsComplete as it is.
bool incomplete(const ZELNumericField* field) {
    return field->contStatistics != nullptr && !field->contStatistics->complete;
}

}  // namespace

// ---- ZELStatisticsMethods -----------------------------------------------------------

ZELStatisticsMethods::ZELStatisticsMethods()
    : withStatistics(1),
      statsFieldsDefined(0),
      contStatsFields(nullptr),
      contStatsFieldItems(nullptr),
      nbContStatsFields(0),
      discrStatsFields(nullptr),
      discrStatsFieldItems(nullptr),
      nbDiscrStatsFields(0),
      statsAreInitialized(0),
      statsComplete(0),
      passNumber(0) {}

ZELStatisticsMethods::~ZELStatisticsMethods() {
    delete contStatsFields;
    delete discrStatsFields;
}

// Must run after a change to either list, because the pointers and counts are plain copies that do
// not follow it. A missing list gives null and 0, so loops over it do nothing.
void ZELStatisticsMethods::refreshItems() {
    contStatsFieldItems = contStatsFields != nullptr ? contStatsFields->items : nullptr;
    nbContStatsFields = contStatsFields != nullptr ? contStatsFields->size() : 0;
    discrStatsFieldItems = discrStatsFields != nullptr ? discrStatsFields->items : nullptr;
    nbDiscrStatsFields = discrStatsFields != nullptr ? discrStatsFields->size() : 0;
}

// Takes ownership of both lists. The comparisons keep a list alive when the caller passes in the
// one already held.
void ZELStatisticsMethods::defineStatsFields(ZELArray<ZELNumericField*>* contFields, ZELArray<ZELField*>* discrFields) {
    if (contFields != contStatsFields) delete contStatsFields;
    if (discrFields != discrStatsFields) delete discrStatsFields;
    contStatsFields = contFields;
    discrStatsFields = discrFields;
    statsFieldsDefined = 1;
    refreshItems();
}

ZELArray<ZELField*>* ZELStatisticsMethods::getDiscrStatisticsFields() const { return copyOf(discrStatsFields); }
ZELArray<ZELNumericField*>* ZELStatisticsMethods::getContStatisticsFields() const { return copyOf(contStatsFields); }

int ZELStatisticsMethods::completeStatsInNextPass() const {
    if (passNumber > 0) return 1;
    for (long i = 0; i < nbDiscrStatsFields; ++i) {
        // A discrete field of numeric type may still turn continuous during the first pass, so
        // completion cannot be promised yet.
        if (discrStatsFieldItems[i] != nullptr && discrStatsFieldItems[i]->type == ZEL_NUMERIC) return 0;
    }
    for (long i = 0; i < nbContStatsFields; ++i) {
        const ZELNumericField* field = contStatsFieldItems[i];
        if (field == nullptr || field->contStatistics == nullptr || !field->contStatistics->countsInFirstPass) return 0;
    }
    return 1;
}

void ZELStatisticsMethods::initStatistics() {
    if (!withStatistics) return;
    // With nothing to count, statistics are switched off, and later update and gather calls return
    // at once.
    if (nbContStatsFields == 0 && nbDiscrStatsFields == 0) {
        withStatistics = 0;
        return;
    }
    passNumber = 0;
    statsComplete = 0;
    // When the fields are already initialized their own counts are kept; only the pass number and
    // the completion flag start again.
    if (statsAreInitialized) return;
    for (long i = 0; i < nbContStatsFields; ++i) {
        if (contStatsFieldItems[i] != nullptr) contStatsFieldItems[i]->initStatistics();
    }
    for (long i = 0; i < nbDiscrStatsFields; ++i) {
        // The qualified call runs the base version even when the object is a ZELNumericField, so
        // an override there is bypassed.
        if (discrStatsFieldItems[i] != nullptr) discrStatsFieldItems[i]->ZELField::initStatistics();
    }
}

void ZELStatisticsMethods::updateStatistics() {
    if (!withStatistics || statsComplete) return;
    // Discrete fields are left out from the second pass on, since gatherStats completed them at
    // the end of the first.
    if (passNumber > 0) {
        for (long i = 0; i < nbContStatsFields; ++i) contStatsFieldItems[i]->updateContStatistics2();
        return;
    }
    // Continuous fields come first: a field that turns continuous in the loop below is appended
    // after this loop has run, so it is not counted twice for the same record.
    for (long i = 0; i < nbContStatsFields; ++i) contStatsFieldItems[i]->updateContStatistics();
    for (long i = 0; i < nbDiscrStatsFields;) {
        int madeContinuous = 0;
        ZELField* field = discrStatsFieldItems[i];
        field->updateDiscrStatistics(madeContinuous);
        if (!madeContinuous) {
            ++i;
            continue;
        }
        // A field that turns continuous is a numeric field; it counted this
        // record already and is counted through the continuous list from the
        // next record on. The field now at position i is examined next.
        discrStatsFields->removeAtPosition(i);
        if (contStatsFields == nullptr) contStatsFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        contStatsFields->addAsLast(static_cast<ZELNumericField*>(field));
        // The loop's bound and item pointer come from the cached values. With three discrete
        // fields and one moved, the bound must drop to 2 before the next test.
        refreshItems();
    }
}

void ZELStatisticsMethods::gatherStats() {
    if (!withStatistics || statsComplete) return;
    // Holds the number of finished passes: 0 while the first pass runs, 1 during the second.
    ++passNumber;
    if (passNumber == 1) {
        for (long i = 0; i < nbContStatsFields; ++i) contStatsFieldItems[i]->completeContStatistics();
        for (long i = 0; i < nbDiscrStatsFields; ++i) discrStatsFieldItems[i]->completeDiscrStatistics();
    }
    // Discrete fields need one pass only, so without continuous fields the work ends here.
    if (nbContStatsFields == 0) {
        statsComplete = 1;
        return;
    }
    if (passNumber == 1) return;
    statsComplete = 1;
    // The loop does not stop at the first unfinished field, because the others must close this
    // pass too. One unfinished field out of three is enough to require another pass.
    for (long i = 0; i < nbContStatsFields; ++i) {
        if (!contStatsFieldItems[i]->completeContStatistics2()) statsComplete = 0;
    }
}

void ZELStatisticsMethods::cleanupChangesToCont() {
    // The index advances only when the field stays; after a removal the next field stands at the
    // same position. The loop uses the lists themselves, so one refresh at the end is enough.
    for (long i = 0; discrStatsFields != nullptr && i < discrStatsFields->size();) {
        ZELField* field = discrStatsFields->get(i);
        if (field == nullptr || field->type != ZEL_CONTINUOUS) {
            ++i;
            continue;
        }
        // Continuous fields are numeric fields.
        ZELNumericField* numeric = static_cast<ZELNumericField*>(field);
        discrStatsFields->removeAtPosition(i);
        if (contStatsFields == nullptr) contStatsFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        contStatsFields->addAsLast(numeric);
        // Reopens the gathering; otherwise updateStatistics would return early and the moved field
        // would never be finished.
        if (incomplete(numeric)) statsComplete = 0;
    }
    refreshItems();
}

// Moves one known field, where cleanupChangesToCont searches by type. The field is appended to the
// continuous list even if it was not in the discrete one.
short ZELStatisticsMethods::stateChangedToCont(ZELNumericField* field) {
    for (long i = 0; discrStatsFields != nullptr && i < discrStatsFields->size(); ++i) {
        if (discrStatsFields->get(i) == field) {
            discrStatsFields->removeAtPosition(i);
            break;
        }
    }
    if (contStatsFields == nullptr) contStatsFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    contStatsFields->addAsLast(field);
    if (field != nullptr && incomplete(field)) statsComplete = 0;
    refreshItems();
    return 0;
}

short ZELStatisticsMethods::updateStatsFields(ZELFieldsStatistics* set) {
    if (set == nullptr) return 0;
    short status = set->updateFields(contStatsFields, discrStatsFields);
    // Also after a failure: fields written before it may have turned continuous.
    cleanupChangesToCont();
    return status;
}

// The caller deletes the set even when status is negative; in that case the callers here do not
// use it for their exchange.
ZELFieldsStatistics* ZELStatisticsMethods::newSet(short& status) {
    return new ZELFieldsStatistics(status, contStatsFields, discrStatsFields);
}

ZELFieldsStatistics* ZELStatisticsMethods::gatherMergeStatsFromSlaves(int a, int b, int c) {
    short status = 0;
    ZELFieldsStatistics* set = newSet(status);
    if (status >= 0) set->gatherMergeStatsFromSlaves(a, b, c);
    delete set;
    return nullptr;
}

short ZELStatisticsMethods::sendStatsToMaster(int task) {
    short status = 0;
    ZELFieldsStatistics* set = newSet(status);
    if (status >= 0) status = set->sendStatsToMaster(task);
    delete set;
    return status;
}

ZELFieldsStatistics* ZELStatisticsMethods::allgatherMergeStats(int, int, int) {
    short status = 0;
    delete newSet(status);
    return nullptr;
}

// A missing set is an error here, whereas updateStatsFields treats it as nothing to do and returns
// 0.
short ZELStatisticsMethods::broadcastMergedStats(int task, ZELFieldsStatistics* set) {
    return set != nullptr ? set->broadcastMergedStats(task) : short(-2);
}

// ---- ZELInStatisticsFilter -----------------------------------------------------------

ZELInStatisticsFilter::~ZELInStatisticsFilter() { statisticsTag = cvDeadTag; }

void ZELInStatisticsFilter::setWithStatistics(const ZELArray<char*>* names) {
    withStatistics = 1;
    ZELArray<char*> none(nullptr, 2);
    // Null names are passed on as an empty list. Defining the fields here also keeps open from
    // replacing the choice with its own.
    const ZELArray<char*>& chosen = names != nullptr ? *names : none;
    defineStatsFields(getContinuousFields(chosen), getDiscreteFields(chosen));
}

short ZELInStatisticsFilter::open() {
    if (!statsFieldsDefined) defineStatsFields(getContinuousFields(), getDiscreteFields());
    // Initialized before the base filter opens, so the counts are ready for the first record.
    initStatistics();
    return ZELInputFilter::open();
}

int ZELInStatisticsFilter::getNextRecord() {
    // Counting follows a successful read, so the end of the input adds nothing.
    if (!ZELInputFilter::getNextRecord()) return 0;
    updateStatistics();
    return 1;
}

int ZELInStatisticsFilter::skipRecord(long n) { return ZELInputFilter::skipRecord(n); }

short ZELInStatisticsFilter::rewind() {
    // Ends the pass before the input goes back to its start. After the first rewind passNumber is
    // 1, and the records read next go to updateContStatistics2.
    gatherStats();
    return ZELInputFilter::rewind();
}

void ZELInStatisticsFilter::close() {
    // Input that is read once and not rewound gets its first pass completed here.
    gatherStats();
    ZELInputFilter::close();
}
