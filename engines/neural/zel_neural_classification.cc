/*
 * Scores single records with a trained classification network loaded from a model text, and
 * converts old result files into documents. Open parses the text, binds result and network to an
 * agent, checks that the network fits the fields and starts scoring. Fetch then sends one row
 * through the feeder, the chain head, the Import object and the network into the record kept in
 * the handle, and free releases the whole handle. The conversion restores an agent from a file,
 * writes it out and opens the written document as a check. The hook table hands the loaders here
 * to the shared code.
 */
#include "engines/neural/zel_neural_classification.h"

#include <cstring>
#include <memory>
#include <string>

#include "engines/neural/zel_neural_fields.h"
#include "engines/neural/zel_neural_open.h"
#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_old_result_import.h"
#include "kernel/params/zel_classification_parameters.h"

namespace {

constexpr ZEL_Component kNeuralComponent = static_cast<ZEL_Component>(2);

void reportUnreadable(const char* what) { (void)zelNeuralReportUnreadable(what); }

// Passed to the bind helper as its failure callback, so it takes no argument and reads the file
// name from the process-wide parameter when it is called.
short reportUnrestorable() {
    return zelNeuralReportUnrestorable("ClassificationAgent", ZELClassificationParameters::pcvInputResultFile.load());
}

}  // namespace

ClassificationAgent::ClassificationAgent(const IString& name)
    : ZELNeuralAgent(name),
      normalizeData(IString("normalizeData"), 1, 0, 1, 0, 0, 0) {
    registerParameter(&normalizeData);
}

ClassificationAgent::~ClassificationAgent() {
    deleteFilters();
    delete model;
    // Cleared because deleteTVKObjects still runs on this agent, and getModel() would otherwise
    // hand out a deleted container.
    model = nullptr;
    deleteTVKObjects();
}

short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in, const char* path) {
    return zelNeuralRestoreResultAndBind<ZELDNeuralClassificationResult>(agent, in, path, zelNeuralBindAgent);
}

short zelNeuralBindAgent(ZELNeuralAgent* base, ZELDBasicDescrStatsResult* baseResult,
                         std::istream& in) {
    // Ownership is taken before the casts, so the early return below frees a result of the wrong
    // class.
    std::unique_ptr<ZELDBasicDescrStatsResult> owned(baseResult);
    auto* agent = dynamic_cast<ClassificationAgent*>(base);
    auto* result = dynamic_cast<ZELDNeuralClassificationResult*>(baseResult);
    // dynamic_cast gives null for a null pointer as well as for a wrong type, so this one test
    // covers both.
    if (agent == nullptr || result == nullptr) return -2;
    return zelNeuralBindBackPropAgent(*agent, std::move(owned), *result, result->classFieldName, in,
                                      "ClassificationNetwork", reportUnrestorable);
}

short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text, long byteLength,
                                 int reserved, const ZELLangContext* context) {
    (void)reserved;
    ZELDOMDocument doc;
    const short parsed = zelNeuralParseModelText(text, byteLength, context, doc);
    // Only a negative status stops the load. A positive one is not handed on, since the caller
    // gets the status of the bind step.
    if (parsed < 0) return parsed;
    auto result = std::make_unique<ZELDNeuralClassificationResult>();
    if (zelNeuralReadClassificationPMML(result.get(), doc) < 0) return zelNeuralReportUnreadable("NeuralNetwork");
    // release() ends this function's ownership of the result; zelNeuralBindAgent, reached through
    // the hook table, takes it over on entry.
    return zelNeuralBindAgentFromPMML(zelNeuralClassificationHooks, agent, result.release(), doc);
}

short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text, long byteLength,
                                  int reserved, const ZELLangContext* context) {
    const short status = zelNeuralLoadAgentFromPMML(agent, text, byteLength, reserved, context);
    // The status is tested first because the model exists only after a successful bind. The class
    // index target is set here and not in zelNeuralLoadAgentFromPMML, so the two loaders leave the
    // Import object in different states.
    if (status >= 0) agent->getModel()->importObject->setClassIndexTarget(1);
    return status;
}

// The entries are matched by position. The last two functions have the same signature, so swapping
// them would still compile.
const ZELNeuralHooks zelNeuralClassificationHooks = {
    zelNeuralRestoreAgentFromStream, zelNeuralBindAgent, zelNeuralLoadAgentFromPMML,
    zelNeuralLoadAgentFromModel};

short zelNeuralClassifScoreRecord(ClassificationAgent* agent, Import* import,
                                  BackPropNetwork* network, long classCount, long& winner,
                                  float& confidence) {
    // Set before any step that can fail, so a failing record leaves no values of an earlier one
    // with the caller.
    winner = -1;
    confidence = 0.0f;
    // The library objects report their own failures (answer 1).
    const bool processed = import->process() == 0 && network->process() == 0;
    // Runs before the failure test, so the raw values come back even when the Import object or the
    // network has failed.
    if (agent->normalizeFilter != nullptr) agent->normalizeFilter->restoreRawValues();
    if (!processed) return -2;
    confidence = static_cast<float>(network->confidence);
    // The output units stand in reverse label order. With classCount 3, winner position 0 gives
    // label 2 and position 2 gives label 0. The confidence above is set even when there is no
    // decision.
    winner = network->decision == 0 || network->winnerPosition < 0
                 ? -1
                 : classCount - 1 - network->winnerPosition;
    return 0;
}

namespace {

// Open after the handle and its agent exist; a negative status leaves the
// freeing to the caller.
short openHandle(ZELNeuralClassifHandle* handle, const void* modelText, long byteLength,
                 int reserved, ZELLangContext* context) {
    short status = zelNeuralLoadAgentFromModel(handle->agent, modelText, byteLength, reserved, context);
    zelEngineFaultPoint("open");
    if (status < 0) return status;
    ClassificationAgent* agent = handle->agent;
    ZELNeuralClassificationModel* model = agent->model;
    // Both pointers start at the feeder; fetch later pulls its record through chainHead.
    agent->baseInput = handle->feeder;
    agent->chainHead = handle->feeder;

    // Stored in the handle at once, so that freeing the handle also releases the list when a later
    // step of open fails.
    handle->inputFields = model->getInputFields();
    // A field with indicator -4 takes precedence; one with -2 is used only when there is none.
    const ZELField* target = model->result->findFieldByIndicator(-4);
    if (target == nullptr) target = model->result->findFieldByIndicator(-2);
    if (handle->inputFields == nullptr || target == nullptr) {
        reportUnreadable("NeuralNetwork");
        return -2;
    }
    // The container points at the result's own field, so the pointer is valid only as long as the
    // result.
    model->targetField = const_cast<ZELField*>(target);
    agent->setInputAndTargetFields(handle->inputFields, model->normalizationMode,
                                   model->targetField, 0);
    if (model->connectImport(model->targetField) != 0) {
        reportUnreadable("NeuralNetwork");
        return -2;
    }
    auto* network = static_cast<BackPropNetwork*>(model->network);
    // The label arithmetic of scoring depends on this match: with 3 categories but 4 outputs,
    // winner position 3 would become 3 - 1 - 3 = -1 and pass for no decision.
    if (network->getInputCount() != model->importObject->getInputCells() ||
        network->getOutputCount() != zelNeuralCategoryCount(target)) {
        reportUnreadable("NeuralNetwork");
        return -2;
    }
    if (handle->feeder->setFields(handle->inputFields) < 0) return -2;
    handle->feeder->allValuesAreValid(0);

    handle->classLabels = zelNeuralLabelsWithUnknown(target);
    // The list has one entry more than there are classes, for the unknown label. Three labels give
    // size 4 and classCount 3, so a winner never reaches the last entry.
    handle->classCount = handle->classLabels->size() - 1;

    // Set on every open, replacing whatever threshold the network held after loading.
    network->threshold = 0.5;
    return zelNeuralStartScoring(agent, model, network);
}

constexpr ZELEngineEntry kOpen{"zelNeuralClassifModelOpen", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFetch{"zelNeuralClassifModelFetch", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFree{"zelNeuralClassifModelFree", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kImport{"zelNeuralClassifImportResultFile", kNeuralComponent, nullptr};

short fetchRow(ZELNeuralClassifHandle& handle, const char* rowString, ZELModelPredictedClass** record) {
    // A positive status is a warning: the row is still scored and the status returned at the end.
    // A negative one returns before the record is touched.
    const short status = handle.feeder->setRecordValues(rowString);
    if (status < 0) return -2;
    ZELModelPredictedClass& out = handle.record;
    // Reset before the chain runs, so a failure further down leaves both flags 0 instead of the
    // previous row's class.
    out.classLabelSet = 0;
    out.classLabel = nullptr;
    out.confidenceSet = 0;
    out.confidence = -1.0;
    // The caller gets a pointer into the handle, not a copy: the next fetch overwrites the record
    // and free ends its life.
    if (record != nullptr) *record = &out;
    zelEngineFaultPoint("fetch");
    if (handle.agent->chainHead->getNextRecord() != 1) {
        ZELMsg::getInstance().iexception(-2, kNeuralComponent, 2530, kFetch.name,
                                         "the input chain delivered no record");
        return -2;
    }
    ZELNeuralClassificationModel* model = handle.agent->model;
    long winner = -1;
    float confidence = 0.0f;
    if (zelNeuralClassifScoreRecord(handle.agent, model->importObject,
                                    static_cast<BackPropNetwork*>(model->network), handle.classCount,
                                    winner, confidence) < 0)
        return -2;
    // With no decision the class stays unset while the confidence is still delivered. The label
    // text belongs to the handle's list.
    if (winner >= 0 && winner < handle.classLabels->size()) {
        out.classLabel = handle.classLabels->get(winner);
        out.classLabelSet = out.classLabel != nullptr ? 1 : 0;
    }
    out.confidence = static_cast<double>(confidence);
    out.confidenceSet = 1;
    return status;
}

}  // namespace

extern "C" short zelNeuralClassifModelOpen(const void* modelText, long byteLength, int reserved,
                                           const char* firstRow, ZELLangContext* context,
                                           ZELNeuralClassifHandle** handleOut) {
    (void)firstRow;
    // The free function goes along so that a half-built handle is released by the same code as a
    // finished one.
    return zelNeuralOpenHandle<ClassificationAgent>(
        kOpen, "ClassificationAgent",
        [&](ZELNeuralClassifHandle* handle) {
            return openHandle(handle, modelText, byteLength, reserved, context);
        },
        zelNeuralClassifModelFree, handleOut);
}

extern "C" short zelNeuralClassifModelFetch(ZELNeuralClassifHandle* handle, const char* rowString,
                                            ZELModelPredictedClass** record) {
    if (handle == nullptr) return -2;
    return zelEngineGuard(kFetch, [&] { return fetchRow(*handle, rowString, record); });
}

extern "C" short zelNeuralClassifModelFree(ZELNeuralClassifHandle* handle) {
    if (handle == nullptr) return 1;
    const short status = zelEngineGuard(kFree, [&] {
        // The agent goes first because it holds bare pointers to the feeder.
        delete handle->agent;
        delete handle->feeder;
        zelNeuralDeleteLabels(handle->classLabels);
        // Deletes only the list; its fields belonged to the model's result, which went with the
        // agent.
        delete handle->inputFields;
        delete handle;
        return short{1};
    });
    return status;
}

extern "C" short zelNeuralClassifImportResultFile(const char* inputPath, const char* outputPath) {
    return zelEngineGuard(kImport, [&] {
        ClassificationAgent agent(IString("ClassificationAgent"));
        if (zelNeuralRestoreAgentFromFile(zelNeuralClassificationHooks, &agent, inputPath) < 0) return short{-2};
        ZELNeuralClassificationModel* model = agent.model;
        // The agent is given the bare list pointer, so the list has to live until the conversion
        // below is over.
        std::unique_ptr<ZELArray<ZELField*>> inputs(model->getInputFields());
        agent.setInputAndTargetFields(inputs.get(), model->normalizationMode, model->target, 0);
        // The first callback writes from the restored agent. The second opens the new document
        // through the normal open and free, so it has to meet the same shape checks as a model
        // used for scoring.
        return zelConvertOldResult(
            inputPath, outputPath, [&](const char* path) { return agent.writeResultFile(path); },
            [](const std::string& document) {
                return zelOpenConvertedDocument<ZELNeuralClassifHandle>(document, zelNeuralClassifModelOpen,
                                                                        zelNeuralClassifModelFree);
            });
    });
}
