// bindings/segment/zel_segment_oracle_binding.cc
// The Oracle binding of the clustering library orasegment: demographic and
// Kohonen clustering models over the family's engine table; any other stored
// kind, a kind whose engine the build does not hold, and an old result file
// of another family, is refused with 20003.
#include "bindings/common/zel_oracle_binding.h"
#include "bindings/segment/zel_segment_engines.h"

const ZELOraFamilyBinding& zelOraBinding() { return zelOraFamilyBinding<ZELSegmentFamily, 20003>; }
