// kernel/results/zel_fields_statistics.cc
#include "kernel/results/zel_fields_statistics.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_basic_descr_stats_result.h"

namespace {

// The result that holds a set's fields.
class SetResult : public ZELDBasicDescrStatsResult {
public:
    SetResult() = default;
};

template <class T>
long sizeOf(const ZELArray<T>* list) {
    return list != nullptr ? list->size() : 0;
}

// Picks the message call by how many texts are given, and b counts only when a is present. In this
// file severity -2 goes with errors and 0 with notices after which work continues.
short report(short severity, long number, const char* a = nullptr, const char* b = nullptr) {
    if (a == nullptr) return ZELMsg::getInstance().iexception(severity, ZEL_DATA_ACCESS_API, number);
    if (b == nullptr) return ZELMsg::getInstance().iexception(severity, ZEL_DATA_ACCESS_API, number, a);
    return ZELMsg::getInstance().iexception(severity, ZEL_DATA_ACCESS_API, number, a, b);
}

// Returns a string by value, so number(n).c_str() stays valid until the end of the full call
// expression in which it is written, but not longer.
std::string number(long n) { return ZELString::fromInt(n).c_str(); }

// Guards the casts to ZELNumericField for fields that are still discrete; ZEL_CONTINUOUS is
// deliberately not accepted, as callers treat it separately.
bool discreteNumeric(const ZELField* field) {
    return field != nullptr && (field->type == ZEL_DISCRETE_NUMERIC || field->type == ZEL_NUMERIC);
}

// Fields without continuous statistics yield 0, the value that lets mergeWith handle them in a
// second pass.
long firstPassFlag(const ZELNumericField* field) {
    return field != nullptr && field->contStatistics != nullptr ? field->contStatistics->countsInFirstPass : 0;
}

// Removes the entries at the marked positions from a list (rebuilt, so that
// entries equal to the list's default stay).
template <class T>
void removeMarked(ZELArray<T>*& list, const std::vector<bool>& marked) {
    if (list == nullptr) return;
    ZELArray<T>* kept = new ZELArray<T>(list->get(-1), list->size() < 2 ? 2 : list->size());
    for (long i = 0; i < list->size(); ++i) {
        // Positions beyond the end of the marks are kept, so an indicator list may be longer than
        // the field list the marks were made for. Marks for position 1 of three turn A, B, C into
        // A, C.
        if (i >= static_cast<long>(marked.size()) || !marked[static_cast<size_t>(i)]) kept->addAsLast(list->get(i));
    }
    // The old list object is gone after this, so pointers to it taken earlier must not be used
    // again; the caller's own pointer is updated through the reference.
    delete list;
    list = kept;
}

}  // namespace

// Starts without a result. Such a set can be filled by loadFromBuffer, while merging and updating
// answer with message 2057.
ZELFieldsStatistics::ZELFieldsStatistics() : result(nullptr) {}

// Collects the first-pass flag of each numeric field in list order, so that the indicators match
// the continuous fields by position. If initialize fails, the result is dropped and the set
// behaves like an empty one.
ZELFieldsStatistics::ZELFieldsStatistics(short& status, const ZELArray<ZELNumericField*>* numericFields,
                                         const ZELArray<ZELField*>* fields)
    : result(new SetResult()) {
    ZELArray<long> flags(0L, 2);
    for (long i = 0; i < sizeOf(numericFields); ++i) flags.addAsLast(firstPassFlag(numericFields->get(i)));
    status = result->initialize(numericFields, fields, &flags, nullptr);
    if (status < 0) {
        delete result;
        result = nullptr;
    }
}

ZELFieldsStatistics::ZELFieldsStatistics(short& status, const char* buffer) : result(nullptr) {
    status = loadFromBuffer(buffer);
    if (result == nullptr) return;
    // The flags come back from the indicator list and are written into the statistics again,
    // matched by position. Without indicators they become 0.
    for (long i = 0; i < sizeOf(result->continuousFields); ++i) {
        ZELNumericField* field = result->continuousFields->get(i);
        if (field != nullptr && field->contStatistics != nullptr) {
            field->contStatistics->countsInFirstPass = result->continuousIndicators != nullptr
                                                           ? static_cast<int>(result->continuousIndicators->get(i))
                                                           : 0;
        }
    }
}

ZELFieldsStatistics::~ZELFieldsStatistics() { delete result; }

short ZELFieldsStatistics::loadFromBuffer(const char* buffer) {
    // An existing result is reused; one is created only for a set that has none.
    if (result == nullptr) result = new SetResult();
    return result->loadFromBuffer(buffer);
}

short ZELFieldsStatistics::saveToBuffer(char*& buffer, long& length) {
    // The outputs are cleared first, so a set without a result reports status 0 with a null buffer
    // and length 0.
    buffer = nullptr;
    length = 0;
    if (result == nullptr) return 0;
    return result->saveToBuffer(buffer, length);
}

// Null for a set without a result. Merging can replace the list object, so the pointer should be
// fetched again afterwards.
const ZELArray<ZELField*>* ZELFieldsStatistics::getDiscreteFields() const {
    return result != nullptr ? result->discreteFields : nullptr;
}
const ZELArray<ZELNumericField*>* ZELFieldsStatistics::getContinuousFields() const {
    return result != nullptr ? result->continuousFields : nullptr;
}
long ZELFieldsStatistics::numberOfDiscreteFields() const { return sizeOf(getDiscreteFields()); }
long ZELFieldsStatistics::numberOfContinuousFields() const { return sizeOf(getContinuousFields()); }

short ZELFieldsStatistics::exceptionMessageMPI(int a, int b) {
    return report(-2, 2185, number(a).c_str(), number(b).c_str());
}

// ---- merging ------------------------------------------------------------------------

short ZELFieldsStatistics::merge(const ZELArray<ZELFieldsStatistics*>* others, int secondPass) {
    if (result == nullptr) return report(-2, 2057);
    short status = 0;
    // Others are merged in list order. An empty or absent list leaves the set as it is with status
    // 0, and null entries are passed over by mergeWith.
    for (long i = 0; i < sizeOf(others); ++i) {
        status = mergeWith(others->get(i), secondPass);
        // A failure may come after some fields were already merged, so the half-merged result is
        // discarded; later merges and updates on this set then answer with message 2057.
        if (status < 0) {
            delete result;
            result = nullptr;
            return status;
        }
    }
    return status;
}

// Converts the discrete numeric fields of this set that the other set holds as continuous, matched
// by name. mergeWith calls it in both directions, so that a field which is continuous on one side
// becomes so on both.
void ZELFieldsStatistics::moveToContinuous(ZELFieldsStatistics* other) {
    ZELArray<ZELField*>* discrete = result->discreteFields;
    const ZELArray<ZELNumericField*>* theirs = other->result->continuousFields;
    std::vector<bool> moved(static_cast<size_t>(sizeOf(discrete)), false);
    bool any = false;
    for (long i = 0; i < sizeOf(discrete); ++i) {
        ZELField* field = discrete->get(i);
        if (!discreteNumeric(field) || field->name == nullptr) continue;
        for (long j = 0; j < sizeOf(theirs); ++j) {
            const ZELNumericField* match = theirs->get(j);
            if (match == nullptr || match->name == nullptr || std::strcmp(match->name, field->name) != 0) continue;
            // Fields of types 2 and 4 are numeric fields.
            ZELNumericField* numeric = static_cast<ZELNumericField*>(field);
            numeric->forceContinuous();
            report(0, 2092, field->name);
            // The slot is only emptied here and removed after the loop, so the indexes i and the
            // marks stay valid while the list is walked.
            discrete->replaceAtPosition(i, nullptr);
            moved[static_cast<size_t>(i)] = true;
            any = true;
            if (result->continuousFields == nullptr) result->continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
            // Position j is the field's place in the other set's list, because mergeWith later
            // pairs continuous fields by position and not by name.
            result->continuousFields->addAtPosition(j, numeric);
            if (result->continuousIndicators == nullptr) result->continuousIndicators = new ZELArray<long>(0L, 2);
            // The flag goes to the same position as the field to keep the two lists parallel, and
            // is read after the conversion so that it describes the new statistics.
            result->continuousIndicators->addAtPosition(j, firstPassFlag(numeric));
            break;
        }
    }
    if (!any) return;
    // The same marks are applied to both lists, which keeps fields and indicators aligned.
    removeMarked(result->discreteFields, moved);
    removeMarked(result->discreteIndicators, moved);
}

// A first pass aligns the field kinds, then merges continuous and discrete fields by position. A
// second pass touches only continuous fields whose flag is 0. The other set is not read-only here:
// its fields may be converted and moved as well.
short ZELFieldsStatistics::mergeWith(ZELFieldsStatistics* other, int secondPass) {
    if (result == nullptr) return report(-2, 2057);
    if (other == nullptr) return 0;
    if (other->result == nullptr) return report(-2, 2057);
    ZELDBasicDescrStatsResult& mine = *result;
    ZELDBasicDescrStatsResult& theirs = *other->result;
    if (!secondPass) {
        moveToContinuous(other);
        other->moveToContinuous(this);
        // Checked only in the first pass, since the second one returns before the discrete fields.
        if (sizeOf(mine.discreteFields) != sizeOf(theirs.discreteFields)) {
            return report(-2, 2058, number(sizeOf(mine.discreteFields)).c_str(),
                          number(sizeOf(theirs.discreteFields)).c_str());
        }
    }
    if (sizeOf(mine.continuousFields) != sizeOf(theirs.continuousFields)) {
        return report(-2, 2059, number(sizeOf(mine.continuousFields)).c_str(),
                      number(sizeOf(theirs.continuousFields)).c_str());
    }
    short status = 0;
    for (long i = 0; i < sizeOf(mine.continuousFields); ++i) {
        ZELNumericField* field = mine.continuousFields->get(i);
        const ZELNumericField* partner = theirs.continuousFields->get(i);
        if (field == nullptr || partner == nullptr) continue;
        long flag = mine.continuousIndicators != nullptr ? mine.continuousIndicators->get(i) : 0;
        // A non-zero flag excludes the field from the second pass; without an indicator list the
        // flag is 0 and the field is merged.
        if (secondPass && flag != 0) continue;
        status = field->mergeWith(*partner, secondPass);
        if (status < 0) return status;
    }
    if (secondPass) return status;
    // This set's list shrinks with each conversion while the other's does not, so i - k finds the
    // partner. If B of A, B, C is converted at i = 1, C is then found at 2 - 1 = 1.
    long k = 0;   // fields of this set made continuous in this loop
    for (long i = 0; i < sizeOf(theirs.discreteFields); ++i) {
        ZELField* field = mine.discreteFields != nullptr ? mine.discreteFields->get(i - k) : nullptr;
        const ZELField* partner = theirs.discreteFields->get(i);
        if (field == nullptr || partner == nullptr) continue;
        status = field->mergeWith(*partner);
        if (status < 0) return status;
        // Tested after the merge, because two sets within the limit can exceed it together.
        // Exactly the maximum number of values still stays discrete.
        if (field->type != ZEL_NUMERIC || field->getNbValues() <= ZELField::cvMaxNbOfNumericValues) continue;
        // Fields of type 4 are numeric fields.
        ZELNumericField* numeric = static_cast<ZELNumericField*>(field);
        numeric->forceContinuous();
        report(0, 2089, field->name != nullptr ? field->name : "", number(ZELField::cvMaxNbOfNumericValues).c_str());
        std::vector<bool> marked(static_cast<size_t>(mine.discreteFields->size()), false);
        marked[static_cast<size_t>(i - k)] = true;
        removeMarked(mine.discreteFields, marked);
        removeMarked(mine.discreteIndicators, marked);
        if (mine.continuousFields == nullptr) mine.continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        // Appended at the end, so the pairs already merged keep their positions. When a further
        // set is merged, moveToContinuous brings its field of that name to this same position.
        mine.continuousFields->addAsLast(numeric);
        if (mine.continuousIndicators == nullptr) mine.continuousIndicators = new ZELArray<long>(0L, 2);
        mine.continuousIndicators->addAsLast(firstPassFlag(numeric));
        ++k;
    }
    return status;
}

// ---- writing back -------------------------------------------------------------------

short ZELFieldsStatistics::updateFields(const ZELArray<ZELNumericField*>* numericFields,
                                        const ZELArray<ZELField*>* fields) {
    // updateFields2 empties entries as it matches them, so it works on a joined list of pointers;
    // the caller's lists stay intact while the fields themselves are updated.
    ZELArray<ZELField*> joined(nullptr, 2);
    for (long i = 0; i < sizeOf(numericFields); ++i) joined.addAsLast(numericFields->get(i));
    for (long i = 0; i < sizeOf(fields); ++i) joined.addAsLast(fields->get(i));
    return updateFields2(&joined);
}

short ZELFieldsStatistics::updateFields(const ZELArray<ZELField*>* fields) {
    // A copy for the same reason: matched entries are set to null in the list that is passed on.
    ZELArray<ZELField*> copy(nullptr, 2);
    for (long i = 0; i < sizeOf(fields); ++i) copy.addAsLast(fields->get(i));
    return updateFields2(&copy);
}

// Writes the set's statistics into the caller's fields, matched by name, continuous ones first. An
// error return from inside the loops leaves the fields handled before it already updated.
short ZELFieldsStatistics::updateFields2(ZELArray<ZELField*>* fields) {
    if (result == nullptr) return report(-2, 2057);
    ZELDBasicDescrStatsResult& mine = *result;
    const long expected = sizeOf(mine.continuousFields) + sizeOf(mine.discreteFields);
    short status = 0;
    if (fields->size() != expected) {
        // Reported, and the writing goes on; the run is not a success.
        status = report(-2, 2093, number(expected).c_str(), number(fields->size()).c_str());
    }
    // Takes the caller's field of that name out of the list; null when none.
    auto takeOut = [fields](const char* name) -> ZELField* {
        for (long i = 0; name != nullptr && i < fields->size(); ++i) {
            ZELField* candidate = fields->get(i);
            if (candidate != nullptr && candidate->name != nullptr && std::strcmp(candidate->name, name) == 0) {
                // A matched field cannot be found again, so if two of the set's fields share a
                // name, the second one gets the caller's next field of that name.
                fields->replaceAtPosition(i, nullptr);
                return candidate;
            }
        }
        return nullptr;
    };
    for (long i = 0; i < sizeOf(mine.continuousFields); ++i) {
        ZELNumericField* field = mine.continuousFields->get(i);
        if (field == nullptr) continue;
        if (field->contStatistics != nullptr && mine.continuousIndicators != nullptr) {
            // Set before the statistics are handed over below, so that they carry the flag held in
            // the indicator list.
            field->contStatistics->countsInFirstPass = static_cast<int>(mine.continuousIndicators->get(i));
        }
        const char* name = field->name != nullptr ? field->name : "";
        ZELField* caller = takeOut(field->name);
        if (caller == nullptr) return report(-2, 2096, name);
        // The caller may still hold as discrete a field that became continuous during merging. It
        // is converted first; anything not continuous after that is refused with message 2094.
        if (discreteNumeric(caller)) static_cast<ZELNumericField*>(caller)->forceContinuous();
        if (caller->type != ZEL_CONTINUOUS || field->contStatistics == nullptr) return report(-2, 2094, name);
        static_cast<ZELNumericField*>(caller)->setStatistics(*field->contStatistics);
    }
    for (long i = 0; i < sizeOf(mine.discreteFields); ++i) {
        ZELField* field = mine.discreteFields->get(i);
        if (field == nullptr) continue;
        const char* name = field->name != nullptr ? field->name : "";
        ZELField* caller = takeOut(field->name);
        if (caller == nullptr) return report(-2, 2096, name);
        // The opposite case: the caller's field is continuous but the set's is discrete. The set's
        // own field is converted, provided it is numeric, and its continuous statistics are passed
        // on.
        if (caller->type == ZEL_CONTINUOUS) {
            if (field->type != ZEL_CONTINUOUS && !discreteNumeric(field)) return report(-2, 2095, name);
            ZELNumericField* numeric = static_cast<ZELNumericField*>(field);
            // The converted field stays in discreteFields, so a repeated update can meet it here
            // as already continuous; it is then used without another conversion.
            if (numeric->type != ZEL_CONTINUOUS) numeric->forceContinuous();
            if (numeric->contStatistics == nullptr) return report(-2, 2095, name);
            static_cast<ZELNumericField*>(caller)->setStatistics(*numeric->contStatistics);
            continue;
        }
        // The value table is handed over before the counts, and a field lacking either one simply
        // skips that step.
        if (field->valueTable != nullptr) caller->updateHashTable(*field->valueTable);
        if (field->getDiscrStatistics() != nullptr) {
            short written = caller->setStatistics(*field->getDiscrStatistics());
            if (written < 0) return written;
        }
    }
    // Still negative if the field counts differed, even when every field of the set found its
    // partner.
    return status;
}
