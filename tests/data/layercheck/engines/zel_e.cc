// A folder of neither layer may include either.
#include "udf/zel_binding.h"
#include "oracle/zel_ora_binding.h"
