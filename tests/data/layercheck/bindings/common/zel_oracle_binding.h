// The Oracle binding: the Oracle layer and its stand-in are its own.
#include "bindings/common/zel_engine_table.h"
#include "oracle/zel_ora_binding.h"
#include "platform/oci/oci_extproc.h"
