// bindings/common/zel_nbx_binding.cc
// The four functions of udf/zel_binding.h over the library's family.
#include "bindings/common/zel_nbx_binding.h"

#include "udf/zel_binding.h"

// A switch without default: a slot added to ZELHandleSlot without its case
// here fails the build (-Wswitch, warnings are errors).
void** zelNbxHandleSlot(ZELApply_Scratchpad& pad, ZELHandleSlot slot) {
    switch (slot) {
        case ZELHandleSlot::tree: return &pad.treeHandle;
        case ZELHandleSlot::neuralClassification: return &pad.neuralClassifHandle;
        case ZELHandleSlot::demographic: return &pad.demoClusteringHandle;
        case ZELHandleSlot::kohonen: return &pad.neuralClusteringHandle;
        case ZELHandleSlot::rbf: return &pad.rbfHandle;
        case ZELHandleSlot::neuralPrediction: return &pad.neuralPredictHandle;
        case ZELHandleSlot::regression: return &pad.regressionHandle;
    }
    __builtin_unreachable();   // every enumerator has its case above
}

int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad, int /*family*/,
                 const sqludf_dbinfo* dbinfo, const char* functionName, char* sqlstate, char* message) {
    const ZELNbxFamilyBinding& binding = zelNbxBinding();
    return zelBindingOpen(modelText, row, pad, dbinfo, functionName, sqlstate, message, binding.engineFor,
                          binding.import.refusal);
}

int ZELModelFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message, char* result,
                  size_t capacity) {
    return zelNbxBinding().fetch(row, pad, sqlstate, message, result, capacity);
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    zelNbxBinding().releaseHandles(*pad);
    zelBindingEndStatement(pad);
    return 0;
}

short zelImportResultFile(const char* path, const char* /*encoding*/, short* encodingIndicator, char* sqlstate,
                          char* message, const char* functionName, const sqludf_dbinfo* dbinfo, char** bytes,
                          size_t* length, std::ostream* /*trace*/) {
    return zelBindingImportResultFile(path, encodingIndicator, sqlstate, message, functionName, dbinfo, bytes,
                                      length, zelNbxBinding().import);
}
