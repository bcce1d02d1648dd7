// bindings/classify/zel_classify_engines.h
// The classification family's engine table: tree models (stored kind 4) and
// neural classification models (stored kind 7), their engines and their
// converters of old result files (families 4 and 5). Both the NBX library
// nbclassify and the Oracle library oraclassify read it. The engines are
// defined once per build (bindings/classify/zel_classify_engines.cc, one
// entry file per engine); a test program may define its own to drive a
// binding with engines of its own. An engine that a build does not hold is a
// null entry: a stored model of its kind, and an old result file of its
// family, are then refused like any kind the library does not score.
#ifndef ZEL_CLASSIFY_ENGINES_H
#define ZEL_CLASSIFY_ENGINES_H

#include "bindings/common/zel_engine_table.h"
#include "kernel/results/zel_result_type.h"

// The engine interface over the predicted class.
using ZELClassifEngine = ZELTableEngine<ZELModelPredictedClass>;

struct ZELClassifEngines {
    using Record = ZELModelPredictedClass;
    const ZELClassifEngine* tree = nullptr;
    const ZELClassifEngine* neural = nullptr;
    ZELResultConverter convertTree = nullptr;
    ZELResultConverter convertNeural = nullptr;
};

// This build's engines. Constant after load: safe from any thread.
const ZELClassifEngines& zelClassifEngines();

struct ZELClassifyFamily : ZELFamily<ZELClassifEngines, zelClassifEngines> {
    static constexpr ZELEngineRow<Engines> rows[] = {
        {ZEL_TREE_CLASSIFICATION_RESULT, 4, ZELHandleSlot::tree, &Engines::tree,
         ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE, &Engines::convertTree},
        {ZEL_NEURAL_CLASSIFICATION_RESULT, 5, ZELHandleSlot::neuralClassification, &Engines::neural,
         ZELDResTypeCheck::ZEL_NEURAL_CLASSIFICATION_FILE, &Engines::convertNeural},
    };
};

#endif
