// kernel/params/zel_classification_parameters.h
// Settings shared by the classification algorithms, filled by the parameter
// reader. Parameter reads and resets are single-threaded by contract; the
// statics that scoring threads read are atomic.
#ifndef ZEL_CLASSIFICATION_PARAMETERS_H
#define ZEL_CLASSIFICATION_PARAMETERS_H

#include <atomic>

#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELClassificationParameters {
public:
    // The "input-result-file" entry, owned by the holder; null at load and
    // after a reset. The neural classification agent names it when a network
    // stream cannot be restored.
    static std::atomic<char*> pcvInputResultFile;
};

#endif
