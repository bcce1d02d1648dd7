// The factorial analysis of variance of the statistics numerics, and the
// numerics on several threads at once.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "statres/zel_stat_numerics.h"
#include "tests/statres/zel_stat_sort_test_support.h"

namespace zel_stat_factorial_anova_test {

// Runs the factorial analysis of variance on small tables whose sums can be worked out by hand,
// then runs several numerics functions on eight threads at once. Effects are numbered from 1 by
// bit mask, with factor A as 1, B as 2 and C as 4, and the entry at 2^k holds the total. Each name
// occupies a fixed slot of this many characters, enough for six letters and the terminator. Output
// buffers start with marker values, so a refused call can be shown to have written nothing.
constexpr int cvSlot = 12;

struct AnovaOutput {
    // Six factors need entries 1 to 64, so 130 slots leave room to spare; slot 0 is not used for
    // an effect.
    std::vector<char> names = std::vector<char>(cvSlot * 130, 'x');
    std::vector<int> degreesOfFreedom = std::vector<int>(130, -7);
    std::vector<double> sumsOfSquares = std::vector<double>(130, -7.0);
    double mean = -7.0;
    double correction = -7.0;

    int run(const std::vector<double>& cells, int k, const std::vector<int>& levels) {
        return zelStatFactorialAnova(cells.data(), k, levels.data(), names.data(), degreesOfFreedom.data(),
                                     sumsOfSquares.data(), &mean, &correction);
    }
    std::string name(int e) const { return names.data() + e * cvSlot; }
};

TEST(StatFactorialAnova, TwoFactors) {
    AnovaOutput out;
    // The first factor varies fastest, so A compares {1, 3} with {2, 4}: means 2 and 3 around 2.5
    // give 4 * 0.25 = 1. B compares 1.5 with 3.5 and gives 4. The correction is 10 * 10 / 4 = 25.
    // Element 0 of the levels is unused.
    ASSERT_EQ(0, out.run({1, 2, 3, 4}, 2, {0, 2, 2}));
    const char* names[] = {"", "A", "B", "AB", "AB"};
    const double ss[] = {0, 1, 4, 0, 5};
    for (int e = 1; e <= 4; ++e) {
        EXPECT_EQ(names[e], out.name(e));
        EXPECT_NEAR(ss[e], out.sumsOfSquares[e], 1e-12) << e;
        EXPECT_EQ(e == 4 ? 3 : 1, out.degreesOfFreedom[e]);
    }
    EXPECT_EQ(2.5, out.mean);
    EXPECT_EQ(25.0, out.correction);
}

TEST(StatFactorialAnova, ThreeFactorsAgainstMarginalMeans) {
    // Sums of squares computed independently from the marginal means.
    AnovaOutput out;
    ASSERT_EQ(0, out.run({3, 7, 1, 4, 9, 2, 6, 5, 8, 0, 2, 11}, 3, {0, 2, 3, 2}));
    const char* names[] = {"", "A", "B", "AB", "C", "AC", "BC", "ABC", "ABC"};
    // The effects add up to the total: the degrees give 1 + 2 + 2 + 1 + 1 + 2 + 2 = 11, one less
    // than the 12 cells.
    const int df[] = {0, 1, 2, 2, 1, 1, 2, 2, 11};
    const double ss[] = {0, 0.0, 97.0 / 6.0, 9.5, 3.0, 0.0, 0.5, 100.5, 129.0 + 2.0 / 3.0};
    for (int e = 1; e <= 8; ++e) {
        EXPECT_EQ(names[e], out.name(e)) << e;
        EXPECT_EQ(df[e], out.degreesOfFreedom[e]) << e;
        EXPECT_NEAR(ss[e], out.sumsOfSquares[e], 1e-11) << e;
    }
    EXPECT_NEAR(58.0 / 12.0, out.mean, 1e-14);
    EXPECT_NEAR(841.0 / 3.0, out.correction, 1e-11);
}

TEST(StatFactorialAnova, SixFactorsNamesAndOneLevelFactors) {
    AnovaOutput out;
    std::vector<double> cells(64);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<double>(i % 5);
    ASSERT_EQ(0, out.run(cells, 6, {0, 2, 2, 2, 2, 2, 2}));
    // F is the sixth factor, so its mask is 2^5 = 32; 63 has all six bits set, and 64 is the
    // total, which repeats the full name.
    EXPECT_EQ("F", out.name(32));
    EXPECT_EQ("ABCDEF", out.name(63));
    EXPECT_EQ("ABCDEF", out.name(64));
    EXPECT_EQ(63, out.degreesOfFreedom[64]);
    // A factor of one level has no effect.
    AnovaOutput single;
    ASSERT_EQ(0, single.run({1, 2, 3}, 2, {0, 3, 1}));
    EXPECT_NEAR(2.0, single.sumsOfSquares[1], 1e-12);
    EXPECT_EQ(0.0, single.sumsOfSquares[2]);
    EXPECT_EQ(0, single.degreesOfFreedom[2]);
}

TEST(StatFactorialAnova, RefusesWhatItCannotHoldAndWritesNothing) {
    const struct {
        int k;
        std::vector<int> levels;
    } cases[] = {
        {0, {0}},
        {7, {0, 2, 2, 2, 2, 2, 2, 2}},
        {-1, {0}},
        {2, {0, 2, 0}},
        {2, {0, -2, 3}},
        {3, {0, 2000, 2000, 2000}},   // 8e9 cells
    };
    const std::vector<double> cells(16, 1.0);
    for (const auto& c : cases) {
        // A fresh object for each case restores the markers, so a write by one call cannot hide
        // behind another.
        AnovaOutput out;
        EXPECT_EQ(1, out.run(cells, c.k, c.levels)) << c.k;
        EXPECT_EQ(-7.0, out.mean);
        EXPECT_EQ(-7.0, out.sumsOfSquares[1]);
        EXPECT_EQ('x', out.names[cvSlot]);
    }
}

// Every thread sorts, ranks and computes the same things; all agree with the
// single-thread results.
struct Results {
    std::vector<double> sorted;
    std::vector<int> ranks;
    std::vector<double> midRanks;
    double quantile = 0.0;
    double tail = 0.0;
    std::vector<double> inverse;

    // The doubles are compared exactly, so the threads must reproduce identical results, not
    // merely close ones.
    bool operator==(const Results&) const = default;
};

Results compute(const std::vector<double>& input) {
    Results r;
    // Element 0 is unused by the 1-based functions, so there is one value fewer than the vector
    // holds.
    const int n = static_cast<int>(input.size()) - 1;
    r.sorted = input;
    zelStatQuickSort(r.sorted.data(), 1, n, 0);
    r.ranks.assign(input.size(), 0);
    zelStatSortRanks(input.data(), 1, n, 1, r.ranks.data());
    r.midRanks = input;
    std::vector<int> work(input.size());
    int fault = 0;
    zelStatMidRanks(r.midRanks.data(), n, work.data(), &fault);
    for (int i = 1; i <= 200; ++i) {
        // The probabilities run from about 0.5025 to 0.9988, inside the open interval the quantile
        // accepts.
        r.quantile += zelStatTQuantile(0.5 + i / 401.0, i, &fault);
        r.tail += zelStatTCdf(i / 50.0, i) + zelStatFUpperTail(i / 70.0, 3, i);
    }
    double c1[] = {0, 4, 2}, c2[] = {0, 7, 6};
    double i1[3] = {}, i2[3] = {};
    double* m[] = {nullptr, c1, c2};
    double* inv[] = {nullptr, i1, i2};
    zelStatInvertMatrix(m, 1, 2, inv);
    r.inverse = {i1[1], i1[2], i2[1], i2[2]};
    return r;
}

TEST(StatNumericsThreads, EightThreadsGiveTheSingleThreadResults) {
    using namespace zel_stat_sort_test_support;
    std::vector<double> input = makeSortInput(SortInput::organPipe, 20001);
    // Sorting leaves element 0 alone, but it is copied into the results and compared with them, so
    // it gets a definite value.
    input[0] = 0.0;
    const Results expected = compute(input);
    std::vector<Results> results(8);
    std::vector<std::thread> threads;
    // The results are sized beforehand and each thread writes only its own element, so no lock is
    // needed. The index is captured by value because the loop goes on changing it; the input is
    // only read.
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { results[t] = compute(input); });
    for (std::thread& thread : threads) thread.join();
    for (const Results& r : results) EXPECT_TRUE(r == expected);
}

}  // namespace zel_stat_factorial_anova_test
