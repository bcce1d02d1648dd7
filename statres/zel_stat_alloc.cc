// statres/zel_stat_alloc.cc
#include "statres/zel_stat_alloc.h"

#include <cstdint>
#include <cstdlib>

extern "C" {

// Hands out zero-filled blocks and takes them back. Every allocation passes through this function,
// so the typed helpers and the matrix builder share its handling of negative, zero and overflowing
// sizes. A matrix is a block of row pointers plus one block per row, which is why freeing it takes
// the row count.
void* zelStatAlloc(long count, long size) {
    if (count < 0 || size < 0) return nullptr;
    long bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > PTRDIFF_MAX) return nullptr;
    // One byte for an empty block, so that it is not mistaken for a failure.
    return std::calloc(1, bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
}

void zelStatFree(void* block) {
    std::free(block);
}

void* zelStatCalloc(long count, long size) {
    return zelStatAlloc(count, size);
}

int* zelStatAllocInts(long count) {
    return static_cast<int*>(zelStatAlloc(count, static_cast<long>(sizeof(int))));
}

double* zelStatAllocDoubles(long count) {
    return static_cast<double*>(zelStatAlloc(count, static_cast<long>(sizeof(double))));
}

void zelStatRelease(void* block) {
    std::free(block);
}

double** zelStatAllocMatrix(long rows, long columns) {
    // With 0 rows the loop below never runs, so a negative column count has to be refused here.
    if (columns < 0) return nullptr;
    double** matrix = static_cast<double**>(zelStatAlloc(rows, static_cast<long>(sizeof(double*))));
    if (matrix == nullptr) return nullptr;
    for (long i = 0; i < rows; ++i) {
        matrix[i] = zelStatAllocDoubles(columns);
        if (matrix[i] == nullptr) {
            // Only the i rows before the failed one hold blocks.
            zelStatFreeMatrix(matrix, i);
            return nullptr;
        }
    }
    return matrix;
}

void zelStatFreeMatrix(double** matrix, long rows) {
    if (matrix == nullptr) return;
    for (long i = 0; i < rows; ++i) std::free(matrix[i]);
    std::free(matrix);
}

}
