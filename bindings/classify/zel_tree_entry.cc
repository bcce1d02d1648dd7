// bindings/classify/zel_tree_entry.cc
// The tree engine as an entry of the classification engine table.
#include "engines/tree/zel_tree_engine.h"
#include "bindings/classify/zel_classify_engine_entries.h"

const ZELClassifEngine zelTreeClassifEngine =
    ZELTypedEngineEntry<ZELModelPredictedClass, TreeScoringHandle, zelTreeClassifModelOpen,
                        zelTreeClassifModelFetch, zelTreeClassifModelFree>::engine;
