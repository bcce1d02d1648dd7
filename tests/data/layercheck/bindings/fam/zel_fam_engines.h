// An engine table, shared by both layers, that reaches one.
#include "kernel/results/zel_result_records.h"
#include "udf/zel_binding_support.h"
