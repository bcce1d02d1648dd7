// statres/zel_stat_result_writer.cc
#include "statres/zel_stat_result_writer.h"

#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_text_lines.h"
#include "statres/zel_stat_result_format.h"
#include "statres/zel_stat_table.h"

using zelstatfile::escape;
using zelstatfile::kSeparator;

namespace {

std::string realItemText(double v) {
    int ok = 0;
    return ZELString::fromRealC(v, ok, 6, 100).c_str();
}

// Elements of real arrays, matrices and table columns are written with 15 digits where a single
// real item keeps 6: 0.123456789 stays whole as an element, but as an item it is rounded to
// 0.123457.
std::string realElementText(double v) {
    int ok = 0;
    return ZELString::fromRealC(v, ok, 15, 100).c_str();
}

std::string intText(long v) {
    return ZELString::fromInt(v).c_str();
}

// The fields joined by the separator.
std::string joined(std::initializer_list<std::string> fields) {
    std::string line;
    // The flag, not a test for an empty line, decides about the separator: an empty first field
    // leaves the line empty, and its place would be lost.
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) line += kSeparator;
        first = false;
        line += f;
    }
    return line;
}

// The elements of one line, each made text by text(i).
template <class Text>
std::string elementLine(long n, Text text) {
    // With n = 0 the result is an empty line and text is not called; otherwise n elements give n -
    // 1 separators, so 4, 5 and 6 become 4,5,6.
    std::string line;
    for (long i = 0; i < n; ++i) {
        if (i > 0) line += kSeparator;
        line += text(i);
    }
    return line;
}

}  // namespace

// A new writer counts as failed until open succeeds, since failed() tests opened. Lines written
// before then are dropped when open empties the buffer.
ZELStatResultWriter::ZELStatResultWriter() : opened(0) {}

short ZELStatResultWriter::open(const char* target) {
    // A refused path returns before anything is changed, so a file already started, with its
    // lines, stays as it was.
    if (target == nullptr || *target == '\0') return -2;
    path = target;
    // Both calls are needed to reuse a writer: str drops the old text but leaves the stream's
    // error flags, and clear resets the flags but leaves the text.
    lines.str(std::string());
    lines.clear();
    opened = 1;
    return 0;
}

int ZELStatResultWriter::failed() const {
    return !opened || lines.fail() || lines.bad();
}

short ZELStatResultWriter::close() {
    if (failed()) return -2;
    // Reset before the file is written, so this close ends the job whatever its outcome: another
    // close returns -2 until open is called again.
    opened = 0;
    const std::string text = lines.str();
    lines.str(std::string());
    bool written = zelReplaceFile(path.c_str(), [&text](std::ostream& out) {
        // Writing by length keeps a zero byte inside the text from cutting the file short; the
        // stream's state afterwards is the result of the callback.
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return static_cast<bool>(out);
    });
    return written ? 0 : -2;
}

void ZELStatResultWriter::writeLine(const std::string& line) {
    lines << line << zelEndLine;
}

void ZELStatResultWriter::writeInt(const char* key, int value) {
    writeLine(joined({key, "int", intText(value)}));
}

void ZELStatResultWriter::writeReal(const char* key, double value) {
    writeLine(joined({key, "real", realItemText(value)}));
}

void ZELStatResultWriter::writeString(const char* key, const ZELString& value) {
    // Without escape a separator inside the value would read as the start of another field: the
    // text a,b is written as a:.:b.
    writeLine(joined({key, "string", escape(value.c_str())}));
}

void ZELStatResultWriter::writeArrayHeader(const char* key, const char* type, long count) {
    writeLine(joined({key, "array", type, intText(count)}));
}

void ZELStatResultWriter::writeMatrixHeader(const char* key, const char* type, long rows, long columns) {
    writeLine(joined({key, "matrix", type, intText(rows), intText(columns)}));
}

void ZELStatResultWriter::writeTableHeader(const char* key, long rows, long columns) {
    writeLine(joined({key, "table", intText(rows), intText(columns)}));
}

void ZELStatResultWriter::writeIntArray(const char* key, const ZELArray<int>& array) {
    writeArrayHeader(key, "int", array.size());
    writeLine(elementLine(array.size(), [&](long i) { return intText(array[i]); }));
}

void ZELStatResultWriter::writeRealArray(const char* key, const ZELArray<double>& array) {
    writeArrayHeader(key, "real", array.size());
    writeLine(elementLine(array.size(), [&](long i) { return realElementText(array[i]); }));
}

void ZELStatResultWriter::writeStringArray(const char* key, const ZELArray<IString>& array) {
    writeArrayHeader(key, "string", array.size());
    if (array.size() > 0) writeLine(elementLine(array.size(), [&](long i) { return escape(array[i].c_str()); }));
}

template <class T, class Text>
void ZELStatResultWriter::writeMatrixOf(const char* key, const char* type, const ZELBaseMatrix<T>& matrix,
                                        Text text) {
    const long rows = matrix.getNbRows();
    const long columns = matrix.getNbColumns();
    // The loops count from 0 and add the matrix's own base to both indexes: with base 1, a 2 x 3
    // matrix is read from (1,1) to (2,3).
    const long base = matrix.getBase();
    writeMatrixHeader(key, type, rows, columns);
    // Without this return a matrix of 4 rows and no columns would put 4 blank lines after its
    // header.
    if (columns == 0) return;
    for (long r = 0; r < rows; ++r) {
        writeLine(elementLine(columns, [&](long c) { return text(matrix.getValue(base + r, base + c)); }));
    }
}

void ZELStatResultWriter::writeIntMatrix(const char* key, const ZELBaseMatrix<long>& matrix) {
    writeMatrixOf(key, "int", matrix, [](long v) { return intText(v); });
}

void ZELStatResultWriter::writeMatrix(const char* key, const ZELBaseMatrix<double>& matrix) {
    writeMatrixOf(key, "real", matrix, [](double v) { return realElementText(v); });
}

void ZELStatResultWriter::writeStringMatrix(const char* key, const ZELBaseMatrix<IString>& matrix) {
    writeMatrixOf(key, "string", matrix, [](const IString& v) { return escape(v.c_str()); });
}

void ZELStatResultWriter::writeTable(const char* key, const ZELStatTable& table) {
    long rows = 0;
    long columns = 0;
    // The row count is the length of the last column; in a shorter column the missing cells are
    // written as 0 or as an empty text.
    table.dimensions(rows, columns);
    writeTableHeader(key, rows, columns);
    if (columns == 0) return;
    writeLine(elementLine(columns, [&](long i) { return escape(table.columnName(i)); }));
    writeLine(elementLine(columns, [&](long i) { return intText(table.isNumericColumn(i) ? 1 : 0); }));
    for (long r = 0; r < rows; ++r) {
        writeLine(elementLine(columns, [&](long i) {
            // The getter must match the column's type: getText gives null for a numeric column,
            // which must not reach escape, and getReal gives 0 for a text column.
            return table.isNumericColumn(i) ? realElementText(table.getReal(r, i)) : escape(table.getText(r, i));
        }));
    }
}
