// bindings/predict/zel_regression_entry.cc
// The regression engine as an entry of the value-prediction engine table.
#include "engines/predict/zel_regression_engine.h"
#include "bindings/predict/zel_predict_engine_entries.h"

const ZELPredictEngine zelRegressionPredictEngine =
    ZELPredictEngineEntry<ZELRegressionHandle, zelRegressionModelOpen, zelRegressionModelFetch,
                          zelRegressionModelFree>::engine;
