// engines/cluster/zel_demo_similarity_matrix.cc
#include "engines/cluster/zel_demo_similarity_matrix.h"

#include <memory>

#include "kernel/results/zel_matrix.h"

bool ZELDemoSimilarityMatrix::elementCount(long n, size_t& count) {
    if (n < 0) return false;
    size_t rows = static_cast<size_t>(n);
    size_t product = 0;
    // The overflow test covers the product before it is halved. One of two neighbouring numbers is
    // even, so the division is exact: n = 4 gives 20 / 2 = 10.
    if (__builtin_mul_overflow(rows, rows + 1, &product)) return false;
    count = product / 2;
    return true;
}

short ZELDemoSimilarityMatrix::create(long n) {
    size_t count = 0;
    if (n > maxSize || !elementCount(n, count)) return -2;
    // The new vector is complete before the swap and size is set after it, so a failed allocation
    // leaves the old matrix as it was.
    std::vector<double>(count, 0.0).swap(values);
    size = n;
    return 0;
}

void ZELDemoSimilarityMatrix::destroy() {
    std::vector<double>().swap(values);
    size = 0;
}

short ZELDemoSimilarityMatrix::set(long i, long j, double value) {
    if (i < 0 || j < 0 || i >= size || j >= size) return -2;
    // The larger index serves as the row, because only j <= i is stored: (1, 3) goes to packed(3,
    // 1) = 6 + 1 = 7.
    values[i >= j ? packed(i, j) : packed(j, i)] = value;
    return 0;
}

void ZELDemoSimilarityMatrix::copyFrom(const ZELBaseMatrix<double>& m) {
    // Only the lower triangle of m is read, and size is not adapted: create must have run first,
    // and m must have at least size rows and columns.
    const long base = m.getBase();
    for (long i = 0; i < size; ++i) {
        for (long j = 0; j <= i; ++j) values[packed(i, j)] = m.getValue(i + base, j + base);
    }
}

ZELMatrix<double>* ZELDemoSimilarityMatrix::toMatrix() const {
    long status = 0;
    auto matrix = std::make_unique<ZELMatrix<double>>(status, size, size, 0.0, 0);
    if (status != 0) return nullptr;
    for (long i = 0; i < size; ++i) {
        for (long j = 0; j <= i; ++j) {
            matrix->setValue(i + 1, j + 1, values[packed(i, j)]);
            matrix->setValue(j + 1, i + 1, values[packed(i, j)]);
        }
    }
    return matrix.release();
}

bool ZELDemoSimilarityMatrix::isIdentity() const {
    for (long i = 0; i < size; ++i) {
        for (long j = 0; j <= i; ++j) {
            // The comparison is exact, without tolerance. A matrix of size 0 counts as an
            // identity.
            if (values[packed(i, j)] != (i == j ? 1.0 : 0.0)) return false;
        }
    }
    return true;
}

short ZELDemoSimilarityMatrix::grow(long m) {
    if (m <= size) return 0;
    size_t count = 0;
    if (m > maxSize || !elementCount(m, count)) return -2;
    // The packed triangle of size n is the start of that of size m.
    values.resize(count, 0.0);
    size = m;
    return 0;
}
