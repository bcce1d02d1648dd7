// statres/zel_stat_alloc.h
// Zero-filled blocks, arrays and row-pointer matrices of the statistics code
// and the regression predictors. Plain functions with unmangled names.
//
// Every block is zero-filled (calloc semantics). A count of 0 gives a valid
// non-null block, because callers take null for exhausted memory; a negative
// count, or a count x size that overflows, gives null. Nothing here writes a
// message: each caller reports a null result in its own words (7219 in the
// statistics code).
//
// Blocks of zelStatAlloc, zelStatCalloc, zelStatAllocInts and
// zelStatAllocDoubles are released with zelStatFree or zelStatRelease (both
// accept null); matrices of zelStatAllocMatrix with zelStatFreeMatrix and the
// same row count. Thread-safe.
#ifndef ZEL_STAT_ALLOC_H
#define ZEL_STAT_ALLOC_H

extern "C" {

void* zelStatAlloc(long count, long size);
void zelStatFree(void* block);
void* zelStatCalloc(long count, long size);
int* zelStatAllocInts(long count);          // count 4-byte integers
double* zelStatAllocDoubles(long count);    // count 8-byte doubles
void zelStatRelease(void* block);

// rows pointers, each to columns zero doubles; null when any allocation
// fails (nothing is then left allocated). 0 rows or 0 columns give a valid
// empty matrix.
double** zelStatAllocMatrix(long rows, long columns);
// Frees each non-null row of the first rows, then the array; null is ignored.
void zelStatFreeMatrix(double** matrix, long rows);

}

#endif
