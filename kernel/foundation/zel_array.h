// kernel/foundation/zel_array.h
// ZELArray<T>: the growable array of the kernel, for values (long, int,
// enumerations, double, ZELString) and for pointers.
//
// Every slot that holds no element holds the default element, and every read
// outside the elements returns the default instead of failing. Capacities
// double, so a run of appends costs amortised constant time. Elements are
// copied by assignment, never bytewise, so class elements such as ZELString
// keep their reference counts right.
//
// Ownership: the array owns its slots (and, for class elements, the copies in
// them). It never deletes what pointer elements point to.
// The members count, capacity, items and defaultValue are public for reading
// (sorts and matrices work on items[0..count-1] directly); change them only
// through the operations, which keep the invariants:
//   0 <= count <= capacity, capacity >= 2, items[count..capacity-1] == default.
// An array is not copied or assigned as a whole; copy element by element.
// Not thread-safe: an array is used by one thread at a time.
//
// ZELArrayIO<double> writes and reads arrays of doubles in a one-line text
// form: the count, the default, then the elements, separated by blanks; a null
// array is "-1".
#ifndef ZEL_ARRAY_H
#define ZEL_ARRAY_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <utility>
#include "kernel/foundation/zel_export.h"

template <class T>
class ZEL_EXPORT ZELArray {
public:
    // An empty array; capacity is raised to 2 when it is 2 or less.
    ZELArray(T defaultValue, long capacity);
    ~ZELArray() { delete[] items; }
    ZELArray(const ZELArray&) = delete;
    ZELArray& operator=(const ZELArray&) = delete;

    long size() const { return count; }

    // Element i, or the default when i < 0 or i >= count.
    T get(long i) const { return (i >= 0 && i < count) ? items[i] : defaultValue; }
    const T& operator[](long i) const {
        return (i >= 0 && i < count) ? items[i] : defaultValue;
    }

    // Inserts value at position i, moving the elements from i on one slot up.
    // Beyond the end the gap is filled with the default and count becomes
    // i + 1. Nothing happens when i < 0.
    void addAtPosition(long i, T value);
    void addAsLast(T value) { addAtPosition(count, std::move(value)); }

    // Stores value at i and returns the element it replaces. Beyond the end it
    // inserts like addAtPosition and returns the default; i < 0 changes
    // nothing and returns the default.
    T replaceAtPosition(long i, T value);

    // Removes element i and returns it; out of range: nothing changes and the
    // default is returned. Removing the last element also drops the default
    // elements that then end the array (count may become 0).
    T removeAtPosition(long i);

    // Removes every element equal (==) to the default, keeping the order of
    // the others.
    void removeInitValues();

    // Appends the elements of other in order (nothing for null; an array may
    // append itself). The capacity doubles until both counts fit.
    void append(const ZELArray* other);

    long count;
    long capacity;
    T* items;
    T defaultValue;

private:
    // Largest number of slots that one allocation can hold.
    static constexpr long maxSlots() {
        return static_cast<long>(PTRDIFF_MAX / static_cast<std::ptrdiff_t>(sizeof(T)));
    }
    // Makes room for n more elements (capacity doubles until it holds
    // count + n). A request beyond what can be addressed is memory exhaustion.
    void grow(long n);
};

template <class T>
ZELArray<T>::ZELArray(T def, long cap)
    : count(0), capacity(cap <= 2 ? 2 : cap), items(nullptr), defaultValue(std::move(def)) {
    if (capacity > maxSlots()) throw std::bad_alloc();
    items = new T[static_cast<std::size_t>(capacity)];
    std::fill(items, items + capacity, defaultValue);
}

template <class T>
void ZELArray<T>::grow(long n) {
    long needed = 0;
    if (__builtin_add_overflow(count, n, &needed) || needed > maxSlots()) throw std::bad_alloc();
    long newCapacity = capacity;
    while (newCapacity < needed) {
        newCapacity = newCapacity > maxSlots() / 2 ? needed : newCapacity * 2;
    }
    if (newCapacity == capacity) return;
    T* fresh = new T[static_cast<std::size_t>(newCapacity)];
    std::move(items, items + capacity, fresh);
    std::fill(fresh + capacity, fresh + newCapacity, defaultValue);
    delete[] items;
    items = fresh;
    capacity = newCapacity;
}

template <class T>
void ZELArray<T>::addAtPosition(long i, T value) {
    if (i < 0) return;
    if (i >= maxSlots()) throw std::bad_alloc();
    grow(std::max(1L, i - count + 1));
    if (i < count) {
        std::move_backward(items + i, items + count, items + count + 1);
        ++count;
    } else {
        count = i + 1;
    }
    items[i] = std::move(value);
}

template <class T>
T ZELArray<T>::replaceAtPosition(long i, T value) {
    if (i < 0) return defaultValue;
    if (i < count) {
        T old = std::move(items[i]);
        items[i] = std::move(value);
        return old;
    }
    addAtPosition(i, std::move(value));
    return defaultValue;
}

template <class T>
T ZELArray<T>::removeAtPosition(long i) {
    if (i < 0 || i >= count) return defaultValue;
    T removed = std::move(items[i]);
    std::move(items + i + 1, items + count, items + i);
    items[count - 1] = defaultValue;
    if (i == count - 1) {
        count = i;
        while (count > 0 && items[count - 1] == defaultValue) --count;
    } else {
        --count;
    }
    return removed;
}

template <class T>
void ZELArray<T>::removeInitValues() {
    // One compacting pass; the result is the one of removing the defaults one
    // at a time from the front.
    long kept = 0;
    for (long i = 0; i < count; ++i) {
        if (items[i] == defaultValue) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    std::fill(items + kept, items + count, defaultValue);
    count = kept;
}

template <class T>
void ZELArray<T>::append(const ZELArray* other) {
    if (other == nullptr) return;
    const long n = other->count;
    grow(n);
    // After grow, other->items is still valid also when other is this array.
    for (long i = 0; i < n; ++i) items[count + i] = other->items[i];
    count += n;
}

template <class T>
class ZELArrayIO;

template <>
class ZELArrayIO<double> {
public:
    // Writes the count, the default and the elements on one line with the
    // stream's current double formatting; a null array is written as -1.
    static void saveNumeric(std::ostream& out, const ZELArray<double>* a);

    // Reads what saveNumeric wrote. Returns a new array (the caller deletes
    // it), or null for a count below 0 and when the stream fails or ends
    // before the count, the default or any of the counted elements was read.
    // The array grows as elements arrive, so a corrupt count costs no more
    // memory than the input holds.
    static ZELArray<double>* loadNumeric(std::istream& in);
};

#endif
