// An NBX file that reaches the Oracle layer.
#include "udf/zel_b.h"
#include "oracle/zel_ora_context.h"
