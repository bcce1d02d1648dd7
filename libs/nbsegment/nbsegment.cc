// libs/nbsegment/nbsegment.cc
// The clustering library: the entry points of the demographic clustering
// engine (engines/cluster/zel_demo_clustering_engine.h, linked whole from
// zelcluster) and of the Kohonen clustering engine
// (engines/cluster/kohonen/zel_kohonen_engine.h, from zelkohonen), and the
// NBX layer's udf_* functions over the clustering binding (bindings/segment/).
// Only the names listed in nbsegment.map are exported.
#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/zel_demo_clustering_engine.h"
