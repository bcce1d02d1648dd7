// libs/orasegment/zel_orasegment_engines.cc
// The engine table of the Oracle clustering library orasegment: the
// demographic clustering engine (stored kind 10, old result family 2) and
// the Kohonen clustering engine (kind 13, family 3). Both engines' opens
// leave null or a handle that their free takes.
#include "oracle/segment/zel_ora_segment_engines.h"

#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/zel_demo_clustering_engine.h"

namespace {

short demoOpen(const void* text, long byteLength, int reserved, const char* firstRow, ZELLangContext* context,
               void** handle) {
    ZELDemoClusteringHandle* demo = nullptr;
    const short status = zelDemoClusteringModelOpen(text, byteLength, reserved, firstRow, context, &demo);
    *handle = demo;
    return status;
}

short demoFetch(void* handle, const char* row, ZELModelAssignedCluster** result) {
    return zelDemoClusteringModelFetch(static_cast<ZELDemoClusteringHandle*>(handle), row, result);
}

short demoFree(void* handle) { return zelDemoClusteringModelFree(static_cast<ZELDemoClusteringHandle*>(handle)); }

const ZELOraSegmentEngine kDemographic{demoOpen, demoFetch, demoFree};

short kohonenOpen(const void* text, long byteLength, int reserved, const char* firstRow, ZELLangContext* context,
                  void** handle) {
    ZELNeuralClusteringHandle* kohonen = nullptr;
    const short status = zelNeuralClusteringModelOpen(text, byteLength, reserved, firstRow, context, &kohonen);
    *handle = kohonen;
    return status;
}

short kohonenFetch(void* handle, const char* row, ZELModelAssignedCluster** result) {
    return zelNeuralClusteringModelFetch(static_cast<ZELNeuralClusteringHandle*>(handle), row, result);
}

short kohonenFree(void* handle) {
    return zelNeuralClusteringModelFree(static_cast<ZELNeuralClusteringHandle*>(handle));
}

const ZELOraSegmentEngine kKohonen{kohonenOpen, kohonenFetch, kohonenFree};

}  // namespace

const ZELOraSegmentEngines& zelOraSegmentEngines() {
    static const ZELOraSegmentEngines engines{&kDemographic, &kKohonen, zelDemoClusteringImportResultFile,
                                              zelNeuralClusteringImportResultFile};
    return engines;
}
