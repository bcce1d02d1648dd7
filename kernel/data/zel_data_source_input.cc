// kernel/data/zel_data_source_input.cc
#include "kernel/data/zel_data_source_input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/foundation/zel_c_locale.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_record_filter.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Wraps the source's own open, read, skip, rewind and close steps in the bookkeeping that such
// inputs share. A record read by getNextRecord2 passes through the computed fields and then the
// record filter, and it is counted in recordNumber if accepted. Reading goes on only while state
// is open; both this code and the source's steps move that state. On open, rewind and close the
// computed fields are told before the source's step runs. The text conversions at the end use no
// object state.
bool onlySpacesFrom(const char* p) {
    while (*p == ' ') ++p;
    return *p == '\0';
}

}  // namespace

ZELDataSourceInput::ZELDataSourceInput()
    : nonLocalComputed(0),
      baseTableType(ZEL_TABLE_FLAT_FILE),
      state(ZEL_STATE_CLOSED),
      recordNumber(0),
      maxNbRecords(-1),
      cursorType(ZEL_CURSOR_TABLE),
      recordFilter(nullptr),
      computedFields(new ZELArray<ZELField*>(nullptr, 2)) {}

ZELDataSourceInput::~ZELDataSourceInput() {
    delete recordFilter;
    delete computedFields;
}

ZEL_TableType ZELDataSourceInput::getBaseTableType() { return baseTableType; }

ZELDataInput* ZELDataSourceInput::getLowerLevelInput() { return nullptr; }

ZEL_State ZELDataSourceInput::getState() { return state; }

long ZELDataSourceInput::getRecordNumber() const { return recordNumber; }

// Fields are updated in the order they were added, so those added earlier have already been
// updated for the same state. The validity each update returns is not used here.
void ZELDataSourceInput::tellComputedFields(ZEL_ComputationState computation) {
    long n = computedFields->size();
    for (long i = 0; i < n; ++i) {
        ZELField* field = computedFields->get(i);
        if (field) field->updateComputedValue(computation);
    }
}

// state is left to open2; until that sets it to open, getNextRecord and skipRecord return 0.
short ZELDataSourceInput::open() {
    recordNumber = 0;
    tellComputedFields(ZEL_COMPUTE_OPENED);
    return open2();
}

int ZELDataSourceInput::getNextRecord() {
    while (state == ZEL_STATE_OPEN) {
        // The limit is tested before reading and counts accepted records, not rejected ones. With
        // maxNbRecords 3, the fourth call finds recordNumber 3, sets end of data and returns 0
        // without touching the source; a limit of 0 delivers nothing.
        if (maxNbRecords >= 0 && recordNumber >= maxNbRecords) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        if (!getNextRecord2()) return 0;
        // This must come before the filter, whose condition may test computed fields of this same
        // record.
        tellComputedFields(ZEL_COMPUTE_RECORD);
        if (!recordFilter || !recordFilter->dnf || recordFilter->dnf->eval()) {
            ++recordNumber;
            return 1;
        }
        // Non-local fields have already taken in this record, so they must learn that it was not
        // delivered before the next one is computed.
        if (nonLocalComputed) tellComputedFields(ZEL_COMPUTE_REJECTED);
    }
    return 0;
}

int ZELDataSourceInput::skipRecord(long n) {
    if (state != ZEL_STATE_OPEN) return 0;
    if (n <= 0) return 1;
    if (maxNbRecords >= 0 && recordNumber >= maxNbRecords) {
        state = ZEL_STATE_END_OF_DATA;
        return 0;
    }
    // The source may skip in bulk only when no record has to be looked at: a filter must judge
    // each one, and a non-local field must see each one. Local computed fields are not updated for
    // records skipped this way.
    if (!recordFilter && !nonLocalComputed) {
        if (!skipRecord2(n)) return 0;
        recordNumber += n;
        return 1;
    }
    int result = 0;
    // Here n counts accepted records: skipping 2 when the filter rejects the second of three reads
    // all three and raises recordNumber by 2. If the data ends early the result is 0, but the
    // records already passed stay counted.
    for (long i = 0; i < n; ++i) {
        result = getNextRecord();
        if (!result) break;
    }
    return result;
}

short ZELDataSourceInput::rewind() {
    if (state != ZEL_STATE_OPEN && state != ZEL_STATE_END_OF_DATA) {
        // The string object must outlive the report, because c_str() points into its storage.
        ZELString current = zelArgInt(static_cast<long>(state));
        zelDataReport(-2, 2049, name ? name : "", current.c_str());
        return -2;
    }
    recordNumber = 0;
    tellComputedFields(ZEL_COMPUTE_REWOUND);
    // state is not changed here, so after end of data reading resumes only if rewind2 sets it back
    // to open.
    return rewind2();
}

void ZELDataSourceInput::close() {
    if (state != ZEL_STATE_OPEN && state != ZEL_STATE_END_OF_DATA) return;
    // The fields are told while the source is still open; state is set last, so it ends as closed
    // whatever close2 does to it.
    tellComputedFields(ZEL_COMPUTE_CLOSED);
    close2();
    state = ZEL_STATE_CLOSED;
}

void ZELDataSourceInput::addComputedField(ZELField* field) {
    if (!field) return;
    // The casts are unchecked, so the field's type must agree with its class. Whatever is not real
    // data goes to the categorical list.
    if (zelFieldDataType(field->type) == ZEL_REAL_DATA)
        numericFields->addAsLast(static_cast<ZELNumericField*>(field));
    else
        categoricalFields->addAsLast(static_cast<ZELCategoricalField*>(field));
    computedFields->addAsLast(field);
    allFields->addAsLast(field);
    // The flag is only ever raised here, and from then on skipRecord reads record by record.
    if (field->nonLocalCompField()) nonLocalComputed = 1;
}

ZELField* ZELDataSourceInput::findComputedField(const char* fieldName) const {
    if (!fieldName) return nullptr;
    long n = computedFields->size();
    for (long i = 0; i < n; ++i) {
        ZELField* field = computedFields->get(i);
        if (field && field->name && std::strcmp(field->name, fieldName) == 0) return field;
    }
    return nullptr;
}

int ZELDataSourceInput::onlyBlanks(const char* text) {
    return !text || onlySpacesFrom(text);
}

namespace {

// Converts text with convert(text, &end, &outOfRange); ok only when a number
// was read, nothing but spaces follows and a value out of range is one that
// overflow accepts.
template <class T, class Convert, class Overflow>
T wholeNumber(const char* text, int& ok, Convert convert, Overflow isOverflow) {
    // ok is cleared first so that every early return reports failure. "12  " gives 12 with ok 1,
    // while "12a" stops at the letter and gives 0 with ok 0; text without a number leaves end at
    // text.
    ok = 0;
    if (!text) return T(0);
    char* end = nullptr;
    bool outOfRange = false;
    T value = convert(text, &end, &outOfRange);
    bool overflow = outOfRange && isOverflow(value);
    if (end == text || overflow || !onlySpacesFrom(end)) return T(0);
    ok = 1;
    return value;
}

}  // namespace

// Any value out of range is refused, because a clamped integer would look like a real one.
long ZELDataSourceInput::stringToInteger(const char* text, int& ok) {
    return wholeNumber<long>(
        text, ok, [](const char* t, char** end, bool* outOfRange) { return zelStrtolC(t, end, 10, outOfRange); },
        [](long) { return true; });
}

double ZELDataSourceInput::stringToReal(const char* text, int& ok) {
    // Underflow gives the nearest small number and is accepted.
    return wholeNumber<double>(text, ok, zelStrtodC, [](double v) { return std::isinf(v); });
}
