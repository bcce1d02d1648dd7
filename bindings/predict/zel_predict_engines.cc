// bindings/predict/zel_predict_engines.cc
// The engines of the value-prediction libraries nbpredict and
// orapredict: the RBF engine (stored kind 16, old result family 6), the
// neural value-prediction engine (kind 18, family 7) and the regression
// engine (kinds 24 and 30, family 8).
#include "bindings/predict/zel_predict_engines.h"

#include "engines/predict/zel_neural_prediction_engine.h"
#include "engines/predict/zel_rbf_engine.h"
#include "engines/predict/zel_regression_engine.h"
#include "bindings/predict/zel_predict_engine_entries.h"

const ZELPredictEngines& zelPredictEngines() {
    static const ZELPredictEngines engines{&zelRbfPredictEngine,
                                           &zelNeuralPredictEngine,
                                           &zelRegressionPredictEngine,
                                           zelRBFPredictionImportResultFile,
                                           zelNeuralPredictionImportResultFile,
                                           zelRegressionImportResultFile};
    return engines;
}
