// bindings/common/zel_oracle_binding_support.h
// What every Oracle library's binding does alike: its trace entries, the
// stored model text's length, and the open of an engine into the object's
// slot of its handle.
#ifndef ZEL_ORACLE_BINDING_SUPPORT_H
#define ZEL_ORACLE_BINDING_SUPPORT_H

#include <cstddef>

#include "kernel/foundation/zel_status.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"

// Whether the process traces at this level.
bool zelOraBindingTracing(long level);
// A trace entry of the SQL function component at this level.
void zelOraBindingTrace(long level, const char* text);

// Opens the engine for the stored model (UTF-16BE text ended by a zero
// unit) into a local handle: only a successful open fills *slot; a failed
// one frees what the engine left (its free takes null and half-built
// handles) and keeps *slot null. Traces the model text at level 1. Returns
// the status of zelGenerateKernelMessage.
template <class Engine>
short zelOraOpenEngine(ContextObject& object, const Engine& engine, void** slot,
                       const unsigned char* modelText, const char* row);

// The fetch of a statement whose engine did not open: reports 20007 and
// traces the row; returns -3.
short zelOraNoEngine(ContextObject& object, const char* row);

// Traces a fetch that scored: the row and its result string at level 2
// after an engine warning, else the result string at level 3.
void zelOraTraceFetch(short engineStatus, const char* row, const char* resultText);

// The steps of the binding functions over a library's engines. EngineOf is
// `const Engine* (int storedKind, ContextObject&, void**& slot)`: the engine
// of a kind with the object's slot of its handle, null for a kind the
// library does not score.

// zelModelOpen: the kind from the object's header copy; a kind without an
// engine reports the library's wrong-family error (-2), else the engine
// opens into the slot.
template <class EngineOf>
short zelOraOpenModel(ContextObject& object, const unsigned char* modelText, const char* row, EngineOf engineOf,
                      long wrongFamily) {
    object.modelKind = (object.headerCopy[8] << 8) | object.headerCopy[9];
    void** slot = nullptr;
    const auto* engine = engineOf(object.modelKind, object, slot);
    if (engine == nullptr) {
        zelOraReportError(object, wrongFamily);
        return ZEL_STATUS_ERROR;
    }
    return zelOraOpenEngine(object, *engine, slot, modelText, row);
}

// zelModelFetch: scores the row with the statement's engine (20007 without
// a handle) and writes the record's result string with
// serializeInto(buffer, capacity, record), which gives null when the string
// does not fit, else serialize(record), a new[] string.
template <class Record, class EngineOf, class SerializeInto, class Serialize>
short zelOraFetchModel(ContextObject& object, const char* row, ZELOraFetchResult& result, EngineOf engineOf,
                       SerializeInto serializeInto, Serialize serialize) {
    zelOraBindingTrace(4, row);
    void** slot = nullptr;
    const auto* engine = engineOf(object.modelKind, object, slot);
    if (engine == nullptr || *slot == nullptr) return zelOraNoEngine(object, row);
    Record* record = nullptr;
    const short engineStatus = engine->fetch(*slot, row, &record);
    const short status = zelGenerateKernelMessage(object, engineStatus, 1);
    if (status < 0) {
        zelOraBindingTrace(1, row);
        return status;
    }
    result.local[0] = '\0';
    if (serializeInto(result.local, sizeof result.local, record) != nullptr) {
        result.text = result.local;
    } else {
        result.adopt(serialize(record));
    }
    zelOraTraceFetch(engineStatus, row, result.text);
    return status;
}

// Implementation details of zelOraOpenEngine.
std::size_t zelOraUnitCount(const unsigned char* text);
void zelOraTraceModelText(const unsigned char* text, std::size_t units);

template <class Engine>
short zelOraOpenEngine(ContextObject& object, const Engine& engine, void** slot,
                       const unsigned char* modelText, const char* row) {
    object.langContext.isUTF16BE = 1;
    const std::size_t units = zelOraUnitCount(modelText);
    if (zelOraBindingTracing(1)) zelOraTraceModelText(modelText, units);
    void* handle = nullptr;
    const short status = engine.open(modelText, static_cast<long>(2 * units), 0, row,
                                     &object.langContext, &handle);
    if (status < 0) {
        if (handle != nullptr) (void)engine.free(handle);
    } else {
        *slot = handle;
    }
    return zelGenerateKernelMessage(object, status, 0);
}

#endif
