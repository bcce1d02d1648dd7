// bindings/segment/zel_demographic_entry.cc
// The demographic clustering engine as an entry of the clustering engine table.
#include "engines/cluster/zel_demo_clustering_engine.h"
#include "bindings/segment/zel_segment_engine_entries.h"

const ZELClusterEngine zelDemographicClusterEngine =
    ZELTypedEngineEntry<ZELModelAssignedCluster, ZELDemoClusteringHandle, zelDemoClusteringModelOpen,
                        zelDemoClusteringModelFetch, zelDemoClusteringModelFree>::engine;
