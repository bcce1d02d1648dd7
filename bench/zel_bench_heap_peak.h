// bench/zel_bench_heap_peak.h
// Follows the bytes a benchmark program holds on the heap (malloc, calloc,
// realloc, the aligned forms and free, by their usable sizes; operator new
// goes through malloc) and the highest they reached since a mark, so that
// the transient heap of one step shows as a number. Include it in exactly
// one source file of the program. Figures are the whole process's: measure
// with one thread at work.
#ifndef ZEL_BENCH_HEAP_PEAK_H
#define ZEL_BENCH_HEAP_PEAK_H

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace zelbench {
inline std::atomic<long> heapLive{0};
inline std::atomic<long> heapPeak{0};

inline void heapTake(void* p) {
    if (p == nullptr) return;
    long now = heapLive.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed) +
               static_cast<long>(malloc_usable_size(p));
    long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
inline void heapGive(void* p) {
    if (p != nullptr) heapLive.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

// Bytes held now; the peak since the last mark is restarted at that figure.
inline long heapMark() {
    long now = heapLive.load(std::memory_order_relaxed);
    heapPeak.store(now, std::memory_order_relaxed);
    return now;
}
inline long heapPeakSinceMark() { return heapPeak.load(std::memory_order_relaxed); }
}  // namespace zelbench

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    zelbench::heapTake(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    zelbench::heapTake(p);
    return p;
}
void* realloc(void* p, std::size_t size) {
    if (p == nullptr) return malloc(size);
    long before = static_cast<long>(malloc_usable_size(p));
    void* q = __libc_realloc(p, size);
    if (q != nullptr || size == 0) {
        zelbench::heapLive.fetch_sub(before, std::memory_order_relaxed);
        zelbench::heapTake(q);
    }
    return q;
}
void free(void* p) {
    zelbench::heapGive(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    zelbench::heapTake(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

#endif
