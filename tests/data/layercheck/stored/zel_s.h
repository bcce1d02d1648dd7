// The stored models, shared by both layers, reaching one.
#include "oracle/zel_ora_errors.h"
