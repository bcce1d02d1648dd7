// libs/nbpredict/zel_predict_engine_entries.h
// Each engine of the value-prediction libraries as an entry of the engine
// table (bindings/predict/zel_predict_engines.h), one source file per engine,
// so that the libraries (nbpredict, orapredict) and test programs that
// define a table of their own take in the real engines they need.
#ifndef ZEL_PREDICT_ENGINE_ENTRIES_H
#define ZEL_PREDICT_ENGINE_ENTRIES_H

#include "bindings/predict/zel_predict_engines.h"

// An engine's typed entry points (Open, Fetch, Free over Handle) as the
// table's untyped entry. Open starts from a null handle, so that the slot
// holds null after an open that fails without writing one (the neural
// engine's leaves its argument as it was). Free's status is not read.
template <class Handle, auto Open, auto Fetch, auto Free>
struct ZELPredictEngineEntry {
    static short open(const void* text, long byteLength, int reserved, const char* firstRow,
                      ZELLangContext* context, void** handle) {
        Handle* typed = nullptr;
        const short status = Open(text, byteLength, reserved, firstRow, context, &typed);
        *handle = typed;
        return status;
    }
    static short fetch(void* handle, const char* row, ZELModelPredictedValue** result) {
        return Fetch(static_cast<Handle*>(handle), row, result);
    }
    static short free(void* handle) { return Free(static_cast<Handle*>(handle)); }
    static constexpr ZELPredictEngine engine{open, fetch, free};
};

// The regression engine (engines/predict/zel_regression_engine.h): stored
// kinds 24 and 30.
extern const ZELPredictEngine zelRegressionPredictEngine;
// The RBF prediction engine (engines/predict/zel_rbf_engine.h): stored kind
// 16.
extern const ZELPredictEngine zelRbfPredictEngine;
// The neural value-prediction engine
// (engines/predict/zel_neural_prediction_engine.h): stored kind 18.
extern const ZELPredictEngine zelNeuralPredictEngine;

#endif
