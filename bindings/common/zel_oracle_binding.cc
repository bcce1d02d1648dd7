// bindings/common/zel_oracle_binding.cc
// The functions of oracle/zel_ora_binding.h over the library's family.
#include "bindings/common/zel_oracle_binding.h"

void** zelOraHandleSlot(ContextObject& object, ZELHandleSlot slot) {
    static constexpr void* ContextObject::*kSlots[] = {
        &ContextObject::treeHandle, &ContextObject::neuralClassifHandle, &ContextObject::demoClusteringHandle,
        &ContextObject::neuralClusteringHandle, &ContextObject::rbfHandle, &ContextObject::neuralPredictionHandle,
        &ContextObject::regressionHandle};
    return &(object.*kSlots[static_cast<int>(slot)]);
}

short zelModelOpen(ContextObject& object, const unsigned char* modelText, const char* row) {
    return zelOraBinding().open(object, modelText, row);
}

short zelModelFetch(ContextObject& object, const char* row, ZELOraFetchResult& result) {
    return zelOraBinding().fetch(object, row, result);
}

void zelOraReleaseEngines(ContextObject& object) { zelOraBinding().releaseHandles(object); }

ZELOraResultImport zelOraResultImport(int family) { return zelOraBinding().converterOf(family); }

long zelOraWrongFamilyMessage() { return zelOraBinding().wrongFamily; }
