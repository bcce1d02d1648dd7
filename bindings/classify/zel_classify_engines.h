// bindings/classify/zel_classify_engines.h
// The engines that the classification library's binding dispatches to, as a
// table of entry points. The table is defined once per build: the shared
// library nbclassify defines it over the engines it holds
// (libs/nbclassify/zel_classif_engines.cc); a test program may define its
// own to drive the binding with engines of its own. An engine that a build does not hold is a
// null entry, and a stored model of its kind is then refused with 38902 like
// any kind this library does not score.
#ifndef ZEL_CLASSIF_ENGINES_H
#define ZEL_CLASSIF_ENGINES_H

#include "kernel/results/zel_result_records.h"
#include "kernel/results/zel_result_type.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_engine_entry.h"

// The engine interface (udf/zel_engine_entry.h) over the predicted class.
using ZELClassifEngine = ZELTableEngine<ZELModelPredictedClass>;

struct ZELClassifEngines {
    const ZELClassifEngine* tree = nullptr;     // stored kind 4, engine kind 4
    const ZELClassifEngine* neural = nullptr;   // stored kind 7, engine kind 5
    ZELResultConverter convertTree = nullptr;     // old result family 4
    ZELResultConverter convertNeural = nullptr;   // old result family 5

    // The converter of an old result family; null for any other family.
    ZELResultConverter converterOf(int family) const {
        return zelConverterOf(family, {{ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE, convertTree},
                               {ZELDResTypeCheck::ZEL_NEURAL_CLASSIFICATION_FILE, convertNeural}});
    }
};

// This build's engines. Constant after load: safe from any thread.
const ZELClassifEngines& zelClassifEngines();

#endif
