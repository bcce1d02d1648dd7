// The engine table's pieces, which know no database.
#include "kernel/results/zel_result_records.h"
#include "stored/zel_result_string.h"
