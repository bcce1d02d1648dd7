// bindings/classify/zel_classify_oracle_binding.cc
// The Oracle binding of the classification library oraclassify: tree and
// neural classification models over the family's engine table; any other
// stored kind, a kind whose engine the build does not hold, and an old
// result file of another family, is refused with 20004.
#include "bindings/classify/zel_classify_engines.h"
#include "bindings/common/zel_oracle_binding.h"

const ZELOraFamilyBinding& zelOraBinding() { return zelOraFamilyBinding<ZELClassifyFamily, 20004>; }
