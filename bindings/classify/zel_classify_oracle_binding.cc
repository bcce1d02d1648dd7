// bindings/classify/zel_classify_oracle_binding.cc
// The binding of the Oracle classification library: tree models (kind 4)
// and neural classification models (kind 7) over the engines of
// zelClassifEngines(); every other family, and a kind whose engine the build
// does not hold, is refused with 20004, as are old result files of other
// families. Result strings name the class with the tag "ClassId".
//
// An engine is opened into a local handle: only a successful open fills the
// object's slot, and a failed one is freed at once. A later row of a
// statement whose open failed finds no handle and reports 20007.
#include "kernel/foundation/zel_status.h"
#include "kernel/results/zel_result_type.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_binding_support.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "bindings/classify/zel_classify_engines.h"
#include "stored/zel_result_string.h"

namespace {

constexpr long kWrongFamily = 20004;
constexpr const char kClassTag[] = "ClassId";

// The engine of a stored kind and the object's slot of its handle; null for
// a kind this library does not score (slot null too).
const ZELClassifEngine* engineOf(int storedKind, ContextObject& object, void**& slot) {
    const ZELClassifEngines& engines = zelClassifEngines();
    switch (storedKind) {
        case ZEL_TREE_CLASSIFICATION_RESULT: slot = &object.treeHandle; return engines.tree;
        case ZEL_NEURAL_CLASSIFICATION_RESULT:
            slot = &object.neuralClassifHandle;
            return engines.neural;
        default: slot = nullptr; return nullptr;
    }
}

}  // namespace

short zelModelOpen(ContextObject& object, const unsigned char* modelText, const char* row) {
    return zelOraOpenModel(object, modelText, row, engineOf, kWrongFamily);
}

short zelModelFetch(ContextObject& object, const char* row, ZELOraFetchResult& result) {
    auto into = [](char* buffer, size_t capacity, const ZELModelPredictedClass* record) {
        return zelModelPredictedClassSerializeInto(buffer, capacity, record, kClassTag);
    };
    auto whole = [](const ZELModelPredictedClass* record) { return zelModelPredictedClassSerialize(record, kClassTag); };
    return zelOraFetchModel<ZELModelPredictedClass>(object, row, result, engineOf, into, whole);
}

void zelOraReleaseEngines(ContextObject& object) {
    zelOraReleaseKinds(object, {ZEL_TREE_CLASSIFICATION_RESULT, ZEL_NEURAL_CLASSIFICATION_RESULT}, engineOf);
}

ZELOraResultImport zelOraResultImport(int family) { return zelClassifEngines().converterOf(family); }

long zelOraWrongFamilyMessage() { return kWrongFamily; }
