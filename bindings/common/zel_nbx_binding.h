// bindings/common/zel_nbx_binding.h
// The NBX layer's binding over a model family's engine table: the four
// functions of udf/zel_binding.h are defined once here
// (zel_nbx_binding.cc) over zelNbxBinding(), which the family's NBX binding
// file defines (bindings/<family>/zel_<family>_nbx_binding.cc) as
// zelNbxFamilyBinding<Family, wrongFamily>. The engine is chosen by the
// stored kind at open, and the statement's engine kind (the scratchpad's)
// picks it again at each fetch; the result string is the family's record's,
// with the class tag "ClassID".
#ifndef ZEL_NBX_BINDING_H
#define ZEL_NBX_BINDING_H

#include <cstddef>
#include <cstdint>

#include "bindings/common/zel_engine_table.h"
#include "bindings/common/zel_nbx_binding_support.h"
#include "udf/zel_apply_scratchpad.h"

// The scratchpad's place of a slot's handle.
void** zelNbxHandleSlot(ZELApply_Scratchpad& pad, ZELHandleSlot slot);

// A family's steps as the layer's binding functions call them.
struct ZELNbxFamilyBinding {
    // The engine to open for a stored kind (no open: refused).
    ZELBindingEngine (*engineFor)(int storedKind, ZELApply_Scratchpad& pad);
    // The whole of ZELModelFetch.
    int (*fetch)(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message, char* result,
                 size_t capacity);
    // Frees the handle of every slot of the family once and clears it.
    void (*releaseHandles)(ZELApply_Scratchpad& pad);
    ZELImportFamilies import;   // the converters, and the refusal of a family
};

// The library's family: defined by the family's NBX binding file.
const ZELNbxFamilyBinding& zelNbxBinding();

template <class Family>
struct ZELNbxSteps {
    using Record = typename Family::Record;
    using Engine = typename Family::Engine;

    // The engine of an engine kind with the scratchpad's slot of its handle;
    // null (and a null slot) for a kind that is not the family's.
    static const Engine* engineOf(int32_t engineKind, ZELApply_Scratchpad& pad, void**& slot) {
        return zelEngineAndSlot<Family>(zelRowOfEngineKind<Family>(engineKind), pad, zelNbxHandleSlot, slot);
    }

    static ZELBindingEngine engineFor(int storedKind, ZELApply_Scratchpad& pad) {
        ZELBindingEngine chosen;
        const auto* row = zelRowOfStoredKind<Family>(storedKind);
        if (const Engine* engine = zelEngineAndSlot<Family>(row, pad, zelNbxHandleSlot, chosen.slot)) {
            chosen.open = engine->open;
            chosen.engineKind = row->engineKind;
        }
        return chosen;
    }

    // Traces the row at level 4, refuses a statement without an open engine
    // (38905), lets the statement's engine score the row and writes its
    // result string (zelBindingFetchResult).
    static int fetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message, char* result,
                     size_t capacity) {
        zelBindingTrace(4, row);
        void** slot = nullptr;
        const Engine* engine = engineOf(pad->engineKind, *pad, slot);
        if (engine == nullptr) return zelReportLayerMessage(38905, sqlstate, message);
        Record* record = nullptr;
        const short status = engine->fetch(*slot, row, &record);
        return zelBindingFetchResult(
            status, row, record, pad, sqlstate, message, result, capacity,
            [](char* buffer, size_t size, const Record* r) { return zelResultStringInto(buffer, size, r, ZEL_CLASS_TAG); },
            [](const Record* r) { return zelResultString(r, ZEL_CLASS_TAG); });
    }

    // An engine's open may leave a handle behind when it fails: every slot
    // that holds one is freed.
    static void releaseHandles(ZELApply_Scratchpad& pad) { zelReleaseHandles<Family>(pad, zelNbxHandleSlot); }
};

// The binding of Family; wrongFamily is the library's message for a stored
// kind or an old result family that it does not score.
template <class Family, long WrongFamily>
inline constexpr ZELNbxFamilyBinding zelNbxFamilyBinding{
    ZELNbxSteps<Family>::engineFor, ZELNbxSteps<Family>::fetch, ZELNbxSteps<Family>::releaseHandles,
    {zelConverterOf<Family>, WrongFamily}};

#endif
