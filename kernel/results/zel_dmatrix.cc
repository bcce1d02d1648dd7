// kernel/results/zel_dmatrix.cc
#include "kernel/results/zel_dmatrix.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/data/zel_field.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_value_similarity.h"

namespace {

// a * b, saturated at LONG_MAX (both at least 0).
long saturatedProduct(long a, long b) {
    // The thresholds are computed from this, so a matrix too large for its element count to fit in
    // a long gets a huge threshold and stays in cell storage instead of wrapping round to a small
    // or negative one.
    long product = 0;
    return __builtin_mul_overflow(a, b, &product) ? LONG_MAX : product;
}

// The element count of big storage; an overflow cannot be allocated.
size_t bigSize(long a, long b, long divisor) {
    long product = 0;
    // The product is checked before it is divided, so an n for which (n + 1) * n overflows is
    // refused even where half of it would still fit. For the packed triangle the division by 2 is
    // exact, because one of two consecutive numbers is even.
    if (__builtin_mul_overflow(a, b, &product)) throw std::bad_alloc();
    return static_cast<size_t>(product / divisor);
}

}  // namespace

// Every attribute is parsed as a real first, for long matrices too, so "3.0" is accepted for a
// long and "2.5" is not. value is written only after all checks have passed, which lets callers
// keep their own default on false.
template <class T>
bool zelReadMatrixDefault(const ZELDOMDocument& doc, const DOM_Node& node, const char* name, T& value) {
    ZELString text;
    if (doc.getAttributeValue(node, ZELString(name), text) != 0) return false;
    int ok = 0;
    double real = zelStringToRealC(text.c_str(), ok);
    if (ok) {
        if constexpr (std::is_same_v<T, long>) {
            // The bounds are -2^63 (included) and 2^63 (excluded), because the largest long has no
            // exact double and casting a real outside the range is undefined. An infinity passes
            // the trunc comparison but fails the range; a NaN already fails the comparison.
            ok = std::trunc(real) == real && real >= -9.2233720368547758e18 && real < 9.2233720368547758e18;
        }
    }
    if (!ok) {
        ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 1036, name, text.c_str());
        return false;
    }
    value = static_cast<T>(real);
    return true;
}

// The template body is visible only here, so a further value type needs its own instantiation
// line.
template bool zelReadMatrixDefault(const ZELDOMDocument&, const DOM_Node&, const char*, double&);
template bool zelReadMatrixDefault(const ZELDOMDocument&, const DOM_Node&, const char*, long&);

namespace {

// A "nbRows" or "nbCols" attribute agrees with the matrix: absent, or the
// same whole number.
bool dimensionAgrees(const ZELDOMDocument& doc, const DOM_Node& node, const char* name, long expected) {
    ZELString text;
    if (doc.getAttributeValue(node, ZELString(name), text) != 0) return true;
    int ok = 0;
    long value = text.asInteger(ok);
    // An attribute that is present but does not parse as an integer counts as a disagreement,
    // unlike one that is absent.
    return ok && value == expected;
}

}  // namespace

// ---- storage --------------------------------------------------------------------

template <class T>
ZELDMatrix<T>::ZELDMatrix(long rows, long cols)
    : nbRows(rows > 0 ? rows : 0),
      nbCols(cols > 0 ? cols : 0),
      diagDefault(),
      offDiagDefault(),
      state(MAT_DEFAULTS),
      symmetric(0),
      cellCount(0),
      cellCapacity(0) {}

// Positions without a stored value read the default, and a cell may not equal it. Changing the
// default after values are stored would alter unset elements and could break that rule, so the
// call is silently ignored outside state 0.
template <class T>
void ZELDMatrix<T>::setDiagDefault(const T& v) {
    if (state == MAT_DEFAULTS) diagDefault = v;
}

template <class T>
void ZELDMatrix<T>::setOffDiagDefault(const T& v) {
    if (state == MAT_DEFAULTS) offDiagDefault = v;
}

// Prepares cell storage without touching values, so it can be called while the diagonal is kept
// there. Unused records are marked (-1, -1, 0), and rowStart gets one entry more than there are
// rows so that the end of row i can always be read at i + 1.
template <class T>
void ZELDMatrix<T>::emptyCells(long capacity) {
    cellCapacity = std::max(1L, capacity);
    cells.assign(static_cast<size_t>(cellCapacity), Cell{-1, -1, T(0)});
    cellCount = 0;
    rowStart.assign(static_cast<size_t>(nbRows) + 1, 0);
}

template <class T>
void ZELDMatrix<T>::dropCells() {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity
    // allocated.
    std::vector<Cell>().swap(cells);
    std::vector<long>().swap(rowStart);
    cellCount = 0;
    cellCapacity = 0;
}

// Big storage holding every element: off-diagonal defaults, and on the
// diagonal the stored values when there are (else the position's default).
template <class T>
void ZELDMatrix<T>::fillBig(const T* diagonal) {
    size_t size = symmetric ? bigSize(nbCols + 1, nbRows, 2) : bigSize(nbRows, nbCols, 1);
    // Filling with the off-diagonal default first leaves just the diagonal to be written one by
    // one. The loop ends at the shorter side, since an unsquare matrix has no (i, i) position
    // beyond it.
    values.assign(size, offDiagDefault);
    long n = std::min(nbRows, nbCols);
    for (long i = 0; i < n; ++i) setElementBig(i, i, diagonal != nullptr ? diagonal[i] : defaultAt(i, i));
}

// Converts the stored values from the current state to s, and sets state only at the end. A
// transition that is not listed returns with nothing changed, so callers must ask for a step the
// current state supports. MAT_DEFAULTS and MAT_DIAGONAL are reached from the cell states by
// discarding the cells, which is lossless only when none are left.
template <class T>
void ZELDMatrix<T>::changeState(ZELMATTYPE s) {
    if (state < MAT_DEFAULTS || state > MAT_FULL) {
        state = s;
        return;
    }
    // Big storage has the layout of the form: packed triangle when symmetric.
    bool toBig = s == (symmetric ? MAT_TRIANGLE : MAT_FULL);
    // The diagonal of an unsquare matrix keeps nbRows values whose positions
    // hold offDiagDefault until they are set.
    T diagonalDefault = isSquare() ? diagDefault : offDiagDefault;
    switch (state) {
        case MAT_DEFAULTS:
            if (s == MAT_DIAGONAL) {
                values.assign(static_cast<size_t>(nbRows), diagonalDefault);
            } else if (s == MAT_CELLS) {
                // The first capacity is the mean of the two dimensions, a 10 x 6 matrix starting
                // with 8 records; insertCell doubles it when needed.
                emptyCells((nbCols + nbRows) / 2);
            } else if (toBig) {
                fillBig(nullptr);
            } else {
                return;
            }
            break;
        case MAT_DIAGONAL:
            if (s == MAT_DIAGONAL_CELLS) {
                emptyCells((nbCols + nbRows) / 2);
            } else if (toBig) {
                std::vector<T> diagonal;
                // fillBig overwrites values, so the diagonal has to be moved out before the call
                // and is read back through the local vector.
                diagonal.swap(values);
                fillBig(diagonal.data());
            } else {
                return;
            }
            break;
        case MAT_DIAGONAL_CELLS:
            if (s == MAT_DIAGONAL) {
                dropCells();
            } else if (toBig) {
                std::vector<T> diagonal;
                diagonal.swap(values);
                fillBig(diagonal.data());
                // The cells are laid over the filled defaults while they still exist; dropCells
                // must come after this loop because it also resets cellCount.
                for (long k = 0; k < cellCount; ++k) setElementBig(cells[k].row, cells[k].col, cells[k].value);
                dropCells();
            } else {
                return;
            }
            break;
        case MAT_CELLS:
            if (s == MAT_DEFAULTS) {
                dropCells();
            } else if (s == MAT_DIAGONAL_CELLS) {
                values.assign(static_cast<size_t>(nbRows), diagonalDefault);
                // Splits the cells in one pass: diagonal ones go into values, the others close up
                // towards the front. kept never overtakes k, so nothing unread is overwritten and
                // the sorted order survives.
                long kept = 0;
                for (long k = 0; k < cellCount; ++k) {
                    if (cells[k].row == cells[k].col) {
                        values[static_cast<size_t>(cells[k].row)] = cells[k].value;
                    } else {
                        cells[kept++] = cells[k];
                    }
                }
                for (long k = kept; k < cellCount; ++k) cells[k] = Cell{-1, -1, T(0)};
                cellCount = kept;
                // rowStart is rebuilt because cells have left several rows. Each cell is counted
                // one entry after its row, then a running sum turns counts into positions: cells
                // in rows 0, 2, 2 of a three-row matrix give 0, 1, 0, 2 and then 0, 1, 1, 3.
                std::fill(rowStart.begin(), rowStart.end(), 0);
                for (long k = 0; k < cellCount; ++k) ++rowStart[static_cast<size_t>(cells[k].row) + 1];
                for (size_t r = 1; r < rowStart.size(); ++r) rowStart[r] += rowStart[r - 1];
            } else if (toBig) {
                // Diagonal cells need no special care here: fillBig writes the diagonal defaults
                // and the loop then overwrites those positions that have a cell.
                fillBig(nullptr);
                for (long k = 0; k < cellCount; ++k) setElementBig(cells[k].row, cells[k].col, cells[k].value);
                dropCells();
            } else {
                return;
            }
            break;
        default:   // big storage is final
            return;
    }
    state = s;
}

// The cells of row i lie from rowStart[i] to rowStart[i + 1]; the halving
// search among them has no branches on the data (the comparison becomes a
// mask), so a lookup costs a few cache reads and no mispredicted jumps.
template <class T>
long ZELDMatrix<T>::findCell(long i, long j, bool& found) const {
    const long first = rowStart[static_cast<size_t>(i)];
    const long end = rowStart[static_cast<size_t>(i) + 1];
    const Cell* data = cells.data();
    long at = first;
    long n = end - first;
    // An empty row must leave early, since the comparison after the loop reads data[at], which
    // would belong to another row or lie past the cells.
    if (n == 0) {
        found = false;
        return at;
    }
    // When the column is missing, the result is the place where it has to be inserted. With
    // columns 2, 5, 9 and j = 9, at moves from 0 to 1 in the first round and stays there in the
    // second; the step after the loop sees 5 < 9 and moves it to 2, where the column matches.
    while (n > 1) {
        long half = n / 2;
        at += half & -static_cast<long>(data[at + half].col < j);
        n -= half;
    }
    // The loop leaves one candidate, which may still be smaller than j. This step can carry at to
    // end, hence the bound check before the match is read.
    at += static_cast<long>(data[at].col < j);
    found = at < end && data[at].col == j;
    return at;
}

// Takes the position from findCell for the same (i, j); any other position would break the order
// the search relies on. It checks neither the default nor the threshold, which is left to the
// callers. Both the shift of later cells and the update of later rows cost linear time.
template <class T>
void ZELDMatrix<T>::insertCell(long at, long i, long j, const T& v) {
    if (cellCount == cellCapacity) {
        cellCapacity = std::max(1L, cellCapacity * 2);
        cells.resize(static_cast<size_t>(cellCapacity), Cell{-1, -1, T(0)});
    }
    std::move_backward(cells.begin() + at, cells.begin() + cellCount, cells.begin() + cellCount + 1);
    cells[static_cast<size_t>(at)] = Cell{i, j, v};
    ++cellCount;
    // Row i still begins where it did, but every later row, and the end mark at nbRows, moves up
    // by one.
    for (size_t r = static_cast<size_t>(i) + 1; r < rowStart.size(); ++r) ++rowStart[r];
}

template <class T>
void ZELDMatrix<T>::dropCell(long at) {
    // The row is read from the cell itself, so rowStart has to be corrected before the move
    // overwrites that record.
    for (size_t r = static_cast<size_t>(cells[static_cast<size_t>(at)].row) + 1; r < rowStart.size(); ++r) --rowStart[r];
    std::move(cells.begin() + at + 1, cells.begin() + cellCount, cells.begin() + at);
    --cellCount;
    cells[static_cast<size_t>(cellCount)] = Cell{-1, -1, T(0)};
}

// The move to big storage comes first, as setElementBig writes straight into values and expects
// the final layout there.
template <class T>
void ZELDMatrix<T>::big(long i, long j, const T& v) {
    changeState(symmetric ? MAT_TRIANGLE : MAT_FULL);
    setElementBig(i, j, v);
}

// Steps of setElement in the cell states; stored is the number of stored
// diagonal values (nbRows in state 2, 0 in state 3).
template <class T>
void ZELDMatrix<T>::setCellValue(long i, long j, const T& v, long stored) {
    const T& positionDefault = defaultAt(i, j);
    bool found = false;
    long at = findCell(i, j, found);
    if (found) {
        // Setting a position back to its default removes the cell rather than storing the default,
        // which keeps cells limited to real differences.
        if (!(v == positionDefault)) {
            cells[static_cast<size_t>(at)].value = v;
            return;
        }
        dropCell(at);
        // With its last cell gone the matrix returns to the state it would have had without cells:
        // the diagonal stays in values for state 2, and nothing remains for state 3.
        if (cellCount == 0) changeState(state == MAT_DIAGONAL_CELLS ? MAT_DIAGONAL : MAT_DEFAULTS);
        return;
    }
    if (v == positionDefault) return;
    // The new value is counted before it is stored. A general 6 x 6 matrix has threshold 12, so in
    // state 3 the twelfth cell triggers the move (11 + 0 + 1), and in state 2 the sixth does, as
    // the diagonal already counts for 6.
    if (calcThreshold() <= cellCount + stored + 1) {
        big(i, j, v);
        return;
    }
    insertCell(at, i, j, v);
}

// Chooses storage by the current state and may change it as a side effect, so cell indices and
// pointers obtained earlier must not be used after a call.
template <class T>
void ZELDMatrix<T>::setElement(long i, long j, const T& v) {
    if (!inside(i, j)) return;
    // Only the lower triangle is ever stored for a symmetric matrix, so (1, 3) is handled as (3,
    // 1) from here on.
    if (symmetric && i < j) std::swap(i, j);
    switch (state) {
        case MAT_DEFAULTS:
            if (v == defaultAt(i, j)) return;
            // A threshold below 2 means the first stored value already reaches it. A general 2 x 2
            // matrix has 4 / 3 = 1 and goes straight to big storage, whereas a symmetric 3 x 3 one
            // has 12 / 6 = 2 and does not.
            if (calcThreshold() < 2) {
                big(i, j, v);
            } else if (i == j) {
                changeState(MAT_DIAGONAL);
                values[static_cast<size_t>(i)] = v;
            } else {
                changeState(MAT_CELLS);
                insertCell(0, i, j, v);
            }
            return;
        case MAT_DIAGONAL:
            if (i == j) {
                // Diagonal values are stored even when they equal the default, so setElement does
                // not take a matrix from state 1 back to state 0.
                values[static_cast<size_t>(i)] = v;
            } else if (v == offDiagDefault) {
                return;
            } else if (calcThreshold() <= nbRows + 1) {
                // The whole diagonal counts as nbRows stored values, whatever it holds, and the 1
                // is the element about to be added.
                big(i, j, v);
            } else {
                changeState(MAT_DIAGONAL_CELLS);
                insertCell(0, i, j, v);
            }
            return;
        case MAT_DIAGONAL_CELLS:
            if (i == j) {
                values[static_cast<size_t>(i)] = v;
                return;
            }
            setCellValue(i, j, v, nbRows);
            return;
        case MAT_CELLS:
            setCellValue(i, j, v, 0);
            return;
        case MAT_TRIANGLE:
        case MAT_FULL:
            setElementBig(i, j, v);
            return;
    }
}

template <class T>
T ZELDMatrix<T>::getElement(long i, long j) const {
    if (!inside(i, j)) return offDiagDefault;
    if (symmetric && i < j) std::swap(i, j);
    switch (state) {
        case MAT_DIAGONAL:
            return i == j ? values[static_cast<size_t>(i)] : offDiagDefault;
        case MAT_DIAGONAL_CELLS:
        case MAT_CELLS: {
            // In state 2 a diagonal value lives in values and has no cell, so it must be answered
            // before the search; in state 3 it is an ordinary cell.
            if (state == MAT_DIAGONAL_CELLS && i == j) return values[static_cast<size_t>(i)];
            bool found = false;
            long at = findCell(i, j, found);
            return found ? cells[static_cast<size_t>(at)].value : defaultAt(i, j);
        }
        case MAT_TRIANGLE:
        case MAT_FULL:
            return getElementBig(i, j);
        default:
            return defaultAt(i, j);
    }
}

template <class T>
void ZELDMatrix<T>::setDiagonal(const ZELArray<T>& a) {
    long n = std::min(nbRows, nbCols);
    switch (state) {
        case MAT_DEFAULTS:
            changeState(MAT_DIAGONAL);
            break;
        case MAT_CELLS:
            // cellCount may include diagonal cells that the change of state would merge into
            // values, so the sum is an upper bound on what will be stored.
            if (cellCount + nbRows < calcThreshold()) {
                changeState(MAT_DIAGONAL_CELLS);
            } else {
                changeState(symmetric ? MAT_TRIANGLE : MAT_FULL);
            }
            break;
        default:
            break;
    }
    if (state == MAT_DIAGONAL || state == MAT_DIAGONAL_CELLS) {
        // Every entry is stored, defaults included, and replaces whatever the change of state put
        // there.
        for (long i = 0; i < nbRows; ++i) values[static_cast<size_t>(i)] = a.get(i);
    } else if (state == MAT_TRIANGLE || state == MAT_FULL) {
        for (long i = 0; i < n; ++i) setElementBig(i, i, a.get(i));
    }
}

// ---- members of the clustering code --------------------------------------------

template <class T>
long ZELDMatrix<T>::findCell(long row, long column) const {
    if ((state != MAT_DIAGONAL_CELLS && state != MAT_CELLS) || cellCount == 0) return -1;
    if (row < 0 || row >= nbRows || column >= nbCols) return -1;
    // Returning first alone would not do for an empty row, because rowStart then holds the
    // position of a later row's cell or the end of the list.
    if (column < 0) {
        long first = rowStart[static_cast<size_t>(row)];
        return first < rowStart[static_cast<size_t>(row) + 1] ? first : -1;
    }
    bool found = false;
    long at = findCell(row, column, found);
    return found ? at : -1;
}

// Unlike setElement, this leaves the state alone: it neither compares with the threshold nor falls
// back when the last cell goes. A caller filling many cells can therefore rely on the matrix
// staying in its cell state.
template <class T>
void ZELDMatrix<T>::insertCell(long row, long column, const T& value) {
    if ((state != MAT_DIAGONAL_CELLS && state != MAT_CELLS) || !inside(row, column)) return;
    if (symmetric && row < column) std::swap(row, column);
    if (state == MAT_DIAGONAL_CELLS && row == column) {
        values[static_cast<size_t>(row)] = value;
        return;
    }
    bool found = false;
    long at = findCell(row, column, found);
    if (value == defaultAt(row, column)) {
        if (found) dropCell(at);
        return;
    }
    if (found) {
        cells[static_cast<size_t>(at)].value = value;
    } else {
        insertCell(at, row, column, value);
    }
}

template <class T>
void ZELDMatrix<T>::removeCell(long index) {
    if (index < 0 || index >= cellCount) return;
    dropCell(index);
}

template <class T>
short ZELDMatrix<T>::assign(const ZELDMatrix& other) {
    if (&other == this) return 0;
    // Equal shape and symmetry make the two layouts identical, so the members can be copied as
    // they are, including a cellCapacity that matches the copied cells.
    if (state != MAT_DEFAULTS || nbRows != other.nbRows || nbCols != other.nbCols ||
        symmetric != other.symmetric) {
        return -2;
    }
    diagDefault = other.diagDefault;
    offDiagDefault = other.offDiagDefault;
    values = other.values;
    cells = other.cells;
    cellCount = other.cellCount;
    cellCapacity = other.cellCapacity;
    rowStart = other.rowStart;
    state = other.state;
    return 0;
}

template <class T>
ZELArray<long>* ZELDMatrix<T>::nonDefaultColumns(long row, const T& value) const {
    auto* columns = new ZELArray<long>(0, 2);
    if (row < 0 || row >= nbRows) return columns;
    for (long k = 0; k < nbCols; ++k) {
        // Reading through getElement makes this work in every state, including mirrored elements
        // and defaults, at the price of one lookup per column.
        if (!(getElement(row, k) == value)) columns->addAsLast(k);
    }
    return columns;
}

template <class T>
void ZELDMatrix<T>::scaleRowAndColumn(long index, const T& factor) {
    if (index < 0 || index >= nbRows || index >= nbCols) return;
    auto scale = [this, &factor, index](long i, long j) {
        // The diagonal element belongs to both the row and the column, so it is visited once and
        // takes both factors together: with factor 3, a value 2 becomes 18 while the others are
        // multiplied by 3.
        const T& by = (i == index && j == index) ? static_cast<T>(factor * factor) : factor;
        setElement(i, j, static_cast<T>(getElement(i, j) * by));
    };
    if (state == MAT_TRIANGLE || state == MAT_FULL) {
        for (long k = 0; k < nbCols; ++k) scale(index, k);
        // In a symmetric matrix the column is the same storage as the row just scaled; a second
        // pass would apply the factor twice.
        if (!symmetric) {
            for (long k = 0; k < nbRows; ++k) {
                if (k != index) scale(k, index);
            }
        }
        return;
    }
    // The columns are collected before anything is scaled, because setElement can insert or drop
    // cells and even change the state. The test is against 0, not against the default, so an
    // element whose default is not zero is scaled too and may become stored.
    std::unique_ptr<ZELArray<long>> columns(nonDefaultColumns(index, T(0)));
    for (long k = 0; k < columns->size(); ++k) scale(index, columns->get(k));
    if (!symmetric) {
        for (long k = 0; k < nbRows; ++k) {
            if (k != index && !(getElement(k, index) == T(0))) scale(k, index);
        }
    }
}

// The pointer leads into values, cells or the default members, so it holds only until the storage
// next changes. For an element at its default the address is shared by all such positions and does
// not identify the element.
template <class T>
const T* ZELDMatrix<T>::elementRef(long row, long column) const {
    if (!inside(row, column)) return nullptr;
    if (symmetric && row < column) std::swap(row, column);
    switch (state) {
        case MAT_DIAGONAL:
        case MAT_DIAGONAL_CELLS:
            if (row == column) return &values[static_cast<size_t>(row)];
            if (state == MAT_DIAGONAL) break;
            [[fallthrough]];
        case MAT_CELLS: {
            bool found = false;
            long at = findCell(row, column, found);
            if (found) return &cells[static_cast<size_t>(at)].value;
            break;
        }
        case MAT_TRIANGLE:
        case MAT_FULL:
            return &getElementBig(row, column);
        default:
            break;
    }
    return &defaultAt(row, column);
}

// ---- PMML -----------------------------------------------------------------------

template <class T>
short ZELDMatrix<T>::saveXML(ZELUXMLostream& out) const {
    bool square = isSquare();
    out.startElemCompact("Matrix");
    // A symmetric matrix in state 1 is written as "diagonal" too, a kind loadXML accepts for both
    // forms.
    out.writeAttr("kind", state == MAT_DIAGONAL ? "diagonal" : symmetric ? "symmetric" : "any");
    out.writeAttr("nbRows", nbRows);
    out.writeAttr("nbCols", nbCols);
    auto writeCell = [&out](long row, long col, const T& value) {
        out.startElem("MatCell");
        out.writeAttr("row", row);
        out.writeAttr("col", col);
        out.writePCDATA(value);
        out.endElem("MatCell");
    };
    auto writeRow = [&out, this](long row, long n) {
        // The row is copied through getElementBig, so the helper serves both big layouts; the
        // caller gives the number of elements to write.
        ZELArray<T> items(T(0), n);
        for (long j = 0; j < n; ++j) items.addAsLast(getElementBig(row, j));
        writeArray(out, &items);
    };
    switch (state) {
        case MAT_DEFAULTS:
            if (square) out.writeAttr("diagDefault", diagDefault);
            out.writeAttr("offDiagDefault", offDiagDefault);
            break;
        case MAT_DIAGONAL: {
            out.writeAttr("offDiagDefault", offDiagDefault);
            ZELArray<T> diagonal(T(0), nbRows);
            for (long i = 0; i < nbRows; ++i) diagonal.addAsLast(values[static_cast<size_t>(i)]);
            writeArray(out, &diagonal);
            break;
        }
        case MAT_DIAGONAL_CELLS:
        case MAT_CELLS:
            if (square) out.writeAttr("diagDefault", diagDefault);
            out.writeAttr("offDiagDefault", offDiagDefault);
            if (state == MAT_DIAGONAL_CELLS) {
                for (long i = 0; i < nbRows; ++i) {
                    const T& value = values[static_cast<size_t>(i)];
                    // Values on the diagonal that equal the default are left out, because a reader
                    // gets them back from the default attributes.
                    if (!(value == (square ? diagDefault : offDiagDefault))) writeCell(i, i, value);
                }
            }
            for (long k = 0; k < cellCount; ++k) writeCell(cells[k].row, cells[k].col, cells[k].value);
            break;
        case MAT_TRIANGLE:
            // Row i of the triangle has i + 1 elements, up to and including the diagonal; the
            // mirrored half is not written.
            for (long i = 0; i < nbRows; ++i) writeRow(i, i + 1);
            break;
        case MAT_FULL:
            for (long i = 0; i < nbRows; ++i) writeRow(i, nbCols);
            break;
    }
    out.endElem("Matrix");
    // The stream is checked once at the end, so a failure during any of the writes above is
    // reported here.
    return out.getStream().fail() ? -2 : 0;
}

template <class T>
short ZELDMatrix<T>::readMatCellXML(const ZELDOMDocument& doc, const DOM_Node& cell) {
    long row = -1;
    long col = -1;
    if (doc.getAttributeValue(cell, ZELString("row"), row) != 0 || row < 0 || row >= nbRows) return -2;
    if (doc.getAttributeValue(cell, ZELString("col"), col) != 0 || col < 0 || col >= nbCols) return -2;
    T value{};
    short status = doc.getContent(cell.getFirstChild(), value);
    // Going through setElement applies the rules for symmetry, defaults and storage; a cell whose
    // text cannot be read leaves the matrix as it was.
    if (status == 0) setElement(row, col, value);
    return status;
}

template <class T>
short ZELDMatrix<T>::loadXML(const ZELDOMDocument& doc, const DOM_Node& node) {
    if (doc.castElement(node).isNull()) return -2;
    // Everything is checked before anything changes.
    std::string kind = "any";
    ZELString kindText;
    if (doc.getAttributeValue(node, ZELString("kind"), kindText) == 0) kind = kindText.c_str();
    if ((kind == "symmetric" && !symmetric) || (kind == "any" && symmetric)) return -2;
    if (!dimensionAgrees(doc, node, "nbRows", nbRows) || !dimensionAgrees(doc, node, "nbCols", nbCols)) return -2;

    DOM_NodeList arrays;
    if (doc.getElementsByTagName(node, ZELString("Array"), arrays) != 0) return -2;
    long nbArrays = static_cast<long>(arrays.getLength());
    bool diagonal = kind == "diagonal";
    // A diagonal comes as exactly one array. Other kinds have either one array per row or none at
    // all, in which case the elements are taken from MatCell.
    if (diagonal ? nbArrays != 1 : (nbArrays > 0 && nbArrays != nbRows)) return -2;
    std::vector<std::unique_ptr<ZELArray<T>>> rows;
    long longest = diagonal ? nbRows : nbCols;
    for (long i = 0; i < nbArrays; ++i) {
        ZELArray<T>* items = nullptr;
        short status = doc.getContentArray(arrays.item(static_cast<unsigned>(i)), items);
        // The array is handed to its owner before the status is looked at, so it is released on
        // the error return as well.
        rows.emplace_back(items);
        if (status != 0 || items == nullptr || items->size() > longest) return -2;
    }

    T value{};
    // Defaults must come before any element: the setters work only in state 0, and setElement
    // compares each value with them to decide whether to store it. A matrix that already holds
    // values keeps its old defaults.
    if (zelReadMatrixDefault(doc, node, "diagDefault", value)) setDiagDefault(value);
    if (zelReadMatrixDefault(doc, node, "offDiagDefault", value)) setOffDiagDefault(value);

    if (diagonal) {
        ZELArray<T> items(T(0), rows[0]->size());
        for (long j = 0; j < rows[0]->size(); ++j) items.addAsLast(rows[0]->get(j));
        setDiagonal(items);
        return 0;
    }
    if (nbArrays > 0) {
        for (long i = 0; i < nbArrays; ++i) {
            const ZELArray<T>& items = *rows[static_cast<size_t>(i)];
            // A row may be shorter than nbCols, as in a packed triangle; the positions it does not
            // reach keep what they had.
            for (long j = 0; j < items.size(); ++j) setElement(i, j, items.get(j));
        }
        return 0;
    }
    DOM_NodeList matCells;
    doc.getElementsByTagName(node, ZELString("MatCell"), matCells);
    const unsigned nbCells = matCells.getLength();   // a walk of the element: taken once
    for (unsigned k = 0; k < nbCells; ++k) {
        short status = readMatCellXML(doc, matCells.item(k));
        if (status < 0) return status;
    }
    return 0;
}

// ---- the two forms --------------------------------------------------------------

template <class T>
ZELDSymmMatrix<T>::ZELDSymmMatrix(long n) : ZELDMatrix<T>(n, n) {
    this->symmetric = 1;
    this->diagDefault = T(1);
    this->offDiagDefault = T(0);
}

// The base constructor turns a negative size into 0, so the -1 dimensions are put in afterwards.
// With them no index is inside the matrix, and setElement stores nothing.
template <class T>
ZELDSymmMatrix<T>::ZELDSymmMatrix(const ZELField* f) : ZELDSymmMatrix(f != nullptr ? f->getNbValues() : -1) {
    field = f;
    if (f == nullptr || f->getNbValues() < 0) {
        this->nbRows = -1;
        this->nbCols = -1;
    }
}

template <class T>
short ZELDSymmMatrix<T>::setFromFieldValues(double distanceUnit) {
    const char* name = field != nullptr && field->name != nullptr ? field->name : "";
    ZEL_FieldType type = field != nullptr ? field->type : ZEL_GENERAL;
    // Without a field the type counts as general, so this test also catches the null pointer and
    // the uses of field below need no check of their own.
    if (type != ZEL_CONTINUOUS && type != ZEL_DISCRETE_NUMERIC && type != ZEL_NUMERIC) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 2567, name);
    }
    if (this->state != ZELDMatrix<T>::MAT_DEFAULTS) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 2568, name);
    }
    this->setDiagDefault(T(1));
    std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
    ZELArray<double> none(0.0, 2);
    const ZELArray<double>& v = values != nullptr ? *values : none;
    const double cycle = field->getCycleLength();
    for (long i = 0; i < this->nbRows; ++i) {
        const double vi = v.get(i);
        // Only pairs below the diagonal are computed: the mirrored ones share their storage, and a
        // value compared with itself keeps the default 1.
        for (long j = 0; j < i; ++j) {
            double vj = v.get(j);
            // vj is moved by one cycle towards vi. With a cycle of 360, vi = 350 and vj = 10 are
            // 340 apart, so vj becomes 370 and the distance compared is 20; a cycle length of 0
            // turns this off.
            if (cycle > 0 && std::fabs(vi - vj) > cycle / 2) vj += vi > vj ? cycle : -cycle;
            this->setElement(i, j, static_cast<T>(zelDemoValueSimilarity(vi, vj, distanceUnit)));
        }
    }
    return 0;
}

template <class T>
void ZELDSymmMatrix<T>::setElementBig(long i, long j, T v) {
    if (i < j) std::swap(i, j);
    // Rows 0 to i - 1 take 1 + 2 + ... + i = i * (i + 1) / 2 places, so element (3, 1) is at 6 + 1
    // = 7. This needs the larger index first, hence the swap.
    this->values[static_cast<size_t>(i * (i + 1) / 2 + j)] = v;
}

template <class T>
const T& ZELDSymmMatrix<T>::getElementBig(long i, long j) const {
    if (i < j) std::swap(i, j);
    return this->values[static_cast<size_t>(i * (i + 1) / 2 + j)];
}

template <class T>
long ZELDSymmMatrix<T>::calcThreshold() const {
    // For n = 10 the packed triangle has 55 elements and the threshold is 110 / 6 = 18.
    return saturatedProduct(this->nbCols + 1, this->nbRows) / 6;
}

template <class T>
ZELDNonSymmMatrix<T>::ZELDNonSymmMatrix(long rows, long cols) : ZELDMatrix<T>(rows, cols) {
    this->diagDefault = T(1);
    this->offDiagDefault = T(0);
}

template <class T>
void ZELDNonSymmMatrix<T>::setElementBig(long i, long j, T v) {
    // Row i starts after i full rows of nbCols elements: in a matrix with 6 columns, (2, 3) is at
    // 15.
    this->values[static_cast<size_t>(i * this->nbCols + j)] = v;
}

template <class T>
const T& ZELDNonSymmMatrix<T>::getElementBig(long i, long j) const {
    return this->values[static_cast<size_t>(i * this->nbCols + j)];
}

template <class T>
long ZELDNonSymmMatrix<T>::calcThreshold() const {
    // A 4 x 6 matrix has 24 elements, so it changes to the full array at the eighth stored value.
    return saturatedProduct(this->nbRows, this->nbCols) / 3;
}

// The members are defined in this source file alone, so these instantiations supply the code
// behind the extern template declarations of the header; the two lists have to be kept in step.
template class ZELDMatrix<double>;
template class ZELDMatrix<long>;
template class ZELDSymmMatrix<double>;
template class ZELDSymmMatrix<long>;
template class ZELDNonSymmMatrix<double>;
template class ZELDNonSymmMatrix<long>;
