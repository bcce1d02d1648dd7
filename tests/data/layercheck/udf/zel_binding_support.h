// The NBX layer building on the bindings' engine table.
#include "bindings/common/zel_engine_table.h"
