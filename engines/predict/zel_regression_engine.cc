// engines/predict/zel_regression_engine.cc
#include "engines/predict/zel_regression_engine.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "engines/predict/zel_regression_document.h"
#include "engines/predict/zel_regression_model.h"
#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_old_result_import.h"

namespace {

// Takes null and a handle whose model is still null, so it serves both as the deleter while a
// handle is being opened and as the body of zelRegressionModelFree. The handle struct has no
// destructor of its own, so the model must be deleted here, before the handle that holds its only
// pointer.
void deleteHandle(ZELRegressionHandle* handle) {
    if (handle == nullptr) return;
    delete handle->model;
    delete handle;
}

// The statistics code's out-of-memory message serves every entry point.
void reportMemory() {
    ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
}

// One entry record per guarded call: zelEngineGuard receives it together with the lambda that does
// the work, so each exported function has its own name and the shared memory message.
constexpr ZELEngineEntry kOpen{"zelRegressionModelOpen", ZEL_KERNEL, reportMemory};
constexpr ZELEngineEntry kFetch{"zelRegressionModelFetch", ZEL_KERNEL, reportMemory};
constexpr ZELEngineEntry kFree{"zelRegressionModelFree", ZEL_KERNEL, reportMemory};
constexpr ZELEngineEntry kImport{"zelRegressionImportResultFile", ZEL_KERNEL, reportMemory};

// Builds the handle in a local owner and hands it out only after the model has loaded, so any
// early return or exception frees everything and *handle stays null.
short openHandle(const void* modelText, long byteLength, ZELLangContext* context, ZELRegressionHandle** handle) {
    zelEngineFaultPoint("open");
    if (handle == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    *handle = nullptr;
    // The handle has its owner before the model is allocated: when that second allocation throws,
    // deleteHandle runs with a null model.
    auto built = std::unique_ptr<ZELRegressionHandle, void (*)(ZELRegressionHandle*)>(
        new ZELRegressionHandle(), deleteHandle);
    built->model = new ZELRegressionModel();
    ZELModelPredictedValue& r = built->result;
    // Start values. Fetch resets the predicted value and its flag before scoring each row; the
    // quantiles and the region id keep what is set here.
    r.predictedValue = 0.0;
    r.predictedValueSet = 1;
    r.lowerQuantile = r.upperQuantile = -1.0;
    r.lowerQuantileSet = r.upperQuantileSet = 0;
    r.regionId = -1;
    r.regionIdSet = 0;
    short status = 0;
    // The block's length is an unsigned int, so a longer text must be refused before the cast:
    // with 32 bits, 4294967296 would become 0. Loading a null block sends these cases through the
    // loader's own error path. A length of 0 is passed on to the parser.
    if (modelText == nullptr || byteLength < 0 || byteLength > static_cast<long>(UINT_MAX)) {
        status = built->model->load(nullptr, context);
    } else {
        ZELDMemData block{static_cast<const char*>(modelText), static_cast<unsigned int>(byteLength), nullptr};
        status = built->model->load(&block, context);
    }
    if (status != 0) return ZELMsg::exception(-2, ZEL_KERNEL, 7506);
    *handle = built.release();
    return 0;
}

}  // namespace

extern "C" short zelRegressionModelOpen(const void* modelText, long byteLength, int, const char*,
                                        ZELLangContext* context, ZELRegressionHandle** handle) {
    return zelEngineGuard(kOpen, [&] { return openHandle(modelText, byteLength, context, handle); });
}

extern "C" short zelRegressionModelOpenDefault(const void* modelText, long byteLength, int reserved,
                                               const char* firstRow, ZELRegressionHandle** handle) {
    // Goes through the full entry point, so the guard and the handle checks there apply here too.
    return zelRegressionModelOpen(modelText, byteLength, reserved, firstRow, nullptr, handle);
}

extern "C" short zelRegressionModelFetch(ZELRegressionHandle* handle, const char* rowString,
                                         ZELModelPredictedValue** result) {
    if (handle == nullptr || handle->model == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    ZELModelPredictedValue& r = handle->result;
    if (result != nullptr) *result = &r;
    // The record is cleared before scoring starts, so if scoring throws, the caller finds no value
    // instead of the previous row's prediction.
    r.predictedValue = DBL_MIN;
    r.predictedValueSet = 0;
    return zelEngineGuard(kFetch, [&]() -> short {
        zelEngineFaultPoint("fetch");
        double v = handle->model->score(rowString);
        r.predictedValue = v;
        // DBL_MIN is score's mark for no prediction; it is the smallest positive normal double, so
        // 0.0 and negative predictions still count as set. A NaN stays in the record but its flag
        // is 0.
        r.predictedValueSet = (v == DBL_MIN || std::isnan(v)) ? 0 : 1;
        return 0;
    });
}

extern "C" short zelRegressionModelFree(ZELRegressionHandle* handle) {
    return zelEngineGuard(kFree, [&]() -> short {
        deleteHandle(handle);
        return 0;
    });
}

extern "C" short zelRegressionImportResultFile(const char* inputPath, const char* outputPath) {
    return zelEngineGuard(kImport, [&]() -> short {
        zelEngineFaultPoint("convert");
        ZELRegressionDocument document;
        if (document.readResultFile(inputPath) != 0) return -2;
        // The first callback writes the document, turning any non-zero status into -2; the second
        // opens the converted text with this engine's own open and free, so a file is accepted
        // only if it can be loaded for scoring.
        return zelConvertOldResult(
            inputPath, outputPath,
            [&](const char* path) { return document.writePMML(path) != 0 ? short{-2} : short{0}; },
            [](const std::string& text) {
                return zelOpenConvertedDocument<ZELRegressionHandle>(text, zelRegressionModelOpen,
                                                                     zelRegressionModelFree);
            });
    });
}
