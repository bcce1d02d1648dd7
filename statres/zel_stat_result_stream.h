// statres/zel_stat_result_stream.h
// ZELStatResultStream reads the items of a statistics result file (format:
// statres/zel_stat_result_writer.h). The caller reads a key with readKey,
// chooses the typed reader by the key, and repeats until its end key or until
// readKey returns 0.
//
// Lines: LF and CR LF alike, any length; blanks at both ends are removed and
// blank lines skipped, except where a header says that a line of a single
// text follows (a string array of one element, a string matrix or a table of
// one column): there the next line is that line, blank or not. Tokens are the texts between separators, not trimmed.
// A typed reader whose type word does not match skips the rest of the line
// and gives the empty value (0, 0.0, "", or a header of 0 counts); a missing
// or malformed token gives the converter's value for it. Integers are read
// with ZELString::asInteger, reals with ZELString::asDoubleNLS under the
// thread's default locale (both read "." texts in every locale).
//
// Counts come from files that users supply. A negative count, row or column
// number, more than zelstatfile::kMaxElements elements in one item (or an
// overflowing rows x columns), sizes that the rest of the file cannot hold
// (every element but the last of a line takes at least its separator, every
// line its line end), a file that ends before the last line of a matrix or
// table, a damaged line (a zero byte or a carriage return inside it:
// zelResultLineDamaged), or an element line (array, matrix row, table line)
// with more items than its count damages the stream: the item gets no
// container (the caller's pointer becomes null), nothing is allocated from
// the count, failed() answers nonzero from then on and readLine and readKey
// return 0.
//
// The containers that readers create belong to the caller; a reader sets the
// caller's pointer without freeing what it held. One thread at a time.
#ifndef ZEL_STAT_RESULT_STREAM_H
#define ZEL_STAT_RESULT_STREAM_H

#include <fstream>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_matrix.h"

class ZELStatTable;

class ZELStatResultStream {
public:
    ZELStatResultStream();

    // -2 when the file cannot be opened, else 0.
    [[nodiscard]] short open(const char* path);
    void close();
    // Nonzero when reading failed (not at the end of the file) or the stream
    // was damaged.
    int failed() const;

    int readLine();                    // 1, or 0 at the end of the file
    int readToken(ZELString& token);   // 1, or 0 when the line is used up
    int readKey(ZELString& key);       // 1, or 0 (key empty) at the end

    void readInt(int& value);
    void readReal(double& value);
    void readString(ZELString& value);
    void readIntArray(ZELArray<int>*& array);
    void readRealArray(ZELArray<double>*& array);
    void readStringArray(ZELArray<IString>*& array);
    void readIntMatrix(ZELMatrix0<long>*& matrix);
    void readMatrix(ZELMatrix0<double>*& matrix);
    void readStringMatrix(ZELMatrix0<IString>*& matrix);
    void readTable(ZELStatTable*& table);

    void readArrayHeader(ZELString& type, long& count);
    void readMatrixHeader(ZELString& type, long& rows, long& columns);
    void readTableHeader(long& rows, long& columns);

private:
    int expectType(const char* word);   // reads the type word; skips the line on a mismatch
    long nextInteger();
    double nextReal();
    std::string nextText();             // a token with its separators put back
    void damage();
    template <class T>
    void readArrayOf(ZELArray<T>*& array, T def, T (ZELStatResultStream::*next)(), bool text = false);
    template <class T>
    void readMatrixOf(ZELMatrix0<T>*& matrix, T def, T (ZELStatResultStream::*next)(), bool text = false);
    int nextLine(bool blankIsLine);     // readLine; with blankIsLine the next line whatever it holds
    int nextInt() { return static_cast<int>(nextInteger()); }
    IString nextIString() { return IString(nextText().c_str()); }

    std::ifstream in;
    std::string line;
    size_t position;    // of the next token in line
    bool itemFollows;   // a separator followed the last token read: the line holds another item
    int damaged;
};

#endif
