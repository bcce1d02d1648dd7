// tests/statres/zel_stat_sort_test_support.h
// Inputs of the sorting tests and the quicksort benchmark's forms of data.
#ifndef ZEL_STAT_SORT_TEST_SUPPORT_H
#define ZEL_STAT_SORT_TEST_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zel_stat_sort_test_support {

// A new form needs its name in sortInputName, its place in cvSortInputs and its case in
// makeSortInput.
enum class SortInput { random, sorted, reversed, allEqual, organPipe, nearlySorted };

inline const char* sortInputName(SortInput form) {
    switch (form) {
    case SortInput::random: return "random";
    case SortInput::sorted: return "sorted";
    case SortInput::reversed: return "reversed";
    case SortInput::allEqual: return "allEqual";
    case SortInput::organPipe: return "organPipe";
    case SortInput::nearlySorted: return "nearlySorted";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

inline constexpr SortInput cvSortInputs[] = {SortInput::random,   SortInput::sorted,
                                             SortInput::reversed, SortInput::allEqual,
                                             SortInput::organPipe, SortInput::nearlySorted};

// count values of the form; the nearly sorted form has 1 % of its values
// swapped with random partners.
inline std::vector<double> makeSortInput(SortInput form, std::size_t count) {
    // The generator is created anew with a fixed seed, so repeated calls with the same form and
    // count give the same values.
    std::mt19937_64 generator(20261217u);
    std::uniform_real_distribution<double> uniform(-1e6, 1e6);
    std::vector<double> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (form) {
        case SortInput::random: v[i] = uniform(generator); break;
        case SortInput::sorted:
        case SortInput::nearlySorted: v[i] = static_cast<double>(i); break;
        case SortInput::reversed: v[i] = static_cast<double>(count - i); break;
        case SortInput::allEqual: v[i] = 42.0; break;
        // The values rise to the middle and fall again: a count of 5 gives 0, 1, 2, 1, 0, and a
        // count of 6 gives 0, 1, 2, 2, 1, 0.
        case SortInput::organPipe: v[i] = static_cast<double>(std::min(i, count - 1 - i)); break;
        }
    }
    // For a count of 0, count - 1 would wrap around to the largest size_t.
    if (form == SortInput::nearlySorted && count > 0) {
        std::uniform_int_distribution<std::size_t> position(0, count - 1);
        // The division rounds down, so fewer than 100 values stay fully sorted, while 10000 values
        // get 100 swaps.
        for (std::size_t k = 0; k < count / 100; ++k) std::swap(v[position(generator)], v[position(generator)]);
    }
    return v;
}

}  // namespace zel_stat_sort_test_support

#endif
