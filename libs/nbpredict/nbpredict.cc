// libs/nbpredict/nbpredict.cc
// The value-prediction library: the regression engine's entry points
// (engines/predict/zel_regression_engine.h), linked whole from zelpredict.
// Only the names listed in nbpredict.map are exported.
#include "engines/predict/zel_regression_engine.h"
