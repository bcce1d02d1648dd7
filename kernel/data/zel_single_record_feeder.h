// kernel/data/zel_single_record_feeder.h
// The record input of the scoring engines. An engine gives the feeder its
// model's fields once (setFields, then allValuesAreValid(0)) and hands it the
// row string of every database row (setRecordValues), which writes the row's
// values into the fields; getNextRecord then delivers that one record.
//
// Every row starts from nothing: a field whose column the row lacks is
// missing for that row (validity 0, value index -2), never the previous
// row's value. Checks that only report (unknown columns, unparsable numbers,
// missing columns, text after the row) report on the first row only, because
// every row of a statement has the same columns.
//
// The feeder lists the fields but owns neither them nor their values.
// A feeder is used by one thread at a time.
#ifndef ZEL_SINGLE_RECORD_FEEDER_H
#define ZEL_SINGLE_RECORD_FEEDER_H

#include <cstdint>
#include <cstring>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_export.h"

// Whether the n bytes at a and b are equal, for sizeof(T) <= n <= 2 sizeof(T):
// the first and the last sizeof(T) bytes, loaded as two words each.
template <class T>
inline bool zelSameWords(const char* a, const char* b, long n) {
    T a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(T));
    std::memcpy(&b0, b, sizeof(T));
    std::memcpy(&a1, a + n - sizeof(T), sizeof(T));
    std::memcpy(&b1, b + n - sizeof(T), sizeof(T));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether the n bytes at a and b are equal; names of 4 to 16 bytes are
// compared without a call.
inline bool zelSameBytes(const char* a, const char* b, long n) {
    if (n >= 8 && n <= 16) return zelSameWords<uint64_t>(a, b, n);
    if (n >= 4 && n < 8) return zelSameWords<uint32_t>(a, b, n);
    return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

// Finds the field of a column by name. It keeps the fields in the order in
// which the columns of the last rows came: the parser passes as position the
// number of columns of the row matched so far, so after one row in a new
// column order every column of the following rows is found with one
// comparison. Names are compared exactly.
class ZEL_EXPORT ZELFieldCache {
public:
    explicit ZELFieldCache(ZELArray<ZELField*>* fields);   // copies the pointers
    ~ZELFieldCache();
    ZELFieldCache(const ZELFieldCache&) = delete;
    ZELFieldCache& operator=(const ZELFieldCache&) = delete;

    // The field of that name, or null. When it is found elsewhere than at
    // position (0 <= position < count), the two entries are swapped.
    ZELField* findField(const char* name, long position);
    // The same for a name of length bytes that need not be NUL-terminated.
    ZELField* findField(const char* name, long length, long position) {
        if (name != nullptr && length >= 0 && position >= 0 && position < count &&
            lengths[position] == length && zelSameBytes(fields[position]->name, name, length))
            return fields[position];
        return search(name, length, position);
    }
    // The field at position when [text, end) starts with its name and a
    // double quote, with *length its name's length; else null.
    ZELField* fieldNamedAt(long position, const char* text, const char* end, long* length) const {
        if (position < 0 || position >= count) return nullptr;
        long n = lengths[position];
        if (n < 0 || end - text <= n || text[n] != '"' || !zelSameBytes(fields[position]->name, text, n))
            return nullptr;
        *length = n;
        return fields[position];
    }

    // A work area of at least n bytes for decoding one value; it is reused,
    // so the common row needs no allocation.
    char* workArea(long n) { return n <= workSize ? work : grow(n); }

private:
    ZELField* search(const char* name, long length, long position);
    char* grow(long n);

    ZELField** fields;   // owned array; the fields are not owned
    long* lengths;       // owned: the length of each entry's name, -1 for none
    long count;
    char* work;
    long workSize;
};

class ZEL_EXPORT ZELDSingleRecordFeeder : public ZELDataInput {
public:
    ZELDSingleRecordFeeder();
    ~ZELDSingleRecordFeeder() override;   // frees the cache and lists, not the fields

    // Appends each field to the numeric list (types 1, 2 and 4) or the
    // categorical list (other types) and to the all-fields list, rebuilds the
    // cache and resets the values. Returns 0.
    short setFields(const ZELArray<ZELField*>* fields);
    // Replaces the numeric and the categorical list by copies of the given
    // ones, appends both (numeric first) to the all-fields list, rebuilds the
    // cache and resets the values. Returns 0.
    short setFields(const ZELArray<ZELNumericField*>* numeric,
                    const ZELArray<ZELCategoricalField*>* categorical);
    // Makes every field of the all-fields list missing (validity 0; a
    // categorical field also drops its value and cached index).
    void resetValues();

    // Parses one row string into the fields. 0; 1 when fewer columns matched
    // a field than there are fields (also for the empty row); -2 when the
    // row string is null or empty (2503, every row) or, on the first row,
    // when text follows the row (2500). Messages on the first row only:
    // 2501, 2502 (warnings from the parser), 2503 (warning: empty row or
    // missing columns), 2504 (information: more matched columns than fields).
    short setRecordValues(const char* rowString);

    ZEL_TableType getBaseTableType() override;      // 0
    ZELDataInput* getLowerLevelInput() override;    // null
    short open() override;                          // state := open
    long getInputSize() override;                   // -1
    int getNextRecord() override;                   // 1 once per set record
    int skipRecord(long n) override;                // one getNextRecord, whatever n
    ZEL_State getState() override;
    short rewind() override;                        // nothing; 0
    void close() override;                          // nothing
    long getRecordNumber() const override;          // 1

protected:
    ZEL_State state;         // closed until open
    int recordAvailable;     // a record was set and not yet taken
    long recordCount;        // setRecordValues calls since construction
    ZELFieldCache* fieldCache;   // owned; rebuilt by every setFields

private:
    void rebuildCache();
    // A row after the first read with found matching columns: the record is
    // available; 1 when fewer columns than fields matched, else 0.
    short finishRow(long found);
};

#endif
