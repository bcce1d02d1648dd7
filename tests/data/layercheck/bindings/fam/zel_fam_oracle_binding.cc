// A family's Oracle binding that reaches the NBX layer.
#include "bindings/fam/zel_fam_engines.h"
#include "udf/zel_binding.h"
