// libs/nbsegment/zel_kohonen_entry.cc
// The Kohonen clustering engine as an entry of the clustering engine table.
#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "libs/nbsegment/zel_cluster_engine_entries.h"

namespace {

short kohonenOpen(const void* text, long byteLength, int reserved, const char* firstRow, ZELLangContext* context,
                  void** handle) {
    ZELNeuralClusteringHandle* kohonen = nullptr;
    // The engine's own names say neural clustering where this entry says Kohonen; both mean the
    // engine included above. Its handle type is not interchangeable with the demographic engine's,
    // though both travel as void*.
    short status = zelNeuralClusteringModelOpen(text, byteLength, reserved, firstRow, context, &kohonen);
    *handle = kohonen;
    return status;
}

short kohonenFetch(void* handle, const char* row, ZELModelAssignedCluster** result) {
    return zelNeuralClusteringModelFetch(static_cast<ZELNeuralClusteringHandle*>(handle), row, result);
}

short kohonenFree(void* handle) {
    // The handle is passed on as it came, null included, and the engine's status is returned.
    return zelNeuralClusteringModelFree(static_cast<ZELNeuralClusteringHandle*>(handle));
}

}  // namespace

const ZELClusterEngine zelKohonenClusterEngine{kohonenOpen, kohonenFetch, kohonenFree};
