// Zero-filled blocks and matrices of the statistics code, and the
// concatenation of a C text with a kernel string.
#include <gtest/gtest.h>

#include <climits>

#include "kernel/foundation/zel_string.h"
#include "statres/zel_stat_alloc.h"

namespace zel_stat_alloc_test {

// Checks the contract of the zero-filling allocators: an empty request still yields a block, while
// a negative or overflowing one yields null. Callers can therefore read null as a refusal and
// never as "nothing to store". Blocks are paired with their release function, zelStatRelease for
// ints and zelStatFree for the others, and a matrix is freed with the row count it was made with.
// The last test covers joining a C text and a kernel string.
TEST(StatAlloc, CountZeroGivesABlockThatFreeAccepts) {
    void* block = zelStatAlloc(0, 8);
    ASSERT_NE(nullptr, block);
    zelStatFree(block);
    int* ints = zelStatAllocInts(0);
    ASSERT_NE(nullptr, ints);
    zelStatRelease(ints);
}

TEST(StatAlloc, BlocksAreZeroFilled) {
    double* d = zelStatAllocDoubles(100);
    int* i = zelStatAllocInts(100);
    char* c = static_cast<char*>(zelStatCalloc(7, 3));
    ASSERT_TRUE(d && i && c);
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(0.0, d[k]);
        EXPECT_EQ(0, i[k]);
    }
    // Seven elements of three bytes give 21 bytes, so the whole product must be cleared, not just
    // the first seven.
    for (int k = 0; k < 21; ++k) EXPECT_EQ(0, c[k]);
    zelStatFree(d);
    zelStatRelease(i);
    zelStatFree(c);
}

TEST(StatAlloc, OverflowingOrNegativeCountsGiveNull) {
    // The first count is the smallest that overflows with size 2: (LONG_MAX / 2 + 1) * 2 is
    // LONG_MAX + 1.
    struct Case { long count; long size; } cases[] = {
        {LONG_MAX / 2 + 1, 2}, {LONG_MAX, 8}, {-1, 8}, {4, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nullptr, zelStatAlloc(c.count, c.size)) << c.count << " x " << c.size;
        EXPECT_EQ(nullptr, zelStatCalloc(c.count, c.size)) << c.count << " x " << c.size;
    }
    // The count itself fits in a long; only its product with the size of a double overflows.
    EXPECT_EQ(nullptr, zelStatAllocDoubles(LONG_MAX / 4));
    EXPECT_EQ(nullptr, zelStatAllocInts(-3));
}

TEST(StatAlloc, MatrixHoldsZerosAndIsFreedWithItsRowCount) {
    double** m = zelStatAllocMatrix(3, 4);
    ASSERT_NE(nullptr, m);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(0.0, m[r][c]);
    }
    m[2][3] = 5;
    zelStatFreeMatrix(m, 3);
    zelStatFreeMatrix(nullptr, 3);
}

TEST(StatAlloc, EmptyMatricesAreValidAndNegativeSizesAreNull) {
    double** noRows = zelStatAllocMatrix(0, 4);
    // Two rows without columns are still two rows, so the matrix is freed with 2.
    double** noColumns = zelStatAllocMatrix(2, 0);
    EXPECT_NE(nullptr, noRows);
    EXPECT_NE(nullptr, noColumns);
    zelStatFreeMatrix(noRows, 0);
    zelStatFreeMatrix(noColumns, 2);
    EXPECT_EQ(nullptr, zelStatAllocMatrix(-1, 4));
    EXPECT_EQ(nullptr, zelStatAllocMatrix(2, -1));
    EXPECT_EQ(nullptr, zelStatAllocMatrix(2, LONG_MAX / 4));
}

TEST(TextPlusString, ConcatenatesAndTakesNullAsEmpty) {
    // A typed pointer is needed so that the overload for a C text is chosen.
    const char* none = nullptr;
    EXPECT_STREQ("x", (none + ZELString("x")).c_str());
    EXPECT_STREQ("ab", ("a" + ZELString("b")).c_str());
    EXPECT_STREQ("a", ("a" + ZELString()).c_str());
    EXPECT_STREQ("Load: /tmp/f", ("Load: " + ZELString("/tmp/f")).c_str());
}

}  // namespace zel_stat_alloc_test
