// bindings/predict/zel_rbf_entry.cc
// The RBF prediction engine as an entry of the value-prediction engine table.
#include "engines/predict/zel_rbf_engine.h"
#include "bindings/predict/zel_predict_engine_entries.h"

const ZELPredictEngine zelRbfPredictEngine =
    ZELPredictEngineEntry<ZELRBFPredictionHandle, zelRBFPredictionModelOpen, zelRBFPredictionModelFetch,
                          zelRBFPredictionModelFree>::engine;
