// The NBX binding: the NBX layer and its stand-in are its own.
#include "bindings/common/zel_engine_table.h"
#include "udf/zel_apply_scratchpad.h"
#include "platform/nbx/nbx_udf.h"
