// statres/zel_stat_result_format.h
// The common pieces of the statistics result file format: the separator, its
// escape in texts, the type words and the bound on the elements of one item.
//
// A file is a sequence of lines, each ended with CR LF when written (LF and
// CR LF are read alike). Every item starts on a new line with its key, the
// separator and a type word ("int", "real", "string", "array", "matrix",
// "table"); arrays, matrices and tables continue on further lines (see
// zel_stat_result_writer.h). Numbers are in the C convention whatever the
// process's or the thread's locale: a single real item with 6 significant
// digits ("%g"), real elements of arrays, matrices and tables with 15.
#ifndef ZEL_STAT_RESULT_FORMAT_H
#define ZEL_STAT_RESULT_FORMAT_H

#include <string>

namespace zelstatfile {

inline constexpr char kSeparator = ',';
inline constexpr char kEscapedSeparator[] = ":.:";

// Largest number of elements of one array, matrix or table that a reader
// accepts; counts come from files that users supply.
inline constexpr long kMaxElements = 1000000;

// Each "," of the text as ":.:".
std::string escape(const std::string& text);
// Each ":.:" as ",", scanning on right after each separator put back.
std::string unescape(const std::string& text);

}  // namespace zelstatfile

#endif
