// Tests of the PMML matrix ZELDMatrix: its storage states, their transitions
// and thresholds, checked against a plain dense matrix, and the Matrix element.
#include "kernel/results/zel_dmatrix.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_dmatrix_test {

using zeltest::MessageScope;
using State = ZELDMatrix<double>::ZELMATTYPE;

// The same matrix kept as every element, defaults 1 (diagonal of a square
// matrix) and 0.
struct Dense {
    long rows, cols;
    bool symmetric;
    std::vector<double> v;
    Dense(long r, long c, bool s) : rows(r), cols(c), symmetric(s), v(static_cast<size_t>(r * c), 0.0) {
        // Only a square matrix has a diagonal default; in a 3 x 7 matrix (1, 1) starts at 0 like
        // the rest.
        for (long i = 0; r == c && i < r; ++i) at(i, i) = 1.0;
    }
    // Elements lie row by row: in a 5 x 8 matrix (2, 3) is at 2 * 8 + 3 = 19. The indices are not
    // checked here, so callers must stay inside the matrix.
    double& at(long i, long j) { return v[static_cast<size_t>(i * cols + j)]; }
    // Indices outside are dropped, as setElement is expected to do. The mirrored write relies on
    // rows and cols being equal when symmetric is set.
    void set(long i, long j, double x) {
        if (i < 0 || i >= rows || j < 0 || j >= cols) return;
        at(i, j) = x;
        if (symmetric) at(j, i) = x;
    }
};

struct Set { long i, j; double v; };
struct Diagonal { std::vector<double> values; };
using Step = std::variant<Set, Diagonal>;

// For a symmetric matrix cols is not used, so a case must give it the same value as rows, or the
// dense copy would have another shape.
std::unique_ptr<ZELDMatrix<double>> make(long rows, long cols, bool symmetric) {
    if (symmetric) return std::make_unique<ZELDSymmMatrix<double>>(rows);
    return std::make_unique<ZELDNonSymmMatrix<double>>(rows, cols);
}

// Performs one step on both matrices, so that sameAs can compare them afterwards. Both must have
// the same shape and have seen the same steps before.
void apply(ZELDMatrix<double>& m, Dense& d, const Step& step) {
    if (const Set* s = std::get_if<Set>(&step)) {
        m.setElement(s->i, s->j, s->v);
        d.set(s->i, s->j, s->v);
        return;
    }
    const Diagonal& diag = std::get<Diagonal>(step);
    ZELArray<double> a(0.0, 2);
    for (double x : diag.values) a.addAsLast(x);
    m.setDiagonal(a);
    // Beyond the numbers given, get returns the array's default 0, so a short diagonal clears the
    // rest: {2, 3} on 10 rows gives 2, 3 and eight zeros, not ones. Numbers beyond the shorter
    // side are left out.
    for (long i = 0; i < std::min(d.rows, d.cols); ++i) d.at(i, i) = a.get(i);
}

// Every element, the cell list's order and that no cell holds its default.
::testing::AssertionResult sameAs(const ZELDMatrix<double>& m, Dense& d) {
    for (long i = 0; i < d.rows; ++i) {
        for (long j = 0; j < d.cols; ++j) {
            // An exact comparison is right here, because the matrix hands back stored values and
            // does not compute them.
            if (m.getElement(i, j) != d.at(i, j)) {
                return ::testing::AssertionFailure() << "(" << i << "," << j << ") is " << m.getElement(i, j)
                                                     << ", expected " << d.at(i, j) << " in state " << m.getState();
            }
        }
    }
    for (long k = 0; k < m.getCellCount(); ++k) {
        const auto& c = m.getCell(k);
        // In an unsquare matrix a cell with row equal to column is an ordinary one and is measured
        // against the off-diagonal default.
        double def = (c.row == c.col && d.rows == d.cols) ? m.getDiagDefault() : m.getOffDiagDefault();
        if (c.value == def) return ::testing::AssertionFailure() << "cell " << k << " holds its default";
        if (k > 0) {
            const auto& p = m.getCell(k - 1);
            // The order must rise strictly. Two cells with the same row and column would count as
            // out of order, so this also finds duplicates.
            if (p.row > c.row || (p.row == c.row && p.col >= c.col)) {
                return ::testing::AssertionFailure() << "cells " << k - 1 << " and " << k << " out of order";
            }
        }
    }
    // Records behind the last cell must be reset to row -1, column -1 and value 0, so a removal
    // that leaves old contents behind is found here.
    for (long k = m.getCellCount(); k < m.getCellCapacity(); ++k) {
        const auto& c = m.getCell(k);
        if (c.row != -1 || c.col != -1 || c.value != 0.0) {
            return ::testing::AssertionFailure() << "unused cell record " << k << " is not cleared";
        }
    }
    return ::testing::AssertionSuccess();
}

// Walks the lower triangle row by row: (1, 0), (2, 0), (2, 1), (3, 0) and so on, up to count
// cells. With n = 10 the eighth is (4, 1). If count exceeds the n * (n - 1) / 2 places, the list
// is simply shorter.
std::vector<Step> offDiagonalCells(long count, long n, double v = 0.5) {
    std::vector<Step> steps;
    for (long i = 1; i < n && static_cast<long>(steps.size()) < count; ++i) {
        for (long j = 0; j < i && static_cast<long>(steps.size()) < count; ++j) steps.push_back(Set{i, j, v});
    }
    return steps;
}

// Joins two step lists; the steps of b run after those of a, which matters because the state
// reached depends on the order.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The state is given as the number of the enumerator: 0 defaults only, 1 diagonal, 2 diagonal and
// cells, 3 cells, 4 the triangle of a symmetric matrix, 5 the big storage of a general one.
struct TransitionCase {
    const char* name;
    long rows, cols;
    bool symmetric;
    std::vector<Step> steps;
    int state;
};

// Runs the steps on a new matrix and on the dense one: the state reached and
// every element.
void checkSteps(const TransitionCase& c) {
    auto m = make(c.rows, c.cols, c.symmetric);
    Dense d(c.rows, c.cols, c.symmetric);
    for (const Step& step : c.steps) apply(*m, d, step);
    // State and elements are compared after the last step only, so a case says nothing about the
    // states passed on the way.
    EXPECT_EQ(c.state, m->getState()) << c.name;
    EXPECT_TRUE(sameAs(*m, d)) << c.name;
}

TEST(PMMLMatrix, EachTransitionReachesItsStateWithTheSameElements) {
    const std::vector<Step> diag = {Set{3, 3, 5.0}};
    // A stored diagonal counts with its full length towards the threshold. For 10 symmetric rows
    // the threshold is 18: 10 + 7 cells stay in state 2, 10 + 8 move to the triangle. For 6 rows
    // it is 7, so the first cell beside a diagonal (6 + 1) leads straight from state 1 to 4.
    // Without a stored diagonal, a diagonal element is a cell like the others: in the case "with a
    // diagonal cell" (2, 0) is set twice, which leaves 17 + 1 = 18 cells.
    const TransitionCase cases[] = {
        {"0->1", 10, 10, true, diag, 1},
        {"0->3", 10, 10, true, {Set{0, 2, 0.5}}, 3},
        {"0->4 (2 rows)", 2, 2, true, {Set{1, 0, 0.5}}, 4},
        {"0->4 (2 rows, diagonal)", 2, 2, true, {Set{1, 1, 3.0}}, 4},
        {"1->2", 10, 10, true, diag + offDiagonalCells(1, 10), 2},
        {"1->4 (6 rows: threshold 7 = rows + 1)", 6, 6, true, {Set{2, 2, 2.0}, Set{4, 1, 0.5}}, 4},
        {"2->1", 10, 10, true, diag + offDiagonalCells(1, 10) + std::vector<Step>{Set{1, 0, 0.0}}, 1},
        {"2 keeps 7 cells below 18", 10, 10, true, diag + offDiagonalCells(7, 10), 2},
        {"2->4 at the 8th cell", 10, 10, true, diag + offDiagonalCells(8, 10), 4},
        {"3->0", 10, 10, true, {Set{2, 0, 0.5}, Set{0, 2, 0.0}}, 0},
        {"3->2", 10, 10, true, {Set{2, 0, 0.5}, Diagonal{{2, 3, 4}}}, 2},
        {"3 keeps 17 cells", 10, 10, true, offDiagonalCells(17, 10), 3},
        {"3->4 at the 18th cell", 10, 10, true, offDiagonalCells(18, 10), 4},
        {"3->4 with a diagonal cell", 10, 10, true,
         std::vector<Step>{Set{2, 0, 0.5}, Set{5, 5, 2.0}} + offDiagonalCells(17, 10, 0.25), 4},
        {"0->5 (2 x 2)", 2, 2, false, {Set{0, 1, 0.5}}, 5},
        {"1->5 (4 x 4: threshold 5)", 4, 4, false, {Set{1, 1, 2.0}, Set{0, 3, 0.5}}, 5},
        {"1->2 (6 x 6)", 6, 6, false, {Set{1, 1, 2.0}, Set{0, 3, 0.5}}, 2},
        {"2->5 (6 x 6)", 6, 6, false, std::vector<Step>{Set{1, 1, 2.0}} + offDiagonalCells(6, 6), 5},
        {"3->5 (6 x 6)", 6, 6, false, offDiagonalCells(12, 6), 5},
        {"0->3->5 (6 x 6, an upper cell last)", 6, 6, false, offDiagonalCells(11, 6) + std::vector<Step>{Set{0, 5, -1.0}}, 5},
        {"1->2 (3 x 7, unsquare)", 3, 7, false, {Set{1, 1, 2.0}, Set{2, 6, 0.5}}, 2},
        {"0->3 (3 x 7, unsquare)", 3, 7, false, {Set{2, 6, 0.5}, Set{1, 1, 2.0}}, 3},
        {"0->1 (7 x 3, unsquare)", 7, 3, false, {Diagonal{{4, 5}}}, 1},
    };
    for (const TransitionCase& c : cases) checkSteps(c);
}

TEST(PMMLMatrix, ThresholdOfSixRowsKeepsSixCellsThenMovesToTheTriangle) {
    ZELDSymmMatrix<double> m(6);
    Dense d(6, 6, true);
    // The seven cells run from (1, 0) to (4, 0). Six stay in the list; the seventh reaches the
    // threshold.
    std::vector<Step> steps = offDiagonalCells(7, 6);
    for (size_t k = 0; k < 6; ++k) apply(m, d, steps[k]);
    EXPECT_EQ(State::MAT_CELLS, m.getState());
    EXPECT_EQ(6, m.getCellCount());
    apply(m, d, steps[6]);
    EXPECT_EQ(State::MAT_TRIANGLE, m.getState());
    // The move to the triangle gives up the cell list: both its count and its capacity go back to
    // 0.
    EXPECT_EQ(0, m.getCellCount());
    EXPECT_EQ(0, m.getCellCapacity());
    EXPECT_TRUE(sameAs(m, d));
    // Big storage is final: setting everything back keeps it.
    for (const Step& s : steps) apply(m, d, Set{std::get<Set>(s).i, std::get<Set>(s).j, 0.0});
    EXPECT_EQ(State::MAT_TRIANGLE, m.getState());
    EXPECT_TRUE(sameAs(m, d));
}

TEST(PMMLMatrix, ThePartsExampleOfThreeRows) {
    ZELDSymmMatrix<double> m(3);
    EXPECT_EQ(1.0, m.getElement(1, 1));
    EXPECT_EQ(0.0, m.getElement(0, 1));
    // (0, 2) lies in the upper triangle and is kept as the cell (2, 0); both ways of reading find
    // that one cell.
    m.setElement(0, 2, 0.5);
    ASSERT_EQ(1, m.getCellCount());
    EXPECT_EQ(2, m.getCell(0).row);
    EXPECT_EQ(0, m.getCell(0).col);
    EXPECT_EQ(0.5, m.getElement(0, 2));
    EXPECT_EQ(0.5, m.getElement(2, 0));
    m.setElement(0, 2, 0.0);
    EXPECT_EQ(0, m.getCellCount());
    EXPECT_EQ(State::MAT_DEFAULTS, m.getState());
}

TEST(PMMLMatrix, RemovingCellsFromTheMiddleAndTheEndFallsBack) {
    for (bool withDiagonal : {false, true}) {
        ZELDSymmMatrix<double> m(10);
        Dense d(10, 10, true);
        // The value at (4, 4) stores a diagonal first, so the same removals run in state 2 instead
        // of state 3 and must end at the diagonal, not at the defaults.
        if (withDiagonal) apply(m, d, Set{4, 4, 3.0});
        // The three values 0.5, 1.0 and 1.5 differ, so a cell that moves without its value would
        // be noticed.
        for (long i : {1, 2, 3}) apply(m, d, Set{i, 0, 0.5 * static_cast<double>(i)});
        ASSERT_EQ(3, m.getCellCount());
        // Named by its mirror, (2, 0) goes from index 1, and (3, 0) has to move down into its
        // place.
        apply(m, d, Set{0, 2, 0.0});   // the middle one
        ASSERT_EQ(2, m.getCellCount());
        EXPECT_EQ(3, m.getCell(1).row);
        EXPECT_EQ(-1, m.getCell(2).row);   // the freed record
        EXPECT_TRUE(sameAs(m, d));
        apply(m, d, Set{3, 0, 0.0});   // the end
        EXPECT_EQ(1, m.getCellCount());
        EXPECT_TRUE(sameAs(m, d));
        apply(m, d, Set{1, 0, 0.0});
        EXPECT_EQ(withDiagonal ? State::MAT_DIAGONAL : State::MAT_DEFAULTS, m.getState());
        // With the last cell the list itself is given up, not just emptied.
        EXPECT_EQ(0, m.getCellCapacity());
        EXPECT_TRUE(sameAs(m, d));
    }
}

TEST(PMMLMatrix, SetDiagonalInEachState) {
    const std::vector<Step> newDiagonal = {Diagonal{{2, 3, 4, 5}}};   // rows 4 to 9 take the default 0
    // In state 3 the new diagonal replaces the diagonal cells: (6, 6) loses its 7 and takes the 0
    // behind {2, 3}. The new total then decides, 7 + 10 = 17 giving state 2 and 8 + 10 = 18 giving
    // the triangle. States 4 and 5 keep their storage. In the 4 x 2 case only the first two of the
    // four numbers have a place.
    const TransitionCase cases[] = {
        {"state 0", 10, 10, true, newDiagonal, 1},
        {"state 1", 10, 10, true, {Set{1, 1, 9.0}, Diagonal{{2, 3}}}, 1},
        {"state 2", 10, 10, true, {Set{1, 1, 9.0}, Set{5, 1, 0.5}, Diagonal{{2, 3}}}, 2},
        {"state 3 below the threshold (7 + 10 < 18)", 10, 10, true, offDiagonalCells(7, 10) + newDiagonal, 2},
        {"state 3 at the threshold (8 + 10)", 10, 10, true, offDiagonalCells(8, 10) + newDiagonal, 4},
        {"state 3 with diagonal cells", 10, 10, true, {Set{2, 1, 0.5}, Set{6, 6, 7.0}, Diagonal{{2, 3}}}, 2},
        {"state 4", 2, 2, true, {Set{1, 0, 0.5}, Diagonal{{2, 3}}}, 4},
        {"state 5", 2, 2, false, {Set{1, 0, 0.5}, Diagonal{{2}}}, 5},
        {"state 5 unsquare", 4, 2, false, {Set{3, 0, 0.5}, Set{2, 1, 0.5}, Set{1, 0, 0.5}, Diagonal{{2, 3, 4, 5}}}, 5},
    };
    for (const TransitionCase& c : cases) checkSteps(c);
}

TEST(PMMLMatrix, DefaultsChangeOnlyBeforeTheFirstStore) {
    ZELDSymmMatrix<double> m(4);
    m.setDiagDefault(2.0);
    m.setOffDiagDefault(0.25);
    EXPECT_EQ(2.0, m.getElement(3, 3));
    EXPECT_EQ(0.25, m.getElement(3, 1));
    m.setElement(1, 1, 5.0);
    // Elements without a stored value read the defaults, so a change now would alter them unseen.
    // Both calls are therefore ignored.
    m.setDiagDefault(7.0);
    m.setOffDiagDefault(7.0);
    EXPECT_EQ(2.0, m.getDiagDefault());
    EXPECT_EQ(0.25, m.getOffDiagDefault());
    EXPECT_EQ(2.0, m.getElement(0, 0));
}

TEST(PMMLMatrix, IndicesOutsideTheMatrixStoreNothingAndReadTheOffDiagonalDefault) {
    for (long n : {2L, 10L}) {   // big storage and cells
        ZELDSymmMatrix<double> m(n);
        Dense d(n, n, true);
        m.setElement(1, 0, 0.5);
        d.set(1, 0, 0.5);
        State before = m.getState();
        // {n, n} must read 0 and not the diagonal default 1, although row and column agree. The
        // index 2^40 has only zeros in its low 32 bits, so narrowing it to 32 bits would turn it
        // into row 0 and hit a real element.
        for (auto [i, j] : std::vector<std::pair<long, long>>{{-1, 0}, {0, -1}, {n, 0}, {0, n}, {n, n}, {1L << 40, 0}}) {
            m.setElement(i, j, 9.0);
            EXPECT_EQ(0.0, m.getElement(i, j)) << i << "," << j;
        }
        EXPECT_EQ(before, m.getState());
        EXPECT_TRUE(sameAs(m, d));
    }
    // A negative number of rows is taken as 0, which leaves every index outside.
    ZELDNonSymmMatrix<double> empty(-3, 4);
    EXPECT_EQ(0, empty.getNbRows());
    empty.setElement(0, 0, 2.0);
    EXPECT_EQ(0.0, empty.getElement(0, 0));
}

TEST(PMMLMatrix, RandomSetsMatchTheDenseMatrixAfterEveryStep) {
    struct Shape { long rows, cols; bool symmetric; } shapes[] = {{8, 8, true}, {8, 8, false}, {5, 8, false}, {8, 5, false}};
    // 0.0 and 1.0 are the defaults off and on the diagonal, so the random steps remove cells as
    // well as add them.
    const double choices[] = {0.0, 1.0, 0.5, -2.0, 3.25};
    // The seed is fixed, so a failure can be repeated with the same library.
    std::mt19937 random(20261217);
    for (const Shape& shape : shapes) {
        for (int run = 0; run < 40; ++run) {
            auto m = make(shape.rows, shape.cols, shape.symmetric);
            Dense d(shape.rows, shape.cols, shape.symmetric);
            // Both bounds are included, so each index can also fall one place before or behind the
            // matrix.
            std::uniform_int_distribution<long> row(-1, shape.rows), col(-1, shape.cols);
            std::uniform_int_distribution<int> pick(0, 4), diagonalOdds(0, 19);
            for (int k = 0; k < 60; ++k) {
                // About one step in twenty sets the diagonal. The numbers inside the braces are
                // drawn from left to right, a fixed order that function arguments would not
                // guarantee.
                if (diagonalOdds(random) == 0) {
                    apply(*m, d, Diagonal{{choices[pick(random)], choices[pick(random)]}});
                } else {
                    apply(*m, d, Set{row(random), col(random), choices[pick(random)]});
                }
                // Comparing after each step names the first one that goes wrong; the assertion
                // then ends the test.
                ASSERT_TRUE(sameAs(*m, d)) << "shape " << shape.rows << "x" << shape.cols << " run " << run
                                           << " step " << k;
            }
        }
    }
}

TEST(PMMLMatrix, LongMatricesWorkAlike) {
    ZELDSymmMatrix<long> m(10);
    m.setElement(0, 3, 4);
    EXPECT_EQ(4, m.getElement(3, 0));
    EXPECT_EQ(1, m.getElement(3, 3));
    ZELDNonSymmMatrix<long> n(3, 3);
    n.setElement(0, 1, 4);
    // A general matrix does not mirror: (0, 1) is set and (1, 0) keeps its default.
    EXPECT_EQ(0, n.getElement(1, 0));
    EXPECT_EQ(ZELDMatrix<long>::MAT_CELLS, n.getState());
}

// ---- PMML -------------------------------------------------------------------------

std::string written(const ZELDMatrix<double>& m, int precision = 16) {
    std::ostringstream text;
    text.precision(precision);
    {
        // The writer is destroyed at the end of this block, before the text is taken, so whatever
        // it passes on at its end is included.
        ZELUXMLostream out(text);
        EXPECT_EQ(0, m.saveXML(out));
    }
    return text.str();
}

// Parses a Matrix element (the document element of text) into m.
short read(ZELDMatrix<double>& m, const std::string& text) {
    // The document lives only as long as this call, so what the tests read from m afterwards must
    // be held by the matrix itself.
    ZELDOMDocument doc = zeltest::parse(text);
    ZELDMatrix<double>* target = &m;
    return doc.getContentMatrix(doc.getDOMDocumentElement(), target);
}

TEST(PMMLMatrix, WritesThePartsExample) {
    ZELDSymmMatrix<double> m(10);
    // Ten ones equal the diagonal default, yet setDiagonal still leads to MAT_DIAGONAL: storing a
    // diagonal sets the state, whatever its values.
    ZELArray<double> ones(1.0, 10);
    for (int i = 0; i < 10; ++i) ones.addAsLast(1.0);
    m.setDiagonal(ones);
    EXPECT_EQ(State::MAT_DIAGONAL, m.getState());
    m.setElement(2, 0, 0.5);
    EXPECT_EQ(State::MAT_DIAGONAL_CELLS, m.getState());
    // The whole text is compared, so a change in spacing, attribute order or number format fails
    // here too.
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("matrix_example.xml")), written(m));
}

TEST(PMMLMatrix, WrittenMatrixReadsBackInEveryState) {
    // Some values sit close to a default: -1e-300 must not be taken for 0, and the 1.0 at (4, 4)
    // equals the diagonal default but belongs to a stored diagonal.
    const TransitionCase cases[] = {
        {"state 0", 10, 10, true, {}, 0},
        {"state 1", 10, 10, true, {Set{3, 3, 0.1}}, 1},
        {"state 2", 10, 10, true, {Set{3, 3, 0.1}, Set{4, 4, 1.0}, Set{9, 2, 1.0 / 3.0}}, 2},
        {"state 3", 10, 10, true, {Set{9, 2, -1e-300}, Set{3, 3, 0.1}}, 3},
        // Values whose text the kernel's real reader reads back exactly: it
        // adds digits one by one and is not correctly rounded ("0.75" and
        // "0.7" read 1 ulp high).
        {"state 4", 10, 10, true, offDiagonalCells(18, 10, 0.5) + std::vector<Step>{Set{5, 5, 2.0}}, 4},
        {"state 3 general", 6, 6, false, {Set{0, 5, 2.5}, Set{5, 0, 1.5}}, 3},
        {"state 5", 6, 6, false, offDiagonalCells(12, 6, -2.5) + std::vector<Step>{Set{0, 5, 1.5}}, 5},
        {"state 1 unsquare", 7, 3, false, {Set{2, 2, 4.0}}, 1},
        {"state 5 unsquare", 3, 2, false, {Set{2, 1, 4.0}, Set{0, 0, 2.0}}, 5},
    };
    MessageScope messages;
    for (const TransitionCase& c : cases) {
        auto m = make(c.rows, c.cols, c.symmetric);
        Dense d(c.rows, c.cols, c.symmetric);
        for (const Step& step : c.steps) apply(*m, d, step);
        ASSERT_EQ(c.state, m->getState()) << c.name;
        std::string text = written(*m);
        // The text is read into a new matrix of the same shape. Its elements must match, but its
        // state is not compared with that of the matrix written.
        auto back = make(c.rows, c.cols, c.symmetric);
        EXPECT_EQ(0, read(*back, text)) << c.name << ": " << text;
        EXPECT_TRUE(sameAs(*back, d)) << c.name << ": " << text;
    }
    EXPECT_TRUE(messages.reported().empty());
}

TEST(PMMLMatrix, ReadsArraysAndCellsIntoTheMatrix) {
    ZELDSymmMatrix<double> m(3);
    // In the symmetric kind, the Array of row i runs from column 0 to the diagonal, so the rows
    // have one, two and three numbers.
    ASSERT_EQ(0, read(m, "<Matrix kind=\"symmetric\" nbRows=\"3\" nbCols=\"3\"><Array n=\"1\" type=\"real\">2</Array>"
                         "<Array n=\"2\" type=\"real\">0.5 3</Array><Array n=\"3\" type=\"real\">0 0.25 4</Array></Matrix>"));
    Dense d(3, 3, true);
    d.set(0, 0, 2);
    d.set(1, 0, 0.5);
    d.set(1, 1, 3);
    d.set(2, 1, 0.25);
    d.set(2, 2, 4);
    EXPECT_TRUE(sameAs(m, d));

    ZELDNonSymmMatrix<double> cells(3, 4);
    // Neither kind nor nbCols is given, and a missing attribute is no reason to refuse. Blanks
    // around the number are skipped.
    ASSERT_EQ(0, read(cells, "<Matrix nbRows=\"3\"><MatCell row=\"0\" col=\"3\"> 2.5 </MatCell>"
                             "<MatCell row=\"2\" col=\"0\">-1</MatCell></Matrix>"));
    EXPECT_EQ(2.5, cells.getElement(0, 3));
    EXPECT_EQ(-1.0, cells.getElement(2, 0));
    EXPECT_EQ(0.0, cells.getElement(3 - 3, 0));   // unsquare: (0, 0) is off the diagonal

    ZELDSymmMatrix<double> diagonal(4);
    // The attribute has to be applied before the Array is stored, because defaults no longer
    // change after the first store.
    ASSERT_EQ(0, read(diagonal, "<Matrix kind=\"diagonal\" offDiagDefault=\"0.5\"><Array n=\"2\" type=\"real\">7 8</Array></Matrix>"));
    EXPECT_EQ(State::MAT_DIAGONAL, diagonal.getState());
    EXPECT_EQ(7.0, diagonal.getElement(0, 0));
    EXPECT_EQ(0.0, diagonal.getElement(3, 3));   // beyond the numbers: the array's default 0
    EXPECT_EQ(0.5, diagonal.getElement(3, 1));
}

TEST(PMMLMatrix, RefusedMatricesStayAsTheyWere) {
    struct Case { const char* name; bool symmetric; const char* text; } cases[] = {
        {"symmetric kind, general matrix", false, "<Matrix kind=\"symmetric\"/>"},
        {"any kind, symmetric matrix", true, "<Matrix kind=\"any\"/>"},
        {"no kind, symmetric matrix", true, "<Matrix diagDefault=\"3\"/>"},
        {"other nbRows", true, "<Matrix kind=\"symmetric\" nbRows=\"5\" diagDefault=\"3\"/>"},
        {"other nbCols", false, "<Matrix nbCols=\"3\" diagDefault=\"3\"/>"},
        {"nbRows not a number", true, "<Matrix kind=\"symmetric\" nbRows=\"four\" diagDefault=\"3\"/>"},
        {"two diagonal Arrays", true,
         "<Matrix kind=\"diagonal\"><Array n=\"1\" type=\"real\">2</Array><Array n=\"1\" type=\"real\">2</Array></Matrix>"},
        {"diagonal without Array", true, "<Matrix kind=\"diagonal\" offDiagDefault=\"3\"/>"},
        {"diagonal too long", true, "<Matrix kind=\"diagonal\"><Array n=\"5\" type=\"real\">1 2 3 4 5</Array></Matrix>"},
        {"three rows of four", true,
         "<Matrix kind=\"symmetric\"><Array n=\"1\" type=\"real\">2</Array><Array n=\"1\" type=\"real\">2</Array>"
         "<Array n=\"1\" type=\"real\">2</Array></Matrix>"},
        {"a row longer than nbCols", false,
         "<Matrix><Array n=\"1\" type=\"real\">2</Array><Array n=\"5\" type=\"real\">1 2 3 4 5</Array>"
         "<Array n=\"1\" type=\"real\">2</Array><Array n=\"1\" type=\"real\">2</Array></Matrix>"},
        {"a row that is not numbers", false,
         "<Matrix><Array n=\"1\" type=\"real\">2</Array><Array n=\"2\" type=\"real\">1 x</Array>"
         "<Array n=\"1\" type=\"real\">2</Array><Array n=\"1\" type=\"real\">2</Array></Matrix>"},
    };
    MessageScope messages;
    for (const Case& c : cases) {
        auto m = make(4, 4, c.symmetric);
        Dense d(4, 4, c.symmetric);
        // One cell is stored beforehand, so the checks below can see that a refused element
        // neither clears nor changes what is there.
        apply(*m, d, Set{1, 0, 0.5});
        State before = m->getState();
        EXPECT_EQ(-2, read(*m, c.text)) << c.name;
        EXPECT_EQ(before, m->getState()) << c.name;
        EXPECT_EQ(1.0, m->getDiagDefault()) << c.name;
        // Several texts start with a good Array whose 2 belongs at (0, 0). That element must still
        // read 1, so the Arrays have to be checked as a whole before the first one is stored.
        EXPECT_TRUE(sameAs(*m, d)) << c.name;
    }
}

TEST(PMMLMatrix, ACellThatCannotBeReadStopsTheReading) {
    // The matrix has four rows, so 3 is the last valid index and 4 is just outside.
    struct Case { const char* name; const char* cell; short status; } cases[] = {
        {"row outside", "<MatCell row=\"4\" col=\"0\">2</MatCell>", -2},
        {"negative column", "<MatCell row=\"1\" col=\"-1\">2</MatCell>", -2},
        {"column outside", "<MatCell row=\"1\" col=\"4\">2</MatCell>", -2},
        {"no row", "<MatCell col=\"1\">2</MatCell>", -2},
        {"no col", "<MatCell row=\"1\">2</MatCell>", -2},
        {"not a number", "<MatCell row=\"1\" col=\"2\">two</MatCell>", -2},
        {"no value", "<MatCell row=\"1\" col=\"2\"/>", -2},
    };
    for (const Case& c : cases) {
        ZELDSymmMatrix<double> m(4);
        // The bad cell stands between two good ones. Unlike Arrays, cells are stored as they are
        // read, so the first one stays when the second fails.
        std::string text = std::string("<Matrix kind=\"symmetric\"><MatCell row=\"2\" col=\"1\">0.5</MatCell>") + c.cell +
                           "<MatCell row=\"3\" col=\"0\">0.5</MatCell></Matrix>";
        EXPECT_EQ(c.status, read(m, text)) << c.name;
        EXPECT_EQ(0.5, m.getElement(2, 1)) << c.name;   // the cells before stay
        EXPECT_EQ(0.0, m.getElement(3, 0)) << c.name;   // the ones after are not read
    }
}

// Defaults are reals read in the C convention; what is not a number leaves
// the default and warns, naming the attribute and the text.
TEST(PMMLMatrix, DefaultsAreReadAsReals) {
    // A null warnedAbout means that no message is expected. An empty attribute is not a number
    // either and warns like "0,5", which shows that a comma is not accepted as the decimal sign.
    struct Case { const char* attributes; double diag, off; const char* warnedAbout; const char* warnedText; } cases[] = {
        {"diagDefault=\"0.5\"", 0.5, 0.0, nullptr, nullptr},
        {"diagDefault=\"2\"", 2.0, 0.0, nullptr, nullptr},
        {"diagDefault=\" -1.5e1 \" offDiagDefault=\".25\"", -15.0, 0.25, nullptr, nullptr},
        {"diagDefault=\"0,5\"", 1.0, 0.0, "diagDefault", "0,5"},
        {"offDiagDefault=\"high\"", 1.0, 0.0, "offDiagDefault", "high"},
        {"diagDefault=\"\"", 1.0, 0.0, "diagDefault", ""},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        // Each case needs a new matrix, since defaults can only be set before the first store.
        ZELDSymmMatrix<double> m(3);
        std::string text = std::string("<Matrix kind=\"symmetric\" ") + c.attributes + "/>";
        EXPECT_EQ(0, read(m, text)) << text;
        EXPECT_EQ(c.diag, m.getElement(1, 1)) << text;
        EXPECT_EQ(c.off, m.getElement(1, 0)) << text;
        if (c.warnedAbout != nullptr) {
            // Reading still succeeds with 0; the bad attribute costs exactly one warning and keeps
            // its old default.
            EXPECT_EQ(std::vector<std::string>{"1036 (W)"}, messages.reported()) << text;
            EXPECT_EQ(c.warnedAbout, messages.arg(1));
            EXPECT_EQ(c.warnedText, messages.arg(2));
        } else {
            EXPECT_TRUE(messages.reported().empty()) << text;
        }
    }
    // A long matrix takes whole numbers only.
    MessageScope messages;
    ZELDSymmMatrix<long> whole(3);
    ZELDSymmMatrix<long>* target = &whole;
    // The refused 0.5 does not stop the other attribute: the diagonal default stays 1 while the
    // off-diagonal one becomes 2.
    ZELDOMDocument doc = zeltest::parse("<Matrix kind=\"symmetric\" diagDefault=\"0.5\" offDiagDefault=\"2\"/>");
    EXPECT_EQ(0, doc.getContentMatrix(doc.getDOMDocumentElement(), target));
    EXPECT_EQ(1, whole.getDiagDefault());
    EXPECT_EQ(2, whole.getOffDiagDefault());
    EXPECT_EQ(std::vector<std::string>{"1036 (W)"}, messages.reported());
    // Once a value is stored the defaults stay.
    ZELDSymmMatrix<double> stored(3);
    stored.setElement(1, 1, 4.0);
    // The attribute is a valid number, so the result is 0, yet the stored 4.0 keeps the default at
    // 1.
    EXPECT_EQ(0, read(stored, "<Matrix kind=\"symmetric\" diagDefault=\"0.5\"/>"));
    EXPECT_EQ(1.0, stored.getElement(0, 0));
}

TEST(PMMLMatrix, AFractionalDefaultSurvivesWriteAndRead) {
    ZELDSymmMatrix<double> m(5);
    m.setDiagDefault(0.5);
    m.setOffDiagDefault(0.125);
    std::string text = written(m, 6);
    // The search respects case, so it cannot match inside offDiagDefault, which has a capital D.
    EXPECT_NE(std::string::npos, text.find("diagDefault=\"0.5\"")) << text;
    ZELDSymmMatrix<double> back(5);
    EXPECT_EQ(0, read(back, text));
    EXPECT_EQ(0.5, back.getDiagDefault());
    EXPECT_EQ(0.125, back.getOffDiagDefault());
    EXPECT_EQ(0.5, back.getElement(4, 4));
}

TEST(PMMLMatrix, GetContentMatrixReadsTheFourKinds) {
    ZELDOMDocument doc = zeltest::parse(
        "<Matrix nbRows=\"2\" nbCols=\"2\"><MatCell row=\"1\" col=\"0\">3</MatCell></Matrix>");
    ZELDOMDocument symmetricDoc = zeltest::parse(
        "<Matrix kind=\"symmetric\" nbRows=\"2\" nbCols=\"2\"><MatCell row=\"1\" col=\"0\">3</MatCell></Matrix>");
    DOM_Element any = doc.getDOMDocumentElement();
    DOM_Element symmetric = symmetricDoc.getDOMDocumentElement();
    // These are passed as pointers to the concrete classes, whereas read passes a pointer to the
    // base class.
    auto* sd = new ZELDSymmMatrix<double>(2);
    auto* sl = new ZELDSymmMatrix<long>(2);
    auto* nd = new ZELDNonSymmMatrix<double>(2, 2);
    auto* nl = new ZELDNonSymmMatrix<long>(2, 2);
    EXPECT_EQ(0, symmetricDoc.getContentMatrix(symmetric, sd));
    EXPECT_EQ(0, symmetricDoc.getContentMatrix(symmetric, sl));
    EXPECT_EQ(0, doc.getContentMatrix(any, nd));
    EXPECT_EQ(0, doc.getContentMatrix(any, nl));
    EXPECT_EQ(3.0, sd->getElement(0, 1));
    EXPECT_EQ(3, sl->getElement(0, 1));
    EXPECT_EQ(3.0, nd->getElement(1, 0));
    // The general matrix holds only the cell given, while the symmetric one above also answers for
    // (0, 1).
    EXPECT_EQ(0.0, nd->getElement(0, 1));
    EXPECT_EQ(3, nl->getElement(1, 0));
    EXPECT_EQ(-2, doc.getContentMatrix(any, sd));   // kind "any" into a symmetric matrix
    // The null pointer has a type, so the call is resolved as for sd; it must return -2 without
    // touching a matrix.
    ZELDSymmMatrix<double>* none = nullptr;
    EXPECT_EQ(-2, doc.getContentMatrix(any, none));
    // Reading fills the matrices but does not take them over, so they are deleted here.
    delete sd;
    delete sl;
    delete nd;
    delete nl;
}

}  // namespace zel_dmatrix_test
