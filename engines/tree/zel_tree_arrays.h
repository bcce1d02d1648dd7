// engines/tree/zel_tree_arrays.h
// The tree code's own containers: BoundedArray (a growable array whose
// element access never fails), StringArray (XML strings), Matrix (a dense
// matrix of doubles: cost matrices and confusion tables), the attribute-list
// entry and a quicksort over row pointers.
//
// Memory: a BoundedArray or StringArray counts 4 bytes per slot, whatever
// the element's size (the account is nominal, and the training code's chunk
// sizes depend on it); a Matrix counts 8 bytes per element and 4 per row
// pointer. Growth beyond the budget, or an allocation that fails, reports
// 8505 and stops the run (zel_tree_memory.h) with nothing changed.
//
// Out-of-range access of a BoundedArray is not an error: it writes "index of
// array out of range\n" through zelDiagnostic and gives a scratch copy of the
// default element, refreshed at each such access, so a write through a bad
// index never changes the default that fills new slots.
//
// Not thread-safe: a container is used by one thread at a time.
#ifndef ZEL_TREE_ARRAYS_H
#define ZEL_TREE_ARRAYS_H

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "engines/tree/zel_tree_memory.h"
#include "kernel/foundation/zel_diagnostics.h"

namespace treedetail {
// The capacity after growth: twice the old, at least 20, doubled until
// capacity - count >= n.
int grownCapacity(int capacity, int count, int n);
void reportOutOfRange();
}  // namespace treedetail

template <typename T>
class BoundedArray {
public:
    BoundedArray(int capacity, const T& defaultElement)
        : defaultValue(defaultElement), scratch(defaultElement) {
        if (capacity > 0) reallocate(capacity);
    }
    BoundedArray(const BoundedArray& other)
        : count(other.count), defaultValue(other.defaultValue), scratch(other.defaultValue) {
        if (other.slots > 0) {
            reallocate(other.slots);
            for (int i = 0; i < other.slots; ++i) elements[i] = other.elements[i];
        }
    }
    BoundedArray& operator=(const BoundedArray&) = delete;
    virtual ~BoundedArray() = default;

    // The slot when 0 <= index < capacity; else the diagnostic and a scratch
    // copy of the default element.
    T& operator[](int index) {
        if (index >= 0 && index < slots) return elements[index];
        treedetail::reportOutOfRange();
        scratch = defaultValue;
        return scratch;
    }
    const T& operator[](int index) const {
        if (index >= 0 && index < slots) return elements[index];
        treedetail::reportOutOfRange();
        return defaultValue;
    }

    int size() const { return count; }
    int capacity() const { return slots; }
    const T& defaultElement() const { return defaultValue; }
    const T* data() const { return elements.get(); }

    // Makes room for n more elements (see grownCapacity); new slots hold
    // the default element.
    void grow(int n) {
        reallocate(treedetail::grownCapacity(slots, count, n));
    }
    void append(const T& value) { insert(value, count); }
    // Inserts at position (0..count), moving the later elements up by one.
    void insert(const T& value, int position) {
        if (position < 0 || position > count) {
            treedetail::reportOutOfRange();
            return;
        }
        if (count == slots) grow(1);
        for (int i = count; i > position; --i) elements[i] = std::move(elements[i - 1]);
        elements[position] = value;
        ++count;
    }
    // Sets the number of elements in use (0..capacity).
    void setSize(int n) { count = n < 0 ? 0 : (n > slots ? slots : n); }

protected:
    int count = 0;

private:
    int slots = 0;
    std::unique_ptr<T[]> elements;
    T defaultValue;
    T scratch;
    TreeMemoryCharge charge;

    void reallocate(int newCapacity) {
        int added = newCapacity - slots;
        charge.grow(int64_t{4} * added);
        std::unique_ptr<T[]> fresh(new (std::nothrow) T[newCapacity]);
        if (!fresh) {
            charge.shrink(int64_t{4} * added);
            memoryLimitError();
        }
        for (int i = 0; i < slots; ++i) fresh[i] = std::move(elements[i]);
        for (int i = slots; i < newCapacity; ++i) fresh[i] = defaultValue;
        elements = std::move(fresh);
        slots = newCapacity;
    }
};

// The array of node and object pointers of the growing code and the reader.
using GrowableNodeArray = BoundedArray<void*>;

// The element of the training code's attribute lists, compared field by field.
struct AttributeListEntry {
    float value = 0.0f;
    int recordId = -1;
    float target = -1.0f;
    bool operator==(const AttributeListEntry& other) const = default;
};

class Matrix {
public:
    Matrix(int rows, int columns);                                  // all 0.0
    Matrix(int rows, int columns, const double* const* sourceRows);
    Matrix(int columns, const double* source);                      // one row
    Matrix(const Matrix& other);
    Matrix& operator=(const Matrix&) = delete;
    ~Matrix() = default;

    // The element; outside the matrix: 8507 and a stop with -2.
    double& element(int row, int column);
    double element(int row, int column) const;
    // The row's values; outside: 8507 and a stop.
    double* row(int index);
    // The row without a test.
    double* rowPointer(int index) { return data.get() + static_cast<int64_t>(index) * cols; }
    const double* rowPointer(int index) const { return data.get() + static_cast<int64_t>(index) * cols; }
    // Element of the first row, bounded by the columns.
    double& element(int column);

    int rows() const { return nRows; }
    int columns() const { return cols; }

    // A new matrix A × B; when A's columns differ from B's rows, the size
    // text goes to zelDiagnostic and the result is null.
    static std::unique_ptr<Matrix> multiply(const Matrix& a, const Matrix& b);
    // Sum of vector[k] × row[k]; a bad row gives the bounds text and 0.
    double rowMultiply(const float* vector, int row) const;
    // With the "-scale" option on, divides each element by its column's
    // scale factor (1 for a missing one).
    void scaleColumns();
    // Sums of the elements, each truncated to an integer.
    long columnSum(int column) const;
    long rowSum(int row) const;
    long total() const;
    long offDiagonalSum() const;
    // The matrix text, through zelDiagnostic.
    void print(const char* title) const;

private:
    int nRows;
    int cols;
    std::unique_ptr<double[]> data;
    TreeMemoryCharge charge;

    void allocate();
    [[noreturn]] static void indexError();
};

// Comparison of two rows: -1 when b's value is greater, 1 when smaller, 0
// when equal.
using RowCompare = int (*)(const float* a, const float* b, int column);
int compareRowsByColumn(const float* a, const float* b, int column);
int compareRowsByFirst(const float* a, const float* b, int column);

// Sorts rows[lo..hi] by the comparison (quicksort down to 10 rows, then
// insertion); not stable.
void sortRows(float** rows, int lo, int hi, int column, RowCompare compare);

#endif
