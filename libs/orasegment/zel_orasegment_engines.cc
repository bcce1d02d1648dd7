// libs/orasegment/zel_orasegment_engines.cc
// The engine table of the Oracle clustering library orasegment: the
// demographic clustering engine (stored kind 10, old result family 2) and
// the Kohonen clustering engine (kind 13, family 3). The entries are
// nbsegment's, one source file per engine (libs/nbsegment/zel_*_entry.cc).
#include "udf/cluster/zel_cluster_engines.h"

#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/zel_demo_clustering_engine.h"
#include "libs/nbsegment/zel_cluster_engine_entries.h"

const ZELClusterEngines& zelClusterEngines() {
    static const ZELClusterEngines engines{&zelDemographicClusterEngine, &zelKohonenClusterEngine,
                                           zelDemoClusteringImportResultFile,
                                           zelNeuralClusteringImportResultFile};
    return engines;
}
