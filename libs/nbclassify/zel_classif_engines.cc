// libs/nbclassify/zel_classif_engines.cc
// The engines of the NBX classification library nbclassify: the tree engine
// (stored kind 4) and the neural classification engine (stored kind 7), with
// their converters of old result files. The tree engine's open leaves its
// handle out when it fails, the neural engine's frees it and leaves null: both
// are what the table's contract allows (udf/classify/zel_classif_engines.h).
#include "udf/classify/zel_classif_engines.h"

#include "engines/neural/zel_neural_classification.h"
#include "engines/tree/zel_tree_engine.h"

namespace {

short treeOpen(const void* text, long byteLength, int reserved, const char* firstRow,
               ZELLangContext* context, void** handle) {
    TreeScoringHandle* tree = nullptr;
    short status = zelTreeClassifModelOpen(text, byteLength, reserved, firstRow, context, &tree);
    *handle = tree;
    return status;
}

short treeFetch(void* handle, const char* row, ZELModelPredictedClass** result) {
    return zelTreeClassifModelFetch(static_cast<TreeScoringHandle*>(handle), row, result);
}

short treeFree(void* handle) {
    return zelTreeClassifModelFree(static_cast<TreeScoringHandle*>(handle));
}

const ZELClassifEngine kTree{treeOpen, treeFetch, treeFree};

short neuralOpen(const void* text, long byteLength, int reserved, const char* firstRow,
                 ZELLangContext* context, void** handle) {
    ZELNeuralClassifHandle* neural = nullptr;
    short status = zelNeuralClassifModelOpen(text, byteLength, reserved, firstRow, context, &neural);
    *handle = neural;
    return status;
}

short neuralFetch(void* handle, const char* row, ZELModelPredictedClass** result) {
    return zelNeuralClassifModelFetch(static_cast<ZELNeuralClassifHandle*>(handle), row, result);
}

short neuralFree(void* handle) {
    return zelNeuralClassifModelFree(static_cast<ZELNeuralClassifHandle*>(handle));
}

const ZELClassifEngine kNeural{neuralOpen, neuralFetch, neuralFree};

}  // namespace

const ZELClassifEngines& zelClassifEngines() {
    static const ZELClassifEngines engines{&kTree, &kNeural, zelTreeClassConvertV6XML,
                                           zelNeuralClassifImportResultFile};
    return engines;
}
