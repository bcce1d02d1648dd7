// bindings/common/zel_nbx_binding_support.h
// What every NBX binding does that is not about its engines: the start and
// the end of an open, the result string of a fetch with its traces, the end
// of a statement, and the import of a model file with the conversion of an
// old result file. The family's rows (bindings/common/zel_nbx_binding.h)
// add the choice of the engine by the stored kind and the slots of the
// engines' handles.
//
// Threads: everything works on the calling thread's messaging and converter;
// the scratchpad belongs to one statement.
#ifndef ZEL_NBX_BINDING_SUPPORT_H
#define ZEL_NBX_BINDING_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bindings/common/zel_engine_table.h"
#include "kernel/foundation/zel_status.h"
#include "platform/nbx/nbx_udf.h"
#include "udf/zel_apply_scratchpad.h"
#include "udf/zel_udf_messages.h"

// The engine kind of a statement whose open has not (yet) succeeded.
inline constexpr int32_t ZEL_ENGINE_OPENING = 10;

// True when the process's trace level reaches level.
bool zelBindingTracing(long level);
// Writes text as a trace entry of the layer (component 10, message 2099).
void zelBindingTrace(long level, const char* text);

// The engine that a binding picks for a stored model kind: its open, the
// scratchpad slot of its handle and the engine kind; open null for a kind
// the library does not score.
struct ZELBindingEngine {
    ZELEngineOpen open = nullptr;
    void** slot = nullptr;
    int32_t engineKind = 0;
};

// The whole of ZELModelOpen (udf/zel_binding.h) with the binding's choice:
// starts messaging and trace for the statement, marks the context's text as
// UTF-16 big-endian, traces the model text at level 1, sets the engine kind
// to ZEL_ENGINE_OPENING and clears the warning flag; then opens the engine
// that choose(storedKind, pad) gives, or reports `refusal` (-2) when it gives
// none. The engine kind is set only when the open succeeded, so that no
// later row reaches a handle that failed; the status goes through
// ZELGenerateKernelMessage with a warning flag of its own (a warning at open
// is always shown).
int zelBindingOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                   const sqludf_dbinfo* dbinfo, const char* functionName, char* sqlstate, char* message,
                   ZELBindingEngine (*choose)(int storedKind, ZELApply_Scratchpad& pad), long refusal);

// Ends the statement: messaging of the thread, and the language context.
void zelBindingEndStatement(ZELApply_Scratchpad* pad);

// The rest of a fetch after the engine scored the row with status: the
// SQLSTATE by the statement's warning flag; on a negative status the row is
// traced at level 1 and nothing is written; else the record's string goes
// into result (never cut: 38919 with its length and the capacity), traced
// at level 2 with the row after a warning, else at level 3.
//   into(buffer, capacity, record): the buffer, or null when it does not fit
//   whole(record): the whole string as new[] (for its length)
template <class Record, class Into, class Whole>
int zelBindingFetchResult(short status, const char* row, const Record* record, ZELApply_Scratchpad* pad,
                          char* sqlstate, char* message, char* result, size_t capacity, Into into,
                          Whole whole) {
    const short engineStatus = status;
    status = ZELGenerateKernelMessage(status, sqlstate, message, pad->warningIssued);
    if (status < 0) {
        zelBindingTrace(1, row);
        return status;
    }
    result[0] = '\0';
    if (into(result, capacity, record) == nullptr) {
        std::unique_ptr<char[]> text(whole(record));
        return zelReportLayerMessage(38919, sqlstate, message, std::to_string(std::strlen(text.get())).c_str(),
                                     std::to_string(capacity - 1).c_str());
    }
    if (engineStatus == ZEL_STATUS_WARNING) {
        zelBindingTrace(2, row);
        zelBindingTrace(2, result);
    } else {
        zelBindingTrace(3, result);
    }
    return status;
}

// What a library does with the old result files of the families 2 to 8.
struct ZELImportFamilies {
    // The library's converter of a family; null where it refuses the family.
    ZELResultConverter (*converterOf)(int family);
    long refusal;   // the library's message for a refused family (38901, 38902, 38903)
};

// The whole of zelImportResultFile (udf/zel_binding.h) over the library's
// converters: an old result file of the families 2 to 8 warns 38917 when an
// encoding is given, is converted into a temporary file under the
// platform's default converter (refused with families.refusal where the
// library has no converter) and that file is read back; any other file is
// read unchanged. The temporary file is removed on every path.
[[nodiscard]] short zelBindingImportResultFile(const char* path, short* encodingIndicator, char* sqlstate,
                                               char* message, const char* functionName,
                                               const sqludf_dbinfo* dbinfo, char** bytes, size_t* length,
                                               const ZELImportFamilies& families);

#endif
