// An Oracle file that reaches the NBX layer through the NBX binding.
#include "bindings/common/zel_nbx_binding.h"
