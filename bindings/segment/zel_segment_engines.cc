// bindings/segment/zel_segment_engines.cc
// The engines of the clustering libraries nbsegment and orasegment: the demographic
// clustering engine (stored kind 10, old result family 2) and the Kohonen
// clustering engine (kind 13, family 3).
#include "bindings/segment/zel_segment_engines.h"

#include "bindings/segment/zel_segment_engine_entries.h"
#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/zel_demo_clustering_engine.h"

const ZELClusterEngines& zelClusterEngines() {
    static const ZELClusterEngines engines{&zelDemographicClusterEngine, &zelKohonenClusterEngine,
                                           zelDemoClusteringImportResultFile,
                                           zelNeuralClusteringImportResultFile};
    return engines;
}
