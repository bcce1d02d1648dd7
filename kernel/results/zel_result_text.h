// kernel/results/zel_result_text.h
// Numbers, tokens and lines of the old text result files (statistics
// sections, family sections, quantile files).
//
// Numbers are always in the C convention, whatever the process's or the
// stream's locale; no locale is switched. A real is written with the stream's
// precision as significant digits ("%.*g"); a non-finite real is written as
// "inf", "-inf" or "nan", and the readers accept exactly these three words
// besides ordinary numbers, so every number a writer writes reads back.
//
// Readers take white-space separated tokens (blank, tab, CR, LF, VT, FF).
// A token longer than 400 characters, a token that is not a number of the
// kind asked for, and the end of the input set failbit on the stream, like a
// failed `>>`: a reader checks the stream once after a run of reads. Nothing
// is read from a stream that has failed already.
//
// Lines: a line ends at LF or CR LF; a CR before the LF is never part of the
// line's text. A line that holds a zero byte or a carriage return inside it
// is damaged (zelResultLineDamaged): every reader of the text result files
// (old result files, statistics result files, text trees) refuses it.
//
// Threads: no shared state; a stream is used by one thread at a time.
#ifndef ZEL_RESULT_TEXT_H
#define ZEL_RESULT_TEXT_H

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

// Writes a real (see above). Nothing else: the caller writes separators.
ZEL_EXPORT void zelWriteResultReal(std::ostream& out, double value);
// Writes an integer in decimal, whatever the stream's locale.
ZEL_EXPORT void zelWriteResultInteger(std::ostream& out, long value);

// The next token; false (failbit set) at the end of the input or for a token
// that is too long.
ZEL_EXPORT bool zelReadResultToken(std::istream& in, std::string& token);
// The next token as a real: a C-convention number, "inf", "-inf" or "nan".
ZEL_EXPORT bool zelReadResultReal(std::istream& in, double& value);
// The next token as a decimal integer within the range of long.
ZEL_EXPORT bool zelReadResultInteger(std::istream& in, long& value);

// Discards the rest of the current line with its line end, at most
// maxCharacters characters (as istream::ignore does), a line end of CR LF
// counting as one. The end of the input ends it quietly.
ZEL_EXPORT void zelSkipResultLine(std::istream& in, long maxCharacters);

// The next line without its line end, with leading and trailing blanks
// removed when trimBlanks is set; false (failbit set) when the input is at
// its end or the stream has failed.
ZEL_EXPORT bool zelReadResultLine(std::istream& in, std::string& line, bool trimBlanks);

// Whether a line (read without its line end) is damaged: it holds a zero
// byte (the writers write texts as C strings, so such a line cannot be
// written back as it was read), or a carriage return inside it. Carriage
// returns among the blanks at either end of a line go with its line end and
// its blanks; one inside may end a value that a writer puts at the end of
// its line, where reading it back drops what followed.
ZEL_EXPORT bool zelResultLineDamaged(std::string_view line);

// Looks for a damaged line among the next maxLines lines of the input: -2
// after message 2038 ("<file>  (line <n>)", n counted from 1 at the stream's
// position) for the first one; else 0, also for a stream that cannot tell
// its position, which is not read. The stream is put back where it stood,
// with its state.
ZEL_EXPORT short zelCheckResultLines(std::istream& in, const char* fileName, long maxLines);

// The numeric array form of the result files: "-1" for no array, else the
// count, the array's default and the elements, separated by single blanks;
// no line end.
ZEL_EXPORT void zelWriteResultArray(std::ostream& out, const ZELArray<double>* array);
ZEL_EXPORT void zelWriteResultArray(std::ostream& out, const ZELArray<long>* array);
// Reads that form: true with a new array (the caller deletes it), or with
// null for "-1"; false (stream failed, array null) for a count below -1, a
// count the rest of the input cannot hold, or a damaged number.
ZEL_EXPORT bool zelReadResultArray(std::istream& in, ZELArray<double>*& array);
ZEL_EXPORT bool zelReadResultArray(std::istream& in, ZELArray<long>*& array);

// True when count items of at least bytesPerItem bytes each fit into the rest
// of the input (count must not be negative). Counts of items that take at
// most 4096 bytes are not measured, and a stream whose size cannot be told
// (not seekable) bounds nothing: the readers of such items still stop at the
// input's end, and the memory they take is what the input holds.
ZEL_EXPORT bool zelResultCountFits(std::istream& in, long count, long bytesPerItem);

// After the last token of a line: its trailing blanks and tabs, then one
// line end (LF or CR LF). At the start of a line that holds more than
// blanks, nothing but leading blanks is consumed.
ZEL_EXPORT void zelSkipResultLineEnd(std::istream& in);

#endif
