// bindings/predict/zel_predict_engines.h
// The engines that the value-prediction library's binding dispatches to, as
// a table of entry points. The table is defined once per build: the shared
// library nbpredict defines it over the engines it holds
// (libs/nbpredict/zel_predict_engines.cc); a test program may define its own.
// An engine that a build does not hold is a null entry: a stored model of
// its kind, and an old result file of its family, are then refused with
// 38903 like any kind this library does not score.
#ifndef ZEL_PREDICT_ENGINES_H
#define ZEL_PREDICT_ENGINES_H

#include "kernel/results/zel_result_records.h"
#include "udf/zel_binding_support.h"

struct ZELLangContext;

// The engine interface: statuses 0, 1 (warning), -2, -3. Open always writes
// *handle: the new handle on success; on failure either null or a handle
// that is good for free only. Fetch hands out the handle's result record.
// Free accepts every handle that open wrote, and null; its status is not
// read.
struct ZELPredictEngine {
    ZELEngineOpen open;
    short (*fetch)(void* handle, const char* row, ZELModelPredictedValue** result);
    short (*free)(void* handle);
};

struct ZELPredictEngines {
    const ZELPredictEngine* rbf = nullptr;          // stored kind 16, engine kind 7
    const ZELPredictEngine* neural = nullptr;       // stored kind 18, engine kind 8
    const ZELPredictEngine* regression = nullptr;   // stored kinds 24 and 30, engine kind 9
    ZELResultConverter convertRbf = nullptr;          // old result family 6
    ZELResultConverter convertNeural = nullptr;       // old result family 7
    ZELResultConverter convertRegression = nullptr;   // old result family 8
};

// This build's engines. Constant after load: safe from any thread.
const ZELPredictEngines& zelPredictEngines();

#endif
