// bindings/classify/zel_classify_engine_entries.h
// Each engine of the classification libraries as an entry of the engine
// table (bindings/classify/zel_classify_engines.h), one source file per
// engine, so that test programs that define a table of their own take in
// the real engines they need.
#ifndef ZEL_CLASSIFY_ENGINE_ENTRIES_H
#define ZEL_CLASSIFY_ENGINE_ENTRIES_H

#include "bindings/classify/zel_classify_engines.h"

// The tree engine (engines/tree/zel_tree_engine.h): stored kind 4. Its open
// leaves its handle out when it fails.
extern const ZELClassifEngine zelTreeClassifEngine;

// The neural classification engine
// (engines/neural/zel_neural_classification.h): stored kind 7. Its open
// frees its handle and leaves null when it fails.
extern const ZELClassifEngine zelNeuralClassifEngine;

#endif
