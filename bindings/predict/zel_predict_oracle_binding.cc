// bindings/predict/zel_predict_oracle_binding.cc
// The Oracle binding of the value-prediction library orapredict: RBF, neural
// value prediction and regression models over the family's engine table; any
// other stored kind, a kind whose engine the build does not hold, and an old
// result file of another family, is refused with 20005.
#include "bindings/common/zel_oracle_binding.h"
#include "bindings/predict/zel_predict_engines.h"

const ZELOraFamilyBinding& zelOraBinding() { return zelOraFamilyBinding<ZELPredictFamily, 20005>; }
