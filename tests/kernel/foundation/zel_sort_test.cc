#include "kernel/foundation/zel_sort.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace zel_sort_test {

// Data pointers that name the original position of each key.
std::vector<void*> positionPointers(std::vector<long>& positions) {
    std::vector<void*> data(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) data[i] = &positions[i];
    return data;
}

// Checks that keys are sorted and every data pointer still sits beside the key
// it started with.
void expectSortedAndPaired(const std::vector<double>& original, const std::vector<double>& keys,
                           const std::vector<void*>& data, const char* name) {
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << name;
    std::vector<bool> seen(original.size(), false);
    long unpaired = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        long from = *static_cast<long*>(data[i]);
        if (seen[from] || original[from] != keys[i]) ++unpaired;
        seen[from] = true;
    }
    EXPECT_EQ(0, unpaired) << name;
}

// Keys that make every partition put its pivot next to the top of its range:
// median-of-three sees the three largest keys of the range each time. The
// values are chosen lazily while the partitioning is replayed, the way an
// adversary would: a key that has not been compared with a chosen one yet can
// still be made smaller than it. A quicksort that always recursed into the
// lower part would nest once per partition on these keys.
std::vector<double> lopsidedKeys(int n) {
    std::vector<int> item(n);
    std::iota(item.begin(), item.end(), 0);
    std::vector<int> rank(n, -1);
    int next = n - 1;
    auto choose = [&](int pos) {
        if (rank[item[pos]] < 0) rank[item[pos]] = next--;
    };
    // Undecided keys are below every decided one.
    auto value = [&](int pos) { return rank[item[pos]]; };
    auto greater = [&](int a, int b) { return value(a) > value(b); };

    std::function<void(int, int)> replay = [&](int left, int right) {
        while (right - left >= 10) {
            int center = left + (right - left) / 2;
            choose(left);
            choose(center);
            choose(right);
            if (greater(left, center)) std::swap(item[left], item[center]);
            if (greater(left, right)) std::swap(item[left], item[right]);
            if (greater(center, right)) std::swap(item[center], item[right]);
            int pivot = value(center);
            std::swap(item[center], item[right - 1]);
            int i = left;
            int j = right - 1;
            for (;;) {
                while (value(++i) < pivot) {
                }
                while (value(--j) > pivot) {
                }
                if (i >= j) break;
                std::swap(item[i], item[j]);
            }
            std::swap(item[i], item[right - 1]);
            replay(i + 1, right);
            right = i - 1;
        }
        for (int p = left; p <= right; ++p) choose(p);
    };
    replay(0, n - 1);

    std::vector<double> keys(n);
    for (int p = 0; p < n; ++p) keys[p] = rank[p];
    return keys;
}

// Runs work on a thread with a small stack.
void runWithStack(std::size_t stackBytes, std::function<void()> work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, body, &work));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(InsertSort, SortsSmallArraysAndKeepsEqualKeysInOrder) {
    std::vector<double> keys = {3, 1, 2, 1, 3, 1};
    std::vector<long> positions = {0, 1, 2, 3, 4, 5};
    std::vector<void*> data = positionPointers(positions);
    zelInsertSortKeyDataptr(keys.data(), data.data(), 6);
    EXPECT_EQ((std::vector<double>{1, 1, 1, 2, 3, 3}), keys);
    EXPECT_EQ((std::vector<void*>{data.begin(), data.end()}),
              (std::vector<void*>{&positions[1], &positions[3], &positions[5], &positions[2], &positions[0],
                                  &positions[4]}));

    double one[] = {5, 4};
    zelInsertSort(one, 1);
    zelInsertSort(one, 0);
    zelInsertSort(one, -3);
    EXPECT_EQ(5, one[0]);
    EXPECT_EQ(4, one[1]);
}

TEST(QuickSort, RangesOfTenOrFewerAreSortedByInsertionAlone) {
    // Equal keys keep the order of their data pointers only when no partition
    // ran.
    std::vector<double> keys = {2, 1, 2, 1, 2, 1, 2, 1, 2, 1};
    std::vector<long> positions(10);
    std::iota(positions.begin(), positions.end(), 0);
    std::vector<void*> data = positionPointers(positions);
    zelQuickSortKeyDataptr(keys.data(), data.data(), 0, 9);
    std::vector<long> order;
    for (void* p : data) order.push_back(*static_cast<long*>(p));
    EXPECT_EQ((std::vector<long>{1, 3, 5, 7, 9, 0, 2, 4, 6, 8}), order);
}

TEST(QuickSort, SortsOnlyTheGivenRange) {
    std::vector<double> keys = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6};
    zelQuickSort(keys.data(), 2, 14);
    EXPECT_EQ((std::vector<double>{9, 8, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, -6}), keys);
    zelQuickSort(keys.data(), 5, 4);
    zelQuickSort(keys.data(), 3, 3);
    EXPECT_EQ(-4, keys[3]);
}

// Inputs that defeat simple pivot choices, a million keys each, with the data
// pointers following their keys. One test per pattern, so that they run in
// parallel.
struct Pattern {
    const char* name;
    double (*key)(int i, int n, std::mt19937_64& random);
};

void PrintTo(const Pattern& p, std::ostream* out) { *out << p.name; }

class QuickSortPattern : public testing::TestWithParam<Pattern> {};

TEST_P(QuickSortPattern, SortsAMillionKeysWithTheirData) {
    const int n = 1000000;
    std::mt19937_64 random(7);
    std::vector<double> original(n);
    for (int i = 0; i < n; ++i) original[i] = GetParam().key(i, n, random);
    std::vector<double> keys = original;
    std::vector<long> positions(n);
    std::iota(positions.begin(), positions.end(), 0);
    std::vector<void*> data = positionPointers(positions);
    zelQuickSortKeyDataptr(keys.data(), data.data(), 0, n - 1);
    expectSortedAndPaired(original, keys, data, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Adversarial, QuickSortPattern,
    testing::Values(Pattern{"ascending", [](int i, int, std::mt19937_64&) { return double(i); }},
                    Pattern{"descending", [](int i, int n, std::mt19937_64&) { return double(n - i); }},
                    Pattern{"allEqual", [](int, int, std::mt19937_64&) { return 4.25; }},
                    Pattern{"organPipe", [](int i, int n, std::mt19937_64&) { return double(std::min(i, n - i)); }},
                    Pattern{"sawtooth", [](int i, int, std::mt19937_64&) { return double(i % 1000); }},
                    Pattern{"twoValues", [](int, int, std::mt19937_64& r) { return double(r() % 2); }},
                    Pattern{"randomWithDuplicates",
                            [](int, int, std::mt19937_64& r) { return double(r() % 5000) - 2500.5; }}),
    [](const testing::TestParamInfo<Pattern>& info) { return std::string(info.param.name); });

// On keys that make every partition lopsided, the sort must not nest once per
// partition: it runs here on a stack far too small for that.
TEST(QuickSort, StackStaysShallowOnLopsidedPartitions) {
    const int n = 8000;
    std::vector<double> original = lopsidedKeys(n);
    std::vector<double> keys = original;
    std::vector<long> positions(n);
    std::iota(positions.begin(), positions.end(), 0);
    std::vector<void*> data = positionPointers(positions);
    std::vector<double> plain = original;
    runWithStack(64 * 1024, [&] {
        zelQuickSortKeyDataptr(keys.data(), data.data(), 0, n - 1);
        zelQuickSort(plain.data(), 0, n - 1);
    });
    expectSortedAndPaired(original, keys, data, "lopsided");
    EXPECT_EQ(keys, plain);
}

// Keys that are not numbers end in an unspecified order, but every key stays in
// the range and keeps its data pointer.
TEST(QuickSort, KeysThatAreNotNumbersStayInsideTheRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 random(3);
    for (int round = 0; round < 20; ++round) {
        int n = 11 + static_cast<int>(random() % 200);
        std::vector<double> keys(n + 2, -1e300);
        for (int i = 1; i <= n; ++i) keys[i] = (random() % 3 == 0) ? nan : static_cast<double>(random() % 50);
        std::vector<long> positions(n + 2);
        std::iota(positions.begin(), positions.end(), 0);
        std::vector<void*> data = positionPointers(positions);
        std::vector<double> original = keys;
        zelQuickSortKeyDataptr(keys.data(), data.data(), 1, n);
        EXPECT_EQ(-1e300, keys[0]);
        EXPECT_EQ(-1e300, keys[n + 1]);
        std::vector<bool> seen(n + 2, false);
        for (int i = 1; i <= n; ++i) {
            long from = *static_cast<long*>(data[i]);
            ASSERT_TRUE(from >= 1 && from <= n && !seen[from]);
            seen[from] = true;
            double k = original[from];
            ASSERT_TRUE(std::isnan(k) ? std::isnan(keys[i]) : k == keys[i]);
        }
    }
}

}  // namespace zel_sort_test
