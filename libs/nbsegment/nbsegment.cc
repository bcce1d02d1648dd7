// libs/nbsegment/nbsegment.cc
// The clustering library: the entry points of the demographic clustering
// engine (engines/cluster/zel_demo_clustering_engine.h, linked whole from
// zelcluster) and of the Kohonen clustering engine
// (engines/cluster/kohonen/zel_kohonen_engine.h, from zelkohonen). The NBX
// layer's functions join it with the clustering binding.
#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/zel_demo_clustering_engine.h"
