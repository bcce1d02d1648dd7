// udf/classify/zel_classif_engines.h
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
#include "udf/zel_binding_support.h"

struct ZELLangContext;

// The engine interface: statuses 0, 1 (warning), -2, -3. Open always writes
// *handle: the new handle on success; on failure either null (the engine
// freed what it built) or a handle that is good for free only. Free accepts
// every handle that open wrote, and null. The caller therefore frees whatever
// non-null handle it holds, whatever the open returned.
struct ZELClassifEngine {
    ZELEngineOpen open;
    short (*fetch)(void* handle, const char* row, ZELModelPredictedClass** result);
    short (*free)(void* handle);
};

struct ZELClassifEngines {
    const ZELClassifEngine* tree = nullptr;     // stored kind 4, engine kind 4
    const ZELClassifEngine* neural = nullptr;   // stored kind 7, engine kind 5
    ZELResultConverter convertTree = nullptr;     // old result family 4
    ZELResultConverter convertNeural = nullptr;   // old result family 5
};

// This build's engines. Constant after load: safe from any thread.
const ZELClassifEngines& zelClassifEngines();

#endif
