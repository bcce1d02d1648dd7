// engines/cluster/zel_demo_similarity_matrix.h
// ZELDemoSimilarityMatrix: a symmetric square matrix of doubles kept as a
// packed lower triangle (element (i, j), j <= i, at i * (i + 1) / 2 + j).
// The clustering code keeps the value similarities of a discrete field and
// the similarities between clusters in it.
//
// Size limit: a matrix holds at most maxSize (10,000) rows, a triangle of
// 400 MB; create and grow refuse a larger size (and a negative one), allocate
// nothing and return -2 without a message: the caller reports. The element
// count n * (n + 1) / 2 is computed in size_t.
//
// Elements of a new matrix are 0.0 until set. A matrix belongs to one
// kernel and is used by one thread at a time.
#ifndef ZEL_DEMO_SIMILARITY_MATRIX_H
#define ZEL_DEMO_SIMILARITY_MATRIX_H

#include <cstddef>
#include <vector>

template <class T>
class ZELBaseMatrix;
template <class T>
class ZELMatrix;

class ZELDemoSimilarityMatrix {
public:
    static constexpr long maxSize = 10000;

    ZELDemoSimilarityMatrix() = default;
    ZELDemoSimilarityMatrix(const ZELDemoSimilarityMatrix&) = delete;
    ZELDemoSimilarityMatrix& operator=(const ZELDemoSimilarityMatrix&) = delete;

    // Makes the matrix n x n (earlier elements are dropped). 0, or -2 for n
    // outside 0..maxSize (the matrix is unchanged).
    short create(long n);
    void destroy();

    long getSize() const { return size; }
    // Element (i, j) = (j, i); 0.0 when i or j is outside 0..n-1.
    double get(long i, long j) const {
        if (i < 0 || j < 0 || i >= size || j >= size) return 0.0;
        return i >= j ? values[packed(i, j)] : values[packed(j, i)];
    }
    // 0, or -2 (nothing stored) when i or j is outside 0..n-1.
    short set(long i, long j, double value);
    // Sets every element (i, j), j <= i < n, to m's element (i, j) counted
    // from m's base.
    void copyFrom(const ZELBaseMatrix<double>& m);
    // A new n x n ZELMatrix (rows and columns from 1) holding the elements;
    // null when it cannot be made (n = 0 among others). The caller deletes it.
    ZELMatrix<double>* toMatrix() const;
    // 1.0 on the diagonal and 0.0 everywhere else.
    bool isIdentity() const;
    // To a larger size m keeping the elements, the new ones 0.0; a size not
    // above n changes nothing (0). -2, nothing changed, for m above maxSize.
    short grow(long m);

    // Number of doubles of an n x n triangle; false on overflow.
    static bool elementCount(long n, size_t& count);

private:
    static size_t packed(long i, long j) {
        return static_cast<size_t>(i) * static_cast<size_t>(i + 1) / 2 + static_cast<size_t>(j);
    }

    std::vector<double> values;
    long size = 0;
};

#endif
