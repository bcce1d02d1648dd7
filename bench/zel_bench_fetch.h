// bench/zel_bench_fetch.h
// The measured loop of the fetch benchmarks: one pass over every row first
// (the first rows may report), then the rows in turn for as long as the
// benchmark runs. Reports rows per second and, on a single thread, the heap
// allocations per row ("allocs_per_row" unless the caller names another
// counter). It takes in bench/zel_bench_allocations.h, so a program includes
// it in one source file only.
#ifndef ZEL_BENCH_FETCH_H
#define ZEL_BENCH_FETCH_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"

// fetch(row) scores one row string and gives the engine's status; counter
// names the allocations counter.
template <class Fetch>
void zelBenchFetchRows(benchmark::State& state, const std::vector<std::string>& rows, Fetch fetch,
                       const char* counter = "allocs_per_row") {
    for (const auto& row : rows) (void)fetch(row.c_str());
    const long before = zelBenchAllocations();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fetch(rows[i].c_str()));
        if (++i == rows.size()) i = 0;
    }
    const long made = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, counter, made);
}

#endif
