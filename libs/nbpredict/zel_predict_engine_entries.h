// libs/nbpredict/zel_predict_engine_entries.h
// Each engine of the value-prediction library as an entry of the engine
// table (bindings/predict/zel_predict_engines.h), one source file per engine,
// so that test programs that define a table of their own take in the real
// engines they need.
#ifndef ZEL_PREDICT_ENGINE_ENTRIES_H
#define ZEL_PREDICT_ENGINE_ENTRIES_H

#include "bindings/predict/zel_predict_engines.h"

// The regression engine (engines/predict/zel_regression_engine.h): stored
// kinds 24 and 30. Its open leaves null when it fails.
extern const ZELPredictEngine zelRegressionPredictEngine;
// The RBF prediction engine (engines/predict/zel_rbf_engine.h): stored kind
// 16. Its open leaves null when it fails.
extern const ZELPredictEngine zelRbfPredictEngine;
// The neural value-prediction engine
// (engines/predict/zel_neural_prediction_engine.h): stored kind 18. Its open
// leaves null when it fails.
extern const ZELPredictEngine zelNeuralPredictEngine;

#endif
