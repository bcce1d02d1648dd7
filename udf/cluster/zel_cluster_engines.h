// udf/cluster/zel_cluster_engines.h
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
#include "udf/zel_binding_support.h"

// The engine interface: statuses 0, 1 (warning), -2, -3. Open always writes
// *handle: the new handle on success; on failure either null or a handle
// that is good for free only. Fetch hands out the handle's result record.
// Free accepts every handle that open wrote, and null; its status is not
// read.
struct ZELClusterEngine {
    ZELEngineOpen open;
    short (*fetch)(void* handle, const char* row, ZELModelAssignedCluster** result);
    short (*free)(void* handle);
};

struct ZELClusterEngines {
    const ZELClusterEngine* demographic = nullptr;   // stored kind 10, engine kind 1
    const ZELClusterEngine* kohonen = nullptr;       // stored kind 13, engine kind 2
    ZELResultConverter convertDemographic = nullptr;   // old result family 2
    ZELResultConverter convertKohonen = nullptr;       // old result family 3
};

// This build's engines. Constant after load: safe from any thread.
const ZELClusterEngines& zelClusterEngines();

#endif
