// libs/nbsegment/nbsegment.cc
// The clustering library: the demographic clustering engine's entry points
// (engines/cluster/zel_demo_clustering_engine.h), linked whole from
// zelcluster. The NBX layer's functions join it with the clustering binding.
#include "engines/cluster/zel_demo_clustering_engine.h"
