// libs/nbpredict/zel_regression_entry.cc
// The regression engine as an entry of the value-prediction engine table.
#include "engines/predict/zel_regression_engine.h"
#include "libs/nbpredict/zel_predict_engine_entries.h"

namespace {

short regressionOpen(const void* text, long byteLength, int reserved, const char* firstRow,
                     ZELLangContext* context, void** handle) {
    ZELRegressionHandle* regression = nullptr;
    // The status doesn't stop the copy that follows: the caller's slot is written after a failed
    // open too, so it never keeps an earlier value.
    short status = zelRegressionModelOpen(text, byteLength, reserved, firstRow, context, &regression);
    *handle = regression;
    return status;
}

short regressionFetch(void* handle, const char* row, ZELModelPredictedValue** result) {
    // The cast holds only for a handle that regressionOpen stored; one from another engine's open
    // would compile here and be misread.
    return zelRegressionModelFetch(static_cast<ZELRegressionHandle*>(handle), row, result);
}

short regressionFree(void* handle) {
    return zelRegressionModelFree(static_cast<ZELRegressionHandle*>(handle));
}

}  // namespace

const ZELPredictEngine zelRegressionPredictEngine{regressionOpen, regressionFetch, regressionFree};
