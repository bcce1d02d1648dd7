// kernel/foundation/zel_sort.h
// In-place ascending sorts of double keys, alone or together with a parallel
// array of untyped pointers that follows every move of its key.
//
// The quicksorts take inclusive indexes and sort keys[left..right] with a
// median-of-three pivot; ranges of fewer than 11 keys go to insertion sort.
// They recurse only into the smaller part, so the stack depth stays below
// log2 of the range length whatever the input. The insertion sorts keep equal
// keys in their order. Keys that are not numbers end up in an unspecified
// order, but the sorts stay inside the range.
#ifndef ZEL_SORT_H
#define ZEL_SORT_H

#include "kernel/foundation/zel_export.h"

ZEL_EXPORT void zelQuickSort(double* keys, int left, int right);
ZEL_EXPORT void zelQuickSortKeyDataptr(double* keys, void** data, int left, int right);
ZEL_EXPORT void zelInsertSort(double* keys, int count);
ZEL_EXPORT void zelInsertSortKeyDataptr(double* keys, void** data, int count);

ZEL_EXPORT void zelSwap(double& a, double& b);
ZEL_EXPORT void zelSwap(void*& a, void*& b);

#endif
