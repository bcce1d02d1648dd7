// engines/cluster/kohonen/zel_kohonen_engine.h
// The Kohonen clustering engine: scores rows against a neural clustering
// model, a PMML ClusteringModel whose trained Kohonen map travels as the
// serialised agent in the document's extension (model kind 13), and
// converts an old neural clustering result file with the agent appended
// into such a document.
//
// Open restores a SegmentationAgent through the clustering hooks
// (zel_kohonen_hooks.h), lays out the Import object for the model's inputs
// (the result's active continuous fields, then its active discrete ones),
// sets up a single-record feeder over them (blank or unparsable values are
// missing) and, when the model was trained with normalisation, a normalize
// filter over the feeder; the map then only assigns rows (applyMode 1). The
// normalization mode is the one restored with the agent (1 when its stream
// carries none). Open refuses, freeing what it built and leaving the
// caller's handle untouched: a text that does not parse (the parser's
// status), a document without a readable ClusteringModel (4405), a stream
// that fails, holds an unknown or an eleventh object, or lacks "Import" or
// "KMapNetwork" (4002), and a map whose input count differs from the Import
// object's input cells (4405). The statement's first row changes nothing.
//
// Fetch sets the row's values and scores them (zelNeuralClusteringScoreRecord
// of engines/neural/zel_neural_clustering_model.h): the winning unit and its
// score, the second unit and its score, and the confidence. It answers 0,
// the feeder's warning (1), or -2 with the record and the out-argument left
// as they were when the row cannot be set or the input chain delivers no
// record. Fetch allocates nothing.
//
// Every entry point runs under zelEngineGuard (engines/zel_engine_guard.h):
// a failure always leaves this call's message; nothing is thrown out.
// Threads: a handle, its agent, map, container and feeder belong to one
// statement on one thread; handles on different threads score at once.
#ifndef ZEL_KOHONEN_ENGINE_H
#define ZEL_KOHONEN_ENGINE_H

#include "kernel/results/zel_result_records.h"

class SegmentationAgent;
class ZELDSingleRecordFeeder;
class Import;
class KohonenMapNetwork;
struct ZELLangContext;

struct ZELNeuralClusteringHandle {
    SegmentationAgent* agent = nullptr;         // owned
    ZELDSingleRecordFeeder* feeder = nullptr;   // owned
    Import* import = nullptr;                   // the agent's
    KohonenMapNetwork* map = nullptr;           // the agent's
    ZELModelAssignedCluster result;             // refilled by every fetch
};

extern "C" {
[[nodiscard]] short zelNeuralClusteringModelOpen(const void* modelText, long byteLength, int reserved,
                                                 const char* firstRow, ZELLangContext* context,
                                                 ZELNeuralClusteringHandle** handle);
[[nodiscard]] short zelNeuralClusteringModelFetch(ZELNeuralClusteringHandle* handle, const char* rowString,
                                                  ZELModelAssignedCluster** record);
// Frees everything; a null handle does nothing. Always 1.
[[nodiscard]] short zelNeuralClusteringModelFree(ZELNeuralClusteringHandle* handle);
// Converts an old neural clustering result file with the agent appended into
// a PMML file, written as a whole (an existing file stays as it was on
// failure): the writer's status; -2 after 4405 when the old file cannot be
// read, after 4002 when its agent cannot be restored, after 2023 when the
// output cannot be written. A document that breaks the rule of every
// conversion (kernel/results/zel_old_result_import.h: 8686 to 8688, or the
// open's message) is refused with -2 and leaves no file.
[[nodiscard]] short zelNeuralClusteringImportResultFile(const char* inputPath, const char* outputPath);
}

#endif
