// kernel/data/zel_single_record_feeder.cc
#include "kernel/data/zel_single_record_feeder.h"

#include <cstring>
#include <utility>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_row_string.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"

// ---- ZELFieldCache ------------------------------------------------------------

ZELFieldCache::ZELFieldCache(ZELArray<ZELField*>* list)
    : fields(nullptr), lengths(nullptr), count(list ? list->size() : 0), work(nullptr), workSize(0) {
    // One element is allocated even for an empty or null list; count stays 0, so no lookup reads
    // it.
    fields = new ZELField*[count > 0 ? count : 1];
    lengths = new long[count > 0 ? count : 1];
    for (long i = 0; i < count; ++i) {
        fields[i] = list->get(i);
        const char* name = fields[i] ? fields[i]->name : nullptr;
        // A null field or a field without a name gets length -1. The lookups accept no negative
        // length, so the name of such an entry is not read when names are compared.
        lengths[i] = name ? static_cast<long>(std::strlen(name)) : -1;
    }
}

ZELFieldCache::~ZELFieldCache() {
    delete[] fields;
    delete[] lengths;
    delete[] work;
}

ZELField* ZELFieldCache::findField(const char* name, long position) {
    return name ? findField(name, static_cast<long>(std::strlen(name)), position) : nullptr;
}

// The slow path behind the inline findField: a scan over all entries, which then moves the hit to
// position. With the cache A B C and a row in the order C, A, B, finding C gives C B A, finding A
// gives C A B, and B already fits; the next row in that order hits at every position.
ZELField* ZELFieldCache::search(const char* name, long length, long position) {
    if (count == 0 || !name || length < 0) return nullptr;
    for (long i = 0; i < count; ++i) {
        if (lengths[i] == length && zelSameBytes(fields[i]->name, name, length)) {
            ZELField* found = fields[i];
            // Both arrays are swapped together because lengths[i] belongs to fields[i]. A position
            // at or beyond count, reached when more columns match than there are fields, leaves
            // the order alone.
            if (position >= 0 && position < count) {
                std::swap(fields[i], fields[position]);
                std::swap(lengths[i], lengths[position]);
            }
            return found;
        }
    }
    return nullptr;
}

// Doubles the present size, or 64 at first, until n fits: 200 bytes on a new cache give 64, 128,
// 256. The old bytes are not copied, so a pointer from an earlier workArea call is dead after a
// growth.
char* ZELFieldCache::grow(long n) {
    long size = workSize > 0 ? workSize : 64;
    while (size < n) size *= 2;
    // Allocated before the old area is freed: if new throws, work and workSize still describe a
    // valid area.
    char* bigger = new char[size];
    delete[] work;
    work = bigger;
    workSize = size;
    return work;
}

// ---- ZELDSingleRecordFeeder -----------------------------------------------------

ZELDSingleRecordFeeder::ZELDSingleRecordFeeder()
    : state(ZEL_STATE_CLOSED), recordAvailable(0), recordCount(0), fieldCache(nullptr) {}

ZELDSingleRecordFeeder::~ZELDSingleRecordFeeder() { delete fieldCache; }

void ZELDSingleRecordFeeder::rebuildCache() {
    delete fieldCache;
    // Cleared before the new cache is built, so that the destructor does not delete the old one a
    // second time if that construction throws.
    fieldCache = nullptr;
    fieldCache = new ZELFieldCache(allFields);
}

short ZELDSingleRecordFeeder::setFields(const ZELArray<ZELField*>* fields) {
    long n = fields ? fields->size() : 0;
    for (long i = 0; i < n; ++i) {
        ZELField* field = fields->get(i);
        if (!field) continue;
        // The type code alone decides the list, and the static casts rely on it agreeing with the
        // object's class.
        if (zelFieldDataType(field->type) == ZEL_REAL_DATA)
            numericFields->addAsLast(static_cast<ZELNumericField*>(field));
        else
            categoricalFields->addAsLast(static_cast<ZELCategoricalField*>(field));
        allFields->addAsLast(field);
    }
    rebuildCache();
    resetValues();
    return 0;
}

short ZELDSingleRecordFeeder::setFields(const ZELArray<ZELNumericField*>* numeric,
                                        const ZELArray<ZELCategoricalField*>* categorical) {
    long nn = numeric ? numeric->size() : 0;
    long nc = categorical ? categorical->size() : 0;
    // Both copies are complete before the old lists are deleted, so a caller may even pass the
    // feeder's own lists.
    auto* newNumeric = new ZELArray<ZELNumericField*>(nullptr, nn);
    auto* newCategorical = new ZELArray<ZELCategoricalField*>(nullptr, nc);
    for (long i = 0; i < nn; ++i) newNumeric->addAsLast(numeric->get(i));
    for (long i = 0; i < nc; ++i) newCategorical->addAsLast(categorical->get(i));
    delete numericFields;
    delete categoricalFields;
    numericFields = newNumeric;
    categoricalFields = newCategorical;
    for (long i = 0; i < nn; ++i)
        if (numericFields->get(i)) allFields->addAsLast(numericFields->get(i));
    for (long i = 0; i < nc; ++i)
        if (categoricalFields->get(i)) allFields->addAsLast(categoricalFields->get(i));
    rebuildCache();
    resetValues();
    return 0;
}

void ZELDSingleRecordFeeder::resetValues() {
    long n = allFields->size();
    for (long i = 0; i < n; ++i) {
        ZELField* field = allFields->get(i);
        if (!field) continue;
        if (zelFieldDataType(field->type) == ZEL_STRING_DATA)
            // Drops the text and any cached index with the value: missing is -2.
            static_cast<ZELCategoricalField*>(field)->setValueByIndex(-2);
        field->setValidity(0);
    }
}

short ZELDSingleRecordFeeder::setRecordValues(const char* rowString) {
    // Cleared first, so that after a return of -2 getNextRecord delivers nothing instead of
    // offering this row. The counter below also counts failed calls.
    recordAvailable = 0;
    ++recordCount;
    const bool first = recordCount == 1;
    // A row never carries values over from the previous row.
    resetValues();
    if (!rowString || !*rowString) {
        zelDataReport(-2, 2503, rowString ? rowString : "");
        return -2;
    }

    const char* end = rowString + std::strlen(rowString);
    char* parsed = const_cast<char*>(rowString);
    long found = 0;
    char* behind = nullptr;
    if (!first) {
        // The rows after the first come as the writer makes them: one pass.
        // Any other form is read again from the start by the general steps.
        if (zelParsePlainRow(rowString, end, fieldCache, found)) return finishRow(found);
        // The one-pass parser may have stored values before it gave up; they and their count must
        // not mix with those of the second reading.
        resetValues();
        found = 0;
    }
    if (zelParseEmptyRow(rowString, &parsed)) {
        // No columns. Text behind "<row/>" on the first row is judged below,
        // as behind any other row.
        if (first && zelParseNextID(parsed, &behind) == ZEL_TOKEN_END) {
            zelDataReport(1, 2503, rowString);
            return 1;
        }
    } else if (!zelParseRow(rowString, end, &parsed, fieldCache, found, first ? 1 : 0)) {
        // Not a row element: bare columns. Values that a broken row element
        // stored before it failed do not count.
        if (found > 0) resetValues();
        found = 0;
        zelParseColumns(rowString, end, &parsed, fieldCache, found, first ? 1 : 0);
    }

    if (!first) return finishRow(found);
    if (zelParseNextID(parsed, &behind) != ZEL_TOKEN_END) {
        // The message carries the offset at which the row ended and other text begins: 20 when a
        // row element of 20 characters is followed by more text.
        ZELString characters = zelArgInt(static_cast<long>(parsed - rowString));
        zelDataReport(-2, 2500, characters.c_str(), rowString);
        return -2;
    }
    // At most one of the two messages applies. With 3 fields, 2 matched columns give status 1 and
    // message 2503, while 4 give status 0 and message 2504.
    short status = finishRow(found);
    if (status == 1) zelDataReport(1, 2503, rowString);
    else if (found > allFields->size()) zelDataReport(0, 2504, rowString);
    return status;
}

// The record counts as available even when columns are missing: their fields keep the missing
// state that resetValues gave them, and status 1 only tells the caller so.
short ZELDSingleRecordFeeder::finishRow(long found) {
    recordAvailable = 1;
    return found < allFields->size() ? 1 : 0;
}

ZEL_TableType ZELDSingleRecordFeeder::getBaseTableType() { return ZEL_TABLE_FLAT_FILE; }

ZELDataInput* ZELDSingleRecordFeeder::getLowerLevelInput() { return nullptr; }

short ZELDSingleRecordFeeder::open() {
    state = ZEL_STATE_OPEN;
    return 0;
}

long ZELDSingleRecordFeeder::getInputSize() { return -1; }

int ZELDSingleRecordFeeder::getNextRecord() {
    if (!recordAvailable) return 0;
    // Taking the record clears the flag, so a loop over getNextRecord ends after one record until
    // setRecordValues stores another.
    recordAvailable = 0;
    return 1;
}

int ZELDSingleRecordFeeder::skipRecord(long) { return getNextRecord(); }

ZEL_State ZELDSingleRecordFeeder::getState() { return state; }

// A record already taken is not offered again: the flag stays as it is.
short ZELDSingleRecordFeeder::rewind() { return 0; }

void ZELDSingleRecordFeeder::close() {}

long ZELDSingleRecordFeeder::getRecordNumber() const { return 1; }
