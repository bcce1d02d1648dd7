// statres/zel_stat_result_stream.cc
#include "statres/zel_stat_result_stream.h"

#include <algorithm>
#include <cstring>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_result_text.h"
#include "statres/zel_stat_result_format.h"
#include "statres/zel_stat_table.h"

using zelstatfile::kMaxElements;
using zelstatfile::kSeparator;

namespace {

// Reads result items from a text file through one current line. nextLine loads and trims it,
// readToken cuts it at the separators while moving position, and the typed readers convert the
// tokens. An item is read by readKey first and then by the reader for its type, which continues on
// the key's line. Announced sizes are checked against a bound and the remaining input before
// storage is made for them, and damage, once found, stops further lines until the next open.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// First room of an array read; it grows as elements arrive.
constexpr long kArrayRoom = 1024;
// Bytes of a row line at least: one character and a line end.
constexpr long kRowLineBytes = 2;

// Whether rows x columns elements may be read; false for negative or
// overflowing sizes and beyond the bound.
bool sizeAccepted(long rows, long columns) {
    long n = 0;
    // The product is compared only if it did not overflow: 1000 x 1000 is just accepted, 1001 x
    // 1000 is not. With one size 0 the other is not bounded here.
    return rows >= 0 && columns >= 0 && !__builtin_mul_overflow(rows, columns, &n) && n <= kMaxElements;
}

// Whether the rest of the input can hold `lines` lines of `columns` elements:
// each line at least its separators and a line end (the last line may lack
// it), and never less than kRowLineBytes.
bool rowsFit(std::istream& in, long lines, long columns) {
    if (!zelResultCountFits(in, lines, kRowLineBytes)) return false;
    // Each line has columns - 1 separators and a line end, the last line end being optional: 3
    // lines of 4 elements need at least 3 * 3 + 2 = 11 bytes, which is 3 * 4 - 1.
    return lines == 0 || zelResultCountFits(in, lines * columns - 1, 1);
}

}  // namespace

ZELStatResultStream::ZELStatResultStream() : position(0), itemFollows(false), damaged(0) {}

short ZELStatResultStream::open(const char* path) {
    if (path == nullptr) return -2;
    in.open(path, std::ios::in | std::ios::binary);
    // Nothing of a file read earlier may survive, above all not its damage mark, which would make
    // nextLine refuse every line.
    line.clear();
    position = 0;
    itemFollows = false;
    damaged = 0;
    return (in.fail() || in.bad()) ? -2 : 0;
}

void ZELStatResultStream::close() {
    if (in.is_open()) in.close();
}

int ZELStatResultStream::failed() const {
    // Running into the end of the input also sets the fail state, so a fail together with end of
    // file does not count as a failure.
    return damaged || in.bad() || (in.fail() && !in.eof());
}

// Empties the current line as well, so that tokens still asked for come back empty instead of from
// a line that is no longer trusted.
void ZELStatResultStream::damage() {
    damaged = 1;
    line.clear();
    position = 0;
    itemFollows = false;
}

int ZELStatResultStream::readLine() {
    return nextLine(false);
}

// Loads the next line without its outer blanks, which also removes the CR of a CR LF ending. Blank
// lines are passed over unless blankIsLine is set, when an empty line may itself be an element.
// Returns 0 at the end of the input or on damage, with the line left empty.
int ZELStatResultStream::nextLine(bool blankIsLine) {
    line.clear();
    position = 0;
    itemFollows = false;
    if (damaged) return 0;
    std::string read;
    while (zelReadLine(in, read)) {
        if (zelResultLineDamaged(read)) {
            damage();
            return 0;
        }
        size_t end = read.size();
        while (end > 0 && isBlank(read[end - 1])) --end;
        size_t begin = 0;
        while (begin < end && isBlank(read[begin])) ++begin;
        if (begin < end || blankIsLine) {
            line.assign(read, begin, end - begin);
            return 1;
        }
    }
    return 0;
}

// Cuts the next token and records in itemFollows whether a separator came after it. From "a,b" the
// first call gives "a" with position 2 and itemFollows set, the second "b" with it cleared. From
// "a," the second call returns 0 with an empty token and clears itemFollows, so an empty last
// element still matches its count.
int ZELStatResultStream::readToken(ZELString& token) {
    if (position >= line.size()) {
        token = ZELString();
        position = line.size();
        itemFollows = false;
        return 0;
    }
    size_t at = line.find(kSeparator, position);
    if (at == std::string::npos) at = line.size();
    token = ZELString(line.data() + position, static_cast<unsigned>(at - position));
    itemFollows = at < line.size();
    position = itemFollows ? at + 1 : at;
    return 1;
}

int ZELStatResultStream::readKey(ZELString& key) {
    if (!readLine()) {
        key = ZELString();
        return 0;
    }
    // Leaves position at the type word, where expectType goes on.
    readToken(key);
    return 1;
}

int ZELStatResultStream::expectType(const char* word) {
    ZELString type;
    readToken(type);
    if (type == word) return 1;
    // Drops the rest of the line, so that values of another type are not taken for this one; the
    // callers then deliver their zero or empty value.
    position = line.size();
    return 0;
}

long ZELStatResultStream::nextInteger() {
    ZELString token;
    readToken(token);
    int ok = 0;
    return token.asInteger(ok);
}

double ZELStatResultStream::nextReal() {
    ZELString token;
    readToken(token);
    int ok = 0;
    return token.asDoubleNLS(ok, ZELString::getDefaultLocale());
}

std::string ZELStatResultStream::nextText() {
    ZELString token;
    readToken(token);
    // Unescaped only after the split, since a separator put back earlier would cut the text in
    // two.
    return zelstatfile::unescape(token.c_str());
}

void ZELStatResultStream::readInt(int& value) {
    value = expectType("int") ? nextInt() : 0;
}

void ZELStatResultStream::readReal(double& value) {
    value = expectType("real") ? nextReal() : 0.0;
}

void ZELStatResultStream::readString(ZELString& value) {
    value = expectType("string") ? ZELString(nextText().c_str()) : ZELString();
}

void ZELStatResultStream::readArrayHeader(ZELString& type, long& count) {
    type = ZELString();
    count = 0;
    if (!expectType("array")) return;
    readToken(type);
    count = nextInteger();
}

void ZELStatResultStream::readMatrixHeader(ZELString& type, long& rows, long& columns) {
    type = ZELString();
    rows = 0;
    columns = 0;
    if (!expectType("matrix")) return;
    readToken(type);
    rows = nextInteger();
    columns = nextInteger();
}

void ZELStatResultStream::readTableHeader(long& rows, long& columns) {
    rows = 0;
    columns = 0;
    if (!expectType("table")) return;
    rows = nextInteger();
    columns = nextInteger();
}

template <class T>
void ZELStatResultStream::readArrayOf(ZELArray<T>*& array, T def, T (ZELStatResultStream::*next)(),
                                      bool text) {
    // The old pointer is overwritten, not freed, and stays null on damage; an array delivered at
    // the end was made with new and passes to the caller.
    array = nullptr;
    ZELString type;
    long count = 0;
    readArrayHeader(type, count);
    // The elements stand on one line, each but the last with its separator.
    if (!sizeAccepted(1, count) || (count > 1 && !zelResultCountFits(in, count - 1, 1))) {
        damage();
        return;
    }
    // The announced count does not set the first allocation beyond kArrayRoom: a count of 0 makes
    // room for 2, 500 for 500 and 5000 for 1024.
    ZELArray<T>* fresh = new ZELArray<T>(def, std::min(std::max(count, 2L), kArrayRoom));
    if (count > 0) {
        // One empty text is written as an empty line: that line is the element.
        nextLine(text && count == 1);
        for (long i = 0; i < count; ++i) fresh->replaceAtPosition(i, (this->*next)());
        // A separator after the last expected element means that the line holds more than
        // announced, as "1,2,3" does for a count of 2.
        if (itemFollows) {
            delete fresh;
            damage();
            return;
        }
    }
    array = fresh;
}

void ZELStatResultStream::readIntArray(ZELArray<int>*& array) {
    readArrayOf<int>(array, 0, &ZELStatResultStream::nextInt);
}

void ZELStatResultStream::readRealArray(ZELArray<double>*& array) {
    readArrayOf<double>(array, 0.0, &ZELStatResultStream::nextReal);
}

void ZELStatResultStream::readStringArray(ZELArray<IString>*& array) {
    readArrayOf<IString>(array, IString(), &ZELStatResultStream::nextIString, true);
}

template <class T>
void ZELStatResultStream::readMatrixOf(ZELMatrix0<T>*& matrix, T def, T (ZELStatResultStream::*next)(),
                                       bool text) {
    matrix = nullptr;
    ZELString type;
    long rows = 0;
    long columns = 0;
    readMatrixHeader(type, rows, columns);
    // A matrix without columns has no row lines.
    long lines = columns == 0 ? 0 : rows;
    if (!sizeAccepted(rows, columns) || !rowsFit(in, lines, columns)) {
        damage();
        return;
    }
    long status = 0;
    // Without row lines, as for 5 x 0 or 0 x 4, the matrix is default-constructed and the
    // announced sizes are not passed on.
    ZELMatrix0<T>* fresh = lines > 0 ? new ZELMatrix0<T>(status, rows, columns, def, 0) : new ZELMatrix0<T>();
    if (lines > 0 && status != 0) {
        delete fresh;
        // Lack of memory is no fault of the file, so it is thrown and not marked as damage.
        throw ZELMemoryException();
    }
    for (long r = 0; r < lines; ++r) {
        // With a single text column a blank line is a row holding an empty text; otherwise blank
        // lines between rows are skipped. Running out of lines before the last row is damage.
        if (!nextLine(text && columns == 1)) {
            delete fresh;
            damage();
            return;
        }
        for (long c = 0; c < columns; ++c) (void)fresh->setValue(r, c, (this->*next)());
        if (itemFollows) {
            delete fresh;
            damage();
            return;
        }
    }
    matrix = fresh;
}

void ZELStatResultStream::readIntMatrix(ZELMatrix0<long>*& matrix) {
    readMatrixOf<long>(matrix, 0L, &ZELStatResultStream::nextInteger);
}

void ZELStatResultStream::readMatrix(ZELMatrix0<double>*& matrix) {
    readMatrixOf<double>(matrix, 0.0, &ZELStatResultStream::nextReal);
}

void ZELStatResultStream::readStringMatrix(ZELMatrix0<IString>*& matrix) {
    readMatrixOf<IString>(matrix, IString(), &ZELStatResultStream::nextIString, true);
}

void ZELStatResultStream::readTable(ZELStatTable*& table) {
    table = nullptr;
    long rows = 0;
    long columns = 0;
    readTableHeader(rows, columns);
    // The second test bounds the columns on their own: with 0 rows the product is 0 for any column
    // count, yet the names and types lines still need that many entries.
    if (!sizeAccepted(rows, columns) || !sizeAccepted(1, columns)) {
        damage();
        return;
    }
    // The names, the types and the rows; without columns there are none.
    const long lines = columns > 0 ? rows + 2 : 0;
    if (!rowsFit(in, lines, columns)) {
        damage();
        return;
    }
    ZELStatTable* fresh = new ZELStatTable;
    fresh->initialise(columns);
    // For 2 rows lines is 4: l = 0 gives the names, l = 1 the types, and l = 2 and 3 the data. The
    // types must be set before the first data line, because they decide between appendReal and
    // appendText.
    for (long l = 0; l < lines; ++l) {
        // The names line and the rows of a single text column may be empty.
        const bool oneText = columns == 1 && (l == 0 || (l > 1 && !fresh->isNumericColumn(0)));
        // A blank line is not accepted as the types line, which holds a number even for one
        // column, nor as a row of a single numeric column.
        if (!nextLine(oneText)) {
            delete fresh;
            damage();
            return;
        }
        for (long i = 0; i < columns; ++i) {
            if (l == 0) {
                fresh->setColumnName(i, nextText().c_str());
            } else if (l == 1) {
                if (nextInteger() != 0) {
                    fresh->setNumericColumn(i);
                } else {
                    fresh->setTextColumn(i);
                }
            } else if (fresh->isNumericColumn(i)) {
                fresh->appendReal(i, nextReal());
            } else {
                fresh->appendText(i, nextText().c_str());
            }
        }
        if (itemFollows) {
            delete fresh;
            damage();
            return;
        }
    }
    // Handed over only when complete; the exits on damage above delete the partly filled table and
    // leave the caller's pointer null.
    table = fresh;
}
