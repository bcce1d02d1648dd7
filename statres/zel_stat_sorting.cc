// Sorting, ranking and permutations of the statistics numerics.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "statres/zel_stat_numerics.h"

namespace {

// A strict weak order also when NaN turns up: NaN sorts after every number.
inline bool before(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// Ranges include both ends and start at 1 or later. The permutation functions depend on this,
// because they mark an entry by negating it and a 0 could not be marked. last = 0 gives 1; first =
// 5 with last = 3 gives 2.
int boundsFault(int first, int last) {
    if (last < 1) return 1;
    if (first < 1 || first > last) return 2;
    return 0;
}

// Faults 3 (an entry outside first..last) and 4 (an entry twice); the
// entries are negated as marks and restored before the return.
int permutationFault(int* p, int first, int last) {
    if (int fault = boundsFault(first, last)) return fault;
    // This pass has to end before the marking starts, because the next loop uses the entries as
    // indexes. A return of 3 leaves p unchanged.
    for (int i = first; i <= last; ++i)
        if (p[i] < first || p[i] > last) return 3;
    int fault = 0;
    // A negative p[k] means that the value k has been met. For 2, 2, 1 in positions 1 to 3, the
    // first entry negates p[2]; the second, read through abs, finds p[2] negative and gives fault
    // 4.
    for (int i = first; i <= last && fault == 0; ++i) {
        const int target = std::abs(p[i]);
        if (p[target] < 0) fault = 4;
        else p[target] = -p[target];
    }
    for (int i = first; i <= last; ++i) p[i] = std::abs(p[i]);
    return fault;
}

// zelStatQuickSort leaves ranges of up to this many values unsorted and finishes them all with one
// insertion sort at the end.
constexpr int cvInsertionLimit = 15;

void insertionSort(double* v, int first, int last) {
    for (int i = first + 1; i <= last; ++i) {
        const double x = v[i];
        int j = i - 1;
        // The bound is tested before v[j] is read, so nothing below first is touched. Equal values
        // do not pass each other, since before is strict.
        while (j >= first && before(x, v[j])) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = x;
    }
}

// Median of three into v[lo], v[lo + 1], v[hi], then the split around v[lo + 1].
// Returns the pivot's final position.
int partition(double* v, int lo, int hi) {
    // These swaps leave v[lo] <= v[lo + 1] <= v[hi] in the order of before. The two scans below
    // have no bounds test and rely on it: v[hi] stops i, and the pivot in v[lo + 1] stops j. The
    // range needs at least three values.
    std::swap(v[(lo + hi) / 2], v[lo + 1]);
    if (before(v[hi], v[lo])) std::swap(v[lo], v[hi]);
    if (before(v[hi], v[lo + 1])) std::swap(v[lo + 1], v[hi]);
    if (before(v[lo + 1], v[lo])) std::swap(v[lo], v[lo + 1]);
    const double pivot = v[lo + 1];
    int i = lo + 1;
    int j = hi;
    for (;;) {
        // Both scans also stop at values equal to the pivot, so a run of duplicates is shared
        // between the two sides instead of falling to one.
        do ++i; while (before(v[i], pivot));
        do --j; while (before(pivot, v[j]));
        if (j < i) break;
        std::swap(v[i], v[j]);
    }
    v[lo + 1] = v[j];
    v[j] = pivot;
    return j;
}

}  // namespace

extern "C" {

// Gives each value its position in the sorted order, leaving values unchanged. Ascending, 30, 10,
// 20 in positions 1 to 3 give the order 2, 3, 1 and, inverted, the ranks 3, 1, 2. Ties keep their
// input order in both directions; NaN ranks last ascending and first descending. A single value
// gets its own position and the return is 3.
int zelStatSortRanks(const double* values, int first, int last, int ascending, int* ranks) {
    if (int fault = boundsFault(first, last)) return fault;
    if (first == last) {
        ranks[last] = last;
        return 3;
    }
    // ranks first holds the sorted order (stable), then its inverse.
    for (int i = first; i <= last; ++i) ranks[i] = i;
    if (ascending)
        std::stable_sort(ranks + first, ranks + last + 1,
                         [values](int a, int b) { return before(values[a], values[b]); });
    else
        std::stable_sort(ranks + first, ranks + last + 1,
                         [values](int a, int b) { return before(values[b], values[a]); });
    zelStatInvertPermutation(ranks, first, last);
    return 0;
}

int zelStatCheckPermutation(int* permutation, int first, int last) {
    return permutationFault(permutation, first, last);
}

// Moves the value at i to position p[i], in place, one cycle at a time. With p = 3, 1, 2 the
// values 30, 10, 20 become 10, 20, 30, so ranks from zelStatSortRanks sort their values.
int zelStatPermute(double* values, int first, int last, int* p) {
    if (int fault = permutationFault(p, first, last)) return fault;
    for (int start = first; start <= last; ++start) {
        // A negative entry belongs to a cycle already moved; going round it again would displace
        // its values. The last loop restores the signs.
        if (p[start] < 0) continue;
        double carried = values[start];
        int j = p[start];
        p[start] = -p[start];
        while (j != start) {
            std::swap(carried, values[j]);
            const int next = p[j];
            p[j] = -p[j];
            j = next;
        }
        values[start] = carried;
    }
    for (int i = first; i <= last; ++i) p[i] = -p[i];
    return 0;
}

int zelStatInvertPermutation(int* p, int first, int last) {
    if (int fault = permutationFault(p, first, last)) return fault;
    for (int start = first; start <= last; ++start) {
        if (p[start] < 0) continue;
        int i = start;
        int j = p[start];
        while (j != start) {
            // The next step is read before p[j] is overwritten with the position that pointed to
            // it. From 3, 1, 2 the cycle 1, 3, 2 leaves -2, -3, -1, and the last loop turns this
            // into 2, 3, 1.
            const int next = p[j];
            p[j] = -i;
            i = j;
            j = next;
        }
        p[start] = -i;
    }
    for (int i = first; i <= last; ++i) p[i] = -p[i];
    return 0;
}

int zelStatQuickSort(double* v, int first, int last, int ascending) {
    struct Pending {
        int lo, hi;
        bool randomise;
    };
    // The smaller side is split first, so at most log2(count) partitions wait.
    Pending stack[64];
    int depth = 0;
    std::minstd_rand generator(12345u);
    int lo = first;
    int hi = last;
    bool randomise = false;
    for (;;) {
        if (hi - lo + 1 > cvInsertionLimit) {
            if (randomise) {
                // Swaps one random position into lo and its mirror into hi, which changes the
                // samples for the median of three. The seed is fixed, so equal input gives equal
                // steps.
                const int f = lo + static_cast<int>(generator() % static_cast<std::uint32_t>(hi - lo + 1));
                std::swap(v[lo], v[f]);
                std::swap(v[hi], v[lo + hi - f]);
            }
            const int j = partition(v, lo, hi);
            const int leftSize = j - lo;
            const int rightSize = hi - j;
            // Sides of 10 and 80 count as unbalanced, since 80 > 5 * 10 + 25; sides of 10 and 75
            // do not. The mark goes with the larger side and affects only its first split.
            const bool unbalanced = std::max(leftSize, rightSize) >
                                    5 * std::min(leftSize, rightSize) + 25;
            if (leftSize < rightSize) {
                stack[depth++] = {j + 1, hi, unbalanced};
                hi = j - 1;
            } else {
                stack[depth++] = {lo, j - 1, unbalanced};
                lo = j + 1;
            }
            randomise = false;
            continue;
        }
        if (depth == 0) break;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
        randomise = stack[depth].randomise;
    }
    // Every value already lies within its final stretch of at most 15, so this pass over the whole
    // range makes only short moves.
    if (last > first) insertionSort(v, first, last);
    // Descending order is the ascending result reversed, which puts NaN first.
    if (!ascending) std::reverse(v + first, v + last + 1);
    return last;
}

}
