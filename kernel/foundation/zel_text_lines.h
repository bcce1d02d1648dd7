// kernel/foundation/zel_text_lines.h
// Line ends of the text formats that assume text mode: old result files,
// fixed-record data files, data samples, tree sections and statistics result
// files. Writers end every line with "\r\n"; readers take a whole line of any
// length and accept LF and CR LF alike: a CR right before the LF (or before
// the end of the input) is dropped and is never part of a name, value or count.
#ifndef ZEL_TEXT_LINES_H
#define ZEL_TEXT_LINES_H

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "kernel/foundation/zel_export.h"

// The line end that the text formats write.
inline constexpr char ZEL_LINE_END[] = "\r\n";
inline constexpr int ZEL_LINE_END_LENGTH = 2;

// Ends a line: out << "text" << zelEndLine; (no flush).
ZEL_EXPORT std::ostream& zelEndLine(std::ostream& out);

// Writes the line end to a C stream; returns false when the write fails.
ZEL_EXPORT bool zelEndLine(std::FILE* out);

// Reads the next whole line into `line` without its line end. Returns false
// only when the input is at its end before any character (a last line without
// a line end is still a line). On false, `line` is empty.
ZEL_EXPORT bool zelReadLine(std::istream& in, std::string& line);
ZEL_EXPORT bool zelReadLine(std::FILE* in, std::string& line);

#endif
