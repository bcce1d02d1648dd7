#include "kernel/zel_k.h"
#include "stored/zel_s.h"
