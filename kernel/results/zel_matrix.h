// kernel/results/zel_matrix.h
// Dense two-dimensional matrices with a plain text form: ZELMatrix<T> counts
// rows and columns from 1, ZELMatrix0<T> from 0. Both derive from
// ZELBaseMatrix<T>, which holds the data and every operation but reading.
// Element types: double, long, char* and IString.
//
// A matrix has a default element, returned for positions outside it and
// filled into a new sized matrix, and a symmetric flag: a symmetric matrix is
// square and every store at (r, c) is mirrored to (c, r). Elements are kept
// row-major: (row, column) at (row - base) * columns + (column - base).
//
// Statuses are message numbers (nothing is reported here; the caller
// reports): 0 success, 1003 out of memory (or a sized matrix whose element
// count overflows), 1030 rows not above 0, 1031 columns not above 0, 1032 a
// row index out of range, 1033 a column index out of range, 1034 a symmetric
// matrix that is not square, 1035 a text form that ended early or held an
// element that cannot be read.
//
// Text form (save; load and the stream constructors read it):
//   "<rows> <columns> <symmetric flag>" CR LF
//   double, long: the elements on one line, separated by one blank, CR LF
//                 (an empty line for the empty matrix);
//   char*, IString: one element per line, each ended by CR LF (the empty
//                 matrix: one empty line).
// Numbers are written and read with the old result files' number helpers
// (kernel/results/zel_result_text.h): the C convention whatever the stream's
// or the process's locale, doubles with the stream's precision (6
// significant digits by default), "inf", "-inf" and "nan" for the values
// that are not finite. A number that cannot be read fails the stream, as a
// failed extraction does. Reading accepts LF and CR LF;
// a CR is never part of a text element. "0 0" reads as the empty matrix.
// Text from users is untrusted: dimensions are checked, the element count
// must not overflow, elements are collected as the input supplies them and
// the matrix is allocated only once all are read; on any failure the matrix
// is left empty (0 rows and columns).
//
// Ownership: char* texts are never owned by the matrix. Copies and
// assignments copy the pointers; the destructor frees the pointer array only.
// The texts that load creates for a char* matrix are new[] texts that the
// caller frees (delete[]) when it no longer needs them. IString elements are
// shared strings.
//
// Threads: a matrix is built by one thread at a time. Once built, getValue of
// the double and long matrices may be called from several threads at once;
// IString elements must not be shared between threads (getValue returns a
// copy that shares the representation; see docs/conventions.md).
#ifndef ZEL_MATRIX_H
#define ZEL_MATRIX_H

#include <istream>
#include <ostream>

#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_string.h"

// One element of the text form. ZELMatrixWrite writes the separator that
// goes before the element at array position index (none for index 0: a
// blank for numbers, a line end for texts) and the element. ZELMatrixRead
// reads one element; false when the input ended first or the element is not
// a number (target unchanged). A char* element read is a new[] text.
ZEL_EXPORT void ZELMatrixWrite(std::ostream& out, long index, double value);
ZEL_EXPORT void ZELMatrixWrite(std::ostream& out, long index, long value);
ZEL_EXPORT void ZELMatrixWrite(std::ostream& out, long index, char* value);
ZEL_EXPORT void ZELMatrixWrite(std::ostream& out, long index, const IString& value);
ZEL_EXPORT bool ZELMatrixRead(std::istream& in, double& target);
ZEL_EXPORT bool ZELMatrixRead(std::istream& in, long& target);
ZEL_EXPORT bool ZELMatrixRead(std::istream& in, char*& target);
ZEL_EXPORT bool ZELMatrixRead(std::istream& in, IString& target);

template <class T>
class ZEL_EXPORT ZELBaseMatrix {
public:
    // Copies base, default, flag, dimensions and elements; when the element
    // array cannot be allocated the matrix is left empty.
    ZELBaseMatrix(const ZELBaseMatrix& other);
    ZELBaseMatrix& operator=(const ZELBaseMatrix& other);
    virtual ~ZELBaseMatrix();

    // Reads the text form with the class's base; the status (see the top).
    virtual long load(std::istream& in) = 0;

    void save(std::ostream& out) const;

    // Stores value at (row, column) and, when symmetric, at (column, row).
    // 1032 when the row is outside base..base+rows-1 (also when the column
    // is outside too), else 1033 for the column; nothing is stored then.
    long setValue(long row, long column, T value);
    // The element, or the default element outside the matrix. IString: a
    // copy; char*: the stored pointer.
    T getValue(long row, long column) const;

    long getNbRows() const { return nbRows; }
    long getNbColumns() const { return nbColumns; }
    int isSymmetrical() const { return symmetric; }
    long getBase() const { return base; }
    // True when the matrix holds element storage (not empty).
    bool hasElements() const { return elements != nullptr; }

    // Write the matrix as one diagnostic text (zelDiagnostic):
    // "\nA matrix of order R x C :\n\n", then per row each element and a tab,
    // and a line feed. Doubles as "%.4f" (C convention); other types in their
    // text form.
    void print() const;
    void show_self() const;

protected:
    ZELBaseMatrix();
    ZELBaseMatrix(long& status, long base, std::istream& in);
    ZELBaseMatrix(long& status, long base, long rows, long columns, T defaultElement, int symmetric);

    long loadBasic(std::istream& in);

    long base;
    long nbRows;
    long nbColumns;
    T defaultElement;
    int symmetric;
    T* elements;

private:
    void makeEmpty();
    void copyFrom(const ZELBaseMatrix& other);
    long index(long row, long column) const {
        return (row - base) * nbColumns + (column - base);
    }
};

template <class T>
class ZEL_EXPORT ZELMatrix : public ZELBaseMatrix<T> {
public:
    ZELMatrix() { this->base = 1; }
    ZELMatrix(long& status, long rows, long columns, T defaultElement, int symmetric)
        : ZELBaseMatrix<T>(status, 1, rows, columns, defaultElement, symmetric) {}
    ZELMatrix(long& status, std::istream& in) : ZELBaseMatrix<T>(status, 1, in) {}
    ZELMatrix(const ZELMatrix& other) = default;
    ZELMatrix& operator=(const ZELMatrix& other) = default;
    ~ZELMatrix() override = default;

    long load(std::istream& in) override;
};

template <class T>
class ZEL_EXPORT ZELMatrix0 : public ZELBaseMatrix<T> {
public:
    ZELMatrix0() { this->base = 0; }
    ZELMatrix0(long& status, long rows, long columns, T defaultElement, int symmetric)
        : ZELBaseMatrix<T>(status, 0, rows, columns, defaultElement, symmetric) {}
    ZELMatrix0(long& status, std::istream& in) : ZELBaseMatrix<T>(status, 0, in) {}
    ZELMatrix0(const ZELMatrix0& other) = default;
    ZELMatrix0& operator=(const ZELMatrix0& other) = default;
    ~ZELMatrix0() override = default;

    long load(std::istream& in) override;
};

extern template class ZELBaseMatrix<double>;
extern template class ZELBaseMatrix<long>;
extern template class ZELBaseMatrix<char*>;
extern template class ZELBaseMatrix<IString>;
extern template class ZELMatrix<double>;
extern template class ZELMatrix<long>;
extern template class ZELMatrix<char*>;
extern template class ZELMatrix<IString>;
extern template class ZELMatrix0<double>;
extern template class ZELMatrix0<long>;
extern template class ZELMatrix0<char*>;
extern template class ZELMatrix0<IString>;

#endif
