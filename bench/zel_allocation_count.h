// bench/zel_allocation_count.h
// Counts the heap allocations of a benchmark program: every allocation goes
// through malloc, calloc or realloc (operator new included), which this
// header replaces with counting forms. Include it in one source file of a
// program only.
#ifndef ZEL_ALLOCATION_COUNT_H
#define ZEL_ALLOCATION_COUNT_H

#include <atomic>
#include <cstddef>

namespace zelbench {
inline std::atomic<long> allocations{0};
}

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size) {
    zelbench::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    zelbench::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    zelbench::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

#endif
