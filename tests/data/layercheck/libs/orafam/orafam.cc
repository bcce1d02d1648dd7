// An Oracle library that reaches the NBX runner.
#include "oracle/zel_ora_binding.h"
#include "tools/nbxrun/nbxrun_log.h"
