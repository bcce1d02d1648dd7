// libs/nbpredict/zel_neural_prediction_entry.cc
// The neural value-prediction engine as an entry of the value-prediction
// engine table.
#include "engines/predict/zel_neural_prediction_engine.h"
#include "libs/nbpredict/zel_predict_engine_entries.h"

namespace {

short neuralOpen(const void* text, long byteLength, int reserved, const char* firstRow,
                 ZELLangContext* context, void** handle) {
    ZELNeuralPredictionHandle* neural = nullptr;
    short status = zelNeuralPredictionModelOpen(text, byteLength, reserved, firstRow, context, &neural);
    *handle = neural;
    return status;
}

short neuralFetch(void* handle, const char* row, ZELModelPredictedValue** result) {
    return zelNeuralPredictionModelFetch(static_cast<ZELNeuralPredictionHandle*>(handle), row, result);
}

// Always 1 (the engine's free); the bindings do not read it.
short neuralFree(void* handle) {
    return zelNeuralPredictionModelFree(static_cast<ZELNeuralPredictionHandle*>(handle));
}

}  // namespace

const ZELPredictEngine zelNeuralPredictEngine{neuralOpen, neuralFetch, neuralFree};
