// libs/nbpredict/nbpredict.cc
// The value-prediction library: the entry points of the regression engine
// (engines/predict/zel_regression_engine.h) and of the RBF engine
// (engines/predict/zel_rbf_engine.h), linked whole from zelpredict.
// Only the names listed in nbpredict.map are exported.
#include "engines/predict/zel_rbf_engine.h"
#include "engines/predict/zel_regression_engine.h"
