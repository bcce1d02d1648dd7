// libs/nbpredict/nbpredict.cc
// The value-prediction library: the NBX layer's udf_* functions over the
// value-prediction binding (bindings/predict/), and the engines' entry
// points, linked whole: the regression engine from zelpredict
// (engines/predict/zel_regression_engine.h). Only the names listed in
// nbpredict.map are exported.
#include "engines/predict/zel_regression_engine.h"
