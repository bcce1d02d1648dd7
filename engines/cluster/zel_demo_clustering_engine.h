// engines/cluster/zel_demo_clustering_engine.h
// The demographic clustering engine's entry points: open a stored PMML
// ClusteringModel (distribution based), score row strings with it, free it.
//
// Open parses and loads the model into a kernel (application mode) and sets
// up a single-record feeder over its active fields: categorical, then
// discrete numeric, then continuous. It refuses (negative status, no
// handle, nothing left behind) a text that is not PMML or holds no
// ClusteringModel (3112), a field whose similarity matrix would hold more
// than 10,000 values (3150), and a cluster that cannot be built. Warnings
// (3148 and 3106 for computed distance units, 3146 for a large matrix)
// give status 1 and a handle.
//
// Fetch sets the row's values into the model's fields and scores them:
// the best and the second cluster (positions in the model's cluster list,
// from 0), their scores and the confidence. With threshold 0.5 the
// confidence is 0.5 + score1 - score2: 1 when both scores are equal to the
// extremes and up to 1.5 for weights that are not negative, so it is not
// a probability. A record whose fields are all missing, invalid or unknown
// gets no cluster (every flag 0) and status 0. The record belongs to the
// handle and is valid until the next fetch or the free; a failed fetch
// stores null through its out-argument. Fetch allocates nothing.
//
// Statuses: 0, 1 (warning), -2 (error), -3 (severe). No exception leaves an
// entry point: memory exhaustion becomes -2 with message 1003.
//
// Threads: each statement has its own handle, used by one thread at a time;
// the handle owns everything that fetch writes. Open installs no
// new-handler and reads no process-wide setting.
#ifndef ZEL_DEMO_CLUSTERING_ENGINE_H
#define ZEL_DEMO_CLUSTERING_ENGINE_H

#include "kernel/results/zel_result_records.h"

class ZELDemoClusteringKernel;
class ZELDSingleRecordFeeder;
class ZELDClusteringResult;
struct ZELLangContext;

struct ZELDemoClusteringHandle {
    ZELDemoClusteringKernel* kernel;     // owned
    ZELDSingleRecordFeeder* feeder;      // owned
    ZELDClusteringResult* result;        // owned; owns the model's fields
    ZELModelAssignedCluster* lastAssignment;   // owned; refilled by every fetch
};

extern "C" {
short zelDemoClusteringModelOpen(const void* modelText, long byteLength, int reserved, const char* firstRow,
                                 ZELLangContext* context, ZELDemoClusteringHandle** handle);
short zelDemoClusteringModelFetch(ZELDemoClusteringHandle* handle, const char* rowString,
                                  ZELModelAssignedCluster** result);
// 0, or -2 for a null handle.
short zelDemoClusteringModelFree(ZELDemoClusteringHandle* handle);
}

#endif
