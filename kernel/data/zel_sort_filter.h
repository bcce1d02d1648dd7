// kernel/data/zel_sort_filter.h
// Sort filters. ZELSortFilter collects records in order to deliver them
// sorted by one or two key fields, and collects the values of chosen numeric
// fields (the value fields) for their quantiles and extreme values.
// - ZELInSortFilter, an input filter: with a key it reads its whole lower
//   input at open and delivers the records sorted; without a key it passes
//   the records on and collects the value fields' values during the first
//   pass (the sort is completed at the first rewind).
// - ZELOutSortFilter, an output filter: records are put in one by one; at
//   finish they are sorted and, with a key, handed on to a next filter.
//
// Keys: a numeric key gives getRealValue, a categorical key the text of its
// stable index (not copied: the field's stable dictionary keeps it). Records
// whose key is not valid are not collected, but their value fields count.
// Texts compare byte by byte as unsigned characters; pairs compare by their
// first member, then by their second. A descending first key reads the
// ascending order backwards. The direction given to setSortKey2 has no
// effect: equal first keys follow the first key's direction. Up to 10
// records are sorted by insertion and keep the order of equal keys; above
// that the order of equal keys is not defined.
//
// Capacity: an open for n records makes room for ceil(1.02 x n) keyed
// records. A record beyond that is an error (2355, state 2), never a silently
// shorter sort; so is a record the record buffer cannot store. The value
// arrays grow as values arrive.
//
// Layout: the statistics and engine libraries construct these classes
// (inline constructors), so the member order is shared with them.
// Threads: a sort filter belongs to one training or statistics run on one
// thread.
#ifndef ZEL_SORT_FILTER_H
#define ZEL_SORT_FILTER_H

#include <cstring>
#include <utility>

#include "kernel/data/zel_input_filter.h"
#include "kernel/foundation/zel_export.h"

class ZELRecordBuffer;

// ---- keys and their sorts ---------------------------------------------------------

struct ZELSortSVal { const char* s; };
struct ZELSortRRPair { double r1; double r2; };
struct ZELSortRSPair { double r; const char* s; };
struct ZELSortSRPair { const char* s; double r; };
struct ZELSortSSPair {
    const char* s1;
    const char* s2;
    bool operator<(const ZELSortSSPair& other) const;
};

// A key and the record's index in the record buffer.
template <class T>
struct ZELSortTIPair {
    T key;
    long index;
};

// Byte order of texts (strcmp); a null text counts as empty.
inline int zelSortCompareText(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "");
}
inline bool zelSortLess(double a, double b) { return a < b; }
inline bool zelSortLess(const ZELSortSVal& a, const ZELSortSVal& b) {
    return zelSortCompareText(a.s, b.s) < 0;
}
inline bool zelSortLess(const ZELSortRRPair& a, const ZELSortRRPair& b) {
    return a.r1 < b.r1 || (a.r1 == b.r1 && a.r2 < b.r2);
}
inline bool zelSortLess(const ZELSortRSPair& a, const ZELSortRSPair& b) {
    return a.r < b.r || (a.r == b.r && zelSortCompareText(a.s, b.s) < 0);
}
inline bool zelSortLess(const ZELSortSRPair& a, const ZELSortSRPair& b) {
    int c = zelSortCompareText(a.s, b.s);
    return c < 0 || (c == 0 && a.r < b.r);
}
inline bool zelSortLess(const ZELSortSSPair& a, const ZELSortSSPair& b) {
    int c = zelSortCompareText(a.s1, b.s1);
    return c < 0 || (c == 0 && zelSortCompareText(a.s2, b.s2) < 0);
}
inline bool ZELSortSSPair::operator<(const ZELSortSSPair& other) const {
    return zelSortLess(*this, other);
}

// Insertion sort of count pairs; equal keys keep their order.
template <class T>
void ZELSinsertSortTI(ZELSortTIPair<T>* pairs, long count) {
    for (long i = 1; i < count; ++i) {
        ZELSortTIPair<T> p = pairs[i];
        long j = i;
        while (j > 0 && zelSortLess(p.key, pairs[j - 1].key)) {
            pairs[j] = pairs[j - 1];
            --j;
        }
        pairs[j] = p;
    }
}

// Quicksort of pairs[left..right] (inclusive) with a median-of-three pivot;
// ranges of up to 10 pairs go to insertion sort. It recurses into the smaller
// part only, so the stack stays shallow whatever the keys.
template <class T>
void ZELSquickSortTI(ZELSortTIPair<T>* pairs, long left, long right) {
    while (right - left >= 10) {
        long center = (left + right) / 2;
        if (zelSortLess(pairs[center].key, pairs[left].key)) std::swap(pairs[center], pairs[left]);
        if (zelSortLess(pairs[right].key, pairs[left].key)) std::swap(pairs[right], pairs[left]);
        if (zelSortLess(pairs[right].key, pairs[center].key)) std::swap(pairs[right], pairs[center]);
        T pivot = pairs[center].key;
        std::swap(pairs[center], pairs[right - 1]);
        long i = left, j = right - 1;
        for (;;) {
            while (zelSortLess(pairs[++i].key, pivot)) {}
            while (zelSortLess(pivot, pairs[--j].key)) {}
            if (i >= j) break;
            std::swap(pairs[i], pairs[j]);
        }
        std::swap(pairs[i], pairs[right - 1]);
        if (i - left < right - i) {
            ZELSquickSortTI(pairs, left, i - 1);
            left = i + 1;
        } else {
            ZELSquickSortTI(pairs, i + 1, right);
            right = i - 1;
        }
    }
    if (right > left) ZELSinsertSortTI(pairs + left, right - left + 1);
}

template <class T> class ZELArray;
ZEL_EXPORT void ZELSinsertSortR(double* values, int count);
ZEL_EXPORT void ZELSanySortAR(ZELArray<double>* values);   // zelQuickSort of the elements

// ---- the sort filter ----------------------------------------------------------------

class ZEL_EXPORT ZELSortFilter {
public:
    enum OrderDirection { ZEL_ASCENDING = 0, ZEL_DESCENDING = 1 };

    struct KeyPairs {
        void* items;        // ZELSortTIPair<T> of the key kind; owned
        long capacity;
        long count;
    };

    ZELSortFilter()
        : firstKey(nullptr), secondKey(nullptr), firstKeyAscending(0), secondKeyAscending(0),
          valueFields(nullptr), valueArrays(nullptr), valuesSorted(0), keyKind(0),
          keyPairs{nullptr, 0, 0}, recordsSorted(0), cursor(0), recordBuffer(nullptr),
          recordCount(0), recordFields(nullptr), recordMemoryLimitKB(0), chunk(nullptr),
          chunkFirst(0), chunkCount(0) {}
    ~ZELSortFilter();
    ZELSortFilter(const ZELSortFilter&) = delete;
    ZELSortFilter& operator=(const ZELSortFilter&) = delete;

    // Key kind 0 (numeric: types 1, 2, 4) or 1 (any other type). Setting a
    // key drops records collected under the former keys.
    void setSortKey(const ZELField* field, OrderDirection direction);
    // Key kinds 2 to 5 by the types of the first and this key.
    void setSortKey2(const ZELField* field, OrderDirection direction);
    // A copy of the list; values collected before are dropped, and the value
    // arrays are prepared again at the next open.
    void setSortValueFields(const ZELArray<ZELNumericField*>* fields);
    void setSortValueFields(const ZELArray<const ZELNumericField*>* fields);
    void completeSort();
    int sortIsComplete() const;

    // Quantiles of a value field at the percents (new array, the caller
    // deletes it); null when the field is not a value field. No values give
    // 0.0. These complete the sort first.
    ZELArray<double>* GetQuantiles(const ZELNumericField* field, const ZELArray<double>* percents);
    ZELArray<double>* GetQuantiles(const ZELNumericField* field, const ZELArray<long>* percents);
    // Quantiles of the first key's values; only for a numeric single key with
    // records collected, else an empty array (out[] filled with 0.0).
    ZELArray<double>* getQuantiles(const ZELArray<long>* percents);
    void getQuantiles(long n, const long percents[], double out[]);
    // The min(k, count) largest (largest first) or smallest (smallest first)
    // values; null when the field is not a value field.
    ZELArray<double>* getMaxValues(const ZELNumericField* field, long k);
    ZELArray<double>* getMinValues(const ZELNumericField* field, long k);

    // Largest page of the record buffer made at the next open; 0: no limit.
    void limitRecordMemoryKB(long kilobytes) { recordMemoryLimitKB = kilobytes; }
    long getRecordCount() const { return recordCount; }

    // Position in n sorted values of the q-percent quantile; -1 for n = 0.
    static long getQuantIndex(long n, double q);

protected:
    short allocateBuffer(long n);     // 0, or -2 when the record buffer cannot open
    void deallocateBuffer();          // record buffer, key pairs, value arrays
    short memoRecord();               // 0, or -2 (2355 or a record buffer failure)
    void sortRecValues();
    void sortValues();
    void initCursorOnBuffer();
    int getNextFromBuffer();          // 1 a record, 0 none left, -2 retrieval failed
    long findFieldValues(const ZELNumericField* field) const;   // index, or -1
    int cursorWithin() const { return cursor >= 0 && cursor < keyPairs.count; }
    long pairIndex(long position) const;
    void computeKeyKind();
    short fillChunk(long position);
    void dropKeyedRecords();
    ZELArray<double>* quantilesOf(long field, const double* percents, long n);
    ZELArray<double>* extremes(const ZELNumericField* field, long k, bool largest);

    const ZELField* firstKey;
    const ZELField* secondKey;
    int firstKeyAscending;
    int secondKeyAscending;
    ZELArray<ZELNumericField*>* valueFields;          // owned list, fields not owned
    ZELArray<ZELArray<double>*>* valueArrays;         // owned
    int valuesSorted;
    long keyKind;
    KeyPairs keyPairs;
    int recordsSorted;
    long cursor;
    ZELRecordBuffer* recordBuffer;                    // owned
    long recordCount;
    ZELArray<ZELField*>* recordFields;                // owned list, fields not owned
    long recordMemoryLimitKB;
    // When the records are paged, sorted delivery gathers one page worth of
    // records at a time, reading each page at most once per chunk.
    unsigned char* chunk;                             // owned (malloc)
    long chunkFirst;                                  // sorted position of chunk[0]
    long chunkCount;                                  // records in the chunk; 0: none

    friend class ZELInSortFilter;
    friend class ZELOutSortFilter;
};

// ---- input sort filter ------------------------------------------------------------

class ZEL_EXPORT ZELInSortFilter : public ZELInputFilter {
public:
    explicit ZELInSortFilter(ZELDataInput* lower)
        : ZELInputFilter(lower), sortFilter(), state(ZEL_STATE_CLOSED), recordNumber(0) {}
    ~ZELInSortFilter() override;

    // With a key: reads the whole lower input and sorts; -2 and state 2 when
    // the input size is unknown (2204), a record cannot be kept, or the lower
    // input fails.
    short open() override;
    int getNextRecord() override;
    int skipRecord(long n) override;
    ZEL_State getState() override;
    short rewind() override;
    void close() override;
    long getRecordNumber() const override;

    ZELSortFilter sortFilter;   // keys, value fields, quantiles

protected:
    ZEL_State state;            // 3 until opened
    long recordNumber;          // records delivered in the pass

private:
    short fillBuffer();
};

// ---- output filters -------------------------------------------------------------------

class ZEL_EXPORT ZELOutputFilter {
public:
    virtual short initRecord(ZELArray<ZELField*>* fields) = 0;
    virtual short open(long count) = 0;
    virtual ZEL_State getState() = 0;
    virtual short putRecordRC() = 0;
    virtual int putRecord() = 0;      // 1 when putRecordRC gave 0 or more
    virtual short finish() = 0;
    virtual short close() = 0;
    virtual ~ZELOutputFilter();
};

class ZEL_EXPORT ZELOutSortFilter : public ZELOutputFilter {
public:
    // The next filter is not owned; null when none.
    explicit ZELOutSortFilter(ZELOutputFilter* next = nullptr)
        : sortFilter(), nextFilter(next), state(ZEL_STATE_CLOSED), recordFields(nullptr) {}
    ~ZELOutSortFilter() override;

    short initRecord(ZELArray<ZELField*>* fields) override;   // keeps a copy of the list
    short open(long count) override;      // -2 and state 2 for a negative count (2204)
    ZEL_State getState() override;
    // Collects the current record: 0, or -2 (state 2) when it cannot be kept
    // or the filter is not open.
    short putRecordRC() override;
    int putRecord() override;
    // Sorts and, with a key and a next filter, hands the records on in order.
    short finish() override;
    short close() override;
    // Forgets every record and value; state 0.
    short forgetRecords();

    ZELSortFilter sortFilter;

protected:
    ZELOutputFilter* nextFilter;
    ZEL_State state;
    ZELArray<ZELField*>* recordFields;   // owned copy of the list of initRecord
};

#endif
