// engines/cluster/kohonen/zel_kohonen_engine.cc
#include "engines/cluster/kohonen/zel_kohonen_engine.h"

#include <memory>

#include "engines/cluster/kohonen/zel_kohonen_hooks.h"
#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "engines/zel_engine_guard.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_old_result_import.h"

namespace {

// Serves Kohonen cluster scoring through four C entry points, each running its body inside
// zelEngineGuard. Opening restores an agent from model text, puts a single-record feeder at the
// base of its input chain and keeps borrowed pointers to the agent's import object and map. A
// fetch then pushes one row through that chain and scores it into the result stored in the handle,
// so a handle must be opened before fetching and freed afterwards. The import entry builds a
// temporary agent from an old result file, writes it out as a new document and passes that
// document back through the open and free functions.
constexpr ZEL_Component kNeuralComponent = static_cast<ZEL_Component>(2);

constexpr ZELEngineEntry kOpen{"zelNeuralClusteringModelOpen", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFetch{"zelNeuralClusteringModelFetch", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kFree{"zelNeuralClusteringModelFree", kNeuralComponent, nullptr};
constexpr ZELEngineEntry kImport{"zelNeuralClusteringImportResultFile", kNeuralComponent, nullptr};

// Shared by two refusals in openHandle: no input field list, and a non-zero answer from
// connectImport. Both become -2, whatever connectImport answered.
short reportUnreadable() {
    ZELMsg::getInstance().iexception(-2, kNeuralComponent, 4405, "ClusteringModel", nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    return -2;
}

// Open after the handle, its agent and feeder exist; a negative status
// leaves the freeing to the caller.
short openHandle(ZELNeuralClusteringHandle& handle, const void* modelText, long byteLength, int reserved,
                 ZELLangContext* context) {
    const short status =
        zelkohonen::zelNeuralLoadAgentFromModel(handle.agent, modelText, byteLength, reserved, context);
    zelEngineFaultPoint("open");
    if (status < 0) return status;
    SegmentationAgent& agent = *handle.agent;
    ZELNeuralClusteringModel& model = *agent.model;
    // The feeder serves as base and head before buildInputChain runs. Fetching later reads through
    // agent.chainHead, so a filter placed over the feeder takes part without the handle knowing
    // about it.
    agent.baseInput = handle.feeder;
    agent.chainHead = handle.feeder;

    // This owns only the list object, which is deleted when the function returns, on success and
    // on refusal alike.
    const std::unique_ptr<ZELArray<ZELField*>> inputs(model.getInputFields());
    if (inputs == nullptr) return reportUnreadable();
    agent.setInputFields(inputs.get(), model.normalizationMode);
    // Also refuses a map whose input count differs from the Import cells.
    if (model.connectImport(nullptr) != 0) return reportUnreadable();
    if (handle.feeder->setFields(inputs.get()) < 0) return -2;
    handle.feeder->allValuesAreValid(0);
    const short chain = agent.buildInputChain();
    if (chain < 0) return chain;

    // Borrowed pointers, valid only while handle.agent lives. They are set once the chain is
    // built, so a handle that failed earlier still has them null.
    handle.import = model.importObject;
    handle.map = model.getKohonenNetwork();
    // Set before beginEpoch, the same order writeResults uses when it assigns records.
    handle.map->applyMode = 1;
    (void)handle.import->beginEpoch();
    (void)handle.map->beginEpoch();
    return 0;
}

// Scores one row in a fixed order: set the values, pull the record through the chain, score, then
// publish the pointer. A non-negative feeder status is kept and returned at the end, so a row that
// gives warning 1 is still scored and the caller receives 1.
short fetchRow(ZELNeuralClusteringHandle& handle, const char* rowString, ZELModelAssignedCluster** record) {
    const short status = handle.feeder->setRecordValues(rowString);
    if (status < 0) return -2;
    zelEngineFaultPoint("fetch");
    // The record is pulled from the chain head, not from the feeder, so that a normalize filter
    // gets to transform the values before the map sees them.
    if (handle.agent->chainHead->getNextRecord() != 1) {
        ZELMsg::getInstance().iexception(-2, kNeuralComponent, 2530, kFetch.name,
                                         "the input chain delivered no record");
        return -2;
    }
    zelNeuralClusteringScoreRecord(handle.import, handle.map, handle.result);
    // The caller gets a pointer into the handle, not a copy: the next successful fetch overwrites
    // what it points to, and freeing the handle ends its life.
    if (record != nullptr) *record = &handle.result;
    return status;
}

// The agent lives on the stack for the whole conversion because the writing callback captures it
// by reference.
short importFile(const char* inputPath, const char* outputPath) {
    SegmentationAgent agent(IString("SegmentationAgent"));
    if (zelNeuralRestoreAgentFromFile(zelNeuralClusteringHooks, &agent, inputPath) < 0) return -2;
    ZELNeuralClusteringModel& model = *agent.model;
    const std::unique_ptr<ZELArray<ZELField*>> inputs(model.getInputFields());
    agent.setInputFields(inputs.get(), model.normalizationMode);
    if (KohonenMapNetwork* map = model.getKohonenNetwork()) (void)map->computeGaussianParms();
    // The first callback writes the document from the restored agent. The second opens the
    // converted text with this engine's own open and free functions, so a document is tested by
    // the same path that scoring uses.
    return zelConvertOldResult(
        inputPath, outputPath, [&](const char* path) { return agent.writeResultFile(path); },
        [](const std::string& document) {
            return zelOpenConvertedDocument<ZELNeuralClusteringHandle>(document, zelNeuralClusteringModelOpen,
                                                                       zelNeuralClusteringModelFree);
        });
}

}  // namespace

extern "C" short zelNeuralClusteringModelOpen(const void* modelText, long byteLength, int reserved,
                                              const char* firstRow, ZELLangContext* context,
                                              ZELNeuralClusteringHandle** handleOut) {
    (void)firstRow;
    // Declared outside the guarded lambda and captured by reference, so a handle that was only
    // partly built can still be reached and freed when the guard returns a negative status.
    ZELNeuralClusteringHandle* handle = nullptr;
    const short status = zelEngineGuard(kOpen, [&] {
        handle = new ZELNeuralClusteringHandle();
        handle->agent = new SegmentationAgent(IString("SegmentationAgent"));
        handle->feeder = new ZELDSingleRecordFeeder();
        return openHandle(*handle, modelText, byteLength, reserved, context);
    });
    // Covers every stage of failure. If the handle was never allocated, the free function sees
    // null and returns 1; if only the agent exists, the feeder is still null and deleting it does
    // nothing.
    if (status < 0) {
        (void)zelNeuralClusteringModelFree(handle);
        return status;
    }
    // Without an out-argument nobody could free the handle later, so it is released here and the
    // call still returns the successful status.
    if (handleOut != nullptr) *handleOut = handle;
    else (void)zelNeuralClusteringModelFree(handle);
    return status;
}

extern "C" short zelNeuralClusteringModelFetch(ZELNeuralClusteringHandle* handle, const char* rowString,
                                               ZELModelAssignedCluster** record) {
    if (handle == nullptr) return -2;
    return zelEngineGuard(kFetch, [&] { return fetchRow(*handle, rowString, record); });
}

extern "C" short zelNeuralClusteringModelFree(ZELNeuralClusteringHandle* handle) {
    if (handle == nullptr) return 1;
    return zelEngineGuard(kFree, [&] {
        // The agent first: its filters read from the feeder.
        delete handle->agent;
        delete handle->feeder;
        delete handle;
        return short{1};
    });
}

extern "C" short zelNeuralClusteringImportResultFile(const char* inputPath, const char* outputPath) {
    return zelEngineGuard(kImport, [&] { return importFile(inputPath, outputPath); });
}
