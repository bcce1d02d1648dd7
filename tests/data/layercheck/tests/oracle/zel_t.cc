// Tests may include both layers.
#include "udf/zel_binding.h"
#include "oracle/zel_ora_binding.h"
