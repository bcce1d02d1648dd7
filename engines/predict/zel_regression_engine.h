// engines/predict/zel_regression_engine.h
// The regression engine's entry points: linear and stepwise polynomial
// regression models (stored kinds 24 and 30) held as PMML RegressionModel
// text.
//
// Open parses the model once per statement and builds the handle; a failed
// open reports its messages (7219, or the loader's message and 7506), keeps
// nothing, leaves *handle null and returns -2. Fetch scores one row string
// into the handle's result record and hands out its address (valid until the
// next fetch or the free); a row without any usable value gives
// predictedValue DBL_MIN with predictedValueSet 0 and status 0. The quantiles
// and the region id are never set. Free accepts null and returns 0.
// No exception leaves an entry point. A handle belongs to one statement and
// is used by one thread at a time; handles of different statements score
// concurrently.
#ifndef ZEL_REGRESSION_ENGINE_H
#define ZEL_REGRESSION_ENGINE_H

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/results/zel_result_records.h"

class ZELRegressionModel;

struct ZELRegressionHandle {
    ZELRegressionModel* model = nullptr;   // owned
    ZELModelPredictedValue result;
};

extern "C" {
// modelText: the stored UTF-16 big-endian PMML text of byteLength bytes;
// reserved: 0; firstRow: not used by this engine.
__attribute__((visibility("default"))) short zelRegressionModelOpen(
    const void* modelText, long byteLength, int reserved, const char* firstRow, ZELLangContext* context,
    ZELRegressionHandle** handle);
// The same without a language context.
__attribute__((visibility("default"))) short zelRegressionModelOpenDefault(
    const void* modelText, long byteLength, int reserved, const char* firstRow, ZELRegressionHandle** handle);
__attribute__((visibility("default"))) short zelRegressionModelFetch(
    ZELRegressionHandle* handle, const char* rowString, ZELModelPredictedValue** result);
__attribute__((visibility("default"))) short zelRegressionModelFree(ZELRegressionHandle* handle);
// Converts an old linear or polynomial regression training result
// (inputPath) into a PMML RegressionModel file (outputPath, replaced whole).
// 0, or -2 after the reader's or the writer's messages; a warning of the
// reader (its polynomial fit) also gives -2, and no file is written then.
// A written document that breaks the rule of every conversion
// (kernel/results/zel_old_result_import.h: 8686 to 8688, or the open's
// message) is refused with -2 and leaves no file.
__attribute__((visibility("default"))) short zelRegressionImportResultFile(const char* inputPath,
                                                                           const char* outputPath);
}

#endif
