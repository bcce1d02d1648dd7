// bindings/predict/zel_predict_engine_entries.h
// Each engine of the value-prediction libraries as an entry of the engine
// table (bindings/predict/zel_predict_engines.h), one source file per engine,
// so that the libraries (nbpredict, orapredict) and test programs that
// define a table of their own take in the real engines they need.
#ifndef ZEL_PREDICT_ENGINE_ENTRIES_H
#define ZEL_PREDICT_ENGINE_ENTRIES_H

#include "bindings/predict/zel_predict_engines.h"

// An engine's typed entry points (Open, Fetch, Free over Handle) as the
// table's untyped entry (the neural engine's open leaves its argument as it
// was when it fails: the adapter starts from a null handle).
template <class Handle, auto Open, auto Fetch, auto Free>
using ZELPredictEngineEntry = ZELTypedEngineEntry<ZELModelPredictedValue, Handle, Open, Fetch, Free>;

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
