// Sorting, ranking, permutations, tie groups and distinct values of the
// statistics numerics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "statres/zel_stat_numerics.h"
#include "tests/statres/zel_stat_sort_test_support.h"

namespace zel_stat_sorting_test {

using namespace zel_stat_sort_test_support;

// 1-based copy: element 0 is a guard that the routines must not touch.
std::vector<double> oneBased(const std::vector<double>& values) {
    // The vector is one longer than the input, so input[i - 1] stands at v[i]. The guard value
    // lets a test see a write below the range.
    std::vector<double> v(values.size() + 1, -12345.0);
    std::copy(values.begin(), values.end(), v.begin() + 1);
    return v;
}

TEST(StatSortRanks, FaultsOfTheBounds) {
    const double values[] = {0, 3, 1, 2};
    int ranks[4] = {0, 7, 7, 7};
    // The upper bound is judged first: a last of 0 gives fault 1, although first is larger than
    // last as well. Fault 2 stands for a first below 1 or above last.
    EXPECT_EQ(1, zelStatSortRanks(values, 1, 0, 1, ranks));
    EXPECT_EQ(2, zelStatSortRanks(values, 0, 3, 1, ranks));
    EXPECT_EQ(2, zelStatSortRanks(values, 3, 2, 1, ranks));
    // A range of one value gives fault 3, but its rank is still set: ranks[2] changes from 7 to 2,
    // its own position. Callers can use the rank in spite of the fault.
    EXPECT_EQ(3, zelStatSortRanks(values, 2, 2, 1, ranks));
    EXPECT_EQ(2, ranks[2]);
}

// Equal values get their ranks in the order of their positions, whichever the direction. The three
// 1s at positions 2, 4 and 7 have ranks 1, 2, 3 ascending and 6, 7, 8 descending. The descending
// ranks are therefore not the ascending ones mirrored.
TEST(StatSortRanks, RanksAreStableInBothDirections) {
    //                         1  2  3  4  5  6  7  8
    const double values[] = {0, 5, 1, 3, 1, 5, 2, 1, 9};
    int ranks[9] = {};
    ASSERT_EQ(0, zelStatSortRanks(values, 1, 8, 1, ranks));
    const int ascending[] = {0, 6, 1, 5, 2, 7, 4, 3, 8};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(ascending[i], ranks[i]) << i;
    ASSERT_EQ(0, zelStatSortRanks(values, 1, 8, 0, ranks));
    const int descending[] = {0, 2, 6, 4, 7, 3, 5, 8, 1};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(descending[i], ranks[i]) << i;
    // Ranks count from first.
    ASSERT_EQ(0, zelStatSortRanks(values, 2, 4, 1, ranks));   // 1, 3, 1
    EXPECT_EQ(2, ranks[2]);
    EXPECT_EQ(4, ranks[3]);
    EXPECT_EQ(3, ranks[4]);
}

TEST(StatPermutation, FaultsLeaveTheArraysUnchanged) {
    // Faults 1 and 2 concern the bounds. Fault 3 is an entry outside first to last, such as 3 or 0
    // in the range 1 to 2. Fault 4 is an entry that occurs twice, such as the two 2s in 2, 3, 2,
    // 1.
    const struct {
        std::vector<int> permutation;
        int first, last, fault;
    } cases[] = {
        {{0, 1, 2}, 1, 0, 1},
        {{0, 1, 2}, 0, 2, 2},
        {{0, 1, 2}, 3, 2, 2},
        {{0, 2, 3}, 1, 2, 3},
        {{0, 2, 0}, 1, 2, 3},
        {{0, 2, 3, 2, 1}, 1, 4, 4},
        {{0, 1, 1}, 1, 2, 4},
    };
    for (const auto& c : cases) {
        std::vector<int> p = c.permutation;
        EXPECT_EQ(c.fault, zelStatCheckPermutation(p.data(), c.first, c.last));
        EXPECT_EQ(c.permutation, p);
        EXPECT_EQ(c.fault, zelStatInvertPermutation(p.data(), c.first, c.last));
        EXPECT_EQ(c.permutation, p);
        std::vector<double> values(p.size(), 1.0);
        // Each element gets a different value, so a single moved element would show in the
        // comparison. The permutation is compared after every call too, since a fault found
        // halfway must leave no trace in it.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
        const std::vector<double> before = values;
        EXPECT_EQ(c.fault, zelStatPermute(values.data(), c.first, c.last, p.data()));
        EXPECT_EQ(before, values);
        EXPECT_EQ(c.permutation, p);
    }
}

TEST(StatPermutation, SeveralCycles) {
    // Cycles (1 4 2) (3) (5 7) (6 8), 1-based.
    const std::vector<int> permutation = {0, 4, 1, 3, 2, 7, 8, 5, 6};
    std::vector<int> p = permutation;
    EXPECT_EQ(0, zelStatCheckPermutation(p.data(), 1, 8));
    EXPECT_EQ(permutation, p);

    std::vector<double> values = {0, 10, 20, 30, 40, 50, 60, 70, 80};
    ASSERT_EQ(0, zelStatPermute(values.data(), 1, 8, p.data()));
    EXPECT_EQ(permutation, p);
    // The permutation says where a value goes and not where it comes from. Entry 1 is 4, so the 10
    // from position 1 ends at position 4.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(10.0 * i, values[permutation[i]]) << i;
    EXPECT_EQ(0.0, values[0]);

    ASSERT_EQ(0, zelStatInvertPermutation(p.data(), 1, 8));
    // The inverse leads each target back to its origin: with entry 1 equal to 4, entry 4 of the
    // inverse is 1.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(i, p[permutation[i]]) << i;
    // A range that starts above 1.
    std::vector<int> q = {0, 0, 3, 4, 2};
    // The entries are positions in the whole array and do not count from first. The entries 3, 4,
    // 2 at positions 2 to 4 become 4, 2, 3, and the elements before position 2 stay as they are.
    ASSERT_EQ(0, zelStatInvertPermutation(q.data(), 2, 4));
    EXPECT_EQ((std::vector<int>{0, 0, 4, 2, 3}), q);
}

void expectQuickSortMatchesStdSort(const std::vector<double>& input, const char* what) {
    for (int ascending : {1, 0}) {
        std::vector<double> v = oneBased(input);
        const int last = static_cast<int>(input.size());
        EXPECT_EQ(last, zelStatQuickSort(v.data(), 1, last, ascending));
        std::vector<double> expected = input;
        if (ascending) std::sort(expected.begin(), expected.end());
        else std::sort(expected.begin(), expected.end(), std::greater<double>());
        // The guard is checked apart from the sorted values, so a sort that reads or swaps below
        // first is noticed even when the range itself looks right.
        EXPECT_EQ(-12345.0, v[0]) << what;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), v.begin() + 1))
            << what << " ascending " << ascending;
    }
}

TEST(StatQuickSort, SmallRangesAndEveryForm) {
    std::mt19937 generator(7u);
    std::uniform_int_distribution<int> digit(0, 9);
    // Only ten different digits are drawn, so the counts from 15 upwards are certain to contain
    // equal values.
    for (int count : {1, 2, 15, 16, 17, 40}) {
        std::vector<double> v(count);
        for (double& x : v) x = digit(generator);
        expectQuickSortMatchesStdSort(v, "small");
    }
    for (SortInput form : cvSortInputs)
        expectQuickSortMatchesStdSort(makeSortInput(form, 10000), sortInputName(form));
    // Within a larger array, a range that starts above 1 only.
    std::vector<double> v = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10};
    // The range is the 17 values from 7 down to -9. The neighbours would show an overrun: -10
    // behind the range is smaller than everything in it, and 9 and 8 before it are larger.
    zelStatQuickSort(v.data(), 2, 18, 1);
    EXPECT_EQ(9.0, v[0]);
    EXPECT_EQ(8.0, v[1]);
    EXPECT_EQ(-9.0, v[2]);
    EXPECT_EQ(7.0, v[18]);
    EXPECT_EQ(-10.0, v[19]);
    EXPECT_TRUE(std::is_sorted(v.begin() + 2, v.begin() + 19));
}

TEST(StatQuickSort, NaNStaysInsideTheRange) {
    std::vector<double> input(100);
    // Every seventh value from index 0 is NaN, which makes 15 of the 100. The 85 numbers must end
    // up sorted at 1 to 85 and the NaNs at 86 to 100. Comparisons with NaN are false, so a scan
    // that relies on them to stop could leave the range.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = i % 7 == 0 ? NAN : 100.0 - i;
    std::vector<double> v = oneBased(input);
    zelStatQuickSort(v.data(), 1, 100, 1);
    EXPECT_EQ(-12345.0, v[0]);
    EXPECT_TRUE(std::is_sorted(v.begin() + 1, v.begin() + 86));
    for (int i = 86; i <= 100; ++i) EXPECT_TRUE(std::isnan(v[i])) << i;
}

TEST(StatTies, TieSumAndMidRanks) {
    const double values[] = {0, 3, 1, 2, 3, 2, 3};   // 1, 2, 2, 3, 3, 3 shuffled
    int ranks[7] = {};
    int runs[7] = {};
    int fault = -1;
    // The tie sum adds t * (t - 1) over groups of t equal values. Groups of 1, 2 and 3 give 0 + 2
    // + 6 = 8. runs[0] holds the number of groups, and their sizes follow in ascending order of
    // the values. The runs array may be null when only the sum is wanted.
    EXPECT_EQ(8.0, zelStatTieSum(values, 6, ranks, runs, &fault));
    EXPECT_EQ(0, fault);
    EXPECT_EQ(3, runs[0]);
    EXPECT_EQ(1, runs[1]);
    EXPECT_EQ(2, runs[2]);
    EXPECT_EQ(3, runs[3]);
    EXPECT_EQ(8.0, zelStatTieSum(values, 6, ranks, nullptr, &fault));

    double sorted[] = {0, 1, 2, 2, 3, 3, 3};
    // The values are replaced in place by their mean ranks. The two 2s share places 2 and 3 and
    // get 2.5, the three 3s share 4 to 6 and get 5. The result adds t * t * t - t over the groups,
    // here 0 + 6 + 24 = 30, which is a different sum from the tie sum.
    EXPECT_EQ(30.0, zelStatMidRanks(sorted, 6, ranks, &fault));
    EXPECT_EQ(0, fault);
    const double mid[] = {0, 1, 2.5, 2.5, 5, 5, 5};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(mid[i], sorted[i]) << i;

    double shuffled[] = {0, 3, 1, 2, 3, 2, 3};
    EXPECT_EQ(30.0, zelStatMidRanks(shuffled, 6, ranks, &fault));
    const double midShuffled[] = {0, 5, 1, 2.5, 5, 2.5, 5};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(midShuffled[i], shuffled[i]) << i;

    // A single value is one group of 1 with mid rank 1.
    double one[] = {0, 42.0};
    // A single value is no fault here, although zelStatSortRanks reports 3 for a range of one.
    EXPECT_EQ(0.0, zelStatTieSum(one, 1, ranks, runs, &fault));
    EXPECT_EQ(0, fault);
    EXPECT_EQ(1, runs[0]);
    EXPECT_EQ(1, runs[1]);
    EXPECT_EQ(0.0, zelStatMidRanks(one, 1, ranks, &fault));
    EXPECT_EQ(0, fault);
    EXPECT_EQ(1.0, one[1]);

    // The sort's fault: no values at all.
    EXPECT_EQ(-1.0, zelStatTieSum(values, 0, ranks, runs, &fault));
    EXPECT_EQ(1, fault);
    EXPECT_EQ(-1.0, zelStatMidRanks(shuffled, 0, ranks, &fault));
    EXPECT_EQ(1, fault);
}

TEST(StatTies, NearlyEqualNeighboursFormOneGroup) {
    const double one = 1.0;
    const double up2 = std::nextafter(std::nextafter(one, 2.0), 2.0);
    const double up4 = std::nextafter(std::nextafter(up2, 2.0), 2.0);
    // The close values are not next to each other in the input, so they can only be grouped after
    // sorting. The group of 3 comes first in runs because its values are below 7, and the sum is 3
    // * 2 = 6.
    const double values[] = {0, up2, 7.0, one, up4};
    int ranks[5] = {};
    int runs[5] = {};
    int fault = -1;
    // 1, 1+2u and 1+4u chain into one group of 3.
    EXPECT_EQ(6.0, zelStatTieSum(values, 4, ranks, runs, &fault));
    EXPECT_EQ(2, runs[0]);
    EXPECT_EQ(3, runs[1]);
    EXPECT_EQ(1, runs[2]);
}

TEST(StatDistinctValues, GroupsSkipsMissingAndHandlesFewValues) {
    const double one = 1.0;
    const double up1 = std::nextafter(one, 2.0);
    const double up2 = std::nextafter(up1, 2.0);
    const double values[] = {0, 5.0, up2, DBL_MAX, one, 5.0, up1, -3.0, DBL_MAX};
    // There can be as many distinct values as input values, and element 0 is not used, hence 9
    // places for 8 values.
    double distinct[9] = {};
    int multiplicity[9] = {};
    // DBL_MAX stands for a missing value and is not counted, so six of the eight values remain.
    // They form groups of 1, 3 and 2. A group of nearly equal values is represented by its
    // smallest, here exactly 1.
    ASSERT_EQ(3, zelStatDistinctValues(values, 8, distinct, multiplicity));
    EXPECT_EQ(-3.0, distinct[1]);
    EXPECT_EQ(1, multiplicity[1]);
    EXPECT_EQ(one, distinct[2]);
    EXPECT_EQ(3, multiplicity[2]);
    EXPECT_EQ(5.0, distinct[3]);
    EXPECT_EQ(2, multiplicity[3]);

    const double single[] = {0, DBL_MAX, 4.5};
    ASSERT_EQ(1, zelStatDistinctValues(single, 2, distinct, multiplicity));
    EXPECT_EQ(4.5, distinct[1]);
    EXPECT_EQ(1, multiplicity[1]);
    const double none[] = {0, DBL_MAX, DBL_MAX};
    EXPECT_EQ(0, zelStatDistinctValues(none, 2, distinct, multiplicity));
    // No values at all give 0 groups, the same as values that are all missing.
    EXPECT_EQ(0, zelStatDistinctValues(none, 0, distinct, multiplicity));
}

}  // namespace zel_stat_sorting_test
