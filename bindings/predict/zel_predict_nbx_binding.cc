// bindings/predict/zel_predict_nbx_binding.cc
// The NBX binding of the value-prediction library nbpredict: RBF, neural
// value prediction and regression models over the family's engine table;
// any other stored kind, and an old result file of another family, is
// refused with 38903.
#include "bindings/common/zel_nbx_binding.h"
#include "bindings/predict/zel_predict_engines.h"

const ZELNbxFamilyBinding& zelNbxBinding() { return zelNbxFamilyBinding<ZELPredictFamily, 38903>; }
