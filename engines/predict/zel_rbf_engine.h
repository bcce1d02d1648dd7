// engines/predict/zel_rbf_engine.h
// The RBF prediction engine's entry points: RBF models (stored kind 16) held
// as PMML RBFModel text, and the conversion of old prediction result files.
//
// Open parses the model, builds the network and returns the handle through
// its last argument. A failed open reports its messages (3226 for a text
// that is no readable RBF model or a field the result lacks, 3233 for
// regions that form no tree, the reader's own messages before them), keeps
// nothing, leaves *handle null and returns the negative status; a
// successful one returns the network build's status.
//
// Fetch scores one row string into the handle's result record and hands out
// its address (valid until the next fetch or the free): the prediction plus
// the model's meanPredictedValue, and the id of the row's leaf region. A row
// with fewer than a quarter of its dimensions valued gets no value: DBL_MIN,
// region id 0, both flags 0, the text "Fetch - record is invalid" written
// through zelDiagnostic, and the feeder's status (0 or 1). A row the feeder
// refuses gives the same record and its negative status. The quantiles are
// never set (-1.0, flags 0). Fetch allocates nothing.
//
// Free accepts null and returns 0. Import reads an old prediction result
// file and writes it as a PMML RBFModel (16 significant digits); a failed
// read or write leaves no new file. No exception leaves an entry point
// (zelEngineGuard). A handle with its model, network and tree belongs to one
// statement and is used by one thread at a time.
#ifndef ZEL_RBF_ENGINE_H
#define ZEL_RBF_ENGINE_H

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/results/zel_result_records.h"

class ZELRBFModel;
class ZELRBFPredictor;
class ZELDSingleRecordFeeder;

struct ZELRBFPredictionHandle {
    ZELRBFPredictor* predictor = nullptr;      // owned
    ZELRBFModel* model = nullptr;              // owned
    ZELDSingleRecordFeeder* feeder = nullptr;  // owned
    ZELModelPredictedValue result;
};

extern "C" {
// modelText: the stored UTF-16 big-endian PMML text of byteLength bytes;
// reserved: 0 (the buffer id); firstRow: not used by this engine.
[[nodiscard]] __attribute__((visibility("default"))) short zelRBFPredictionModelOpen(
    const void* modelText, long byteLength, int reserved, const char* firstRow, ZELLangContext* context,
    ZELRBFPredictionHandle** handle);
[[nodiscard]] __attribute__((visibility("default"))) short zelRBFPredictionModelFetch(
    ZELRBFPredictionHandle* handle, const char* rowString, ZELModelPredictedValue** result);
__attribute__((visibility("default"))) short zelRBFPredictionModelFree(ZELRBFPredictionHandle* handle);
[[nodiscard]] __attribute__((visibility("default"))) short zelRBFPredictionImportResultFile(
    const char* oldResultFile, const char* pmmlFile);
}

#endif
