// kernel/results/zel_dmatrix.h
// ZELDMatrix<T>: the matrix of PMML documents (element Matrix). It has a
// default for its diagonal and one for every other position, stores only
// what differs from them, and changes its storage as values are set:
//
//   state 0 MAT_DEFAULTS        nothing stored
//   state 1 MAT_DIAGONAL        the diagonal (nbRows values)
//   state 2 MAT_DIAGONAL_CELLS  the diagonal plus off-diagonal cells
//   state 3 MAT_CELLS           cells only (diagonal cells included)
//   state 4 MAT_TRIANGLE        packed lower triangle (symmetric matrices)
//   state 5 MAT_FULL            all rows one after the other (the others)
//
// Cells are kept sorted by row, then column, with the position of each
// row's first cell, and are found by halving search within their row; no
// cell holds its position's default. Once the stored values reach
// calcThreshold() the matrix moves to big storage (4 or 5), which it never
// leaves. A state-2 or state-3 matrix whose last cell is set back to
// its default falls back to state 1 or 0.
//
// A position (i, j) is diagonal when the matrix is square and i == j; its
// default is then diagDefault, else offDiagDefault (an unsquare matrix
// keeps its (i, i) values in the diagonal states all the same, starting
// from offDiagDefault). A symmetric matrix
// stores (i, j) and (j, i) as one element under the larger index first.
// Indices are 0-based and checked: setElement outside the matrix stores
// nothing, getElement outside answers offDiagDefault.
//
// PMML: saveXML writes one compact Matrix element (kind, nbRows, nbCols,
// defaults, then Array rows or MatCell elements by state); loadXML reads
// one into a matrix that has its dimensions already. Numbers are written in
// the C convention with the stream's precision. loadXML reads "diagDefault"
// and "offDiagDefault" as reals in the C convention; a value that is not a
// number (or, for a long matrix, not a whole number) leaves the default as
// it is and reports warning 1036 naming the attribute and the text.
//
// Instances: double and long. ZELDSymmMatrix<T> is the symmetric form (the
// identity to start with); ZELDNonSymmMatrix<T> the general one.
//
// Threads: a matrix is built by one thread at a time; once read, getElement
// is const and may be called from several threads at once.
#ifndef ZEL_DMATRIX_H
#define ZEL_DMATRIX_H

#include <vector>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/foundation/zel_export.h"

class ZELDOMDocument;
class ZELField;
class ZELUXMLostream;

template <class T>
class ZEL_EXPORT ZELDMatrix {
public:
    enum ZELMATTYPE {
        MAT_DEFAULTS = 0,
        MAT_DIAGONAL = 1,
        MAT_DIAGONAL_CELLS = 2,
        MAT_CELLS = 3,
        MAT_TRIANGLE = 4,
        MAT_FULL = 5,
    };

    struct Cell {
        long row;
        long col;
        T value;
    };

    virtual ~ZELDMatrix() = default;
    ZELDMatrix(const ZELDMatrix&) = delete;
    ZELDMatrix& operator=(const ZELDMatrix&) = delete;

    // Change the default only while the matrix is in state 0.
    void setDiagDefault(const T& v);
    void setOffDiagDefault(const T& v);

    void setElement(long i, long j, const T& v);
    T getElement(long i, long j) const;
    // Sets diagonal element i to a.get(i) for every row i (positions beyond
    // the array's elements take the array's default).
    void setDiagonal(const ZELArray<T>& a);

    // Reads a PMML Matrix element into this matrix. 0; -2 for a kind that
    // does not fit the symmetry, other dimensions, a wrong number of Array
    // rows, a row with more than nbCols numbers or one that cannot be read
    // (the matrix is unchanged then); the status of the first MatCell that
    // cannot be read (the cells before it stay set). Reports nothing but
    // warning 1036 for a default that is not a number.
    short loadXML(const ZELDOMDocument& doc, const DOM_Node& node);
    // Reads one MatCell element: "row" and "col" integers inside the
    // matrix, the value as character data, stored with setElement. 0, or -2
    // (nothing stored). The clustering reader reads its cells with it too.
    short readMatCellXML(const ZELDOMDocument& doc, const DOM_Node& cell);
    // Writes the matrix as one compact Matrix element; 0, or -2 when the
    // stream has failed.
    short saveXML(ZELUXMLostream& out) const;

    long getNbRows() const { return nbRows; }
    long getNbCols() const { return nbCols; }
    const T& getDiagDefault() const { return diagDefault; }
    const T& getOffDiagDefault() const { return offDiagDefault; }
    ZELMATTYPE getState() const { return state; }
    int isSymmetric() const { return symmetric; }
    long getCellCount() const { return cellCount; }
    long getCellCapacity() const { return cellCapacity; }
    // Cell k of the list (k < getCellCapacity()); for tests and writers.
    const Cell& getCell(long k) const { return cells[static_cast<size_t>(k)]; }

    // ---- members of the clustering code
    // The index of the cell (row, column); with a negative column the index
    // of the row's first cell. -1 when there is no such cell, and always -1
    // outside the cell states (2, 3) or the matrix.
    long findCell(long row, long column) const;
    // Stores value in the cell (row, column) of a matrix in a cell state,
    // making the cell in its sorted place when it is new (the cell array
    // doubles when full). In state 2 a diagonal position goes to the
    // diagonal. A value equal to the position's default is not stored: an
    // existing cell is removed as by removeCell. Nothing happens outside the
    // matrix or the cell states; big storage is never entered from here.
    void insertCell(long row, long column, const T& value);
    // Removes cell index (nothing outside 0..cellCount-1); the freed last
    // cell becomes (-1, -1, 0). setElement returns a matrix whose last cell
    // goes from state 2 to 1 and from state 3 to 0; removeCell alone does not.
    void removeCell(long index);
    // Copies the defaults, the storage state and the stored values of other.
    // -2, nothing changed, unless this matrix is in state 0 and both have the
    // same rows, columns and symmetry; 0 (also for itself).
    short assign(const ZELDMatrix& other);
    // Multiplies every element of row and column index by factor and the
    // diagonal element (index, index) by factor squared. In the cell and
    // diagonal states only stored (non-default) elements change.
    void scaleRowAndColumn(long index, const T& factor);
    // New array (the caller deletes it) of the columns k, ascending, whose
    // element (row, k) differs from value; in a symmetric matrix the columns
    // beyond row are its mirrored elements. Empty outside the matrix.
    ZELArray<long>* nonDefaultColumns(long row, const T& value) const;
    // Where element (row, column) is stored, or the member holding its
    // default when nothing is stored; null outside the matrix. Read only:
    // writing through it would bypass the storage rules.
    const T* elementRef(long row, long column) const;

protected:
    // State 0 without storage; negative dimensions count as 0. The concrete
    // form sets the defaults and the symmetric flag.
    ZELDMatrix(long nbRows, long nbCols);

    virtual void setElementBig(long i, long j, T v) = 0;
    virtual const T& getElementBig(long i, long j) const = 0;
    // Stored values at which the matrix moves to big storage.
    virtual long calcThreshold() const = 0;

    void changeState(ZELMATTYPE s);

    long nbRows;
    long nbCols;
    T diagDefault;
    T offDiagDefault;
    ZELMATTYPE state;
    int symmetric;
    std::vector<T> values;   // the diagonal (states 1, 2) or the big storage (4, 5)
    std::vector<Cell> cells; // cellCapacity records, the first cellCount in use (states 2, 3)
    long cellCount;
    long cellCapacity;
    // States 2 and 3: the first cell of each row, and cellCount at nbRows.
    std::vector<long> rowStart;

private:
    bool isSquare() const { return nbRows == nbCols; }
    const T& defaultAt(long i, long j) const {
        return (i == j && isSquare()) ? diagDefault : offDiagDefault;
    }
    bool inside(long i, long j) const { return i >= 0 && i < nbRows && j >= 0 && j < nbCols; }
    void big(long i, long j, const T& v);
    void fillBig(const T* diagonal);
    void emptyCells(long capacity);
    void dropCells();
    long findCell(long i, long j, bool& found) const;
    void insertCell(long at, long i, long j, const T& v);
    void dropCell(long at);
    void setCellValue(long i, long j, const T& v, long stored);
};

// The symmetric form: n x n, diagDefault 1 and offDiagDefault 0 (the
// identity). Big storage is the packed lower triangle; the threshold is a
// third of it, (n + 1) * n / 6.
//
// A matrix made from a field stands for the field's values (rows and
// columns in the field's value order) and records the field, which it does
// not own; a field without a value list gives a -1 x -1 matrix that holds
// nothing.
template <class T>
class ZEL_EXPORT ZELDSymmMatrix : public ZELDMatrix<T> {
public:
    explicit ZELDSymmMatrix(long n);
    explicit ZELDSymmMatrix(const ZELField* field);

    // Fills the matrix with the value similarities of the field's values
    // (2^-((a - b) / distanceUnit)^2), a cyclic field's values compared the
    // short way round (moved by the cycle length when more than half a cycle
    // apart). 0; -2 with message 2567 (the field) for a field that is not
    // numeric (or none), 2568 (the field) for a matrix not in state 0.
    short setFromFieldValues(double distanceUnit);
    const ZELField* getField() const { return field; }

protected:
    void setElementBig(long i, long j, T v) override;
    const T& getElementBig(long i, long j) const override;
    long calcThreshold() const override;

private:
    const ZELField* field = nullptr;
};

// The general form: diagDefault 1 and offDiagDefault 0. Big storage is the
// full array, rows one after the other; the threshold is a third of it,
// nbRows * nbCols / 3.
template <class T>
class ZEL_EXPORT ZELDNonSymmMatrix : public ZELDMatrix<T> {
public:
    ZELDNonSymmMatrix(long nbRows, long nbCols);

protected:
    void setElementBig(long i, long j, T v) override;
    const T& getElementBig(long i, long j) const override;
    long calcThreshold() const override;
};

// Reads a Matrix default attribute ("diagDefault", "offDiagDefault") of
// node as a real in the C convention; every reader of Matrix defaults uses
// it. true with value set; false when the attribute is absent (nothing
// reported) or is not a value of T: not a number, or for long not a whole
// number (warning 1036 with the attribute name and its text; value
// unchanged). Instances: double and long.
template <class T>
ZEL_EXPORT bool zelReadMatrixDefault(const ZELDOMDocument& doc, const DOM_Node& node, const char* name, T& value);

extern template class ZELDMatrix<double>;
extern template class ZELDMatrix<long>;
extern template class ZELDSymmMatrix<double>;
extern template class ZELDSymmMatrix<long>;
extern template class ZELDNonSymmMatrix<double>;
extern template class ZELDNonSymmMatrix<long>;

#endif
