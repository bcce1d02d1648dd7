// libs/nbpredict/zel_predict_engines.cc
// The engine table of the NBX value-prediction library nbpredict. The
// regression engine (stored kinds 24 and 30, old result family 8) is linked;
// the RBF engine (kind 16, family 6) and the neural value-prediction engine
// (kind 18, family 7) are null entries until this build holds them, so that
// their models and old result files are refused with 38903.
#include "bindings/predict/zel_predict_engines.h"

#include "engines/predict/zel_regression_engine.h"
#include "libs/nbpredict/zel_predict_engine_entries.h"

const ZELPredictEngines& zelPredictEngines() {
    static const ZELPredictEngines engines{nullptr, nullptr, &zelRegressionPredictEngine,
                                           nullptr, nullptr, zelRegressionImportResultFile};
    return engines;
}
