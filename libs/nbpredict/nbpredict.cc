// libs/nbpredict/nbpredict.cc
// The value-prediction library: the NBX layer's udf_* functions over the
// value-prediction binding (bindings/predict/), and the engines' entry
// points, linked whole from zelpredict: the regression engine
// (engines/predict/zel_regression_engine.h), the RBF engine
// (engines/predict/zel_rbf_engine.h) and the neural prediction engine
// (engines/predict/zel_neural_prediction_engine.h). Only the names listed in
// nbpredict.map are exported.
#include "engines/predict/zel_neural_prediction_engine.h"
#include "engines/predict/zel_rbf_engine.h"
#include "engines/predict/zel_regression_engine.h"
