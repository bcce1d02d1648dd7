// libs/nbclassify/nbclassify.cc
// The classification library: the tree engine's entry points, linked whole
// from zeltree (engines/tree/zel_tree_engine.h). Only the names listed in
// nbclassify.map are exported.
#include "engines/tree/zel_tree_engine.h"
