// The clustering code's members of the PMML matrices: cell search and
// maintenance, filling from a field's values, assignment, scaling.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_dmatrix.h"

namespace zel_dmatrix_cells_test {

// A 4 x 4 symmetric matrix holding the cells (1, 0), (2, 0), (2, 1).
std::unique_ptr<ZELDSymmMatrix<double>> threeCells() {
    // With 40 rows three cells are far below the threshold for big storage, so the matrix stays in
    // MAT_CELLS. The cells arrive out of order: (1, 0) has to go in front of the (2, 0) already
    // stored.
    auto m = std::make_unique<ZELDSymmMatrix<double>>(40);
    m->setElement(2, 0, 0.5);
    m->setElement(1, 0, 0.25);
    m->setElement(2, 1, 0.75);
    return m;
}

TEST(DMatrixCells, FindCellGivesTheIndexTheFirstCellOfARowOrMinusOne) {
    auto m = threeCells();
    ASSERT_EQ(ZELDMatrix<double>::MAT_CELLS, m->getState());
    // A column of -1 asks for the first cell of the row. Row 2 starts at index 1, behind (1, 0),
    // so {2, -1} gives 1; row 0 has no cell and gives -1.
    struct Case { long row; long column; long index; } cases[] = {
        {2, 1, 2}, {2, -1, 1}, {1, 0, 0}, {3, 0, -1}, {0, -1, -1}, {-1, 0, -1}, {99, 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.index, m->findCell(c.row, c.column)) << c.row << "," << c.column;
    ZELDSymmMatrix<double> empty(4);
    EXPECT_EQ(-1, empty.findCell(0, 0));
    EXPECT_EQ(-1, empty.findCell(0, -1));
}

TEST(DMatrixCells, CellsStaySortedByRowThenColumn) {
    auto m = threeCells();
    ASSERT_EQ(3, m->getCellCount());
    long expected[][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (long k = 0; k < 3; ++k) {
        EXPECT_EQ(expected[k][0], m->getCell(k).row);
        EXPECT_EQ(expected[k][1], m->getCell(k).col);
    }
    // insertCell keeps the order, replaces an existing cell and a default
    // value removes one.
    m->insertCell(0, 3, 0.125);   // stored as (3, 0)
    // (1, 0) exists already, so only its value changes: the count rises from 3 to 4 for the new
    // (3, 0) alone.
    m->insertCell(1, 0, 0.3);
    EXPECT_EQ(4, m->getCellCount());
    EXPECT_EQ(3, m->getCell(3).row);
    EXPECT_DOUBLE_EQ(0.3, m->getElement(0, 1));
    m->insertCell(3, 0, 0.0);
    EXPECT_EQ(3, m->getCellCount());
    EXPECT_DOUBLE_EQ(0.0, m->getElement(3, 0));
}

TEST(DMatrixCells, SettingTheDefaultRemovesTheCellAndTheLastCellTheState) {
    auto m = threeCells();
    m->setElement(2, 0, 0.0);
    // The two cells left close up to indices 0 and 1. The record at index 2 is reset, but getCell
    // can still read it.
    EXPECT_EQ(2, m->getCellCount());
    EXPECT_EQ(-1, m->findCell(2, 0));
    EXPECT_EQ(-1, m->getCell(2).row);   // freed cell
    m->setElement(1, 0, 0.0);
    m->setElement(2, 1, 0.0);
    EXPECT_EQ(ZELDMatrix<double>::MAT_DEFAULTS, m->getState());

    ZELDSymmMatrix<double> d(40);
    // The diagonal value comes first, so the state goes to MAT_DIAGONAL and the later cell makes
    // it MAT_DIAGONAL_CELLS.
    d.setElement(1, 1, 3.0);
    d.setElement(2, 1, 0.5);
    ASSERT_EQ(ZELDMatrix<double>::MAT_DIAGONAL_CELLS, d.getState());
    // (1, 2) is the mirror of the stored (2, 1). Removing that last cell falls back to
    // MAT_DIAGONAL, not to MAT_DEFAULTS, because the 3.0 must survive.
    d.setElement(1, 2, 0.0);
    EXPECT_EQ(ZELDMatrix<double>::MAT_DIAGONAL, d.getState());
    EXPECT_DOUBLE_EQ(3.0, d.getElement(1, 1));

    // removeCell alone leaves the state; outside the cells it does nothing.
    auto r = threeCells();
    r->removeCell(7);
    r->removeCell(-1);
    EXPECT_EQ(3, r->getCellCount());
    // The later cells move down by one, so index 0 now holds (2, 0).
    r->removeCell(0);
    EXPECT_EQ(2, r->getCellCount());
    EXPECT_EQ(2, r->getCell(0).row);
}

TEST(DMatrixCells, FieldMatricesHaveTheFieldsValuesOrMinusOne) {
    ZELNumericField numbers("hour", 0, ZEL_DISCRETE_NUMERIC);
    ZELArray<double> values(0.0, 2);
    values.addAsLast(1.0);
    values.addAsLast(23.0);
    numbers.setValueRange(&values);
    ZELDSymmMatrix<double> m(&numbers);
    EXPECT_EQ(2, m.getNbRows());
    EXPECT_EQ(2, m.getNbCols());
    EXPECT_EQ(&numbers, m.getField());

    ZELDSymmMatrix<double> unknown(static_cast<const ZELField*>(nullptr));
    EXPECT_EQ(-1, unknown.getNbRows());
    EXPECT_EQ(-1, unknown.getNbCols());
    // With -1 rows every index is outside, so nothing is stored and the state stays at the
    // defaults.
    unknown.setElement(0, 0, 2.0);
    EXPECT_EQ(ZELDMatrix<double>::MAT_DEFAULTS, unknown.getState());
}

TEST(DMatrixCells, SetFromFieldValuesComparesCyclicValuesTheShortWay) {
    ZELNumericField hour("hour", 0, ZEL_DISCRETE_NUMERIC);
    // On a cycle of 24 the values 1 and 23 are 2 apart, not 22. At that distance the argument 2.0
    // gives the 0.5 expected below.
    hour.cycleLength = 24.0;
    ZELArray<double> values(0.0, 2);
    values.addAsLast(1.0);
    values.addAsLast(23.0);
    hour.setValueRange(&values);
    ZELDSymmMatrix<double> m(&hour);
    EXPECT_EQ(0, m.setFromFieldValues(2.0));
    EXPECT_NEAR(0.5, m.getElement(1, 0), 1e-9);
    EXPECT_NEAR(0.5, m.getElement(0, 1), 1e-9);
    EXPECT_DOUBLE_EQ(1.0, m.getElement(1, 1));

    // Filled once only; categorical fields have no numeric values.
    EXPECT_EQ(-2, m.setFromFieldValues(2.0));
    // Both refusals return -2; the message number tells them apart, 2568 for a matrix already
    // filled and 2567 for a field without numeric values.
    EXPECT_EQ(2568, ZELMsg::getLastMessageNumber());
    ZELCategoricalField colour("colour", 0, ZEL_CATEGORICAL);
    ZELDSymmMatrix<double> c(&colour);
    EXPECT_EQ(-2, c.setFromFieldValues(1.0));
    EXPECT_EQ(2567, ZELMsg::getLastMessageNumber());
}

TEST(DMatrixCells, AssignCopiesOnlyIntoAnEmptyMatrixOfTheSameShape) {
    auto source = threeCells();
    ZELDSymmMatrix<double> target(40);
    EXPECT_EQ(0, target.assign(*source));
    EXPECT_EQ(ZELDMatrix<double>::MAT_CELLS, target.getState());
    EXPECT_DOUBLE_EQ(0.75, target.getElement(1, 2));
    EXPECT_EQ(1, target.findCell(2, -1));
    // The target is filled by now, so assigning it to itself has to be recognised before a filled
    // target is refused.
    EXPECT_EQ(0, target.assign(target));

    // A filled target, or one of another size or symmetry: -2, unchanged.
    auto filled = threeCells();
    ZELDSymmMatrix<double> other(40);
    other.setElement(3, 3, 9.0);
    EXPECT_EQ(-2, filled->assign(other));
    // The 9.0 of the other matrix has not arrived: (3, 3) still reads the diagonal default.
    EXPECT_DOUBLE_EQ(1.0, filled->getElement(3, 3));
    ZELDSymmMatrix<double> small(3);
    EXPECT_EQ(-2, small.assign(*source));
    EXPECT_EQ(ZELDMatrix<double>::MAT_DEFAULTS, small.getState());
    // The size agrees here, so the refusal comes from the symmetry alone.
    ZELDNonSymmMatrix<double> general(40, 40);
    EXPECT_EQ(-2, general.assign(*source));

    // Big storage is copied whole.
    ZELDSymmMatrix<double> dense(3);
    // Each value 10 * i + j names its own position, so a wrongly copied element shows: (2, 1)
    // holds 21, which the last check reads through its mirror (1, 2).
    for (long i = 0; i < 3; ++i) {
        for (long j = 0; j <= i; ++j) dense.setElement(i, j, 10.0 * i + j);
    }
    ASSERT_EQ(ZELDMatrix<double>::MAT_TRIANGLE, dense.getState());
    ZELDSymmMatrix<double> copy(3);
    EXPECT_EQ(0, copy.assign(dense));
    EXPECT_DOUBLE_EQ(21.0, copy.getElement(1, 2));
}

TEST(DMatrixCells, ScaleRowAndColumnDoublesTheLineAndQuadruplesTheDiagonal) {
    // The first pass runs on a cell list (40 rows), the second on the triangle (3 rows); the same
    // results are expected of both.
    for (int big = 0; big < 2; ++big) {
        ZELDSymmMatrix<double> m(big ? 3 : 40);
        m.setElement(1, 0, 0.5);
        m.setElement(2, 1, 0.25);
        m.setElement(2, 0, 0.125);
        if (big) m.setElement(2, 2, 0.5);
        ASSERT_EQ(big ? ZELDMatrix<double>::MAT_TRIANGLE : ZELDMatrix<double>::MAT_CELLS, m.getState());
        m.scaleRowAndColumn(1, 2.0);
        EXPECT_DOUBLE_EQ(1.0, m.getElement(1, 0)) << big;
        EXPECT_DOUBLE_EQ(0.5, m.getElement(1, 2)) << big;
        // The diagonal element lies on the row and on the column, so the factor counts twice: 1 *
        // 2 * 2 = 4. In the cell list this 1 was only a default, so scaling has to create a cell
        // for it.
        EXPECT_DOUBLE_EQ(4.0, m.getElement(1, 1)) << big;
        EXPECT_DOUBLE_EQ(0.125, m.getElement(2, 0)) << big;
        EXPECT_DOUBLE_EQ(big ? 0.5 : 1.0, m.getElement(2, 2)) << big;
    }
    // A general matrix holds (1, 0) and (0, 1) separately, so the row and the column must each be
    // scaled: 3 becomes 6 and 5 becomes 10.
    ZELDNonSymmMatrix<double> g(30, 30);
    g.setElement(1, 0, 3.0);
    g.setElement(0, 1, 5.0);
    g.scaleRowAndColumn(1, 2.0);
    EXPECT_DOUBLE_EQ(6.0, g.getElement(1, 0));
    EXPECT_DOUBLE_EQ(10.0, g.getElement(0, 1));
    EXPECT_DOUBLE_EQ(4.0, g.getElement(1, 1));
}

TEST(DMatrixCells, NonDefaultColumnsAndElementReferencesReadEveryState) {
    auto m = threeCells();
    // The second argument is the value to leave out: columns whose element differs from 0.0 are
    // listed, in rising order. The caller owns the array returned.
    std::unique_ptr<ZELArray<long>> columns(m->nonDefaultColumns(1, 0.0));
    ASSERT_EQ(3, columns->size());   // (1, 0), the diagonal, (1, 2) mirrored
    EXPECT_EQ(0, columns->get(0));
    EXPECT_EQ(1, columns->get(1));
    EXPECT_EQ(2, columns->get(2));
    // A row outside the matrix gives an empty array, not a null pointer.
    std::unique_ptr<ZELArray<long>> outside(m->nonDefaultColumns(-1, 0.0));
    EXPECT_EQ(0, outside->size());

    // Elements without a cell can be referred to as well: (3, 3) and (3, 1) lead to the defaults 1
    // and 0. Only an index outside the matrix gives null.
    EXPECT_DOUBLE_EQ(0.75, *m->elementRef(1, 2));
    EXPECT_DOUBLE_EQ(1.0, *m->elementRef(3, 3));
    EXPECT_DOUBLE_EQ(0.0, *m->elementRef(3, 1));
    EXPECT_EQ(nullptr, m->elementRef(0, 40));
    ZELDSymmMatrix<double> d(40);
    d.setElement(2, 2, 7.0);
    EXPECT_DOUBLE_EQ(7.0, *d.elementRef(2, 2));
}

}  // namespace zel_dmatrix_cells_test
