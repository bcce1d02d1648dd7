#include "engines/neural/zel_neural_classification.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "engines/neural/zel_neural_fields.h"
#include "engines/neural/zel_neural_open.h"
#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_strict_text.h"
#include "kernel/params/zel_classification_parameters.h"

namespace {

constexpr ZEL_Component kNeuralComponent = static_cast<ZEL_Component>(2);

void reportUnreadable(const char* what) { (void)zelNeuralReportUnreadable(what); }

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
    model = nullptr;
    deleteTVKObjects();
}

short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in, const char* path) {
    return zelNeuralRestoreResultAndBind<ZELDNeuralClassificationResult>(agent, in, path, zelNeuralBindAgent);
}

short zelNeuralBindAgent(ZELNeuralAgent* base, ZELDBasicDescrStatsResult* baseResult,
                         std::istream& in) {
    std::unique_ptr<ZELDBasicDescrStatsResult> owned(baseResult);
    auto* agent = dynamic_cast<ClassificationAgent*>(base);
    auto* result = dynamic_cast<ZELDNeuralClassificationResult*>(baseResult);
    if (agent == nullptr || result == nullptr) return -2;
    return zelNeuralBindBackPropAgent(*agent, std::move(owned), *result, result->classFieldName, in,
                                      "ClassificationNetwork", reportUnrestorable);
}

short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text, long byteLength,
                                 int reserved, const ZELLangContext* context) {
    (void)reserved;
    ZELDOMDocument doc;
    const short parsed = zelNeuralParseModelText(text, byteLength, context, doc);
    if (parsed < 0) return parsed;
    auto result = std::make_unique<ZELDNeuralClassificationResult>();
    if (zelNeuralReadClassificationPMML(result.get(), doc) < 0) return zelNeuralReportUnreadable("NeuralNetwork");
    return zelNeuralBindAgentFromPMML(zelNeuralClassificationHooks, agent, result.release(), doc);
}

short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text, long byteLength,
                                  int reserved, const ZELLangContext* context) {
    const short status = zelNeuralLoadAgentFromPMML(agent, text, byteLength, reserved, context);
    if (status >= 0) agent->getModel()->importObject->setClassIndexTarget(1);
    return status;
}

const ZELNeuralHooks zelNeuralClassificationHooks = {
    zelNeuralRestoreAgentFromStream, zelNeuralBindAgent, zelNeuralLoadAgentFromPMML,
    zelNeuralLoadAgentFromModel};

short zelNeuralClassifScoreRecord(ClassificationAgent* agent, Import* import,
                                  BackPropNetwork* network, long classCount, long& winner,
                                  float& confidence) {
    winner = -1;
    confidence = 0.0f;
    // The library objects report their own failures (answer 1).
    const bool processed = import->process() == 0 && network->process() == 0;
    if (agent->normalizeFilter != nullptr) agent->normalizeFilter->restoreRawValues();
    if (!processed) return -2;
    confidence = static_cast<float>(network->confidence);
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
    agent->baseInput = handle->feeder;
    agent->chainHead = handle->feeder;

    handle->inputFields = model->getInputFields();
    const ZELField* target = model->result->findFieldByIndicator(-4);
    if (target == nullptr) target = model->result->findFieldByIndicator(-2);
    if (handle->inputFields == nullptr || target == nullptr) {
        reportUnreadable("NeuralNetwork");
        return -2;
    }
    model->targetField = const_cast<ZELField*>(target);
    agent->setInputAndTargetFields(handle->inputFields, model->normalizationMode,
                                   model->targetField, 0);
    if (model->connectImport(model->targetField) != 0) {
        reportUnreadable("NeuralNetwork");
        return -2;
    }
    auto* network = static_cast<BackPropNetwork*>(model->network);
    if (network->getInputCount() != model->importObject->getInputCells() ||
        network->getOutputCount() != zelNeuralCategoryCount(target)) {
        reportUnreadable("NeuralNetwork");
        return -2;
    }
    if (handle->feeder->setFields(handle->inputFields) < 0) return -2;
    handle->feeder->allValuesAreValid(0);

    handle->classLabels = zelNeuralLabelsWithUnknown(target);
    handle->classCount = handle->classLabels->size() - 1;

    network->threshold = 0.5;
    return zelNeuralStartScoring(agent, model, network);
}

constexpr ZELEngineEntry kOpen{"zelNeuralClassifModelOpen", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFetch{"zelNeuralClassifModelFetch", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFree{"zelNeuralClassifModelFree", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kImport{"zelNeuralClassifImportResultFile", kNeuralComponent, nullptr};

short fetchRow(ZELNeuralClassifHandle& handle, const char* rowString, ZELModelPredictedClass** record) {
    const short status = handle.feeder->setRecordValues(rowString);
    if (status < 0) return -2;
    ZELModelPredictedClass& out = handle.record;
    out.classLabelSet = 0;
    out.classLabel = nullptr;
    out.confidenceSet = 0;
    out.confidence = -1.0;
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
        delete handle->agent;
        delete handle->feeder;
        zelNeuralDeleteLabels(handle->classLabels);
        delete handle->inputFields;
        delete handle;
        return short{1};
    });
    return status;
}

namespace {

// 0, or -2 after 4450 or 4451 for the first text the document cannot carry.
short checkDocumentTexts(const char* inputPath, const std::string& document) {
    UConverter& cnv = ZELString::getDefaultConverter();
    std::u16string units;
    ZELString argument;
    long number = 0;
    if (!zelStrictToUnits(cnv, document, units)) {
        number = 4450;
        UErrorCode status = U_ZERO_ERROR;
        const char* name = ucnv_getName(&cnv, &status);
        argument = ZELString(U_SUCCESS(status) && name != nullptr ? name : "");
    } else if (const int control = zelFirstControlUnit(units, true); control >= 0) {
        number = 4451;
        argument = ZELString::fromInt(control);
    } else {
        return 0;
    }
    ZELMsg::getInstance().iexception(-2, kNeuralComponent, number, inputPath != nullptr ? inputPath : "",
                                     argument.c_str(), nullptr, nullptr, nullptr, nullptr);
    return -2;
}

void emptyFile(const char* path) { std::ofstream(path, std::ios::binary | std::ios::trunc); }

// The document is written with the old file's texts byte for byte and
// declares the thread's code page: a text that is no text there, or holds a
// control character, would make a stored model that never parses (4450,
// 4451). A document that parses must open as a model (a class field that
// names no field of the file, an input that the mode cannot score: open's
// message). A refused document is emptied.
short checkWrittenDocument(const char* inputPath, const char* outputPath) {
    std::string document;
    {
        std::ifstream in(outputPath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        document = text.str();
    }
    const short texts = checkDocumentTexts(inputPath, document);
    if (texts < 0) {
        emptyFile(outputPath);
        return texts;
    }
    ZELNeuralClassifHandle* handle = nullptr;
    const short opened = zelNeuralClassifModelOpen(document.data(), static_cast<long>(document.size()), 0,
                                                   "<row/>", nullptr, &handle);
    (void)zelNeuralClassifModelFree(handle);
    if (opened < 0) emptyFile(outputPath);
    return opened < 0 ? opened : short{0};
}

}  // namespace

extern "C" short zelNeuralClassifImportResultFile(const char* inputPath, const char* outputPath) {
    return zelEngineGuard(kImport, [&] {
        ClassificationAgent agent(IString("ClassificationAgent"));
        if (zelNeuralRestoreAgentFromFile(zelNeuralClassificationHooks, &agent, inputPath) < 0) return short{-2};
        ZELNeuralClassificationModel* model = agent.model;
        std::unique_ptr<ZELArray<ZELField*>> inputs(model->getInputFields());
        agent.setInputAndTargetFields(inputs.get(), model->normalizationMode, model->target, 0);
        const short status = agent.writeResultFile(outputPath);
        if (status < 0) return status;
        return checkWrittenDocument(inputPath, outputPath) < 0 ? short{-2} : status;
    });
}
