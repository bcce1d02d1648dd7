// engines/predict/zel_neural_prediction_engine.cc
#include "engines/predict/zel_neural_prediction_engine.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engines/neural/zel_neural_open.h"
#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_old_result_import.h"

namespace {

// Scores rows with a restored neural network and converts old result files to PMML. Open loads the
// agent, checks target and network, and builds the input chain; fetch then puts a row into the
// feeder, pulls it through the chain, runs Import and network, and stores the value in the
// handle's own record. That record is reused, so a caller's pointer shows the latest successful
// row. The exported functions do their work inside a guard, and a failed open is cleaned up by the
// same function that frees a finished handle.
constexpr ZEL_Component kNeuralComponent = static_cast<ZEL_Component>(2);

short reportUnscorable() {
    ZELMsg::getInstance().iexception(-2, kNeuralComponent, 4405, "NeuralNetwork", nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    return -2;
}

bool isNumeric(const ZELField* field) {
    return field->type == ZEL_CONTINUOUS || field->type == ZEL_DISCRETE_NUMERIC ||
           field->type == ZEL_NUMERIC;
}

// Open after the handle, its agent and its feeder exist; a negative status
// leaves the freeing to the caller.
short openHandle(ZELNeuralPredictionHandle* handle, const void* modelText, long byteLength,
                 int reserved, ZELLangContext* context) {
    ZELModelPredictedValue& r = handle->result;
    // The handle's record starts with its flags cleared; fetchRow later raises predictedValueSet
    // alone, so the other three stay 0 for the life of the handle.
    r.predictedValueSet = r.lowerQuantileSet = r.upperQuantileSet = r.regionIdSet = 0;
    short status = zelneuralpredict::zelNeuralLoadAgentFromModel(handle->agent, modelText,
                                                                 byteLength, reserved, context);
    zelEngineFaultPoint("open");
    if (status < 0) return status;
    ValuePredictionAgent* agent = handle->agent;
    ZELNeuralPredictionModel* model = agent->model;
    // The chain starts as the bare feeder. Normalisation puts a filter over it, which is why
    // fetchRow asks chainHead and not the feeder for the record.
    agent->baseInput = handle->feeder;
    agent->chainHead = handle->feeder;

    handle->inputFields = model->getInputFields();
    // Usage indicator -2 marks the predicted field. It must be numeric because the network's
    // output is mapped back to a number, not to a category.
    const ZELField* target = model->result->findFieldByIndicator(-2);
    if (handle->inputFields == nullptr || target == nullptr || !isNumeric(target))
        return reportUnscorable();
    model->targetField = const_cast<ZELField*>(target);
    const int mode = model->normalizationMode;
    agent->setInputAndTargetFields(handle->inputFields, mode, model->targetField, mode);
    if (model->connectImport(model->targetField) != 0) return reportUnscorable();
    // The cast relies on the bind, which fails unless the stream held a back-propagation network.
    auto* network = static_cast<BackPropNetwork*>(model->network);
    // The Import object's cells feed the network's inputs, so the two counts must agree before a
    // row is run; at least one output is needed because the prediction is the first one.
    if (network->getInputCount() != model->importObject->getInputCells() ||
        network->getOutputCount() < 1)
        return reportUnscorable();
    status = handle->feeder->setFields(handle->inputFields);
    if (status < 0) return status;
    handle->feeder->allValuesAreValid(0);
    return zelNeuralStartScoring(agent, model, network);
}

constexpr ZELEngineEntry kOpen{"zelNeuralPredictionModelOpen", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFetch{"zelNeuralPredictionModelFetch", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFree{"zelNeuralPredictionModelFree", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kImport{"zelNeuralPredictionImportResultFile", kNeuralComponent, nullptr};

short fetchRow(ZELNeuralPredictionHandle& handle, const char* rowString,
               ZELModelPredictedValue** record) {
    // A negative status ends the row here, while a warning is kept and returned at the end
    // together with a valid prediction.
    const short status = handle.feeder->setRecordValues(rowString);
    if (status < 0) return -2;
    zelEngineFaultPoint("fetch");
    ValuePredictionAgent* agent = handle.agent;
    if (agent->chainHead->getNextRecord() != 1) {
        ZELMsg::getInstance().iexception(-2, kNeuralComponent, 2530, kFetch.name,
                                         "the input chain delivered no record");
        return -2;
    }
    ZELNeuralPredictionModel* model = agent->model;
    // NaN stands for failure, so it is tested before the handle's record is touched; a failed row
    // leaves the previous prediction and the caller's pointer as they were.
    const double value = zelNeuralPredictValue(agent, model->importObject,
                                               static_cast<BackPropNetwork*>(model->network));
    // A failing library object has reported; the guard reports the rest.
    if (std::isnan(value)) return -2;
    handle.result.predictedValue = value;
    handle.result.predictedValueSet = 1;
    if (record != nullptr) *record = &handle.result;
    return status;
}

}  // namespace

double zelNeuralPredictValue(ValuePredictionAgent* agent, Import* import, BackPropNetwork* network) {
    // The library objects report their own failures (answer non-zero).
    const bool processed = import->process() == 0 && network->process() == 0;
    ZELNeuralNormalizeFilter* filter = agent->normalizeFilter;
    // Comes before the failure test so that the raw values are put back for a failed row too;
    // otherwise the fields would keep their normalised values.
    if (filter != nullptr) filter->restoreRawValues();
    if (!processed || network->outputValues.empty()) return std::numeric_limits<double>::quiet_NaN();
    const double x = network->outputValues.front();
    return filter != nullptr ? filter->denormalize(x) : x;
}

extern "C" short zelNeuralPredictionModelOpen(const void* modelText, long byteLength, int reserved,
                                              const char* firstRow, ZELLangContext* context,
                                              ZELNeuralPredictionHandle** handleOut) {
    (void)firstRow;
    // The free function is passed along so that a handle whose open fails halfway can be released;
    // members not yet built are null, and deleting null does nothing.
    return zelNeuralOpenHandle<ValuePredictionAgent>(
        kOpen, "ValuePredictionAgent",
        [&](ZELNeuralPredictionHandle* handle) {
            return openHandle(handle, modelText, byteLength, reserved, context);
        },
        zelNeuralPredictionModelFree, handleOut);
}

extern "C" short zelNeuralPredictionModelFetch(ZELNeuralPredictionHandle* handle,
                                               const char* rowString,
                                               ZELModelPredictedValue** record) {
    return zelEngineGuard(kFetch, [&] {
        if (handle == nullptr) {
            ZELMsg::getInstance().iexception(-2, kNeuralComponent, 2530, kFetch.name, "no handle");
            return short{-2};
        }
        return fetchRow(*handle, rowString, record);
    });
}

extern "C" short zelNeuralPredictionModelFree(ZELNeuralPredictionHandle* handle) {
    if (handle == nullptr) return 1;
    return zelEngineGuard(kFree, [&] {
        // The agent goes first because its baseInput points to the feeder, and chainHead leads to
        // it.
        delete handle->agent;
        delete handle->feeder;
        // Deletes the list, not the fields it points to.
        delete handle->inputFields;
        delete handle;
        return short{1};
    });
}

extern "C" short zelNeuralPredictionImportResultFile(const char* inputPath, const char* outputPath) {
    return zelEngineGuard(kImport, [&] {
        ValuePredictionAgent agent(IString("ValuePredictionAgent"));
        zelEngineFaultPoint("convert");
        // A file that cannot be restored returns before the writer is reached, so no output is
        // begun.
        if (zelNeuralRestoreAgentFromFile(zelNeuralPredictionHooks, &agent, inputPath) < 0)
            return short{-2};
        ZELNeuralPredictionModel* model = agent.model;
        // The caller owns the list that getInputFields returns; the fields in it belong elsewhere.
        std::unique_ptr<ZELArray<ZELField*>> inputs(model->getInputFields());
        agent.setInputAndTargetFields(inputs.get(), model->normalizationMode, model->target,
                                      model->normalizationMode);
        // The first callback writes the agent as PMML; the second opens the converted text with
        // this engine's own open and free, so a document that could not be scored is refused.
        return zelConvertOldResult(
            inputPath, outputPath, [&](const char* path) { return agent.writeResultFile(path); },
            [](const std::string& document) {
                return zelOpenConvertedDocument<ZELNeuralPredictionHandle>(document, zelNeuralPredictionModelOpen,
                                                                           zelNeuralPredictionModelFree);
            });
    });
}
