// statres/zel_numeric_containers.cc
#include "statres/zel_numeric_containers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "kernel/foundation/zel_msg.h"
#include "statres/zel_stat_alloc.h"

namespace {

// count zero-filled elements of T from the C heap; throws on failure.
template <class T>
T* zeros(long count) {
    // An empty container needs no block, so null here means size 0 and not a failure.
    if (count <= 0) return nullptr;
    void* block = zelStatAlloc(count, static_cast<long>(sizeof(T)));
    if (block == nullptr) throw ZELMemoryException();
    return static_cast<T*>(block);
}

long product(int rows, int columns) {
    long n = 0;
    // Where long has 32 bits, 50000 x 50000 = 2,500,000,000 does not fit; a wrapped count would
    // allocate too little storage.
    if (__builtin_mul_overflow(static_cast<long>(rows), static_cast<long>(columns), &n)) {
        throw ZELMemoryException();
    }
    return n;
}

}  // namespace

// ---- vectors ------------------------------------------------------------

template <class T>
ZELNumberVector<T>::ZELNumberVector(int n) { resize(n); }

template <class T>
ZELNumberVector<T>::~ZELNumberVector() { release(); }

template <class T>
void ZELNumberVector<T>::release() {
    // The block comes from the C heap, so it must go back through free and not delete[].
    std::free(data);
    data = nullptr;
    count = 0;
}

template <class T>
void ZELNumberVector<T>::resize(int n) {
    // Releasing first and setting count last leaves size 0 with null data if the allocation
    // throws.
    release();
    data = zeros<T>(n);
    count = std::max(n, 0);
}

template <class T>
void ZELNumberVector<T>::assign(const ZELNumberVector& other) {
    // resize would free the very values that are to be copied.
    if (this == &other) return;
    resize(other.count);
    std::copy(other.data, other.data + other.count, data);
}

template class ZELNumberVector<double>;
template class ZELNumberVector<int>;

// ---- dense matrix -------------------------------------------------------

ZELDenseMatrix::ZELDenseMatrix(int rows, int columns) { resize(rows, columns); }
ZELDenseMatrix::~ZELDenseMatrix() { release(); }

void ZELDenseMatrix::release() {
    std::free(data);
    data = nullptr;
    nbRows = 0;
    nbColumns = 0;
}

void ZELDenseMatrix::resize(int rows, int columns) {
    release();
    // Both sizes are clamped before they are multiplied: -2 x -3 would otherwise ask for 6
    // elements. A 0 x 5 matrix keeps its 5 columns but has no storage.
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    data = zeros<double>(product(rows, columns));
    nbRows = rows;
    nbColumns = columns;
}

void ZELDenseMatrix::assign(const ZELDenseMatrix& other) {
    if (this == &other) return;
    resize(other.nbRows, other.nbColumns);
    // Widened before multiplying, so the product is not computed in int.
    long n = static_cast<long>(nbRows) * nbColumns;
    std::copy(other.data, other.data + n, data);
}

// ---- symmetric matrix ---------------------------------------------------

ZELSymmetricMatrix::ZELSymmetricMatrix(int n) { resize(n); }
ZELSymmetricMatrix::~ZELSymmetricMatrix() { release(); }

void ZELSymmetricMatrix::release() {
    if (rowData != nullptr) {
        // Depends on nbRows being the number of rows actually allocated, which resize maintains
        // even halfway through.
        for (int i = 0; i < nbRows; ++i) delete[] rowData[i];
        delete[] rowData;
    }
    rowData = nullptr;
    nbRows = 0;
    nbColumns = 0;
}

void ZELSymmetricMatrix::resize(int n) {
    release();
    if (n <= 0) return;
    try {
        // The rows shrink by one each: n = 3 allocates 3, 2 and 1 doubles, and element (2, 0) is
        // found as (0, 2) in rowData[0][2].
        rowData = new double*[static_cast<std::size_t>(n)]();
        // nbRows counts the rows made so far, so that release frees them on failure.
        for (; nbRows < n; ++nbRows) rowData[nbRows] = new double[static_cast<std::size_t>(n - nbRows)]();
    } catch (const std::bad_alloc&) {
        release();
        throw ZELMemoryException();
    }
    // nbRows has already reached n in the loop; the columns follow only when every row exists.
    nbColumns = n;
}

void ZELSymmetricMatrix::assign(const ZELSymmetricMatrix& other) {
    if (this == &other) return;
    resize(other.nbRows);
    for (int i = 0; i < nbRows; ++i) {
        // Visits each off-diagonal cell twice, through (i, j) and (j, i), writing the same value
        // both times.
        for (int j = 0; j < nbColumns; ++j) (*this)(i, j) = other(i, j);
    }
}

// ---- term statistics ----------------------------------------------------

ZELTermStatistics::ZELTermStatistics(int n)
    : coefficient(n), standardError(n), standardizedCoefficient(n), tValue(n),
      significanceCopy(n), fValue(n), significance(n) {}
