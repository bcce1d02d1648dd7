// bindings/classify/zel_classify_nbx_binding.cc
// The classification library's binding: tree models (kind 4) and neural
// classification models (kind 7) over the engines of zelClassifEngines().
#include "udf/zel_binding.h"

#include "kernel/results/zel_result_type.h"
#include "bindings/classify/zel_classify_engines.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_engine_entry.h"
#include "stored/zel_result_string.h"

namespace {

constexpr int32_t kTreeEngine = 4;
constexpr int32_t kNeuralEngine = 5;
constexpr long kWrongFamily = 38902;

// The engine of an engine kind and the scratchpad's slot of its handle;
// null for any other kind.
const ZELClassifEngine* engineOf(int32_t engineKind, ZELApply_Scratchpad& pad, void**& slot) {
    const ZELClassifEngines& engines = zelClassifEngines();
    switch (engineKind) {
        case kTreeEngine: slot = &pad.treeHandle; return engines.tree;
        case kNeuralEngine: slot = &pad.neuralClassifHandle; return engines.neural;
        default: slot = nullptr; return nullptr;
    }
}

ZELBindingEngine engineFor(int storedKind, ZELApply_Scratchpad& pad) {
    int32_t engineKind = 0;
    if (storedKind == ZEL_TREE_CLASSIFICATION_RESULT) engineKind = kTreeEngine;
    if (storedKind == ZEL_NEURAL_CLASSIFICATION_RESULT) engineKind = kNeuralEngine;
    return zelBindingEngineFor(engineKind, pad, engineOf);
}

ZELResultConverter converterOf(int family) { return zelClassifEngines().converterOf(family); }

}  // namespace

int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                 int /*family*/, const sqludf_dbinfo* dbinfo, const char* functionName,
                 char* sqlstate, char* message) {
    return zelBindingOpen(modelText, row, pad, dbinfo, functionName, sqlstate, message, engineFor, kWrongFamily);
}

int ZELModelFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message,
                  char* result, size_t capacity) {
    return zelBindingFetch(
        row, pad, sqlstate, message, result, capacity, engineOf,
        [](char* buffer, size_t size, const ZELModelPredictedClass* r) {
            return zelModelPredictedClassSerializeInto(buffer, size, r);
        },
        [](const ZELModelPredictedClass* r) { return zelModelPredictedClassSerialize(r); });
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    zelBindingClose(pad, {kTreeEngine, kNeuralEngine}, engineOf);
    return 0;
}

short zelImportResultFile(const char* path, const char* /*encoding*/, short* encodingIndicator,
                          char* sqlstate, char* message, const char* functionName,
                          const sqludf_dbinfo* dbinfo, char** bytes, size_t* length,
                          std::ostream* /*trace*/) {
    static constexpr ZELImportFamilies kFamilies{converterOf, kWrongFamily};
    return zelBindingImportResultFile(path, encodingIndicator, sqlstate, message, functionName, dbinfo, bytes,
                                      length, kFamilies);
}
