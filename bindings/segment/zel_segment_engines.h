// bindings/segment/zel_segment_engines.h
// The clustering family's engine table: demographic clustering models
// (stored kind 10) and Kohonen clustering models (stored kind 13), their
// engines and their converters of old result files (families 2 and 3). Both
// the NBX library nbsegment and the Oracle library orasegment read it. The
// engines are defined once per build (bindings/segment/zel_segment_engines.cc,
// one entry file per engine); a test program may define its own. An engine
// that a build does not hold is a null entry: a stored model of its kind,
// and an old result file of its family, are then refused like any kind the
// library does not score.
#ifndef ZEL_SEGMENT_ENGINES_H
#define ZEL_SEGMENT_ENGINES_H

#include "bindings/common/zel_engine_table.h"
#include "kernel/results/zel_result_type.h"

// The engine interface over the assigned cluster.
using ZELClusterEngine = ZELTableEngine<ZELModelAssignedCluster>;

struct ZELClusterEngines {
    using Record = ZELModelAssignedCluster;
    const ZELClusterEngine* demographic = nullptr;
    const ZELClusterEngine* kohonen = nullptr;
    ZELResultConverter convertDemographic = nullptr;
    ZELResultConverter convertKohonen = nullptr;
};

// This build's engines. Constant after load: safe from any thread.
const ZELClusterEngines& zelClusterEngines();

struct ZELSegmentFamily : ZELFamily<ZELClusterEngines, zelClusterEngines> {
    static constexpr ZELEngineRow<Engines> rows[] = {
        {ZEL_DEMOGRAPHIC_CLUSTERING_RESULT, 1, ZELHandleSlot::demographic, &Engines::demographic,
         ZELDResTypeCheck::ZEL_DEMOGRAPHIC_CLUSTERING_FILE, &Engines::convertDemographic},
        {ZEL_NEURAL_CLUSTERING_RESULT, 2, ZELHandleSlot::kohonen, &Engines::kohonen,
         ZELDResTypeCheck::ZEL_NEURAL_CLUSTERING_FILE, &Engines::convertKohonen},
    };
};

#endif
