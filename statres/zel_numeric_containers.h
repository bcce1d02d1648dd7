// statres/zel_numeric_containers.h
// Fixed-size containers of numbers for the statistics code: double and
// integer vectors, a dense matrix stored row by row, a symmetric matrix that
// stores its upper triangle, and ZELTermStatistics, the per-term results of a
// regression in seven double vectors.
//
// Every container owns its storage, which is always zero-filled when fresh.
// None grows by itself: resize releases the old storage and allocates new
// zeros (the old values are lost). A negative size counts as 0; size 0 holds
// no storage. Storage that cannot be allocated (or whose size overflows)
// throws ZELMemoryException, leaving the container empty: a container never
// keeps a size without storage.
//
// Element access does not check indexes (assertions in debug builds): an
// index must lie within the sizes. Symmetric matrix: (i, j) with i > j is the
// same storage as (j, i), so writing one changes what the other reads.
//
// Containers are not copyable; assign copies another one's sizes and entries.
// One thread at a time.
#ifndef ZEL_NUMERIC_CONTAINERS_H
#define ZEL_NUMERIC_CONTAINERS_H

#include <cassert>

// A vector of n numbers (double or int).
template <class T>
class ZELNumberVector {
public:
    ZELNumberVector() = default;
    explicit ZELNumberVector(int n);
    ~ZELNumberVector();
    ZELNumberVector(const ZELNumberVector&) = delete;
    ZELNumberVector& operator=(const ZELNumberVector&) = delete;

    void resize(int n);
    void assign(const ZELNumberVector& other);
    int size() const { return count; }
    T& operator[](int i) { assert(i >= 0 && i < count); return data[i]; }
    T operator[](int i) const { assert(i >= 0 && i < count); return data[i]; }

private:
    void release();
    int count = 0;
    T* data = nullptr;
};

extern template class ZELNumberVector<double>;
extern template class ZELNumberVector<int>;
using ZELDoubleVector = ZELNumberVector<double>;
using ZELIntVector = ZELNumberVector<int>;

// Element (i, j) at i * columns + j.
class ZELDenseMatrix {
public:
    ZELDenseMatrix() = default;
    ZELDenseMatrix(int rows, int columns);
    ~ZELDenseMatrix();
    ZELDenseMatrix(const ZELDenseMatrix&) = delete;
    ZELDenseMatrix& operator=(const ZELDenseMatrix&) = delete;

    void resize(int rows, int columns);
    void assign(const ZELDenseMatrix& other);
    int rows() const { return nbRows; }
    int columns() const { return nbColumns; }
    double& operator()(int i, int j) { return data[index(i, j)]; }
    double operator()(int i, int j) const { return data[index(i, j)]; }
    // The storage, row by row (null for an empty matrix).
    const double* elements() const { return data; }

private:
    long index(int i, int j) const {
        assert(i >= 0 && i < nbRows && j >= 0 && j < nbColumns);
        return static_cast<long>(i) * nbColumns + j;
    }
    void release();
    int nbRows = 0;
    int nbColumns = 0;
    double* data = nullptr;
};

// n by n; row i holds the n - i entries from the diagonal on.
class ZELSymmetricMatrix {
public:
    ZELSymmetricMatrix() = default;
    explicit ZELSymmetricMatrix(int n);
    ~ZELSymmetricMatrix();
    ZELSymmetricMatrix(const ZELSymmetricMatrix&) = delete;
    ZELSymmetricMatrix& operator=(const ZELSymmetricMatrix&) = delete;

    void resize(int n);
    void assign(const ZELSymmetricMatrix& other);
    int rows() const { return nbRows; }
    int columns() const { return nbColumns; }
    double& operator()(int i, int j) { return i <= j ? cell(i, j) : cell(j, i); }
    double operator()(int i, int j) const { return i <= j ? cell(i, j) : cell(j, i); }

private:
    double& cell(int i, int j) const {
        assert(i >= 0 && i <= j && j < nbColumns);
        return rowData[i][j - i];
    }
    void release();
    int nbRows = 0;
    int nbColumns = 0;
    double** rowData = nullptr;
};

// Per-term results of a regression, one entry per term position (0 the
// intercept). Members are used directly.
class ZELTermStatistics {
public:
    explicit ZELTermStatistics(int n);

    ZELDoubleVector coefficient;
    ZELDoubleVector standardError;
    ZELDoubleVector standardizedCoefficient;
    ZELDoubleVector tValue;
    ZELDoubleVector significanceCopy;   // set together with significance
    ZELDoubleVector fValue;             // square of the t value
    ZELDoubleVector significance;       // p value of the term
};

#endif
