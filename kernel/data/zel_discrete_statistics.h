// kernel/data/zel_discrete_statistics.h
// Value frequencies of one discrete field (categorical, discrete numeric, or
// numeric not yet classified). Values are identified by the field's value
// index; a negative index stands for a valid value outside the field's closed
// value range and is counted in outOfRangeFrequency. Missing values count only
// in totalFrequency.
//
// The members are read directly by engines and result classes. The object
// owns its frequency array. Not thread-safe: one thread uses an object.
#ifndef ZEL_DISCRETE_STATISTICS_H
#define ZEL_DISCRETE_STATISTICS_H

#include <iosfwd>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDiscreteStatistics {
public:
    int complete;                    // the frequencies are final
    ZELArray<long>* frequencies;     // frequency per value index, default 0; owned
    long outOfRangeFrequency;        // weight of valid values with a negative index
    long totalFrequency;             // weight of all values, valid or not
    mutable long sumOfFrequencies;   // cached sum of frequencies; -1 while not cached

    // Empty, not complete, frequency array of capacity 2.
    ZELDiscreteStatistics();

    // Complete statistics from stored values (the frequencies are copied).
    // Refuses a negative frequency (2051), a negative out-of-range count (2082)
    // and more counted values than totalFrequency (2083), each preceded by
    // 2110 naming the field when fieldName is not null; the object then holds
    // an empty frequency array and status is the report's severity.
    ZELDiscreteStatistics(short& status, const ZELArray<long>* frequencies,
                          long outOfRangeFrequency, long totalFrequency,
                          const char* fieldName);

    ZELDiscreteStatistics(const ZELDiscreteStatistics& other);
    ZELDiscreteStatistics& operator=(const ZELDiscreteStatistics& other);
    ~ZELDiscreteStatistics();

    // Counts one value: totalFrequency += weight; when valid, a negative index
    // adds to outOfRangeFrequency, any other to its frequency (the array grows
    // with zeros). The weight may be negative. Returns 0.
    short update(long index, int isValid, long weight);
    // update with the negated weight.
    short updateRemove(long index, int isValid, long weight);

    // Forgets every count; keeps the array's capacity.
    void resetAll();

    // Sum of the frequencies. Cached once the statistics are complete; every
    // change of the counts drops the cached sum.
    long getSumOfFrequencies() const;
    // Index with the largest frequency (the first on ties); -1 when empty.
    long getMode() const;
    // Number of indexes whose frequency is above 0.
    long getNumberOfValues() const;

protected:
    // Takes over the given array as the frequencies (freeing the old one).
    void updateFrequencies(ZELArray<long>* newFrequencies);

    friend class ZELField;

private:
    void copyFrom(const ZELDiscreteStatistics& other);
};

// Diagnostic listing: totals, then one line "index: frequency" per index.
ZEL_EXPORT std::ostream& operator<<(std::ostream& out, const ZELDiscreteStatistics& s);

#endif
