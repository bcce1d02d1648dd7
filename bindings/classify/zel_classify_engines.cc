// bindings/classify/zel_classify_engines.cc
// The engines of the classification libraries nbclassify and oraclassify:
// the tree engine (stored kind 4) and the neural classification engine
// (stored kind 7), with their converters of old result files. The tree
// engine's open leaves its handle out when it fails, the neural engine's
// frees it and leaves null: both are what the table's contract allows
// (bindings/common/zel_engine_table.h).
#include "bindings/classify/zel_classify_engines.h"

#include "engines/neural/zel_neural_classification.h"
#include "engines/tree/zel_tree_engine.h"

namespace {

const ZELClassifEngine kTree =
    ZELTypedEngineEntry<ZELModelPredictedClass, TreeScoringHandle, zelTreeClassifModelOpen,
                        zelTreeClassifModelFetch, zelTreeClassifModelFree>::engine;

const ZELClassifEngine kNeural =
    ZELTypedEngineEntry<ZELModelPredictedClass, ZELNeuralClassifHandle, zelNeuralClassifModelOpen,
                        zelNeuralClassifModelFetch, zelNeuralClassifModelFree>::engine;

}  // namespace

const ZELClassifEngines& zelClassifEngines() {
    static const ZELClassifEngines engines{&kTree, &kNeural, zelTreeClassConvertV6XML,
                                           zelNeuralClassifImportResultFile};
    return engines;
}
