// udf/classify/zel_classif_engines.cc
// The engines of the NBX classification library nbclassify. The neural
// classification engine is not part of this build: a stored model of kind 7
// is refused with 38902, as any kind the library does not score.
#include "udf/classify/zel_classif_engines.h"

const ZELClassifEngines& zelClassifEngines() {
    static const ZELClassifEngines engines{};
    return engines;
}
