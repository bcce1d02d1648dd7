// engines/neural/zel_neural_stream.h
// Reading the object records of a serialised network stream: the text that
// the library agent's save writes, found in the "X-ZELCheckSection"
// extension of a PMML document or appended to an old result file. After the
// agent's own record (read by the library), the stream holds object records
// until its end, each starting with two words, the object type (a decimal
// integer) and the object name:
//   0     stream header: a version tag word and a count n. When the tag is
//         exactly "TVKNET-301", the rest of the line and 2 x n further lines
//         are dropped whole, whatever their length (LF or CR LF); a negative n
//         drops nothing, and a large n stops at the end of the stream. Another
//         tag drops nothing: what follows is read as records.
//   1005  connection: read and dropped by TVKConnection__restore; no object
//   1120  Import, 1121 ZELNeuralNullFilter, 1123 ZELNeuralBufferLink: the
//         neural layer's own objects, which read their own data
//   other an object made by the library's factory NewTVKObject
//
// The stream is input that any database user can supply, so nothing in it is
// trusted: type and name are read with bounded reads (a name of more than
// 127 characters, or one that save could not write back, fails); a type the
// factory does not know fails, since its data would otherwise be read as
// further records; an object whose own restore fails is deleted and fails
// the reading (the rest of its data would be misread as records); a stream
// that fails or ends inside a record fails. Every failure is reported once
// through the reporter's error handler (the library's default handler, the
// thread's message object, when there is no reporter) and sets failbit on
// the stream. Every read consumes input, so nothing loops.
//
// Numbers are read by the library's reader, never through the stream's or
// the process's locale; zelNeuralRestoreObjects also imbues the stream with
// the classic locale while it reads. Nothing calls setlocale.
// Threads: no shared state; a stream is read by one thread at a time.
#ifndef ZEL_NEURAL_STREAM_H
#define ZEL_NEURAL_STREAM_H

#include <functional>
#include <istream>

#include "platform/tvk/tvk_object.h"

// The version tag of the stream header record.
inline constexpr char ZEL_NEURAL_STREAM_TAG[] = "TVKNET-301";
// Object type of a connection record.
constexpr long ZEL_NEURAL_TYPE_CONNECTION = 1005;

// Reads one object record. Returns the new object (the caller owns it), or
// null: for a header or connection record and at the end of the stream (the
// stream then has not failed), or after a failure (the stream has failed).
// The new object gets the reporter's error handler when there is a reporter.
TVKObject* zelNeuralRestoreObject(std::istream& in, const TVKObject* reporter = nullptr);

// Reads object records until the end of the stream, handing each new object
// to keep, which takes it over and returns 0, or refuses it (non-zero: the
// object is deleted and the reading fails). 1 when the stream was read to
// its end; 0 after a failure, the objects kept so far staying with keep's
// owner. A stream that has failed already gives 0.
int zelNeuralRestoreObjects(std::istream& in, const std::function<int(TVKObject*)>& keep,
                            const TVKObject* reporter = nullptr);

#endif
