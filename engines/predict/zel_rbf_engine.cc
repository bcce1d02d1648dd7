// engines/predict/zel_rbf_engine.cc
#include "engines/predict/zel_rbf_engine.h"

#include <cfloat>
#include <climits>
#include <fstream>
#include <memory>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"
#include "engines/predict/zel_rbf_predictor.h"
#include "engines/zel_engine_guard.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_old_result_import.h"
#include "kernel/results/zel_prediction_result.h"

namespace {

// Offers the C entry points that open, score with and free an RBF model, and one that converts an
// old result file. Open builds a model, a predictor and a feeder and moves them into one handle.
// Fetch passes a row to the feeder, lets the network predict and fills the handle's result record,
// which the next Fetch overwrites. Import reads the old file, moves its offset if needed and gives
// the conversion a writer and an opener. The entry points run their work inside zelEngineGuard.
constexpr ZELEngineEntry kOpen{"zelRBFPredictionModelOpen", ZEL_KERNEL, nullptr};
constexpr ZELEngineEntry kFetch{"zelRBFPredictionModelFetch", ZEL_KERNEL, nullptr};
constexpr ZELEngineEntry kFree{"zelRBFPredictionModelFree", ZEL_KERNEL, nullptr};
constexpr ZELEngineEntry kImport{"zelRBFPredictionImportResultFile", ZEL_KERNEL, nullptr};

// Puts the record into the state without a prediction, so nothing from an earlier row can remain.
// Callers tell this state from a real value by the set flags, not by the number.
void setNoValue(ZELModelPredictedValue& r) {
    r.predictedValue = DBL_MIN;
    r.predictedValueSet = 0;
    r.regionId = 0;
    r.regionIdSet = 0;
    r.lowerQuantile = r.upperQuantile = -1.0;
    r.lowerQuantileSet = r.upperQuantileSet = 0;
}

// A version 2.0 file keeps the target's offset in its root region (the
// first region whose parent reads 0) and has no mean predicted value; a
// PMML model carries the offset only as meanPredictedValue, so the
// conversion puts it there and the model scores as the old file did.
void keepVersion20Offset(ZELDPredictionResult& result) {
    if (result.version != 2.0 || result.partitions == nullptr) return;
    for (long i = 0; i < result.partitions->size(); ++i) {
        const auto* region = static_cast<const ZELDRegion*>(result.partitions->get(i));
        // The first match ends the search; with no match the mean value stays as it was read.
        if (region != nullptr && zelRBFRegionNumber(region->parentName) == 0) {
            result.meanPredictedValue = region->regionValue;
            return;
        }
    }
}

// Holds each part in a unique_ptr until all steps have succeeded, so an early return frees what
// exists. They are declared as model, predictor, feeder and so destroyed in reverse, the order
// deleteHandle also keeps. *handle is written only at the very end.
short openHandle(const void* modelText, long byteLength, int reserved, ZELLangContext* context,
                 ZELRBFPredictionHandle** handle) {
    zelEngineFaultPoint("open");
    auto model = std::make_unique<ZELRBFModel>();
    short status = model->initialise();
    if (status < 0) return status;
    auto predictor = std::make_unique<ZELRBFPredictor>(model.get());
    // The length must fit the unsigned int of the memory block; without this test a negative or
    // too large length would wrap to a wrong size in the cast below.
    if (modelText == nullptr || byteLength < 0 || byteLength > static_cast<long>(UINT_MAX)) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3226, "RBFModel");
    }
    (void)reserved;   // the buffer id of the Part's block: no text, so none
    const ZELDMemData block{static_cast<const char*>(modelText), static_cast<unsigned int>(byteLength), nullptr};
    status = model->loadPMML(block, context);
    if (status < 0) return status;

    auto feeder = std::make_unique<ZELDSingleRecordFeeder>();
    ZELArray<ZELField*> fields(nullptr, 2);
    for (long k = 0; k < model->categoricalFields->size(); ++k) fields.addAsLast(model->categoricalFields->get(k));
    for (long j = 0; j < model->discreteNumericFields->size(); ++j) {
        fields.addAsLast(model->discreteNumericFields->get(j));
    }
    for (long i = 0; i < model->continuousFields->size(); ++i) fields.addAsLast(model->continuousFields->get(i));
    status = feeder->setFields(&fields);
    feeder->allValuesAreValid(0);
    if (status < 0) return status;

    // Must follow loadPMML, which makes the empty category lists that countDimensions appends to.
    model->countDimensions();
    status = predictor->build(model->predictionResult);
    if (status < 0) return status;

    // The handle is allocated before any release, so a failing new still leaves the parts to their
    // unique_ptrs.
    auto* built = new ZELRBFPredictionHandle();
    setNoValue(built->result);
    built->feeder = feeder.release();
    built->predictor = predictor.release();
    built->model = model.release();
    *handle = built;
    return status;
}

void deleteHandle(ZELRBFPredictionHandle* handle) {
    if (handle == nullptr) return;
    // The feeder lists the model's fields and the network reads the model:
    // both go before it.
    delete handle->feeder;
    delete handle->predictor;
    delete handle->model;
    delete handle;
}

short fetchRow(ZELRBFPredictionHandle& handle, const char* rowString) {
    ZELModelPredictedValue& r = handle.result;
    setNoValue(r);
    const short status = handle.feeder->setRecordValues(rowString);
    zelEngineFaultPoint("fetch");
    int predicted = 0;
    // A negative feeder status skips the prediction. With a status of 0 or more the network can
    // still leave predicted at 0; the returned status is then not negative, so the caller must
    // look at predictedValueSet.
    if (status >= 0) {
        double minDistance = 0.0;
        const ZELRBFRegion* leaf = nullptr;
        const double output = handle.predictor->network->predict(predicted, minDistance, leaf);
        if (predicted) {
            // The network's output lacks the target's offset: output 2.5 with offset 10 is
            // returned as 12.5.
            r.predictedValue = output + handle.model->targetOffset;
            r.predictedValueSet = 1;
            r.regionId = leaf != nullptr ? leaf->getId() : 0;
            r.regionIdSet = 1;
        }
    }
    if (!predicted) zelDiagnostic("Fetch - record is invalid");
    return status;
}

}  // namespace

extern "C" short zelRBFPredictionModelOpen(const void* modelText, long byteLength, int reserved, const char*,
                                           ZELLangContext* context, ZELRBFPredictionHandle** handle) {
    // Cleared before the guard, so the caller finds null after a failure, also after one thrown
    // inside.
    if (handle != nullptr) *handle = nullptr;
    return zelEngineGuard(kOpen, [&]() -> short {
        if (handle == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3226, "RBFModel");
        return openHandle(modelText, byteLength, reserved, context, handle);
    });
}

extern "C" short zelRBFPredictionModelFetch(ZELRBFPredictionHandle* handle, const char* rowString,
                                            ZELModelPredictedValue** result) {
    // The address is handed out before scoring, so a refused row still gives the caller the
    // cleared record.
    if (handle != nullptr && result != nullptr) *result = &handle->result;
    return zelEngineGuard(kFetch, [&]() -> short {
        if (handle == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3226, "RBFModel");
        return fetchRow(*handle, rowString);
    });
}

extern "C" short zelRBFPredictionModelFree(ZELRBFPredictionHandle* handle) {
    return zelEngineGuard(kFree, [&]() -> short {
        deleteHandle(handle);
        return 0;
    });
}

extern "C" short zelRBFPredictionImportResultFile(const char* oldResultFile, const char* pmmlFile) {
    return zelEngineGuard(kImport, [&]() -> short {
        zelEngineFaultPoint("convert");
        std::ifstream in;
        if (oldResultFile != nullptr) in.open(oldResultFile, std::ios::binary);
        short status = 0;
        ZELDPredictionResult result(status, in, oldResultFile);
        if (status < 0) return status;
        keepVersion20Offset(result);
        // Tested after the old file is read, so a failure to read that file is reported first.
        if (pmmlFile == nullptr || *pmmlFile == '\0') {
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2024);
        }
        // The first function writes to the path it is given, which need not be pmmlFile; the
        // second opens the document through this engine's own open and free entry points.
        return zelConvertOldResult(
            oldResultFile, pmmlFile,
            [&](const char* path) -> short {
                const short saved = result.saveResultsXMLFile(path);
                if (saved < 0) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2023, path);
                return saved;
            },
            [](const std::string& document) {
                return zelOpenConvertedDocument<ZELRBFPredictionHandle>(document, zelRBFPredictionModelOpen,
                                                                        zelRBFPredictionModelFree);
            });
    });
}
