// bench/zel_bench_allocations.h
// Counts every heap allocation of a benchmark program (malloc, calloc,
// realloc; operator new goes through malloc). Include it in exactly one
// source file of the program; read the count with zelBenchAllocations(), and
// report what a measured loop allocated with zelBenchCountAllocations().
#ifndef ZEL_BENCH_ALLOCATIONS_H
#define ZEL_BENCH_ALLOCATIONS_H

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

namespace zelbench {
inline std::atomic<long> allocations{0};
}

inline long zelBenchAllocations() { return zelbench::allocations.load(std::memory_order_relaxed); }

// The `made` allocations of the measured loop per iteration, as the counter
// `name`; on one thread only, since the count is the whole process's.
inline void zelBenchCountAllocations(benchmark::State& state, const char* name, long made) {
    if (state.threads() != 1) return;
    state.counters[name] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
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
