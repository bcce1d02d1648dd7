// libs/nbpredict/zel_rbf_entry.cc
// The RBF prediction engine as an entry of the value-prediction engine table.
#include "engines/predict/zel_rbf_engine.h"
#include "libs/nbpredict/zel_predict_engine_entries.h"

namespace {

short rbfOpen(const void* text, long byteLength, int reserved, const char* firstRow,
              ZELLangContext* context, void** handle) {
    // The engine writes through a pointer to its own handle type, which a void** can't stand in
    // for, hence the typed local.
    ZELRBFPredictionHandle* rbf = nullptr;
    short status = zelRBFPredictionModelOpen(text, byteLength, reserved, firstRow, context, &rbf);
    *handle = rbf;
    return status;
}

short rbfFetch(void* handle, const char* row, ZELModelPredictedValue** result) {
    return zelRBFPredictionModelFetch(static_cast<ZELRBFPredictionHandle*>(handle), row, result);
}

short rbfFree(void* handle) {
    return zelRBFPredictionModelFree(static_cast<ZELRBFPredictionHandle*>(handle));
}

}  // namespace

// A namespace-scope const is local to its source file by default; the extern declaration in the
// included header is what lets other files link to it.
const ZELPredictEngine zelRbfPredictEngine{rbfOpen, rbfFetch, rbfFree};
