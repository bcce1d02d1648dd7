// bindings/common/zel_oracle_binding.h
// The Oracle layer's binding over a model family's engine table: the
// functions of oracle/zel_ora_binding.h are defined once here
// (zel_oracle_binding.cc) over zelOraBinding(), which the family's Oracle
// binding file defines (bindings/<family>/zel_<family>_oracle_binding.cc) as
// zelOraFamilyBinding<Family, wrongFamily>. The stored kind (the object's
// modelKind) picks the engine at open and at each fetch; an engine is opened
// into a local handle, so that only a successful open fills the object's
// slot (a later row of a statement whose open failed reports 20007). The
// result string is the family's record's, with the class tag "ClassId".
#ifndef ZEL_ORACLE_BINDING_H
#define ZEL_ORACLE_BINDING_H

#include "bindings/common/zel_engine_table.h"
#include "bindings/common/zel_oracle_binding_support.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_context.h"

// The object's place of a slot's handle.
void** zelOraHandleSlot(ContextObject& object, ZELHandleSlot slot);

// The class tag of the Oracle libraries' result strings.
inline constexpr char ZEL_ORA_CLASS_TAG[] = "ClassId";

// A family's steps as the layer's binding functions call them.
struct ZELOraFamilyBinding {
    short (*open)(ContextObject& object, const unsigned char* modelText, const char* row);
    short (*fetch)(ContextObject& object, const char* row, ZELOraFetchResult& result);
    void (*releaseHandles)(ContextObject& object);
    ZELResultConverter (*converterOf)(int family);
    long wrongFamily;   // 20003, 20004 or 20005
};

// The library's family: defined by the family's Oracle binding file.
const ZELOraFamilyBinding& zelOraBinding();

template <class Family, long WrongFamily>
struct ZELOraSteps {
    using Record = typename Family::Record;
    using Engine = typename Family::Engine;

    // The engine of a stored kind and the object's slot of its handle; null
    // (and a null slot) for a kind that is not the family's.
    static const Engine* engineOf(int storedKind, ContextObject& object, void**& slot) {
        return zelEngineAndSlot<Family>(zelRowOfStoredKind<Family>(storedKind), object, zelOraHandleSlot, slot);
    }

    static short open(ContextObject& object, const unsigned char* modelText, const char* row) {
        return zelOraOpenModel(object, modelText, row, engineOf, WrongFamily);
    }

    static short fetch(ContextObject& object, const char* row, ZELOraFetchResult& result) {
        return zelOraFetchModel<Record>(
            object, row, result, engineOf,
            [](char* buffer, size_t size, const Record* r) { return zelResultStringInto(buffer, size, r, ZEL_ORA_CLASS_TAG); },
            [](const Record* r) { return zelResultString(r, ZEL_ORA_CLASS_TAG); });
    }

    static void releaseHandles(ContextObject& object) { zelReleaseHandles<Family>(object, zelOraHandleSlot); }
};

template <class Family, long WrongFamily>
inline constexpr ZELOraFamilyBinding zelOraFamilyBinding{
    ZELOraSteps<Family, WrongFamily>::open, ZELOraSteps<Family, WrongFamily>::fetch,
    ZELOraSteps<Family, WrongFamily>::releaseHandles, zelConverterOf<Family>, WrongFamily};

#endif
