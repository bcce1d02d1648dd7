// libs/nbsegment/zel_demographic_entry.cc
// The demographic clustering engine as an entry of the clustering engine table.
#include "engines/cluster/zel_demo_clustering_engine.h"
#include "libs/nbsegment/zel_cluster_engine_entries.h"

namespace {

short demographicOpen(const void* text, long byteLength, int reserved, const char* firstRow,
                      ZELLangContext* context, void** handle) {
    ZELDemoClusteringHandle* demographic = nullptr;
    short status = zelDemoClusteringModelOpen(text, byteLength, reserved, firstRow, context, &demographic);
    *handle = demographic;
    return status;
}

// The engine's status and result pass straight through; nothing is checked or copied here, so the
// handle must be one that demographicOpen stored.
short demographicFetch(void* handle, const char* row, ZELModelAssignedCluster** result) {
    return zelDemoClusteringModelFetch(static_cast<ZELDemoClusteringHandle*>(handle), row, result);
}

short demographicFree(void* handle) {
    return zelDemoClusteringModelFree(static_cast<ZELDemoClusteringHandle*>(handle));
}

}  // namespace

// The three functions are in an unnamed namespace, so other source files reach them only through
// this object and its function pointers.
const ZELClusterEngine zelDemographicClusterEngine{demographicOpen, demographicFetch, demographicFree};
