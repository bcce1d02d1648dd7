// bindings/common/zel_engine_table.h
// What a model family's engine table is made of, the same for both database
// layers: the engine entry (open, fetch, free over the family's result
// record), the adapter that makes one of an engine's typed entry points, the
// converter of an old result file, and the family's rows (stored kind ->
// engine kind, handle slot, engine, old result family and converter) with
// the result string of its record. Each family (bindings/classify/,
// bindings/segment/, bindings/predict/) describes itself once with these;
// its NBX binding and its Oracle binding read the same description through
// their layer's own binding file (bindings/common/zel_nbx_binding.h,
// bindings/common/zel_oracle_binding.h). Nothing here knows a database.
#ifndef ZEL_ENGINE_TABLE_H
#define ZEL_ENGINE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kernel/results/zel_result_records.h"
#include "stored/zel_result_string.h"

struct ZELLangContext;

// An engine's open: the model text, its byte length, 0, the first row, the
// statement's language context, and the place that receives the handle
// (written on every road).
using ZELEngineOpen = short (*)(const void* modelText, long byteLength, int reserved, const char* firstRow,
                                ZELLangContext* context, void** handle);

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

// Converts an old result file (inputPath) into a PMML file (outputPath).
using ZELResultConverter = short (*)(const char* inputPath, const char* outputPath);

// The handle of an engine in the state of a statement: each layer keeps one
// handle per slot (the NBX scratchpad, the Oracle context object) and names
// the place of each in a switch over the slots (zelNbxHandleSlot,
// zelOraHandleSlot), so a new slot needs its place in both.
enum class ZELHandleSlot { tree, neuralClassification, demographic, kohonen, rbf, neuralPrediction, regression };

// One row of a family's table: a stored model kind; the engine kind that the
// NBX layer records for the statement (a ZELModelType value); the slot of the
// engine's handle; the engine among the family's engines of this build
// (Engines, a struct of pointers: a null one means that the build does not
// hold the engine, and the kind is refused like a kind of another family);
// and the old result family (ZELDResTypeCheck) with its converter, likewise.
template <class Engines>
struct ZELEngineRow {
    int storedKind;
    int32_t engineKind;
    ZELHandleSlot slot;
    const ZELTableEngine<typename Engines::Record>* Engines::*engine;
    int resultFamily;
    ZELResultConverter Engines::*convert;
};

// A model family, as the bindings of both layers read it: the struct of its
// engines (with `using Record`, the engines' result record) and the function
// that gives this build's engines. A family derives from it and adds
//   static constexpr ZELEngineRow<Engines> rows[]   one row per stored kind
// Its result string is the record's (zelResultStringInto below).
template <class EnginesT, const EnginesT& (*EnginesOf)()>
struct ZELFamily {
    using Engines = EnginesT;
    using Record = typename EnginesT::Record;
    using Engine = ZELTableEngine<Record>;
    static const Engines& engines() { return EnginesOf(); }
};

// The row of a stored kind, or of an engine kind; null when the family has
// none.
template <class Family>
const ZELEngineRow<typename Family::Engines>* zelRowOfStoredKind(int storedKind) {
    for (const auto& row : Family::rows)
        if (row.storedKind == storedKind) return &row;
    return nullptr;
}
template <class Family>
const ZELEngineRow<typename Family::Engines>* zelRowOfEngineKind(int32_t engineKind) {
    for (const auto& row : Family::rows)
        if (row.engineKind == engineKind) return &row;
    return nullptr;
}

// This build's engine of a row (null where the build does not hold it).
template <class Family>
const typename Family::Engine* zelEngineOf(const ZELEngineRow<typename Family::Engines>& row) {
    return Family::engines().*row.engine;
}

// The family's converter of an old result family; null for a family that
// is not the family's, or whose converter the build does not hold.
template <class Family>
ZELResultConverter zelConverterOf(int resultFamily) {
    for (const auto& row : Family::rows)
        if (row.resultFamily == resultFamily) return Family::engines().*row.convert;
    return nullptr;
}

// The engine of a row (null for no row, or where the build does not hold
// it) with the place of its handle in a layer's statement state (null for no
// row); slotOf is the layer's place of a slot.
template <class Family, class State>
const typename Family::Engine* zelEngineAndSlot(const ZELEngineRow<typename Family::Engines>* row, State& state,
                                                void** (*slotOf)(State&, ZELHandleSlot), void**& slot) {
    slot = row != nullptr ? slotOf(state, row->slot) : nullptr;
    return row != nullptr ? zelEngineOf<Family>(*row) : nullptr;
}

// Frees the handle of every slot of the family in a layer's statement state
// once (null handles, and handles of engines the build does not hold, are
// skipped: rows that share a slot are one engine) and clears the slot.
template <class Family, class State>
void zelReleaseHandles(State& state, void** (*slotOf)(State&, ZELHandleSlot)) {
    constexpr std::size_t count = std::size(Family::rows);
    for (std::size_t i = 0; i < count; ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) seen = seen || Family::rows[j].slot == Family::rows[i].slot;
        if (seen) continue;
        void** slot = slotOf(state, Family::rows[i].slot);
        const auto* engine = zelEngineOf<Family>(Family::rows[i]);
        if (*slot != nullptr && engine != nullptr) (void)engine->free(*slot);
        *slot = nullptr;
    }
}

// The result string of a family's record (stored/zel_result_string.h), into
// a buffer (null when it does not fit) or as a new[] string. The class tag
// is the layer's; records without a class ignore it.
inline char* zelResultStringInto(char* buffer, size_t capacity, const ZELModelPredictedClass* record,
                                 const char* classTag) {
    return zelModelPredictedClassSerializeInto(buffer, capacity, record, classTag);
}
inline char* zelResultStringInto(char* buffer, size_t capacity, const ZELModelAssignedCluster* record,
                                 const char*) {
    return zelModelAssignedClusterSerializeInto(buffer, capacity, record);
}
inline char* zelResultStringInto(char* buffer, size_t capacity, const ZELModelPredictedValue* record,
                                 const char*) {
    return zelModelPredictedValueSerializeInto(buffer, capacity, record);
}
inline char* zelResultString(const ZELModelPredictedClass* record, const char* classTag) {
    return zelModelPredictedClassSerialize(record, classTag);
}
inline char* zelResultString(const ZELModelAssignedCluster* record, const char*) {
    return zelModelAssignedClusterSerialize(record);
}
inline char* zelResultString(const ZELModelPredictedValue* record, const char*) {
    return zelModelPredictedValueSerialize(record);
}

#endif
