/*
 * Checks the growing array, the matrix and the row sort by their visible effects: capacity,
 * contents, counted memory, diagnostic texts and stop statuses. Two kinds of error handling are
 * kept apart. A bad array index or a size mismatch in the matrix arithmetic writes a text and
 * yields a default, zero or null, whereas a bad index to element or row of a matrix stops with a
 * message number. A capture or log has to be created before the calls whose output it collects.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_arrays.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_arrays_test {

TEST(BoundedArray, GrowsToTwiceTheCapacityButAtLeast20AndUntilTheElementsFit) {
    // The capacity doubles until count + n fits: 20 full slots and 50 more need 70, so 20 goes to
    // 40 and then 80. Doubling 0 leads nowhere, hence the minimum of 20.
    struct Case { int capacity; int count; int n; int expected; } cases[] = {
        {0, 0, 1, 20},
        {20, 20, 1, 40},
        {20, 20, 50, 80},
    };
    for (const auto& c : cases) {
        int64_t base = memoryInUse();
        BoundedArray<int> array(c.capacity, -5);
        array.setSize(c.count);
        array.grow(c.n);
        EXPECT_EQ(c.expected, array.capacity()) << c.capacity << " by " << c.n;
        // Four bytes for each int and nothing else: an old buffer that was kept after growing
        // would show up here.
        EXPECT_EQ(base + 4 * c.expected, memoryInUse());
        EXPECT_EQ(-5, array[c.expected - 1]);
    }
}

TEST(BoundedArray, OutOfRangeGivesTheDefaultOnceAndAWriteNeverChangesIt) {
    BoundedArray<int> array(20, 3);
    array.setSize(5);
    ZELDiagnosticCapture capture;
    EXPECT_EQ(3, array[5]);  // below the capacity: the default-filled slot
    EXPECT_EQ(0, capture.count());
    // Index 20 is the first one outside the capacity, and so the first to be reported.
    EXPECT_EQ(3, array[20]);
    EXPECT_EQ(1, capture.count());
    EXPECT_EQ("index of array out of range\n", capture.text());

    array[-1] = 99;  // a write through a bad index
    EXPECT_EQ(3, array[25]);
    // Size 20 equals the capacity, so append has to grow the array. Slot 21 would show 99 if the
    // write through index -1 had reached the stored default.
    array.setSize(20);
    array.append(1);
    EXPECT_EQ(3, array[21]);  // new slots hold the true default
    EXPECT_EQ(1, array[20]);
}

TEST(BoundedArray, InsertMovesLaterElementsUp) {
    BoundedArray<int> array(0, 0);
    for (int v : {1, 2, 4}) array.append(v);
    // The value comes first, then the position: this turns 1 2 4 into 1 2 3 4, and the next call
    // shifts all four up.
    array.insert(3, 2);
    array.insert(0, 0);
    std::vector<int> got(array.data(), array.data() + array.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), got);
}

TEST(Matrix, SizeTextsAreExact) {
    ZELDiagnosticCapture capture;
    Matrix a(2, 3);
    Matrix b(2, 3);
    EXPECT_EQ(nullptr, Matrix::multiply(a, b));
    EXPECT_EQ("Error: cols of multiplicand (3) != rows of multiplier (2)", capture.text());
    capture.clear();
    float v[3] = {1, 2, 3};
    EXPECT_EQ(0.0, a.rowMultiply(v, -1));
    EXPECT_EQ("ERROR: in rowMultiply, row (-1) not in bounds (1,2)\n", capture.text());
}

TEST(Matrix, MultipliesSumsAndPrints) {
    double r0[] = {1, 2};
    double r1[] = {3, 4.5};
    const double* rows[] = {r0, r1};
    Matrix a(2, 2, rows);
    Matrix identity(2, 2);
    identity.element(0, 0) = 1;
    identity.element(1, 1) = 1;
    auto c = Matrix::multiply(a, identity);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(4.5, c->element(1, 1));
    EXPECT_EQ(7, a.rowSum(1));          // 3 + 4 (each truncated)
    // Here too 4.5 counts as 4: the column is 2 + 4, the total 1 + 2 + 3 + 4, the off-diagonal sum
    // 2 + 3. rowMultiply keeps the fraction: 3 * 2 + 4.5 * 1 = 10.5.
    EXPECT_EQ(6, a.columnSum(1));
    EXPECT_EQ(10, a.total());
    EXPECT_EQ(5, a.offDiagonalSum());
    float v[] = {2.0f, 1.0f};
    EXPECT_EQ(10.5, a.rowMultiply(v, 1));

    ZELDiagnosticCapture capture;
    a.print("costs");
    EXPECT_EQ("matrix costs size - 2 rows, 2 columns\n"
              "    values:\n"
              "        row 1  1.000000 2.000000\n"
              "        row 2  3.000000 4.500000\n",
              capture.text());
}

TEST(Matrix, IndexOutsideTheMatrixStopsWith8507) {
    MessageLog log;
    Matrix m(2, 3);
    struct Case { int row; int column; } cases[] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(-2, stopStatusOf([&] { m.element(c.row, c.column); })) << c.row << "," << c.column;
    }
    EXPECT_EQ(-2, stopStatusOf([&] { m.row(2); }));
    // Four stops from element and one from row, each with its own message.
    EXPECT_EQ(std::vector<long>(5, 8507), log.takeNumbers());
}

TEST(SortRows, OrdersRowsByTheKeyAboveAndBelowTenRows) {
    std::mt19937 random(7);
    for (int n : {1, 7, 10, 11, 100, 1000}) {
        std::vector<std::vector<float>> rows(n);
        for (auto& row : rows) row = {float(random() % 50), float(random() % 50)};
        std::vector<float*> pointers;
        for (auto& row : rows) pointers.push_back(row.data());
        // Both bounds are inclusive. Only the pointers move, so rows keeps its order and can still
        // supply the expected keys afterwards.
        sortRows(pointers.data(), 0, n - 1, 1, compareRowsByColumn);
        std::vector<float> keys;
        for (float* p : pointers) keys.push_back(p[1]);
        std::vector<float> expected;
        for (auto& row : rows) expected.push_back(row[1]);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, keys) << n << " rows";
        sortRows(pointers.data(), 0, n - 1, 1, compareRowsByFirst);
        EXPECT_TRUE(std::is_sorted(pointers.begin(), pointers.end(),
                                   [](float* a, float* b) { return a[0] < b[0]; }));
    }
}

}  // namespace zel_tree_arrays_test
