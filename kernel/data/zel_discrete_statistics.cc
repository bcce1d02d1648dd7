// kernel/data/zel_discrete_statistics.cc
#include "kernel/data/zel_discrete_statistics.h"

#include <ostream>

#include "kernel/data/zel_data_support.h"

// Accumulates weights per value index and answers questions about them, such as their sum and
// mode. Counts arrive one value at a time through update, as a checked set of stored values, or as
// a whole array handed to updateFrequencies. The sum is computed on demand and kept only for
// complete statistics; -1 marks it as unknown, so code here that changes the frequencies resets
// it. The frequency array may be null, and the methods allow for that.
ZELDiscreteStatistics::ZELDiscreteStatistics()
    : complete(0),
      frequencies(new ZELArray<long>(0, 2)),
      outOfRangeFrequency(0),
      totalFrequency(0),
      sumOfFrequencies(-1) {}

ZELDiscreteStatistics::ZELDiscreteStatistics(short& status, const ZELArray<long>* given,
                                             long outOfRange, long total,
                                             const char* fieldName)
    : complete(1),
      frequencies(nullptr),
      outOfRangeFrequency(outOfRange),
      totalFrequency(0),
      sumOfFrequencies(-1) {
    status = 0;
    // Reports the field first when its name is known; the status is that of
    // the last report.
    auto refuse = [&](long number, const char* arg1, const char* arg2) {
        status = zelDataRefuse(2110, fieldName, number, arg1, arg2);
        // Gives the object an empty array, since the member is still null when a check fails.
        frequencies = new ZELArray<long>(0, 2);
    };

    long sum = 0;
    int fits = 1;
    long n = given != nullptr ? given->size() : 0;
    for (long i = 0; i < n; i++) {
        long f = given->get(i);
        if (f < 0) {
            refuse(2051, zelArgInt(f).c_str(), nullptr);
            return;
        }
        // The loop goes on after an overflow so that a later negative frequency is still reported
        // as such.
        if (!zelAddCount(sum, f)) fits = 0;
    }
    if (outOfRange < 0) {
        refuse(2082, zelArgInt(outOfRange).c_str(), nullptr);
        return;
    }
    long counted = outOfRange;
    if (!zelAddCount(counted, sum)) fits = 0;
    // Missing values count only in the total, so it may exceed the counted values but not fall
    // below them. Frequencies 3 and 4 with 1 out of range make 8: a total of 10 leaves 2 missing,
    // a total of 7 is refused. fits is needed as well, because a saturated count would pass
    // against the largest possible total.
    if (!fits || total < counted) {
        refuse(2083, zelArgInt(counted).c_str(), zelArgInt(total).c_str());
        return;
    }
    frequencies = given != nullptr ? zelCopyArray(given) : new ZELArray<long>(0, 2);
    totalFrequency = total;
}

// frequencies must start as null because copyFrom deletes the old array; copyFrom sets the other
// members.
ZELDiscreteStatistics::ZELDiscreteStatistics(const ZELDiscreteStatistics& other)
    : frequencies(nullptr) {
    copyFrom(other);
}

ZELDiscreteStatistics& ZELDiscreteStatistics::operator=(const ZELDiscreteStatistics& other) {
    if (this != &other) copyFrom(other);
    return *this;
}

ZELDiscreteStatistics::~ZELDiscreteStatistics() { delete frequencies; }

void ZELDiscreteStatistics::copyFrom(const ZELDiscreteStatistics& other) {
    // Copying before deleting leaves the object unchanged if the allocation throws.
    ZELArray<long>* copy = zelCopyArray(other.frequencies);
    delete frequencies;
    frequencies = copy;
    complete = other.complete;
    outOfRangeFrequency = other.outOfRangeFrequency;
    totalFrequency = other.totalFrequency;
    sumOfFrequencies = other.sumOfFrequencies;
}

short ZELDiscreteStatistics::update(long index, int isValid, long weight) {
    totalFrequency += weight;
    if (isValid) {
        if (index < 0) {
            outOfRangeFrequency += weight;
        } else {
            if (frequencies == nullptr) frequencies = new ZELArray<long>(0, 2);
            // An index past the end reads as the default 0. With frequencies 5 and 2, a weight of
            // 4 at index 3 gives 5, 2, 0, 4.
            frequencies->replaceAtPosition(index, frequencies->get(index) + weight);
            sumOfFrequencies = -1;
        }
    }
    return 0;
}

short ZELDiscreteStatistics::updateRemove(long index, int isValid, long weight) {
    // Removal does not shrink the array; an index whose count falls to 0 keeps its place.
    return update(index, isValid, -weight);
}

void ZELDiscreteStatistics::resetAll() {
    totalFrequency = 0;
    outOfRangeFrequency = 0;
    sumOfFrequencies = -1;
    complete = 0;
    if (frequencies == nullptr) {
        frequencies = new ZELArray<long>(0, 2);
        return;
    }
    // Clears the old counts from the storage that is kept before the array is declared empty.
    for (long i = 0; i < frequencies->count; i++) frequencies->items[i] = 0;
    frequencies->count = 0;
}

void ZELDiscreteStatistics::updateFrequencies(ZELArray<long>* newFrequencies) {
    // Handing back the array already held must not free it. The total and the out-of-range count
    // are not adjusted here.
    if (newFrequencies != frequencies) {
        delete frequencies;
        frequencies = newFrequencies;
    }
    sumOfFrequencies = -1;
}

long ZELDiscreteStatistics::getSumOfFrequencies() const {
    // A negative sum, possible with negative weights, looks like an unknown one and is simply
    // computed again.
    if (sumOfFrequencies >= 0) return sumOfFrequencies;
    long sum = 0;
    if (frequencies != nullptr) {
        for (long i = 0, n = frequencies->size(); i < n; i++) sum += frequencies->get(i);
    }
    if (complete) sumOfFrequencies = sum;
    return sum;
}

long ZELDiscreteStatistics::getMode() const {
    if (frequencies == nullptr || frequencies->size() == 0) return -1;
    // If all the frequencies are 0, the result is index 0, not -1.
    long mode = 0;
    for (long i = 1, n = frequencies->size(); i < n; i++) {
        if (frequencies->get(i) > frequencies->get(mode)) mode = i;
    }
    return mode;
}

long ZELDiscreteStatistics::getNumberOfValues() const {
    long values = 0;
    if (frequencies != nullptr) {
        for (long i = 0, n = frequencies->size(); i < n; i++) {
            if (frequencies->get(i) > 0) values++;
        }
    }
    return values;
}

std::ostream& operator<<(std::ostream& out, const ZELDiscreteStatistics& s) {
    out << "Total frequency:    " << s.totalFrequency << std::endl;
    // Although the object is const, this call may store the cached sum.
    out << "Sum of frequencies: " << s.getSumOfFrequencies() << std::endl;
    out << "Complete:           " << s.complete << std::endl;
    out << "Out of range freq.: " << s.outOfRangeFrequency << std::endl;
    out << "Most frequent index:" << s.getMode() << std::endl;
    if (s.frequencies != nullptr) {
        for (long i = 0, n = s.frequencies->size(); i < n; i++) {
            out << i << ": " << s.frequencies->get(i) << std::endl;
        }
    }
    return out;
}
