#include "kernel/params/zel_classification_parameters.h"

std::atomic<char*> ZELClassificationParameters::pcvInputResultFile{nullptr};
