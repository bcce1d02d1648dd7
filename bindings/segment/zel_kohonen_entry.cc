// bindings/segment/zel_kohonen_entry.cc
// The Kohonen clustering engine as an entry of the clustering engine table.
#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "bindings/segment/zel_segment_engine_entries.h"

const ZELClusterEngine zelKohonenClusterEngine =
    ZELTypedEngineEntry<ZELModelAssignedCluster, ZELNeuralClusteringHandle, zelNeuralClusteringModelOpen,
                        zelNeuralClusteringModelFetch, zelNeuralClusteringModelFree>::engine;
