// bindings/common/zel_oracle_binding.cc
// The functions of oracle/zel_ora_binding.h over the library's family.
#include "bindings/common/zel_oracle_binding.h"

// A switch without default: a slot added to ZELHandleSlot without its case
// here fails the build (-Wswitch, warnings are errors).
void** zelOraHandleSlot(ContextObject& object, ZELHandleSlot slot) {
    switch (slot) {
        case ZELHandleSlot::tree: return &object.treeHandle;
        case ZELHandleSlot::neuralClassification: return &object.neuralClassifHandle;
        case ZELHandleSlot::demographic: return &object.demoClusteringHandle;
        case ZELHandleSlot::kohonen: return &object.neuralClusteringHandle;
        case ZELHandleSlot::rbf: return &object.rbfHandle;
        case ZELHandleSlot::neuralPrediction: return &object.neuralPredictionHandle;
        case ZELHandleSlot::regression: return &object.regressionHandle;
    }
    __builtin_unreachable();   // every enumerator has its case above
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
