// The fixed-size containers of the statistics code and the term statistics.
#include <gtest/gtest.h>

#include <climits>

#include "kernel/foundation/zel_msg.h"
#include "statres/zel_numeric_containers.h"

namespace zel_numeric_containers_test {

TEST(NumericContainers, ResizeOfAFilledVectorGivesZerosOfTheNewSize) {
    ZELDoubleVector d(3);
    ZELIntVector i(3);
    for (int k = 0; k < 3; ++k) {
        d[k] = k + 1.5;
        i[k] = k + 1;
    }
    // One vector grows from 3 to 5 and the other shrinks from 3 to 2. In both directions the old
    // values are dropped, including those at indexes that still exist.
    d.resize(5);
    i.resize(2);
    ASSERT_EQ(5, d.size());
    ASSERT_EQ(2, i.size());
    for (int k = 0; k < 5; ++k) EXPECT_EQ(0.0, d[k]);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(0, i[k]);
    // A negative size is taken as zero.
    d.resize(-4);
    EXPECT_EQ(0, d.size());
}

TEST(NumericContainers, DenseMatrixIsStoredRowByRow) {
    ZELDenseMatrix m(2, 3);
    // The value names its cell: row 1, column 2 holds 12 and lies at index 1 * 3 + 2 = 5 of the
    // elements.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) m(r, c) = 10 * r + c;
    }
    const double expected[] = {0, 1, 2, 10, 11, 12};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(expected[k], m.elements()[k]) << k;
    m.resize(3, 1);
    EXPECT_EQ(3, m.rows());
    EXPECT_EQ(1, m.columns());
    // Cell (2, 0) of a 3 x 1 matrix is element 2, which held 2 before the resize, so a zero here
    // shows that the storage was cleared.
    EXPECT_EQ(0.0, m(2, 0));
}

TEST(NumericContainers, SymmetricMatrixSharesMirroredCells) {
    ZELSymmetricMatrix m(6);
    EXPECT_EQ(6, m.rows());
    EXPECT_EQ(6, m.columns());
    m(2, 5) = 7.5;
    EXPECT_EQ(7.5, m(5, 2));
    // This write goes below the diagonal and the one before it above, so the mapping is checked
    // from both sides.
    m(4, 1) = -1;
    EXPECT_EQ(-1, m(1, 4));
    m(3, 3) = 9;
    EXPECT_EQ(9, m(3, 3));
    EXPECT_EQ(0.0, m(0, 5));
}

TEST(NumericContainers, AssignCopiesEveryEntryOfEachKind) {
    ZELDoubleVector dv(4);
    ZELIntVector iv(4);
    ZELDenseMatrix dm(3, 2);
    ZELSymmetricMatrix sm(3);
    for (int k = 0; k < 4; ++k) {
        dv[k] = k * 0.5;
        iv[k] = -k;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) dm(r, c) = r * 2 + c;
        // Starting at the diagonal sets each mirrored pair once: the 5 written at (1, 2) is also
        // what (2, 1) gives.
        for (int c = r; c < 3; ++c) sm(r, c) = r * 3 + c;
    }
    // Each target starts with a size other than its source, so assign has to take over the size as
    // well as the entries.
    ZELDoubleVector dv2(1);
    ZELIntVector iv2;
    ZELDenseMatrix dm2(5, 5);
    ZELSymmetricMatrix sm2(1);
    dv2.assign(dv);
    iv2.assign(iv);
    dm2.assign(dm);
    sm2.assign(sm);
    dv[0] = 99;   // the copies own their storage
    ASSERT_EQ(4, dv2.size());
    ASSERT_EQ(4, iv2.size());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(k * 0.5, dv2[k]);
        EXPECT_EQ(-k, iv2[k]);
    }
    ASSERT_EQ(3, dm2.rows());
    ASSERT_EQ(2, dm2.columns());
    ASSERT_EQ(3, sm2.rows());
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) EXPECT_EQ(r * 2 + c, dm2(r, c));
        for (int c = 0; c < 3; ++c) EXPECT_EQ(sm(r, c), sm2(r, c));
    }
    ZELDoubleVector empty;
    dv2.assign(empty);
    EXPECT_EQ(0, dv2.size());
}

TEST(NumericContainers, StorageThatCannotBeHadThrowsAndLeavesTheContainerEmpty) {
    ZELDenseMatrix m(1, 1);
    // INT_MAX squared is about 4.6e18 elements, or 3.7e19 bytes of doubles, which is beyond a
    // 64-bit size. The product doesn't fit an int either.
    EXPECT_THROW(m.resize(INT_MAX, INT_MAX), ZELMemoryException);
    // The 1 x 1 storage from before is given up too, and the dimensions must say so, or later
    // accesses would go past the end.
    EXPECT_EQ(0, m.rows());
    EXPECT_EQ(0, m.columns());
}

TEST(TermStatistics, HoldsSevenVectorsOfOneLength) {
    // Length 0 checks that a model without terms is possible.
    for (int n : {0, 3}) {
        ZELTermStatistics t(n);
        const ZELDoubleVector* vectors[] = {&t.coefficient, &t.standardError, &t.standardizedCoefficient,
                                            &t.tValue, &t.significanceCopy, &t.fValue, &t.significance};
        for (const ZELDoubleVector* v : vectors) {
            ASSERT_EQ(n, v->size());
            for (int k = 0; k < n; ++k) EXPECT_EQ(0.0, (*v)[k]);
        }
    }
}

}  // namespace zel_numeric_containers_test
