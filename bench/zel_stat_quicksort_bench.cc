// zelStatQuickSort on 1,000,000 doubles in six forms and both directions,
// beside std::sort on the same data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "statres/zel_stat_numerics.h"
#include "tests/statres/zel_stat_sort_test_support.h"

namespace zel_stat_quicksort_bench {

using namespace zel_stat_sort_test_support;

// Times two sorts of the same data, registered as one benchmark per form, direction and algorithm
// before main runs. Both benchmark functions read a shared, unchanging input and sort a private
// copy. The copy is made with the timer paused, so the figures cover the sort alone.
constexpr std::size_t cvCount = 1000000;

const std::vector<double>& input(SortInput form) {
    // Built once, on the first call, for every form together; later calls only index it.
    static const std::vector<std::vector<double>> inputs = [] {
        std::vector<std::vector<double>> all;
        for (SortInput f : cvSortInputs) all.push_back(makeSortInput(f, cvCount));
        return all;
    }();
    // Relies on cvSortInputs listing the forms in the order of their enum values, starting at 0.
    return inputs[static_cast<std::size_t>(form)];
}

void quickSort(benchmark::State& state, SortInput form, int ascending) {
    const std::vector<double>& data = input(form);
    // The sort is given bounds 1 to cvCount, so data[0] goes to v[1] and v[0] is only padding.
    std::vector<double> v(data.size() + 1);
    for (auto _ : state) {
        state.PauseTiming();
        // Without a fresh copy, every iteration after the first would sort already sorted data.
        std::copy(data.begin(), data.end(), v.begin() + 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(zelStatQuickSort(v.data(), 1, static_cast<int>(cvCount), ascending));
    }
}

void standardSort(benchmark::State& state, SortInput form, int ascending) {
    const std::vector<double>& data = input(form);
    std::vector<double> v(data.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(data.begin(), data.end(), v.begin());
        state.ResumeTiming();
        if (ascending) std::sort(v.begin(), v.end());
        else std::sort(v.begin(), v.end(), std::greater<double>());
        benchmark::DoNotOptimize(v.data());
    }
}

void registerAll() {
    for (SortInput form : cvSortInputs)
        for (int ascending : {1, 0}) {
            const std::string suffix =
                std::string(sortInputName(form)) + (ascending ? "/ascending" : "/descending");
            benchmark::RegisterBenchmark(("zelStatQuickSort/" + suffix).c_str(), quickSort, form, ascending)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("std::sort/" + suffix).c_str(), standardSort, form, ascending)
                ->Unit(benchmark::kMillisecond);
        }
}

// The comma expression runs registerAll during static initialisation and yields 0.
const int cvRegistered = (registerAll(), 0);

}  // namespace zel_stat_quicksort_bench
