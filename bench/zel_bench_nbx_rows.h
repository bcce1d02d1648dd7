// bench/zel_bench_nbx_rows.h
// The measured loop of the NBX apply benchmarks: the normal calls of a
// statement whose first call succeeded, over its rows in turn, then the
// final call. Reports rows per second, each thread's CPU time per row and,
// on a single thread, the heap allocations per row ("allocs/row").
// applyStatement runs a whole statement so, and firstCalls runs statements
// of one row. It takes in
// bench/zel_bench_allocations.h, so a program includes it in one source
// file only.
#ifndef ZEL_BENCH_NBX_ROWS_H
#define ZEL_BENCH_NBX_ROWS_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_nbx.h"

namespace zelbench {

// The statement's first call; on failure the benchmark is skipped with the
// call's SQLSTATE and message, and false is given.
inline bool firstCall(benchmark::State& state, NbxStatement& s) {
    if (s.call(NBX_FIRST_CALL, 0)) return true;
    state.SkipWithError(("first call: " + std::string(s.sqlstate) + " " + s.message).c_str());
    return false;
}

// CPU time of the calling thread in nanoseconds.
inline double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The rows; "cpu ns/row" is each thread's own CPU time per row, averaged
// over the threads, so that one thread and eight compare directly.
inline void applyRows(benchmark::State& state, NbxStatement& s) {
    std::size_t i = 0;
    const long before = zelBenchAllocations();
    const double cpuBefore = threadCpuNs();
    for (auto _ : state) {
        s.call(NBX_NORMAL_CALL, i);
        if (++i == s.rows.size()) i = 0;
    }
    const double cpu = threadCpuNs() - cpuBefore;
    const long perThread = zelBenchAllocations() - before;
    if (state.iterations() > 0)
        state.counters["cpu ns/row"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kAvgThreads);
    s.call(NBX_FINAL_CALL, 0);
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs/row", perThread);
}

// The first call, once around the rows (so that the statement's one warning,
// for a row that lacks a column, is behind), the measured rows; a statement
// that ends in another state than "00000" skips the benchmark.
inline void applyStatement(benchmark::State& state, NbxStatement& s) {
    if (!firstCall(state, s)) return;
    for (std::size_t i = 1; i < s.rows.size(); ++i) s.call(NBX_NORMAL_CALL, i);
    applyRows(state, s);
    if (std::strcmp(s.sqlstate, "00000") != 0) state.SkipWithError(s.message);
}

// Whole statements on one row, as a query over a single row runs them: per
// iteration the first call (which opens the model and scores the row) and
// the final call (which frees it), with the fresh scratchpad that each
// statement gets. A first call without a result skips the benchmark.
inline void firstCalls(benchmark::State& state, NbxStatement& s) {
    const long before = zelBenchAllocations();
    for (auto _ : state) {
        s.pad = sqludf_scratchpad{};
        s.pad.length = NBX_SCRATCHPAD_CAPACITY;
        if (!firstCall(state, s)) break;
        s.call(NBX_FINAL_CALL, 0);
    }
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs/statement", zelBenchAllocations() - before);
}

}  // namespace zelbench

#endif
