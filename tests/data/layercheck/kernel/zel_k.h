// Two kernel headers that include each other, one of them reaching the
// Oracle layer through a stored-model header.
#include "kernel/zel_k2.h"
