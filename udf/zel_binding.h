// udf/zel_binding.h
// The binding: the four functions through which the NBX layer reaches the
// engines of its library. The layer (udf/) is the same in every NBX library;
// each library links exactly one binding, its family's (bindings/classify/,
// bindings/segment/, bindings/predict/ over bindings/common/zel_nbx_binding.h),
// which picks the engine by the stored model's kind. What the bindings take
// from the layer is bindings/common/zel_nbx_binding_support.h.
//
// Messaging, the default converter and the language context belong to the
// calling thread: all calls of one statement come on the thread of its first
// call.
#ifndef ZEL_BINDING_H
#define ZEL_BINDING_H

#include <cstddef>
#include <iosfwd>

#include "platform/nbx/nbx_udf.h"
#include "udf/zel_apply_scratchpad.h"

// Opens the engine for the stored model whose header and model block the
// scratchpad keeps (savedModel, savedLength): starts messaging, trace and
// code-page conversion for the statement (the language context goes into the
// scratchpad), then opens the engine of the model kind at header offset 8.
//   modelText  the model's UTF-16BE text, ended by a zero code unit
//   row        the statement's first row string (not used by the engines)
//   family     the family the apply function passed (not used)
// Returns the engine's status after writing the SQLSTATE and message, or a
// negative status after reporting why no engine could be opened.
int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* scratchpad,
                 int family, const sqludf_dbinfo* dbinfo, const char* functionName,
                 char* sqlstate, char* message);

// Scores one row with the statement's engine and writes its result string,
// with its terminator, into result (capacity bytes, the terminator included).
// A string that does not fit is never cut: 38919 with its length and the
// capacity, and a negative status. On a negative status result holds nothing
// usable. The SQLSTATE follows the statement's warning flag ("01H00" once).
int ZELModelFetch(const char* row, ZELApply_Scratchpad* scratchpad, char* sqlstate,
                  char* message, char* result, size_t capacity);

// Frees the statement's engine (none when none opened), ends messaging for
// the thread, and releases the language context with its converter. The
// buffers are not used. Returns 0.
int ZELModelClose(ZELApply_Scratchpad* scratchpad, char* sqlstate, char* message);

// Reads a model file for an import: an old result file of an engine of this
// library is converted into PMML first; any other file is read unchanged.
// Starts messaging for the thread (it stays after the call). An encoding
// given with an old result file is ignored with warning 38917, and
// *encodingIndicator becomes -1. On 0, *bytes is a new[] buffer of *length
// bytes followed by two zero bytes, which the caller deletes with delete[].
// No temporary file is left on any path. Returns 0 (the SQLSTATE then says
// "00000" or "01H00"), or a negative status after writing the SQLSTATE and
// message: 38906 (the file cannot be opened or read, argument the path),
// 38907 (no temporary file), the library's wrong-family message for an old
// result it does not convert (38901 clustering, 38902 classification,
// 38903 value prediction), 38920 (memory), or the converter's kernel status.
[[nodiscard]] short zelImportResultFile(const char* path, const char* encoding, short* encodingIndicator,
                          char* sqlstate, char* message, const char* functionName,
                          const sqludf_dbinfo* dbinfo, char** bytes, size_t* length,
                          std::ostream* trace);

#endif
