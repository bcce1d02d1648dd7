// udf/classify/zel_classif_binding.cc
// The classification library's binding: tree models (kind 4) and neural
// classification models (kind 7) over the engines of zelClassifEngines().
#include "udf/zel_binding.h"

#include "kernel/results/zel_result_type.h"
#include "udf/classify/zel_classif_engines.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_result_string.h"

namespace {

// A stored model's kind and an engine's kind are two separate numberings. Trees are 4 in both, but
// neural models are 7 as stored and 5 as an engine, so the two must not be interchanged.
constexpr int kTreeKind = 4;
constexpr int kNeuralKind = 7;
constexpr int32_t kTreeEngine = 4;
constexpr int32_t kNeuralEngine = 5;

// Finds the engine by the kind held in the scratchpad and points slot at the handle that belongs
// to it. The engine can be null although slot is set, when zelClassifEngines() has none of that
// kind, so callers test the engine before they use the slot.
const ZELClassifEngine* engineOf(ZELApply_Scratchpad& pad, void**& slot) {
    const ZELClassifEngines& engines = zelClassifEngines();
    switch (pad.engineKind) {
        case kTreeEngine: slot = &pad.treeHandle; return engines.tree;
        case kNeuralEngine: slot = &pad.neuralClassifHandle; return engines.neural;
        default: slot = nullptr; return nullptr;
    }
}

// Picks by the kind of the stored model and names the engine kind that engineOf switches on later.
// The two functions must pair each kind with the same handle, or a fetch would pass one engine the
// other's handle.
ZELBindingEngine engineFor(int storedKind, ZELApply_Scratchpad& pad) {
    const ZELClassifEngines& engines = zelClassifEngines();
    const ZELClassifEngine* engine = nullptr;
    ZELBindingEngine chosen;
    if (storedKind == kTreeKind) {
        engine = engines.tree;
        chosen.slot = &pad.treeHandle;
        chosen.engineKind = kTreeEngine;
    } else if (storedKind == kNeuralKind) {
        engine = engines.neural;
        chosen.slot = &pad.neuralClassifHandle;
        chosen.engineKind = kNeuralEngine;
    }
    // The slot and kind are filled in even when the engine is absent; only open then keeps its
    // default.
    if (engine != nullptr) chosen.open = engine->open;
    return chosen;
}

// Null stands for a result family that this library has no converter for, a case separate from a
// converter that the engines leave null.
ZELResultConverter converterOf(int family) {
    const ZELClassifEngines& engines = zelClassifEngines();
    if (family == ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE) return engines.convertTree;
    if (family == ZELDResTypeCheck::ZEL_NEURAL_CLASSIFICATION_FILE) return engines.convertNeural;
    return nullptr;
}

}  // namespace

// The steps of opening are shared in zelBindingOpen; this library adds only engineFor, passed as a
// callback, and its message number. The family argument is not used, since the model's stored kind
// decides.
int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                 int /*family*/, const sqludf_dbinfo* dbinfo, const char* functionName,
                 char* sqlstate, char* message) {
    return zelBindingOpen(modelText, row, pad, dbinfo, functionName, sqlstate, message, engineFor, 38902);
}

// Needs the scratchpad as the open left it, because its engine kind selects both the engine and
// the handle. The engine yields a status and a record, and zelBindingFetchResult turns the two
// into the result text.
int ZELModelFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message,
                  char* result, size_t capacity) {
    zelBindingTrace(4, row);
    void** slot = nullptr;
    const ZELClassifEngine* engine = engineOf(*pad, slot);
    // This return has to come before the fetch below, which dereferences slot; for an unknown kind
    // slot is null.
    if (engine == nullptr) return zelReportLayerMessage(38905, sqlstate, message);
    ZELModelPredictedClass* record = nullptr;
    short status = engine->fetch(*slot, row, &record);
    // Two ways to serialize the record are handed over: one writes into a buffer of a given size,
    // the other takes no buffer.
    return zelBindingFetchResult(
        status, row, record, pad, sqlstate, message, result, capacity,
        [](char* buffer, size_t size, const ZELModelPredictedClass* r) {
            return zelModelPredictedClassSerializeInto(buffer, size, r);
        },
        [](const ZELModelPredictedClass* r) { return zelModelPredictedClassSerialize(r); });
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    const ZELClassifEngines& engines = zelClassifEngines();
    // A handle is freed by the slot that holds it: an engine's open may leave
    // one there even when it fails.
    if (pad->treeHandle != nullptr && engines.tree != nullptr) engines.tree->free(pad->treeHandle);
    if (pad->neuralClassifHandle != nullptr && engines.neural != nullptr) {
        engines.neural->free(pad->neuralClassifHandle);
    }
    // Clearing both handles keeps a second close on the same scratchpad from freeing them again.
    pad->treeHandle = nullptr;
    pad->neuralClassifHandle = nullptr;
    zelBindingEndStatement(pad);
    return 0;
}

// The work is done by zelBindingImportResultFile; this library supplies converterOf and the same
// message number as its open. The encoding's text and the trace stream are not used, though the
// encoding's indicator is passed on.
short zelImportResultFile(const char* path, const char* /*encoding*/, short* encodingIndicator,
                          char* sqlstate, char* message, const char* functionName,
                          const sqludf_dbinfo* dbinfo, char** bytes, size_t* length,
                          std::ostream* /*trace*/) {
    static constexpr ZELImportFamilies kFamilies{converterOf, 38902};
    return zelBindingImportResultFile(path, encodingIndicator, sqlstate, message, functionName, dbinfo, bytes,
                                      length, kFamilies);
}
