// bindings/segment/zel_segment_engine_entries.h
// Each engine of the clustering libraries as an entry of the engine table
// (bindings/segment/zel_segment_engines.h), one source file per engine, so
// that test programs that define a table of their own take in the real
// engines they need.
#ifndef ZEL_SEGMENT_ENGINE_ENTRIES_H
#define ZEL_SEGMENT_ENGINE_ENTRIES_H

#include "bindings/segment/zel_segment_engines.h"

// The demographic clustering engine (engines/cluster/zel_demo_clustering_engine.h):
// stored kind 10. Its open leaves null when it fails.
extern const ZELClusterEngine zelDemographicClusterEngine;

// The Kohonen clustering engine (engines/cluster/kohonen/zel_kohonen_engine.h):
// stored kind 13. Its open leaves null when it fails.
extern const ZELClusterEngine zelKohonenClusterEngine;

#endif
