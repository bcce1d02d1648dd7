// An Oracle file that reaches the NBX stand-in; a commented include is no include.
// #include "udf/zel_b.h"
#include "stored/zel_s.h"
#  include "platform/nbx/nbx_udf.h"
#include <udf/zel_apply.h>
#include <string>
