// oracle/segment/zel_ora_segment_engines.h
// The engines that the Oracle clustering library's binding dispatches to, as
// a table of entry points. The table is defined once per build: the shared
// library orasegment defines it over the engines it holds
// (libs/orasegment/zel_orasegment_engines.cc); a test program may define its
// own. An engine that a build does not hold is a null entry: a stored model
// of its kind, and an old result file of its family, are then refused with
// 20003 like any kind this library does not score.
#ifndef ZEL_ORA_SEGMENT_ENGINES_H
#define ZEL_ORA_SEGMENT_ENGINES_H

#include "kernel/results/zel_result_records.h"
#include "oracle/zel_ora_binding.h"

struct ZELLangContext;

// The engine interface: statuses 0, 1 (warning), -2, -3. Open always writes
// *handle: the new handle on success; on failure null or a handle that is
// good for free only. Fetch hands out the handle's result record. Free
// accepts every handle that open wrote, and null; its status is not read.
struct ZELOraSegmentEngine {
    short (*open)(const void* modelText, long byteLength, int reserved, const char* firstRow,
                  ZELLangContext* context, void** handle);
    short (*fetch)(void* handle, const char* row, ZELModelAssignedCluster** result);
    short (*free)(void* handle);
};

struct ZELOraSegmentEngines {
    const ZELOraSegmentEngine* demographic = nullptr;   // stored kind 10
    const ZELOraSegmentEngine* kohonen = nullptr;       // stored kind 13
    ZELOraResultImport convertDemographic = nullptr;    // old result family 2
    ZELOraResultImport convertKohonen = nullptr;        // old result family 3
};

// This build's engines. Constant after load: safe from any thread.
const ZELOraSegmentEngines& zelOraSegmentEngines();

#endif
