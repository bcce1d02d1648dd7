// bindings/classify/zel_classify_engines.cc
// The engines of the classification libraries nbclassify and oraclassify:
// the tree engine (stored kind 4, old result family 4) and the neural
// classification engine (kind 7, family 5). Both opens leave what the
// table's contract allows (bindings/common/zel_engine_table.h).
#include "bindings/classify/zel_classify_engines.h"

#include "bindings/classify/zel_classify_engine_entries.h"
#include "engines/neural/zel_neural_classification.h"
#include "engines/tree/zel_tree_engine.h"

const ZELClassifEngines& zelClassifEngines() {
    static const ZELClassifEngines engines{&zelTreeClassifEngine, &zelNeuralClassifEngine,
                                           zelTreeClassConvertV6XML, zelNeuralClassifImportResultFile};
    return engines;
}
