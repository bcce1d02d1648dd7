// bench/zel_dmatrix_bench.cc
// ZELDSymmMatrix<double>::getElement on a 100-row similarity matrix in each
// storage state: 1 (diagonal), 2 (diagonal and 20 cells), 3 (1,000 cells) and
// 4 (packed triangle), at random positions. Reports lookups per second and the
// heap allocations per lookup (malloc, operator new included).
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/results/zel_dmatrix.h"

namespace {

constexpr long kRows = 100;

// A matrix of 100 rows brought to the given state.
void fill(ZELDSymmMatrix<double>& m, int state, std::mt19937& random) {
    std::uniform_int_distribution<long> index(0, kRows - 1);
    std::uniform_real_distribution<double> value(0.01, 0.99);
    auto cells = [&](long count) {
        while (m.getCellCount() < count) {
            long i = index(random), j = index(random);
            if (i != j) m.setElement(i, j, value(random));
        }
    };
    if (state == 1 || state == 2) {
        ZELArray<double> diagonal(1.0, kRows);
        for (long i = 0; i < kRows; ++i) diagonal.addAsLast(i % 3 == 0 ? 0.9 : 1.0);
        m.setDiagonal(diagonal);
    }
    if (state == 2) cells(20);
    if (state == 3) cells(1000);
    if (state == 4) {
        for (long i = 0; i < kRows; ++i) {
            for (long j = 0; j <= i; ++j) m.setElement(i, j, value(random));
        }
    }
}

void BM_SymmetricGetElement(benchmark::State& bench) {
    int wanted = static_cast<int>(bench.range(0));
    std::mt19937 random(20261217);
    ZELDSymmMatrix<double> m(kRows);
    fill(m, wanted, random);
    if (m.getState() != wanted) {
        bench.SkipWithError("the matrix did not reach the state");
        return;
    }
    std::uniform_int_distribution<long> index(0, kRows - 1);
    std::vector<std::pair<long, long>> positions(4096);
    for (auto& p : positions) p = {index(random), index(random)};
    size_t k = 0;
    long before = zelBenchAllocations();
    for (auto _ : bench) {
        const auto& p = positions[k++ & 4095];
        benchmark::DoNotOptimize(m.getElement(p.first, p.second));
    }
    long made = zelBenchAllocations() - before;
    bench.SetItemsProcessed(bench.iterations());
    zelBenchCountAllocations(bench, "allocs_per_lookup", made);
    bench.counters["cells"] = static_cast<double>(m.getCellCount());
}
BENCHMARK(BM_SymmetricGetElement)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

}  // namespace
