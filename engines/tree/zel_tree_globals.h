// engines/tree/zel_tree_globals.h
// Process-wide objects of the tree code that need its containers: the
// dictionary that gives each attribute name the position of its weight, and
// the weights. Made at library load (their bytes counted then) and released
// at unload. Written only by training runs (single-threaded by contract).
#ifndef ZEL_TREE_GLOBALS_H
#define ZEL_TREE_GLOBALS_H

#include "engines/tree/zel_tree_arrays.h"
#include "engines/tree/zel_tree_dictionary.h"

// 50 slots, load factor 0.8.
ValueDictionary& featureNameDictionary();
// Capacity 16, every slot and the default 1.0.
BoundedArray<float>& featureWeights();

#endif
