// statres/zel_stat_result_writer.h
// ZELStatResultWriter writes the items of a statistics result file (format:
// statres/zel_stat_result_format.h). Item forms, fields separated by ",":
//   integer  key,int,value
//   real     key,real,value                       (6 significant digits)
//   string   key,string,value                     ("," written as ":.:")
//   array    key,array,<int|real|string>,n        then one line of the n elements
//   matrix   key,matrix,<int|real|string>,r,c     then r lines of c elements
//   table    key,table,r,c                        then the names line, the types
//                                                 line (1 numeric, 0 text), r row lines
// An empty integer or real array writes an empty element line, an empty
// string array none; a matrix or table without columns writes no further
// line. Every line ends with CR LF.
//
// The file is written as a whole at close (zelReplaceFile): until then the
// lines are kept in memory, and a failed close leaves the old file as it was
// and no stray file behind. The write operations report nothing; failures
// show in failed() and close(). One thread at a time.
#ifndef ZEL_STAT_RESULT_WRITER_H
#define ZEL_STAT_RESULT_WRITER_H

#include <sstream>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_matrix.h"

class ZELStatTable;

class ZELStatResultWriter {
public:
    ZELStatResultWriter();

    // Starts a file for the path; -2 for a null or empty path, else 0.
    [[nodiscard]] short open(const char* path);
    // Writes the file; -2 when it could not be written (errno tells why) or
    // when the writer had failed before.
    [[nodiscard]] short close();
    int failed() const;

    void writeInt(const char* key, int value);
    void writeReal(const char* key, double value);
    void writeString(const char* key, const ZELString& value);
    void writeIntArray(const char* key, const ZELArray<int>& array);
    void writeRealArray(const char* key, const ZELArray<double>& array);
    void writeStringArray(const char* key, const ZELArray<IString>& array);
    void writeIntMatrix(const char* key, const ZELBaseMatrix<long>& matrix);
    void writeMatrix(const char* key, const ZELBaseMatrix<double>& matrix);
    void writeStringMatrix(const char* key, const ZELBaseMatrix<IString>& matrix);
    void writeTable(const char* key, const ZELStatTable& table);

    void writeArrayHeader(const char* key, const char* type, long count);
    void writeMatrixHeader(const char* key, const char* type, long rows, long columns);
    void writeTableHeader(const char* key, long rows, long columns);

private:
    void writeLine(const std::string& line);
    template <class T, class Text>
    void writeMatrixOf(const char* key, const char* type, const ZELBaseMatrix<T>& matrix, Text text);

    std::string path;
    std::ostringstream lines;
    int opened;
};

#endif
