// bindings/predict/zel_neural_prediction_entry.cc
// The neural value-prediction engine as an entry of the value-prediction
// engine table. Its open leaves the handle as it was when it fails; the
// entry starts from null.
#include "engines/predict/zel_neural_prediction_engine.h"
#include "bindings/predict/zel_predict_engine_entries.h"

const ZELPredictEngine zelNeuralPredictEngine =
    ZELPredictEngineEntry<ZELNeuralPredictionHandle, zelNeuralPredictionModelOpen, zelNeuralPredictionModelFetch,
                          zelNeuralPredictionModelFree>::engine;
