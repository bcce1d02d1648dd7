// udf/zel_engine_entry.h
// The entry of an engine in a binding's engine table (udf/classify/,
// udf/cluster/, bindings/predict/), over the engine's result record; the
// adapter that makes such an entry of an engine's typed entry points; and
// the steps of an NBX binding over its entries: the choice at open, the
// fetch and the close. A binding gives its engineOf and its result string.
#ifndef ZEL_ENGINE_ENTRY_H
#define ZEL_ENGINE_ENTRY_H

#include <cstdint>
#include <initializer_list>

#include "udf/zel_binding_support.h"

// The engine interface: statuses 0, 1 (warning), -2, -3. Open always writes
// *handle: the new handle on success; on failure either null (the engine
// freed what it built) or a handle that is good for free only. Fetch hands
// out the handle's result record. Free accepts every handle that open wrote,
// and null; its status is not read. The caller therefore frees whatever
// non-null handle it holds, whatever the open returned.
template <class Record>
struct ZELTableEngine {
    ZELEngineOpen open;
    short (*fetch)(void* handle, const char* row, Record** result);
    short (*free)(void* handle);
};

// An engine's typed entry points (Open, Fetch, Free over Handle) as the
// table's untyped entry. Open starts from a null handle, so that the slot
// holds null after an open that fails without writing one.
template <class Record, class Handle, auto Open, auto Fetch, auto Free>
struct ZELTypedEngineEntry {
    static short open(const void* text, long byteLength, int reserved, const char* firstRow,
                      ZELLangContext* context, void** handle) {
        Handle* typed = nullptr;
        const short status = Open(text, byteLength, reserved, firstRow, context, &typed);
        *handle = typed;
        return status;
    }
    static short fetch(void* handle, const char* row, Record** result) {
        return Fetch(static_cast<Handle*>(handle), row, result);
    }
    static short free(void* handle) { return Free(static_cast<Handle*>(handle)); }
    static constexpr ZELTableEngine<Record> engine{open, fetch, free};
};

// A binding's engine of an engine kind with the scratchpad's slot of its
// handle; null (and a null slot) for any other kind.
template <class Record>
using ZELEngineOfKind = const ZELTableEngine<Record>* (*)(int32_t engineKind, ZELApply_Scratchpad& pad,
                                                          void**& slot);

// The choice that zelBindingOpen asks for: engineKind's engine, slot and
// kind; no open where the binding has no engine of that kind (engine kind 0
// stands for a stored kind the library does not score).
template <class Record>
ZELBindingEngine zelBindingEngineFor(int32_t engineKind, ZELApply_Scratchpad& pad,
                                     ZELEngineOfKind<Record> engineOf) {
    ZELBindingEngine chosen;
    chosen.engineKind = engineKind;
    if (const ZELTableEngine<Record>* engine = engineOf(engineKind, pad, chosen.slot)) chosen.open = engine->open;
    return chosen;
}

// The whole of ZELModelFetch (udf/zel_binding.h): traces the row at level
// 4, refuses a statement without an open engine (38905), lets the engine
// of the statement's kind score the row and writes its result string
// (zelBindingFetchResult, with into and whole as there).
template <class Record, class Into, class Whole>
int zelBindingFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message, char* result,
                    size_t capacity, ZELEngineOfKind<Record> engineOf, Into into, Whole whole) {
    zelBindingTrace(4, row);
    void** slot = nullptr;
    const ZELTableEngine<Record>* engine = engineOf(pad->engineKind, *pad, slot);
    if (engine == nullptr) return zelReportLayerMessage(38905, sqlstate, message);
    Record* record = nullptr;
    short status = engine->fetch(*slot, row, &record);
    return zelBindingFetchResult(status, row, record, pad, sqlstate, message, result, capacity, into, whole);
}

// The whole of ZELModelClose (udf/zel_binding.h): the slot of every engine
// kind that holds a handle is freed once and cleared (an engine's open may
// leave a handle behind when it fails); then the statement ends.
template <class Record>
void zelBindingClose(ZELApply_Scratchpad* pad, std::initializer_list<int32_t> engineKinds,
                     ZELEngineOfKind<Record> engineOf) {
    for (int32_t kind : engineKinds) {
        void** slot = nullptr;
        const ZELTableEngine<Record>* engine = engineOf(kind, *pad, slot);
        if (*slot != nullptr && engine != nullptr) (void)engine->free(*slot);
        *slot = nullptr;
    }
    zelBindingEndStatement(pad);
}

#endif
