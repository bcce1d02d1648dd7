// An Oracle file that reaches the NBX layer by a path beside itself.
#include "../udf/zel_binding_support.h"
