// A family's engine table that reaches the Oracle binding.
#include "bindings/common/zel_engine_table.h"
#include "bindings/common/zel_oracle_binding.h"
