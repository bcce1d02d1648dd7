// An engine that reaches the NBX layer's messages.
#include "kernel/foundation/zel_status.h"
#include "udf/zel_udf_messages.h"
