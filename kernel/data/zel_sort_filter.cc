// kernel/data/zel_sort_filter.cc
#include "kernel/data/zel_sort_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_record_buffer.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_sort.h"
#include "kernel/params/zel_mining_parameters.h"

namespace {

// Decides between the number and the text form of a key; every type other than these three is
// sorted by its text.
bool isNumeric(const ZELField* f) {
    return f->type == ZEL_CONTINUOUS || f->type == ZEL_DISCRETE_NUMERIC || f->type == ZEL_NUMERIC;
}

// The value of a numeric key; false when it is not valid.
bool numericKey(const ZELField* f, double& v) { return f->getRealValue(v) != 0; }

// The text of a categorical key: its stable dictionary's text, which lives
// as long as the field. False when the field is not valid.
bool textKey(const ZELField* f, const char*& text) {
    text = nullptr;
    if (!f->isValidValue()) return false;
    if (f->type == ZEL_CATEGORICAL || f->type == ZEL_BINARY) {
        auto* c = const_cast<ZELCategoricalField*>(static_cast<const ZELCategoricalField*>(f));
        long s = c->getStableIndex();
        // A valid value without an entry in the stable dictionary still makes a key, with null
        // text, so its record is kept and not dropped.
        if (s >= 0 && c->stableTable) text = c->stableTable->originalSafe(s);
        return true;
    }
    return f->getStringValue(text) != 0;
}

template <class T> struct Tag { using type = T; };

// Calls f(Tag<T>) with the key type of the key kind.
template <class F>
auto withKeyType(long kind, F f) {
    // Turns the key kind known at run time into a type known at compile time. The return type is
    // deduced once, so f must return the same type for every tag. A new kind needs a case here, a
    // makeKey overload and a value from computeKeyKind.
    switch (kind) {
        case 1: return f(Tag<ZELSortSVal>());
        case 2: return f(Tag<ZELSortRRPair>());
        case 3: return f(Tag<ZELSortRSPair>());
        case 4: return f(Tag<ZELSortSRPair>());
        case 5: return f(Tag<ZELSortSSPair>());
        default: return f(Tag<double>());
    }
}

// The overload is picked by the key type. Single keys ignore the second field; a pair is made only
// when both fields are valid, and the second is not read once the first has failed.
bool makeKey(const ZELField* k, const ZELField*, double& key) { return numericKey(k, key); }
bool makeKey(const ZELField* k, const ZELField*, ZELSortSVal& key) { return textKey(k, key.s); }
bool makeKey(const ZELField* k1, const ZELField* k2, ZELSortRRPair& key) {
    return numericKey(k1, key.r1) && numericKey(k2, key.r2);
}
bool makeKey(const ZELField* k1, const ZELField* k2, ZELSortRSPair& key) {
    return numericKey(k1, key.r) && textKey(k2, key.s);
}
bool makeKey(const ZELField* k1, const ZELField* k2, ZELSortSRPair& key) {
    return textKey(k1, key.s) && numericKey(k2, key.r);
}
bool makeKey(const ZELField* k1, const ZELField* k2, ZELSortSSPair& key) {
    return textKey(k1, key.s1) && textKey(k2, key.s2);
}

void reportOutside(long index, long capacity) {
    ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2355,
                                     ZELString::fromInt(index).c_str(),
                                     ZELString::fromInt(capacity).c_str());
}

// Copies the list but not the fields: the caller owns the new list, and both lists point to the
// same fields. Null gives null.
ZELArray<ZELField*>* copyList(const ZELArray<ZELField*>* list) {
    if (!list) return nullptr;
    auto* copy = new ZELArray<ZELField*>(nullptr, list->size());
    for (long i = 0; i < list->size(); ++i) copy->addAsLast(list->get(i));
    return copy;
}

}  // namespace

// ---- free sorts -------------------------------------------------------------------

void ZELSinsertSortR(double* values, int count) {
    // Before each step values[0..i-1] is sorted; larger values move one place right until v fits.
    // {3, 1, 2} becomes {1, 3, 2} and then {1, 2, 3}. A count of 0 or 1 changes nothing.
    for (int i = 1; i < count; ++i) {
        double v = values[i];
        int j = i;
        while (j > 0 && v < values[j - 1]) {
            values[j] = values[j - 1];
            --j;
        }
        values[j] = v;
    }
}

void ZELSanySortAR(ZELArray<double>* values) {
    if (values && values->size() > 1)
        zelQuickSort(values->items, 0, static_cast<int>(values->size() - 1));
}

// ---- ZELSortFilter --------------------------------------------------------------------

ZELSortFilter::~ZELSortFilter() {
    deallocateBuffer();
    delete valueFields;
    delete recordFields;
}

void ZELSortFilter::computeKeyKind() {
    // The kinds are 0 number, 1 text, 2 number and number, 3 number and text, 4 text and number, 5
    // text and text. Without a first key the kind comes out as 1 or more but is not used, since
    // the keyed steps test firstKey first.
    bool firstNumeric = firstKey && isNumeric(firstKey);
    if (!secondKey) {
        keyKind = firstNumeric ? 0 : 1;
    } else {
        bool secondNumeric = isNumeric(secondKey);
        keyKind = firstNumeric ? (secondNumeric ? 2 : 3) : (secondNumeric ? 4 : 5);
    }
}

void ZELSortFilter::dropKeyedRecords() {
    // Pairs made for other keys have another size: never reuse them.
    delete recordBuffer;
    recordBuffer = nullptr;
    // The chunk was sized from the page and record size of the buffer just deleted, so it cannot
    // outlive it.
    std::free(chunk);
    chunk = nullptr;
    chunkCount = 0;
    std::free(keyPairs.items);
    keyPairs = {nullptr, 0, 0};
    recordCount = 0;
    recordsSorted = 0;
    cursor = 0;
}

void ZELSortFilter::setSortKey(const ZELField* field, OrderDirection direction) {
    // Changing a key discards the records held so far. Until allocateBuffer runs again there is no
    // pair array, and memoRecord answers a record with a valid key with -2.
    dropKeyedRecords();
    firstKey = field;
    firstKeyAscending = direction == ZEL_ASCENDING;
    computeKeyKind();
}

void ZELSortFilter::setSortKey2(const ZELField* field, OrderDirection direction) {
    dropKeyedRecords();
    secondKey = field;
    secondKeyAscending = direction == ZEL_ASCENDING;
    computeKeyKind();
}

void ZELSortFilter::setSortValueFields(const ZELArray<ZELNumericField*>* fields) {
    // The value arrays match the field list index by index, so they go with the old list.
    // memoRecord collects no values until allocateBuffer makes new ones.
    if (valueArrays) {
        for (long i = 0; i < valueArrays->size(); ++i) delete valueArrays->get(i);
        delete valueArrays;
        valueArrays = nullptr;
    }
    delete valueFields;
    valueFields = nullptr;
    if (fields) {
        valueFields = new ZELArray<ZELNumericField*>(fields->defaultValue, fields->size());
        for (long i = 0; i < fields->size(); ++i) valueFields->addAsLast(fields->get(i));
    }
    valuesSorted = 0;
}

void ZELSortFilter::setSortValueFields(const ZELArray<const ZELNumericField*>* fields) {
    if (!fields) {
        // The cast selects the other overload; a bare nullptr would fit both.
        setSortValueFields(static_cast<const ZELArray<ZELNumericField*>*>(nullptr));
        return;
    }
    // A temporary list is enough, because the other overload makes its own copy of it.
    ZELArray<ZELNumericField*> list(const_cast<ZELNumericField*>(fields->defaultValue),
                                    fields->size());
    for (long i = 0; i < fields->size(); ++i)
        list.addAsLast(const_cast<ZELNumericField*>(fields->get(i)));
    setSortValueFields(&list);
}

short ZELSortFilter::allocateBuffer(long n) {
    deallocateBuffer();
    // A negative count leaves the filter without buffers and is not an error here; the open
    // methods refuse it before they get this far.
    if (n < 0) return 0;
    long capacity = 0;
    // Reserves 2 percent more than the expected number of records, rounded up: 1000 gives 1020, 10
    // gives 11 and 0 gives 0. The product is checked because the capacity goes on to size the
    // allocations.
    if (__builtin_mul_overflow(n, 102L, &capacity)) throw ZELMemoryException();
    capacity = (capacity + 99) / 100;
    if (firstKey) {
        size_t size = withKeyType(keyKind, [](auto tag) {
            return sizeof(ZELSortTIPair<typename decltype(tag)::type>);
        });
        // At least one pair is requested, since malloc(0) may return null and would then look like
        // a lack of memory. The capacity itself stays 0, so memoRecord still takes no record.
        keyPairs.items = std::malloc(size * static_cast<size_t>(capacity > 0 ? capacity : 1));
        if (!keyPairs.items) throw ZELMemoryException();
        keyPairs.capacity = capacity;
        keyPairs.count = 0;
        recordBuffer = new ZELRecordBuffer(recordFields, capacity);
        recordBuffer->setTempSpaceDirectory(ZELMiningParameters::pcvTempDirectory);
        recordBuffer->limitMemSizeKB(recordMemoryLimitKB);
        // After a failed open the pairs and the buffer stay in place; the next deallocateBuffer
        // frees them.
        if (recordBuffer->open() < 0) return -2;
    }
    recordsSorted = 0;
    recordCount = 0;
    cursor = 0;
    if (valueFields) {
        long count = valueFields->size();
        // One array per value field, at the same index as the field. memoRecord, quantilesOf and
        // extremes rely on this match.
        valueArrays = new ZELArray<ZELArray<double>*>(nullptr, count);
        for (long i = 0; i < count; ++i)
            valueArrays->addAsLast(new ZELArray<double>(0.0, capacity > 2 ? capacity : 2));
    }
    valuesSorted = 0;
    return 0;
}

void ZELSortFilter::deallocateBuffer() {
    dropKeyedRecords();
    if (valueArrays) {
        for (long i = 0; i < valueArrays->size(); ++i) delete valueArrays->get(i);
        delete valueArrays;
        valueArrays = nullptr;
    }
    valuesSorted = 0;
}

// Stores the record under its key and, independently of that, collects the value fields. A failure
// of the keyed part gives -2 but does not stop the collection of values.
short ZELSortFilter::memoRecord() {
    short status = 0;
    if (firstKey) {
        withKeyType(keyKind, [&](auto tag) {
            using T = typename decltype(tag)::type;
            T key{};
            // A record without a valid key is left out of the sorted records with status 0; its
            // values still count for the quantiles.
            if (!makeKey(firstKey, secondKey, key)) return 0;
            if (keyPairs.items == nullptr || keyPairs.count >= keyPairs.capacity) {
                reportOutside(recordCount, keyPairs.capacity);
                status = -2;
                return 0;
            }
            if (recordBuffer->storeRecord(recordCount, recordFields) < 0) {
                status = -2;
                return 0;
            }
            // The pair is added only after the record is stored, so a failed write leaves no pair
            // that points to nothing. The index in the pair is the record's slot in the buffer.
            static_cast<ZELSortTIPair<T>*>(keyPairs.items)[keyPairs.count++] = {key, recordCount};
            ++recordCount;
            // One more pair breaks the sort order and makes positions in a gathered chunk
            // meaningless, so both are marked as void.
            recordsSorted = 0;
            chunkCount = 0;
            return 0;
        });
    }
    if (valueFields && valueArrays) {
        long n = valueFields->size();
        for (long i = 0; i < n; ++i) {
            const ZELNumericField* f = valueFields->get(i);
            double v;
            // Invalid values are skipped, so the arrays can differ in length and element i does
            // not have to come from record i.
            if (f && f->getRealValue(v)) {
                valueArrays->get(i)->addAsLast(v);
                valuesSorted = 0;
            }
        }
    }
    return status;
}

void ZELSortFilter::sortRecValues() {
    if (firstKey && keyPairs.items) {
        withKeyType(keyKind, [&](auto tag) {
            using T = typename decltype(tag)::type;
            // Only the pairs are moved; the records stay in their slots and are reached through
            // the index. The bounds are inclusive, so an empty buffer passes 0 and -1.
            ZELSquickSortTI(static_cast<ZELSortTIPair<T>*>(keyPairs.items), 0, keyPairs.count - 1);
            return 0;
        });
    }
    // Positions now mean other records, so delivery starts again from the first one in the
    // requested direction.
    initCursorOnBuffer();
    chunkCount = 0;
    recordsSorted = 1;
}

void ZELSortFilter::sortValues() {
    if (valueArrays)
        for (long i = 0; i < valueArrays->size(); ++i) ZELSanySortAR(valueArrays->get(i));
    valuesSorted = 1;
}

// Cheap to repeat: the two flags skip what is already sorted, and memoRecord clears them when
// something is added. The cursor moves only when the records are really sorted anew.
void ZELSortFilter::completeSort() {
    if (!recordsSorted) sortRecValues();
    if (!valuesSorted) sortValues();
}

int ZELSortFilter::sortIsComplete() const { return recordsSorted && valuesSorted; }

// The direction is applied in reading, not in sorting: a descending filter walks the same pairs
// from the last to the first.
void ZELSortFilter::initCursorOnBuffer() { cursor = firstKeyAscending ? 0 : keyPairs.count - 1; }

// Translates a position in the sort order into a record slot. Keys 5, 2, 9 stored in slots 0, 1, 2
// sort to 2, 5, 9, so position 0 gives slot 1.
long ZELSortFilter::pairIndex(long position) const {
    return withKeyType(keyKind, [&](auto tag) {
        using T = typename decltype(tag)::type;
        return static_cast<const ZELSortTIPair<T>*>(keyPairs.items)[position].index;
    });
}

// Copies the records of one page's worth of positions around the cursor into the chunk. Returns 0
// when it is filled, 1 when there is no memory for it and -2 when a record cannot be read.
short ZELSortFilter::fillChunk(long position) {
    long size = recordBuffer->getRecordsPerPage();
    unsigned long recordSize = recordBuffer->getRecordSize();
    if (!chunk) {
        chunk = static_cast<unsigned char*>(
            std::malloc(static_cast<size_t>(size) * (recordSize > 0 ? recordSize : 1)));
        if (!chunk) return 1;   // no room: read record by record
    }
    // The chunk extends in the direction of reading. With 100 records per page, ascending from
    // position 250 it begins at 250; descending it covers 151..250, and from position 40 it begins
    // at 0.
    chunkFirst = firstKeyAscending ? position : (position - size + 1 > 0 ? position - size + 1 : 0);
    // The last chunk is shorter: 250 pairs and a start at 200 leave 50.
    chunkCount = keyPairs.count - chunkFirst < size ? keyPairs.count - chunkFirst : size;
    // Gather in record order, so that each page is brought in once.
    std::vector<std::pair<long, long>> wanted(static_cast<size_t>(chunkCount));
    for (long slot = 0; slot < chunkCount; ++slot)
        wanted[static_cast<size_t>(slot)] = {pairIndex(chunkFirst + slot), slot};
    std::sort(wanted.begin(), wanted.end());
    // The slot travels with the index, so the reading order does not disturb the sort order.
    // Records 7, 2, 5 wanted in slots 0, 1, 2 are read as 2, 5, 7 into slots 1, 2, 0.
    for (const auto& [index, slot] : wanted) {
        if (recordBuffer->copyRecordOut(index, chunk + static_cast<unsigned long>(slot) * recordSize) <
            0) {
            // A chunk filled only in part must not be delivered; with count 0 the next call has to
            // gather it again.
            chunkCount = 0;
            return -2;
        }
    }
    return 0;
}

// Writes the values of the record at the cursor into recordFields. Returns 1 for a record, 0 at
// the end and -2 on failure; the cursor moves on only after a success.
int ZELSortFilter::getNextFromBuffer() {
    if (!cursorWithin() || !recordBuffer) return 0;
    if (recordBuffer->getRecordsPerPage() < recordBuffer->getCapacity()) {
        // Paged records: deliver from a chunk gathered page by page.
        short status = 0;
        if (cursor < chunkFirst || cursor >= chunkFirst + chunkCount) status = fillChunk(cursor);
        if (status < 0) return -2;
        if (status == 0) {
            recordBuffer->retrieveFromBytes(
                chunk + static_cast<unsigned long>(cursor - chunkFirst) * recordBuffer->getRecordSize(),
                recordFields);
            cursor += firstKeyAscending ? 1 : -1;
            return 1;
        }
    }
    // Reached when one page holds the whole capacity, where a chunk gains nothing, or when no
    // chunk could be allocated.
    if (recordBuffer->retrieveRecord(pairIndex(cursor), recordFields) < 0) return -2;
    cursor += firstKeyAscending ? 1 : -1;
    return 1;
}

// Takes q percent of n as a rank, rounds it to the nearest whole number with halves going down,
// keeps it within 1..n and returns it counted from 0. For n = 10, 25 percent gives 2.5, rank 2,
// index 1; 26 percent gives rank 3, index 2; 0 gives index 0 and 100 gives index 9.
long ZELSortFilter::getQuantIndex(long n, double q) {
    if (n <= 0) return -1;
    double x = static_cast<double>(n) * q * 0.01;
    double e = x >= 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    if (e < 1) e = 1;
    // Compared as a double before the cast, because a very large percentage could exceed the range
    // of long.
    if (e > static_cast<double>(n)) return n - 1;
    return static_cast<long>(e) - 1;
}

long ZELSortFilter::findFieldValues(const ZELNumericField* field) const {
    if (!valueFields || !field) return -1;
    // Fields are matched by address, not by name: the caller must pass the same object that it
    // gave to setSortValueFields.
    for (long i = 0; i < valueFields->size(); ++i)
        if (valueFields->get(i) == field) return i;
    return -1;
}

ZELArray<double>* ZELSortFilter::quantilesOf(long field, const double* percents, long n) {
    // Quantiles are read by position, so the values must be sorted first. A field without values
    // gives 0.0 for every percentage; the caller owns the result.
    completeSort();
    const ZELArray<double>* values = valueArrays ? valueArrays->get(field) : nullptr;
    long count = values ? values->size() : 0;
    auto* result = new ZELArray<double>(0.0, n);
    for (long i = 0; i < n; ++i) {
        long position = getQuantIndex(count, percents[i]);
        result->addAsLast(position >= 0 ? values->get(position) : 0.0);
    }
    return result;
}

ZELArray<double>* ZELSortFilter::GetQuantiles(const ZELNumericField* field,
                                              const ZELArray<double>* percents) {
    long k = findFieldValues(field);
    // Null means that the field is not among the value fields; a null list of percentages gives an
    // empty result instead.
    if (k < 0) return nullptr;
    long n = percents ? percents->size() : 0;
    return quantilesOf(k, percents ? percents->items : nullptr, n);
}

ZELArray<double>* ZELSortFilter::GetQuantiles(const ZELNumericField* field,
                                              const ZELArray<long>* percents) {
    long k = findFieldValues(field);
    if (k < 0) return nullptr;
    long n = percents ? percents->size() : 0;
    ZELArray<double> real(0.0, n);
    for (long i = 0; i < n; ++i) real.addAsLast(static_cast<double>(percents->get(i)));
    return quantilesOf(k, real.items, n);
}

void ZELSortFilter::getQuantiles(long n, const long percents[], double out[]) {
    // This form reads the first sort key itself, not a value field. The pairs can be read as pairs
    // of doubles only for key kind 0, a single numeric key; in every other case all results are
    // 0.0.
    bool usable = firstKey && keyKind == 0 && keyPairs.items && keyPairs.count > 0;
    if (usable && !recordsSorted) sortRecValues();
    for (long i = 0; i < n; ++i) {
        out[i] = 0.0;
        if (!usable) continue;
        long position = getQuantIndex(keyPairs.count, static_cast<double>(percents[i]));
        out[i] = static_cast<const ZELSortTIPair<double>*>(keyPairs.items)[position].key;
    }
}

ZELArray<double>* ZELSortFilter::getQuantiles(const ZELArray<long>* percents) {
    bool usable = firstKey && keyKind == 0 && keyPairs.items && keyPairs.count > 0;
    long n = usable && percents ? percents->size() : 0;
    auto* result = new ZELArray<double>(0.0, n);
    // Without a usable key the result is empty, whereas the array form fills in zeros.
    if (n == 0) return result;
    std::vector<double> values(static_cast<size_t>(n));
    getQuantiles(n, percents->items, values.data());
    for (double v : values) result->addAsLast(v);
    return result;
}

ZELArray<double>* ZELSortFilter::extremes(const ZELNumericField* field, long k, bool largest) {
    long f = findFieldValues(field);
    if (f < 0) return nullptr;
    completeSort();
    const ZELArray<double>* values = valueArrays ? valueArrays->get(f) : nullptr;
    long count = values ? values->size() : 0;
    // k is kept within 0..count, so a short or empty list gives fewer values than asked for. With
    // 1, 4, 9 and k = 2 the largest are 9, 4 and the smallest 1, 4.
    long m = k < 0 ? 0 : (k < count ? k : count);
    auto* result = new ZELArray<double>(0.0, m);
    for (long i = 0; i < m; ++i) result->addAsLast(values->get(largest ? count - 1 - i : i));
    return result;
}

ZELArray<double>* ZELSortFilter::getMaxValues(const ZELNumericField* field, long k) {
    return extremes(field, k, true);
}

ZELArray<double>* ZELSortFilter::getMinValues(const ZELNumericField* field, long k) {
    return extremes(field, k, false);
}

// ---- ZELInSortFilter ----------------------------------------------------------------

ZELInSortFilter::~ZELInSortFilter() = default;

short ZELInSortFilter::fillBuffer() {
    while (ZELInputFilter::getNextRecord()) {
        if (sortFilter.memoRecord() < 0) return -2;
    }
    // The lower input has reported its own failure.
    return ZELInputFilter::getState() == ZEL_STATE_ERROR ? -2 : 0;
}

short ZELInSortFilter::open() {
    recordNumber = 0;
    short rc = ZELInputFilter::open();
    if (rc < 0) return rc;
    // Fetched once and kept for later opens; the sort filter deletes the list in its destructor.
    if (sortFilter.firstKey && !sortFilter.recordFields) sortFilter.recordFields = getFields();
    // The buffers are sized before the first record is read, so an input that cannot tell its size
    // is refused.
    long n = ZELInputFilter::getInputSize();
    if (n < 0) {
        state = ZEL_STATE_ERROR;
        ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2204);
        return -2;
    }
    if (sortFilter.allocateBuffer(n) < 0) {
        state = ZEL_STATE_ERROR;
        return -2;
    }
    // With a key the whole input is read and sorted here. Without one the records pass straight
    // through getNextRecord, which collects their values on the way.
    if (sortFilter.firstKey) {
        if (fillBuffer() < 0) {
            state = ZEL_STATE_ERROR;
            return -2;
        }
        sortFilter.completeSort();
    }
    state = ZEL_STATE_OPEN;
    return rc;
}

int ZELInSortFilter::getNextRecord() {
    if (state == ZEL_STATE_ERROR) return 0;
    if (sortFilter.firstKey) {
        int r = sortFilter.getNextFromBuffer();
        if (r < 0) {
            state = ZEL_STATE_ERROR;
            return 0;
        }
        if (r == 0) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        ++recordNumber;
        return 1;
    }
    int r = ZELInputFilter::getNextRecord();
    if (r) {
        ++recordNumber;
        // After rewind has sorted the values, a further pass does not add them a second time. The
        // status can be ignored because without a key memoRecord returns 0.
        if (!sortFilter.sortIsComplete()) sortFilter.memoRecord();
    } else if (state == ZEL_STATE_OPEN) {
        state = ZELInputFilter::getState() == ZEL_STATE_ERROR ? ZEL_STATE_ERROR
                                                               : ZEL_STATE_END_OF_DATA;
    }
    return r;
}

int ZELInSortFilter::skipRecord(long n) {
    if (!sortFilter.firstKey) {
        recordNumber += n;
        return ZELInputFilter::skipRecord(n);
    }
    // Only the cursor moves; no record is read. The result tells whether a record is left at the
    // new place: from the start of 5 records, skipping 4 gives 1, and skipping 5 gives 0 and the
    // end of data.
    for (long i = 0; i < n && sortFilter.cursorWithin(); ++i) {
        sortFilter.cursor += sortFilter.firstKeyAscending ? 1 : -1;
        ++recordNumber;
    }
    if (sortFilter.cursorWithin()) return 1;
    if (state == ZEL_STATE_OPEN) state = ZEL_STATE_END_OF_DATA;
    return 0;
}

ZEL_State ZELInSortFilter::getState() { return state; }

short ZELInSortFilter::rewind() {
    // Without a key this closes the collection of values at the end of the first pass, so that
    // getNextRecord leaves the arrays alone in the next one.
    sortFilter.completeSort();
    recordNumber = 0;
    if (!sortFilter.firstKey) {
        short rc = ZELInputFilter::rewind();
        if (rc >= 0 && state == ZEL_STATE_END_OF_DATA) state = ZEL_STATE_OPEN;
        return rc;
    }
    if (state == ZEL_STATE_ERROR) return -2;
    // Open has read the lower input to its end; it is set back as well, though the next pass is
    // served from the buffer alone.
    if (ZELInputFilter::getState() == ZEL_STATE_END_OF_DATA) {
        short rc = ZELInputFilter::rewind();
        if (rc < 0) return rc;
    }
    sortFilter.initCursorOnBuffer();
    state = ZEL_STATE_OPEN;
    return 0;
}

void ZELInSortFilter::close() {
    state = ZEL_STATE_CLOSED;
    // Quantiles and extremes must be fetched before this: the collected values go with the
    // buffers.
    sortFilter.deallocateBuffer();
    ZELInputFilter::close();
}

long ZELInSortFilter::getRecordNumber() const { return recordNumber; }

// ---- output filters -------------------------------------------------------------------

ZELOutputFilter::~ZELOutputFilter() = default;

ZELOutSortFilter::~ZELOutSortFilter() { delete recordFields; }

short ZELOutSortFilter::initRecord(ZELArray<ZELField*>* fields) {
    delete recordFields;
    recordFields = copyList(fields);
    return nextFilter ? nextFilter->initRecord(fields) : 0;
}

short ZELOutSortFilter::open(long count) {
    short rc = 0;
    if (nextFilter) {
        // The next filter is opened first; if that fails, this filter has allocated nothing and
        // its state is unchanged.
        rc = nextFilter->open(count);
        if (rc < 0) return rc;
    }
    // The sort filter gets its own copy, because it and this object each delete their list.
    if (sortFilter.firstKey && !sortFilter.recordFields)
        sortFilter.recordFields = copyList(recordFields);
    if (count < 0) {
        state = ZEL_STATE_ERROR;
        ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2204);
        return -2;
    }
    if (sortFilter.allocateBuffer(count) < 0) {
        state = ZEL_STATE_ERROR;
        return -2;
    }
    state = ZEL_STATE_OPEN;
    return rc;
}

ZEL_State ZELOutSortFilter::getState() { return state; }

short ZELOutSortFilter::putRecordRC() {
    // A failure is final for the batch: once the state is error, further records are refused until
    // open or forgetRecords sets it back. Stored records reach the next filter only in finish.
    if (state != ZEL_STATE_OPEN) return -2;
    if (sortFilter.memoRecord() < 0) {
        state = ZEL_STATE_ERROR;
        return -2;
    }
    return 0;
}

int ZELOutSortFilter::putRecord() { return putRecordRC() >= 0; }

short ZELOutSortFilter::finish() {
    sortFilter.completeSort();
    if (!nextFilter || !sortFilter.firstKey) return 0;
    if (state == ZEL_STATE_ERROR) return -2;
    // Needed even after completeSort, which leaves the cursor where it is when the records were
    // sorted before.
    sortFilter.initCursorOnBuffer();
    short last = 0;
    for (;;) {
        int r = sortFilter.getNextFromBuffer();
        if (r < 0) {
            state = ZEL_STATE_ERROR;
            return -2;
        }
        if (r == 0) return last;
        // The next filter takes the record from the fields that getNextFromBuffer has just filled.
        // A negative status stops the delivery; otherwise the status of the last record is
        // returned, or 0 when there was none.
        last = nextFilter->putRecordRC();
        if (last < 0) return last;
    }
}

short ZELOutSortFilter::close() {
    state = ZEL_STATE_CLOSED;
    sortFilter.deallocateBuffer();
    return nextFilter ? nextFilter->close() : 0;
}

short ZELOutSortFilter::forgetRecords() {
    ZELSortFilter& s = sortFilter;
    // Only the count goes back; the pair array and its capacity stay, so another batch up to the
    // same size needs no new open.
    s.keyPairs.count = 0;
    if (s.recordBuffer) s.recordBuffer->clearData();
    s.recordCount = 0;
    s.chunkCount = 0;
    s.recordsSorted = 0;
    s.valuesSorted = 0;
    s.cursor = 0;
    if (s.valueArrays) {
        for (long i = 0; i < s.valueArrays->size(); ++i) {
            ZELArray<double>* old = s.valueArrays->get(i);
            // An empty array of the same capacity takes the place of the old one before that is
            // deleted, so the list holds no dangling pointer in between.
            s.valueArrays->replaceAtPosition(i, new ZELArray<double>(0.0, old->capacity));
            delete old;
        }
    }
    // This also lifts an earlier error state, so putRecordRC takes records again.
    state = ZEL_STATE_OPEN;
    return 0;
}
