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
#include "kernel/results/zel_result_type.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_engine_entry.h"

// The engine interface (udf/zel_engine_entry.h) over the predicted value.
using ZELPredictEngine = ZELTableEngine<ZELModelPredictedValue>;

struct ZELPredictEngines {
    const ZELPredictEngine* rbf = nullptr;          // stored kind 16, engine kind 7
    const ZELPredictEngine* neural = nullptr;       // stored kind 18, engine kind 8
    const ZELPredictEngine* regression = nullptr;   // stored kinds 24 and 30, engine kind 9
    ZELResultConverter convertRbf = nullptr;          // old result family 6
    ZELResultConverter convertNeural = nullptr;       // old result family 7
    ZELResultConverter convertRegression = nullptr;   // old result family 8

    // The converter of an old result family; null for any other family.
    ZELResultConverter converterOf(int family) const {
        return zelConverterOf(family, {{ZELDResTypeCheck::ZEL_RBF_PREDICTION_FILE, convertRbf},
                               {ZELDResTypeCheck::ZEL_NEURAL_PREDICTION_FILE, convertNeural},
                               {ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE, convertRegression}});
    }
};

// This build's engines. Constant after load: safe from any thread.
const ZELPredictEngines& zelPredictEngines();

#endif
