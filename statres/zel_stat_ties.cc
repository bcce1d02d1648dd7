// Tie groups, mid ranks and distinct values of the statistics numerics.
// Groups are runs of sorted neighbours nearly equal within 2 units in the
// last place; they chain through neighbours.
#include <cfloat>

#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_numerics.h"

namespace {

constexpr int cvTieUlps = 2;

// order[1..count] receives the positions of the values in ascending order.
// A single value is in order already (the sort reports it as its fault 3).
int sortedOrder(const double* values, int count, int* order) {
    if (count == 1) {
        order[1] = 1;
        return 0;
    }
    if (int fault = zelStatSortRanks(values, 1, count, 1, order)) return fault;
    return zelStatInvertPermutation(order, 1, count);
}

// Calls visit(firstPosition, size) for each group of the sorted values.
template <typename Visit>
void forEachGroup(const double* values, int count, const int* order, Visit visit) {
    int start = 1;
    for (int p = 2; p <= count + 1; ++p) {
        if (p <= count && zelStatNearlyEqual(values[order[p - 1]], values[order[p]], cvTieUlps))
            continue;
        visit(start, p - start);
        start = p;
    }
}

}  // namespace

extern "C" {

int zelStatDistinctValues(const double* values, int count, double* distinct, int* multiplicity) {
    double* valid = static_cast<double*>(zelStatCalloc(count + 1L, sizeof(double)));
    int* order = static_cast<int*>(zelStatCalloc(count + 1L, sizeof(int)));
    if (valid == nullptr || order == nullptr) {
        zelStatFree(valid);
        zelStatFree(order);
        return -1;
    }
    int n = 0;
    for (int i = 1; i <= count; ++i)
        if (values[i] != DBL_MAX) valid[++n] = values[i];
    int groups = 0;
    if (n == 1) {
        distinct[1] = valid[1];
        multiplicity[1] = 1;
        groups = 1;
    } else if (n > 1) {
        if (zelStatSortRanks(valid, 1, n, 1, order) != 0) {
            groups = -2;
        } else if (zelStatInvertPermutation(order, 1, n) != 0) {
            groups = -3;
        } else {
            forEachGroup(valid, n, order, [&](int start, int size) {
                ++groups;
                distinct[groups] = valid[order[start]];
                multiplicity[groups] = size;
            });
        }
    }
    zelStatFree(valid);
    zelStatFree(order);
    return groups;
}

double zelStatTieSum(const double* values, int count, int* ranks, int* runLengths, int* fault) {
    *fault = sortedOrder(values, count, ranks);
    if (*fault != 0) return -1.0;
    double sum = 0.0;
    int groups = 0;
    forEachGroup(values, count, ranks, [&](int, int size) {
        ++groups;
        if (runLengths != nullptr) runLengths[groups] = size;
        sum += static_cast<double>(size) * (size - 1);
    });
    if (runLengths != nullptr) runLengths[0] = groups;
    return sum;
}

double zelStatMidRanks(double* values, int count, int* ranks, int* fault) {
    *fault = sortedOrder(values, count, ranks);
    if (*fault != 0) return -1.0;
    double sum = 0.0;
    forEachGroup(values, count, ranks, [&](int start, int size) {
        const double t = size;
        sum += t * t * t - t;
        const double midRank = start + (size - 1) / 2.0;
        for (int p = start; p < start + size; ++p) values[ranks[p]] = midRank;
    });
    return sum;
}

}
