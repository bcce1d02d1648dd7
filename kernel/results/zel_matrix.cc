// kernel/results/zel_matrix.cc
#include "kernel/results/zel_matrix.h"

#include <cerrno>
#include <charconv>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_result_text.h"

namespace {

// Failures are positive here, so a caller has to test for a status other than 0; a test for a
// negative one would miss them all.
constexpr long kOk = 0;
constexpr long kNoMemory = 1003;
constexpr long kNoRows = 1030;
constexpr long kNoColumns = 1031;
constexpr long kRowOutside = 1032;
constexpr long kColumnOutside = 1033;
constexpr long kNotSquare = 1034;
constexpr long kDamagedText = 1035;

// Reads the header line "<rows> <columns> <flag>" (the flag may be left
// out: 0).
bool readHeader(std::istream& in, long& rows, long& columns, int& symmetric) {
    std::string line;
    if (!zelReadResultLine(in, line, false)) return false;
    std::istringstream words(line);
    if (!zelReadResultInteger(words, rows) || !zelReadResultInteger(words, columns)) return false;
    long flag = 0;
    std::string rest;
    // The flag is fetched as a word first, so that a missing flag differs from an unreadable one:
    // "3 3" gives flag 0, while a third word that is not an integer fails the header. Any nonzero
    // flag becomes 1.
    if (zelReadResultToken(words, rest)) {
        std::istringstream flagWord(rest);
        if (!zelReadResultInteger(flagWord, flag)) return false;
    }
    symmetric = flag != 0 ? 1 : 0;
    return true;
}

// Frees what a broken-off load has collected. Only char* items are raw arrays that need delete[];
// the other element types clean up after themselves when the vector is cleared.
template <class T>
void releaseTexts(std::vector<T>& items) {
    if constexpr (std::is_same_v<T, char*>) {
        for (char* text : items) delete[] text;
    }
    items.clear();
}

template <class T>
void appendElement(std::string& text, const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        // Fixed notation of the largest double takes 309 digits before the point; with sign, point
        // and four decimals that is 315 characters, so 400 hold any value.
        char buffer[400];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
        text.append(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
    } else if constexpr (std::is_same_v<T, long>) {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text.append(buffer, result.ptr - buffer);
    } else if constexpr (std::is_same_v<T, char*>) {
        if (value != nullptr) text += value;
    } else {
        text += value.c_str();
    }
}

}  // namespace

// ---- single elements ---------------------------------------------------------------

void ZELMatrixWrite(std::ostream& out, long index, double value) {
    if (index != 0) out << ' ';
    zelWriteResultReal(out, value);
}

void ZELMatrixWrite(std::ostream& out, long index, long value) {
    if (index != 0) out << ' ';
    zelWriteResultInteger(out, value);
}

// The separator goes before the element, so save has to end the last one itself. A null text
// leaves an empty line, which keeps the later elements at their positions.
void ZELMatrixWrite(std::ostream& out, long index, char* value) {
    if (index != 0) out << zelEndLine;
    if (value != nullptr) out << value;
}

void ZELMatrixWrite(std::ostream& out, long index, const IString& value) {
    if (index != 0) out << zelEndLine;
    out << value.c_str();
}

bool ZELMatrixRead(std::istream& in, double& target) { return zelReadResultReal(in, target); }

bool ZELMatrixRead(std::istream& in, long& target) { return zelReadResultInteger(in, target); }

bool ZELMatrixRead(std::istream& in, char*& target) {
    std::string line;
    if (!zelReadLine(in, line)) return false;
    target = zelNewStr(line.c_str());
    return true;
}

bool ZELMatrixRead(std::istream& in, IString& target) {
    std::string line;
    if (!zelReadLine(in, line)) return false;
    target = IString(line.c_str());
    return true;
}

// ---- ZELBaseMatrix -----------------------------------------------------------------

template <class T>
ZELBaseMatrix<T>::ZELBaseMatrix()
    : base(0), nbRows(0), nbColumns(0), defaultElement(), symmetric(0), elements(nullptr) {}

// Delegating first sets elements to null, which the makeEmpty call in loadBasic relies on. The
// constructor calls loadBasic because the virtual load of a derived class cannot be reached while
// the base is being built.
template <class T>
ZELBaseMatrix<T>::ZELBaseMatrix(long& status, long b, std::istream& in) : ZELBaseMatrix() {
    base = b;
    status = loadBasic(in);
}

// The checks run in order and the first failure decides the status: 0 x 0 gives 1030, and a
// symmetric 2 x 3 gives 1034. The dimensions stay 0 until the array exists, so a failed matrix
// answers every position as outside.
template <class T>
ZELBaseMatrix<T>::ZELBaseMatrix(long& status, long b, long rows, long columns, T def, int sym)
    : base(b), nbRows(0), nbColumns(0), defaultElement(def), symmetric(sym), elements(nullptr) {
    status = kOk;
    long count = 0;
    if (rows <= 0) {
        status = kNoRows;
    } else if (columns <= 0) {
        status = kNoColumns;
    } else if (sym && rows != columns) {
        status = kNotSquare;
    } else if (__builtin_mul_overflow(rows, columns, &count)) {
        status = kNoMemory;
    } else {
        try {
            elements = new T[static_cast<size_t>(count)];
        } catch (const std::bad_alloc&) {
            status = kNoMemory;
        }
    }
    if (elements == nullptr) return;
    nbRows = rows;
    nbColumns = columns;
    for (long i = 0; i < count; ++i) elements[i] = defaultElement;
}

template <class T>
ZELBaseMatrix<T>::ZELBaseMatrix(const ZELBaseMatrix& other) : ZELBaseMatrix() {
    copyFrom(other);
}

template <class T>
ZELBaseMatrix<T>& ZELBaseMatrix<T>::operator=(const ZELBaseMatrix& other) {
    // Without this test a self-assignment would free its own elements in makeEmpty before copying
    // them.
    if (this != &other) copyFrom(other);
    return *this;
}

template <class T>
ZELBaseMatrix<T>::~ZELBaseMatrix() {
    delete[] elements;
}

template <class T>
void ZELBaseMatrix<T>::makeEmpty() {
    delete[] elements;
    elements = nullptr;
    nbRows = 0;
    nbColumns = 0;
}

template <class T>
void ZELBaseMatrix<T>::copyFrom(const ZELBaseMatrix& other) {
    makeEmpty();
    base = other.base;
    defaultElement = other.defaultElement;
    symmetric = other.symmetric;
    if (other.elements == nullptr) return;
    // The product cannot overflow: a matrix only gets elements after its constructor or loadBasic
    // has checked the same multiplication.
    long count = other.nbRows * other.nbColumns;
    try {
        elements = new T[static_cast<size_t>(count)];
    } catch (const std::bad_alloc&) {
        return;
    }
    for (long i = 0; i < count; ++i) elements[i] = other.elements[i];
    nbRows = other.nbRows;
    nbColumns = other.nbColumns;
}

// A 2 x 2 long matrix holding 1 to 4 without symmetry gives the line "2 2 0" and then "1 2 3 4".
// An empty matrix has a count of 0 and still gets its second line end, which loadBasic skips after
// a "0 0" header.
template <class T>
void ZELBaseMatrix<T>::save(std::ostream& out) const {
    zelWriteResultInteger(out, nbRows);
    out << ' ';
    zelWriteResultInteger(out, nbColumns);
    out << ' ';
    zelWriteResultInteger(out, symmetric);
    out << zelEndLine;
    long count = elements != nullptr ? nbRows * nbColumns : 0;
    for (long i = 0; i < count; ++i) ZELMatrixWrite(out, i, elements[i]);
    out << zelEndLine;
}

// Testing the lower bound first and then the difference keeps the arithmetic from overflowing for
// extreme indexes. An empty matrix has 0 rows, so it is refused before elements is touched. With
// base 1 and 3 columns, (2, 3) is stored at 1 * 3 + 2 = 5.
template <class T>
long ZELBaseMatrix<T>::setValue(long row, long column, T value) {
    if (row < base || row - base >= nbRows) return kRowOutside;
    if (column < base || column - base >= nbColumns) return kColumnOutside;
    elements[index(row, column)] = value;
    // The mirrored position needs no check of its own, because a symmetric matrix is square and
    // both indexes have already passed.
    if (symmetric) elements[index(column, row)] = value;
    return kOk;
}

template <class T>
T ZELBaseMatrix<T>::getValue(long row, long column) const {
    if (elements == nullptr || row < base || row - base >= nbRows || column < base ||
        column - base >= nbColumns) {
        return defaultElement;
    }
    return elements[index(row, column)];
}

// Reads into a matrix that is emptied first, so the old elements are gone even when the load
// fails. Dimensions and flag are set only after the last element has been read and the array
// allocated.
template <class T>
long ZELBaseMatrix<T>::loadBasic(std::istream& in) {
    makeEmpty();
    long rows = 0;
    long columns = 0;
    int flag = 0;
    if (!readHeader(in, rows, columns, flag)) return kDamagedText;
    // Only "0 0" means the empty matrix; "0 5" goes on to fail with 1030, and "5 0" with 1031.
    if (rows == 0 && columns == 0) {
        symmetric = flag;
        zelSkipResultLineEnd(in);
        return kOk;
    }
    if (rows <= 0) return kNoRows;
    if (columns <= 0) return kNoColumns;
    if (flag && rows != columns) return kNotSquare;
    long count = 0;
    // A number takes at least a digit and a blank (the last one a digit), a
    // text a character or a line end.
    constexpr bool numbers = std::is_same_v<T, double> || std::is_same_v<T, long>;
    // The overflow test comes first because the size test needs a valid count. Both dimensions are
    // above 0 here, so count - 1 is not negative. Four numbers need at least "1 2 3 4", which is
    // three times two characters and a last digit.
    if (__builtin_mul_overflow(rows, columns, &count) ||
        !(numbers ? zelResultCountFits(in, count - 1, 2) : zelResultCountFits(in, count, 1))) {
        return kDamagedText;
    }
    // The elements are collected as the input supplies them, so a header that
    // promises more than the input holds allocates no more than was read.
    std::vector<T> items;
    try {
        for (long i = 0; i < count; ++i) {
            T item{};
            if (!ZELMatrixRead(in, item)) {
                // The texts read so far have no other owner yet, so they would leak if they were
                // not freed here.
                releaseTexts(items);
                return kDamagedText;
            }
            items.push_back(item);
        }
        // Reading a number stops before the line end, which is skipped so that whatever follows in
        // the stream starts on its own line. Text elements are read as whole lines and need no
        // skip.
        if constexpr (numbers) zelSkipResultLineEnd(in);
        elements = new T[static_cast<size_t>(count)];
    } catch (const std::bad_alloc&) {
        releaseTexts(items);
        return kNoMemory;
    }
    // For char* this hands the pointers over: the vector frees only its own storage, so the texts
    // live on in the matrix. releaseTexts must not run after this point.
    for (long i = 0; i < count; ++i) elements[i] = std::move(items[static_cast<size_t>(i)]);
    nbRows = rows;
    nbColumns = columns;
    symmetric = flag;
    return kOk;
}

template <class T>
void ZELBaseMatrix<T>::print() const {
    std::string text = "\nA matrix of order ";
    appendElement(text, nbRows);
    text += " x ";
    appendElement(text, nbColumns);
    text += " :\n\n";
    for (long r = 0; elements != nullptr && r < nbRows; ++r) {
        for (long c = 0; c < nbColumns; ++c) {
            // The array is walked directly from 0, so the output is the same for either base. A
            // null text prints as nothing before its tab.
            appendElement(text, elements[r * nbColumns + c]);
            text += '\t';
        }
        text += '\n';
    }
    zelDiagnostic(text);
}

template <class T>
void ZELBaseMatrix<T>::show_self() const {
    print();
}

// Sets the base before reading, so it holds even when the load fails; the text form itself does
// not record a base.
template <class T>
long ZELMatrix<T>::load(std::istream& in) {
    this->base = 1;
    return this->loadBasic(in);
}

template <class T>
long ZELMatrix0<T>::load(std::istream& in) {
    this->base = 0;
    return this->loadBasic(in);
}

// The member templates are defined in this source file and the header declares these
// instantiations extern, so another element type needs its own lines here and there, and matching
// ZELMatrixWrite, ZELMatrixRead and appendElement support.
template class ZELBaseMatrix<double>;
template class ZELBaseMatrix<long>;
template class ZELBaseMatrix<char*>;
template class ZELBaseMatrix<IString>;
template class ZELMatrix<double>;
template class ZELMatrix<long>;
template class ZELMatrix<char*>;
template class ZELMatrix<IString>;
template class ZELMatrix0<double>;
template class ZELMatrix0<long>;
template class ZELMatrix0<char*>;
template class ZELMatrix0<IString>;
