// bindings/segment/zel_segment_engines.h
// The engines that the clustering library's binding dispatches to, as a
// table of entry points. The table is defined once per build: the shared
// library nbsegment defines it over the engines it holds
// (libs/nbsegment/zel_cluster_engines.cc); a test program may define its
// own. An engine that a build does not hold is a null entry: a stored model
// of its kind, and an old result file of its family, are then refused with
// 38901 like any kind this library does not score.
#ifndef ZEL_CLUSTER_ENGINES_H
#define ZEL_CLUSTER_ENGINES_H

#include "kernel/results/zel_result_records.h"
#include "kernel/results/zel_result_type.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_engine_entry.h"

// The engine interface (udf/zel_engine_entry.h) over the assigned cluster.
using ZELClusterEngine = ZELTableEngine<ZELModelAssignedCluster>;

struct ZELClusterEngines {
    const ZELClusterEngine* demographic = nullptr;   // stored kind 10, engine kind 1
    const ZELClusterEngine* kohonen = nullptr;       // stored kind 13, engine kind 2
    ZELResultConverter convertDemographic = nullptr;   // old result family 2
    ZELResultConverter convertKohonen = nullptr;       // old result family 3

    // The converter of an old result family; null for any other family.
    ZELResultConverter converterOf(int family) const {
        return zelConverterOf(family, {{ZELDResTypeCheck::ZEL_DEMOGRAPHIC_CLUSTERING_FILE, convertDemographic},
                               {ZELDResTypeCheck::ZEL_NEURAL_CLUSTERING_FILE, convertKohonen}});
    }
};

// This build's engines. Constant after load: safe from any thread.
const ZELClusterEngines& zelClusterEngines();

#endif
