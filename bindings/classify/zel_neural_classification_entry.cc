// bindings/classify/zel_neural_classification_entry.cc
// The neural classification engine as an entry of the classification engine
// table.
#include "engines/neural/zel_neural_classification.h"
#include "bindings/classify/zel_classify_engine_entries.h"

const ZELClassifEngine zelNeuralClassifEngine =
    ZELTypedEngineEntry<ZELModelPredictedClass, ZELNeuralClassifHandle, zelNeuralClassifModelOpen,
                        zelNeuralClassifModelFetch, zelNeuralClassifModelFree>::engine;
