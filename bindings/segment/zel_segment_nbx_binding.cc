// bindings/segment/zel_segment_nbx_binding.cc
// The NBX binding of the clustering library nbsegment: demographic and
// Kohonen clustering models over the family's engine table; any other stored
// kind, and an old result file of another family, is refused with 38901.
#include "bindings/common/zel_nbx_binding.h"
#include "bindings/segment/zel_segment_engines.h"

const ZELNbxFamilyBinding& zelNbxBinding() { return zelNbxFamilyBinding<ZELSegmentFamily, 38901>; }
