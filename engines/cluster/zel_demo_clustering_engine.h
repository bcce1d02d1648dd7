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
// Converts an old demographic clustering result file (versions 1.0 to 6.2,
// with the value-similarity part of 6.2 files) into a PMML ClusteringModel
// at outputPath: the clusters that hold records, named by their position
// in the file, their statistics, Condorcet values and centres, the field
// weights, distance units, weighting types and value similarity matrices.
// The output is written whole or not at all (an existing file stays as it
// was on failure). 0; 1 with the file written for a warning (3149 for a
// version before 6.2, 3147 for a file without distance units); -2 for a
// file that cannot be read (2038, 3112) or an output that cannot be
// written (2023 with the path). A written document that breaks the rule of
// every conversion (kernel/results/zel_old_result_import.h: 8686 to 8688, or
// the open's message) is refused with -2 and leaves no file at outputPath.
short zelDemoClusteringImportResultFile(const char* resultFile, const char* outputPath);
}

#endif
