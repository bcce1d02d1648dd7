// bindings/predict/zel_predict_engines.h
// The value-prediction family's engine table: RBF models (stored kind 16),
// neural value prediction models (stored kind 18) and regression models
// (stored kinds 24 and 30, one engine), their engines and their converters
// of old result files (families 6, 7 and 8). Both the NBX library nbpredict
// and the Oracle library orapredict read it. The engines are defined once per
// build (bindings/predict/zel_predict_engines.cc, one entry file per engine);
// a test program may define its own. An engine that a build does not hold
// is a null entry: a stored model of its kind, and an old result file of its
// family, are then refused like any kind the library does not score.
#ifndef ZEL_PREDICT_ENGINES_H
#define ZEL_PREDICT_ENGINES_H

#include "bindings/common/zel_engine_table.h"
#include "kernel/results/zel_result_type.h"

// The engine interface over the predicted value.
using ZELPredictEngine = ZELTableEngine<ZELModelPredictedValue>;

struct ZELPredictEngines {
    using Record = ZELModelPredictedValue;
    const ZELPredictEngine* rbf = nullptr;
    const ZELPredictEngine* neural = nullptr;
    const ZELPredictEngine* regression = nullptr;
    ZELResultConverter convertRbf = nullptr;
    ZELResultConverter convertNeural = nullptr;
    ZELResultConverter convertRegression = nullptr;
};

// This build's engines. Constant after load: safe from any thread.
const ZELPredictEngines& zelPredictEngines();

struct ZELPredictFamily : ZELFamily<ZELPredictEngines, zelPredictEngines> {
    static constexpr ZELEngineRow<Engines> rows[] = {
        {ZEL_RBF_PREDICTION_RESULT, 7, ZELHandleSlot::rbf, &Engines::rbf,
         ZELDResTypeCheck::ZEL_RBF_PREDICTION_FILE, &Engines::convertRbf},
        {ZEL_NEURAL_PREDICTION_RESULT, 8, ZELHandleSlot::neuralPrediction, &Engines::neural,
         ZELDResTypeCheck::ZEL_NEURAL_PREDICTION_FILE, &Engines::convertNeural},
        {ZEL_LINEAR_REGRESSION_RESULT, 9, ZELHandleSlot::regression, &Engines::regression,
         ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE, &Engines::convertRegression},
        {ZEL_STEPWISE_POLYNOMIAL_REGRESSION_RESULT, 9, ZELHandleSlot::regression, &Engines::regression,
         ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE, &Engines::convertRegression},
    };
};

#endif
