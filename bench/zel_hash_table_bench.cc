// Lookups of the string dictionary as the per-row scoring paths make them:
// value texts of a categorical field, and numeric values through their text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kernel/foundation/zel_hash_table.h"

namespace {

// Fixture of the two text benchmarks, built before the timed loop, so that filling the table and
// making the strings stay out of the measured time.
struct Categories {
    ZELHashTable table{100, 0.6};
    std::vector<std::string> present;
    std::vector<std::string> absent;

    explicit Categories(int n) {
        for (int i = 0; i < n; ++i) {
            present.push_back("category value " + std::to_string(i));
            absent.push_back("unknown value " + std::to_string(i));
            // Only the present texts go through convert; the absent ones are kept aside as keys
            // the table was never given.
            table.convert(present.back().c_str());
        }
    }
};

void BM_LookupPresentText(benchmark::State& state) {
    Categories c(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.table.lookup(c.present[i].c_str()));
        // Wraps by compare and reset, which keeps a division out of the timed loop; with Arg(10)
        // the index runs 0 to 9 and starts over.
        if (++i == c.present.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupPresentText)->Arg(10)->Arg(1000);

void BM_LookupAbsentText(benchmark::State& state) {
    Categories c(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.table.lookup(c.absent[i].c_str()));
        if (++i == c.absent.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupAbsentText)->Arg(10)->Arg(1000);

void BM_LookupDouble(benchmark::State& state) {
    ZELHashTable table(100, 0.6);
    for (int i = 0; i < 200; ++i) table.convert(i * 0.5);
    int i = 0;
    for (auto _ : state) {
        // The table was given 0.0 to 99.5 in steps of 0.5, while the keys here run from 0.0 to
        // 199.5, so each round of 400 has 200 converted values, then 200 that were not: i = 199
        // asks for 99.5, i = 200 for 100.0.
        benchmark::DoNotOptimize(table.lookup((i % 400) * 0.5));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupDouble);

}  // namespace
