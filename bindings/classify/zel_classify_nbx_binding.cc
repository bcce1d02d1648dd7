// bindings/classify/zel_classify_nbx_binding.cc
// The NBX binding of the classification library nbclassify: tree and neural
// classification models over the family's engine table; any other stored
// kind, and an old result file of another family, is refused with 38902.
#include "bindings/classify/zel_classify_engines.h"
#include "bindings/common/zel_nbx_binding.h"

const ZELNbxFamilyBinding& zelNbxBinding() { return zelNbxFamilyBinding<ZELClassifyFamily, 38902>; }
