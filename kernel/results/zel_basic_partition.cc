// kernel/results/zel_basic_partition.cc
#include "kernel/results/zel_basic_partition.h"

#include <cmath>
#include <memory>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_basic_descr_stats_result.h"

namespace {

// Returns what iexception returns, so a caller can report and set its status in one statement;
// severity is fixed at -2. Trailing arguments that a message does not use stay null.
short report(long number, const char* arg1, const char* arg2 = nullptr,
             const char* arg3 = nullptr, const char* arg4 = nullptr,
             const char* arg5 = nullptr) {
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, number, arg1, arg2, arg3,
                                            arg4, arg5);
}

const char* text(const char* s) { return s != nullptr ? s : ""; }

// Returned by value: the temporary string lives until the end of the full report(...) call it is
// passed to, so its characters stay valid while the message is built.
ZELString integerText(long v) { return ZELString::fromInt(v); }

ZELString limitText(double v) {   // "%g" in the C convention
    int ok = 0;
    return ZELString::fromRealC(v, ok, 6, 100);
}

// The non-null entries of a list.
template <class T>
ZELArray<T*>* withoutNulls(const ZELArray<T*>* list) {
    // The new array holds the same pointers as the list, not copies of the objects. Whoever
    // receives it deletes the array and leaves the entries alone. The list itself must not be
    // null.
    ZELArray<T*>* copy = new ZELArray<T*>(nullptr, list->size());
    for (long i = 0; i < list->size(); ++i) {
        if (list->get(i) != nullptr) copy->addAsLast(list->get(i));
    }
    return copy;
}

// Empty statistics with the bucket layout of a field's own statistics.
ZELContinuousStatistics* emptyLike(const ZELContinuousStatistics* own) {
    if (own == nullptr) return new ZELContinuousStatistics();
    // Explicit bucket limits win over the count, width and outer limits; an empty limit list is
    // treated like a missing one and falls through to those values.
    if (own->bucketLimits != nullptr && own->bucketLimits->size() > 0)
        return new ZELContinuousStatistics(own->bucketLimits, own->widthUnit);
    return new ZELContinuousStatistics(own->numberOfBuckets, own->bucketWidth, own->lowestLimit,
                                       own->highestLimit, own->widthUnit);
}

}  // namespace

// The other two constructors delegate here first, so each early return leaves null members that
// the destructor can handle.
ZELDBasicPartition::ZELDBasicPartition()
    : result(nullptr), name(nullptr), discreteStatistics(nullptr), continuousStatistics(nullptr) {}

ZELDBasicPartition::ZELDBasicPartition(short& status, const char* partitionName,
                                       ZELDBasicDescrStatsResult* owner)
    : ZELDBasicPartition() {
    // bind comes first because the reports below read result->name and name.
    status = bind(partitionName, owner);
    if (status != 0) return;
    if (!result->initialized) {
        status = report(2116, text(result->name), text(name));
        return;
    }
    // Registration can precede the building of the statistics here, since no later step of this
    // constructor returns an error.
    registerWithResult();

    if (result->discreteFields != nullptr) {
        long n = result->discreteFields->size();
        discreteStatistics = new ZELArray<ZELDiscreteStatistics*>(nullptr, n);
        // Position i belongs to discrete field i of the result; updateStatistics pairs them by
        // that index.
        for (long i = 0; i < n; ++i) discreteStatistics->addAsLast(new ZELDiscreteStatistics());
    }
    if (result->continuousFields != nullptr) {
        long n = result->continuousFields->size();
        continuousStatistics = new ZELArray<ZELContinuousStatistics*>(nullptr, n);
        for (long i = 0; i < n; ++i) {
            const ZELNumericField* field = result->continuousFields->get(i);
            // A null field still gets a default statistics object, which keeps the positions after
            // it in step with the field list.
            const ZELContinuousStatistics* own = field != nullptr ? field->contStatistics : nullptr;
            continuousStatistics->addAsLast(emptyLike(own));
        }
    }
    status = 0;
}

ZELDBasicPartition::ZELDBasicPartition(short& status, const char* partitionName,
                                       ZELDBasicDescrStatsResult* owner,
                                       const ZELArray<ZELContinuousStatistics*>* givenContinuous,
                                       const ZELArray<ZELDiscreteStatistics*>* givenDiscrete)
    : ZELDBasicPartition() {
    status = bind(partitionName, owner);
    if (status != 0) return;
    // The checks below compare with the fields' own statistics, so those have to be complete
    // before anything is compared.
    if (!result->basicStatsComplete(0)) {
        status = report(2026, text(result->name));
        return;
    }

    // A missing field list counts as zero fields; a null given list then passes and leaves
    // discreteStatistics null.
    const long d = result->discreteFields != nullptr ? result->discreteFields->size() : 0;
    status = copyChecked(givenDiscrete, d, 2070, discreteStatistics,
                         [&](long i, const ZELDiscreteStatistics* stats) -> short {
        const ZELField* field = result->discreteFields->get(i);
        const ZELDiscreteStatistics* own = field->getDiscrStatistics();
        long ownCount = own->frequencies != nullptr ? own->frequencies->size() : 0;
        long givenCount = stats->frequencies != nullptr ? stats->frequencies->size() : 0;
        // A subset may have met fewer distinct values than the whole result, but not more: with 5
        // frequencies in the field, 3 given ones pass and 6 are reported as 2071.
        if (ownCount >= givenCount) return 0;
        return report(2071, text(field->name), text(name), integerText(givenCount),
                      text(result->name), integerText(ownCount));
    });
    if (status != 0) return;

    const long c = result->continuousFields != nullptr ? result->continuousFields->size() : 0;
    status = copyChecked(givenContinuous, c, 2072, continuousStatistics,
                         [&](long i, const ZELContinuousStatistics* stats) -> short {
        const ZELNumericField* field = result->continuousFields->get(i);
        const ZELContinuousStatistics* own = field->contStatistics;
        if (stats->numberOfBuckets != own->numberOfBuckets) {
            return report(2073, text(field->name), text(name), integerText(stats->numberOfBuckets),
                          text(result->name), integerText(own->numberOfBuckets));
        }
        // The tolerance is absolute, whatever the size of the limits: 10 against 10.0000005
        // passes, 10 against 10.001 is reported as 2074.
        if (std::fabs(stats->lowestLimit - own->lowestLimit) > 1e-6) {
            return report(2074, text(field->name), text(name), limitText(stats->lowestLimit),
                          text(result->name), limitText(own->lowestLimit));
        }
        if (std::fabs(stats->highestLimit - own->highestLimit) > 1e-6) {
            return report(2075, text(field->name), text(name), limitText(stats->highestLimit),
                          text(result->name), limitText(own->highestLimit));
        }
        return 0;
    });
    if (status != 0) return;

    // Done last, so that a failed check leaves the result's partition list untouched.
    registerWithResult();
    status = 0;
}

ZELDBasicPartition::~ZELDBasicPartition() {
    // Reads through result, so a partition with a result has to be destroyed while that result
    // still exists. One that failed to construct was not registered; the search then finds
    // nothing.
    if (result != nullptr && result->partitions != nullptr) {
        ZELArray<ZELDBasicPartition*>* list = result->partitions;
        for (long i = 0; i < list->size(); ++i) {
            if (list->get(i) == this) {
                list->removeAtPosition(i);
                break;
            }
        }
    }
    delete[] name;
    if (discreteStatistics != nullptr) {
        for (long i = 0; i < discreteStatistics->size(); ++i) delete discreteStatistics->get(i);
        delete discreteStatistics;
    }
    if (continuousStatistics != nullptr) {
        for (long i = 0; i < continuousStatistics->size(); ++i) delete continuousStatistics->get(i);
        delete continuousStatistics;
    }
}

template <class S, class Check>
short ZELDBasicPartition::copyChecked(const ZELArray<S*>* given, long fieldCount, long countMessage,
                                      ZELArray<S*>*& statistics, Check check) {
    if (given == nullptr) {
        // No list is acceptable when the result has no fields of this kind; otherwise the report
        // gives "0" as the number supplied.
        if (fieldCount < 1) return 0;
        return report(countMessage, text(name), "0", text(result->name), integerText(fieldCount));
    }
    // The unique_ptr frees the temporary array on every return, while its entries stay the
    // caller's. Nulls are dropped before counting: {a, null, b} matches two fields, and b is
    // checked against field 1.
    std::unique_ptr<ZELArray<S*>> entries(withoutNulls(given));
    if (entries->size() != fieldCount) {
        return report(countMessage, text(name), integerText(entries->size()), text(result->name),
                      integerText(fieldCount));
    }
    // Stored in the member before it is filled, so that copies made before a failing check are
    // freed by the destructor.
    statistics = new ZELArray<S*>(nullptr, fieldCount);
    for (long i = 0; i < fieldCount; ++i) {
        short error = check(i, entries->get(i));
        if (error != 0) return error;
        statistics->addAsLast(new S(*entries->get(i)));
    }
    return 0;
}

short ZELDBasicPartition::bind(const char* partitionName, ZELDBasicDescrStatsResult* owner) {
    // Copied before the result is tested, so that the 2069 report can show the name.
    name = zelNewStr(partitionName);
    result = owner;
    return result == nullptr ? report(2069, text(name)) : 0;
}

void ZELDBasicPartition::registerWithResult() {
    if (result->partitions == nullptr) {
        result->partitions = new ZELArray<ZELDBasicPartition*>(nullptr, 2);
    }
    result->partitions->addAsLast(this);
}

void ZELDBasicPartition::updateName(const char* newName) {
    delete[] name;
    name = zelNewStr(newName);
}

// Whether the current record belongs to this partition is not tested here; the caller decides that
// by calling or not calling.
void ZELDBasicPartition::updateStatistics() {
    if (result == nullptr) return;
    for (long i = 0; discreteStatistics != nullptr && i < discreteStatistics->size(); ++i) {
        ZELField* field = result->discreteFields != nullptr ? result->discreteFields->get(i) : nullptr;
        ZELDiscreteStatistics* stats = discreteStatistics->get(i);
        if (field == nullptr || stats == nullptr) continue;
        long index = -2;
        int valid = field->getIndexValue(index);
        // An invalid value is not skipped: its validity code is handed on and update deals with
        // it.
        stats->update(index, valid, 1);
    }
    for (long i = 0; continuousStatistics != nullptr && i < continuousStatistics->size(); ++i) {
        ZELNumericField* field =
            result->continuousFields != nullptr ? result->continuousFields->get(i) : nullptr;
        ZELContinuousStatistics* stats = continuousStatistics->get(i);
        if (field == nullptr || stats == nullptr) continue;
        double value = 0.0;
        int valid = field->getRealValue(value);
        stats->update(value, valid, 1);
    }
}

void ZELDBasicPartition::completeStatistics() {
    for (long i = 0; discreteStatistics != nullptr && i < discreteStatistics->size(); ++i) {
        if (discreteStatistics->get(i) != nullptr) discreteStatistics->get(i)->complete = 1;
    }
    for (long i = 0; continuousStatistics != nullptr && i < continuousStatistics->size(); ++i) {
        if (continuousStatistics->get(i) != nullptr) continuousStatistics->get(i)->complete1();
    }
}

// Totals can differ from one statistics object to the next, so the largest is taken: 98, 100 and
// 95 give 100.
long ZELDBasicPartition::getFrequency() const {
    long frequency = 0;
    for (long i = 0; discreteStatistics != nullptr && i < discreteStatistics->size(); ++i) {
        const ZELDiscreteStatistics* stats = discreteStatistics->get(i);
        if (stats != nullptr && stats->totalFrequency > frequency) frequency = stats->totalFrequency;
    }
    for (long i = 0; continuousStatistics != nullptr && i < continuousStatistics->size(); ++i) {
        const ZELContinuousStatistics* stats = continuousStatistics->get(i);
        if (stats != nullptr && stats->totalFrequency > frequency) frequency = stats->totalFrequency;
    }
    return frequency;
}
