#include "kernel/foundation/zel_sort.h"

namespace {

// The sorts below run with or without the parallel data array; every move of
// a key is applied to the data entry of the same index.
template <bool withData>
void insertSort(double* keys, void** data, int count) {
    for (int i = 1; i < count; ++i) {
        double x = keys[i];
        void* d = nullptr;
        if constexpr (withData) d = data[i];
        int j = i - 1;
        for (; j >= 0 && keys[j] > x; --j) {
            keys[j + 1] = keys[j];
            if constexpr (withData) data[j + 1] = data[j];
        }
        keys[j + 1] = x;
        if constexpr (withData) data[j + 1] = d;
    }
}

template <bool withData>
void quickSort(double* keys, void** data, int left, int right) {
    auto swap = [=](int a, int b) {   // data is unused without data
        zelSwap(keys[a], keys[b]);
        if constexpr (withData) zelSwap(data[a], data[b]);
    };
    while (right - left >= 10) {
        int center = left + (right - left) / 2;
        if (keys[left] > keys[center]) swap(left, center);
        if (keys[left] > keys[right]) swap(left, right);
        if (keys[center] > keys[right]) swap(center, right);
        // keys[left] <= pivot <= keys[right - 1] bound both scans.
        double pivot = keys[center];
        swap(center, right - 1);
        int i = left;
        int j = right - 1;
        for (;;) {
            while (keys[++i] < pivot) {
            }
            while (keys[--j] > pivot) {
            }
            if (i >= j) break;
            swap(i, j);
        }
        swap(i, right - 1);
        // Recurse into the smaller part and go on with the larger one.
        if (i - left < right - i) {
            quickSort<withData>(keys, data, left, i - 1);
            left = i + 1;
        } else {
            quickSort<withData>(keys, data, i + 1, right);
            right = i - 1;
        }
    }
    insertSort<withData>(keys + left, withData ? data + left : nullptr, right - left + 1);
}

}  // namespace

void zelQuickSort(double* keys, int left, int right) { quickSort<false>(keys, nullptr, left, right); }

void zelQuickSortKeyDataptr(double* keys, void** data, int left, int right) {
    quickSort<true>(keys, data, left, right);
}

void zelInsertSort(double* keys, int count) { insertSort<false>(keys, nullptr, count); }

void zelInsertSortKeyDataptr(double* keys, void** data, int count) { insertSort<true>(keys, data, count); }

void zelSwap(double& a, double& b) {
    double t = a;
    a = b;
    b = t;
}

void zelSwap(void*& a, void*& b) {
    void* t = a;
    a = b;
    b = t;
}
