// engines/tree/zel_tree_engine.cc
#include "engines/tree/zel_tree_engine.h"

#include <climits>
#include <new>
#include <vector>

#include "engines/tree/zel_tree_stream_reader.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"

// Turns a stored tree model into a handle that scores row strings. Open tries the streaming parse
// first and falls back to the DOM; both roads fill the classifier, prepare the flat walk and end
// in finishOpen, which creates one field per feature and a feeder over them. Fetch passes a row to
// the feeder, then has the classifier score those fields into the handle's result record. The
// entry points run their work under zelEngineGuard, and the destructor takes the handle apart
// users first.
TreeScoringHandle::~TreeScoringHandle() {
    // The feeder lists the fields, the tree holds handles into the document.
    feeder.reset();
    classifier.reset();
    // The list holds raw pointers to the objects in ownedFields, so it goes before them.
    inputFields.reset();
    ownedFields.clear();
}

void TreeClassifier::createInputFields(TreeScoringHandle& handle) {
    handle.inputFields = std::make_unique<ZELArray<ZELField*>>(nullptr, featureCount > 2 ? featureCount : 2);
    for (int i = 0; i < featureCount; ++i) {
        const TreeAttribute* attribute = attributes[i];
        std::unique_ptr<ZELField> field;
        if (attribute->featureType == FEATURE_CONTINUOUS)
            field = std::make_unique<ZELNumericField>(attribute->name.c_str(), 0, ZEL_NUMERIC);
        else
            field = std::make_unique<ZELCategoricalField>(attribute->name.c_str(), 0, ZEL_CATEGORICAL);
        // The raw pointer must be taken before the move empties field. Field i belongs to
        // attribute i, and the object stays where it is when ownedFields grows.
        handle.inputFields->addAsLast(field.get());
        handle.ownedFields.push_back(std::move(field));
    }
}

namespace {

// The input fields and the feeder over them.
short finishOpen(TreeScoringHandle& handle) {
    handle.classifier->createInputFields(handle);
    auto feeder = std::make_unique<ZELDSingleRecordFeeder>();
    short status = feeder->setFields(handle.inputFields.get());
    if (status == 0) feeder->allValuesAreValid(0);
    handle.feeder = std::move(feeder);
    return status;
}

void clearResult(ZELModelPredictedClass& result) {
    result.classLabel = nullptr;
    result.confidence = -1.0;
}

// A tree scored through its flat form needs its nodes no more: they go,
// unless the caller asked to keep them.
void prepareFlatWalk(TreeClassifier& classifier, bool keepNodeTree) {
    classifier.prepareFlatWalk();
    if (!keepNodeTree && classifier.scoresByFlatWalk()) classifier.root.reset();
}

// Opens through the streaming parse when it takes the document (read
// exactly as from the DOM); otherwise through the DOM, which gives every
// result and message of the document.
short openHandle(const void* modelText, long byteLength, ZELLangContext* context, TreeScoringHandle& handle,
                 bool keepNodeTree) {
    handle.result.classLabel = nullptr;
    handle.result.classLabelSet = 1;
    handle.result.confidenceSet = 1;
    handle.classifier = std::make_unique<SPRINTClassifier>(true);
    // A length above UINT_MAX would be cut by the cast below: 4294967297 would become 1. Returning
    // here leaves a classifier but no feeder, so a later fetch reports 8660.
    if (modelText == nullptr || byteLength <= 0 || byteLength > UINT_MAX) return -2;
    ZELDMemData data{static_cast<const char*>(modelText), static_cast<unsigned int>(byteLength), nullptr};
    ZELLangContext empty;
    // Keeps the fault point to one pass per open: when the stream parses but cannot be read, the
    // DOM road skips it.
    bool faultPointPassed = false;
    if (TreeStreamModel stream; stream.parse(data, context ? *context : empty)) {
        zelEngineFaultPoint("open");
        faultPointPassed = true;
        // Read into a local, so that a failed read leaves the handle's flag at 1 for the DOM road.
        int32_t confidenceSet = 1;
        if (stream.read(*handle.classifier, &confidenceSet)) {
            handle.result.confidenceSet = confidenceSet;
            // Kept apart because fetchRow clears the flag in result for a regression tree.
            handle.modelConfidenceSet = confidenceSet;
            prepareFlatWalk(*handle.classifier, keepNodeTree);
            return finishOpen(handle);
        }
        // The failed read may have filled part of the classifier, so the DOM road starts with a
        // new one.
        handle.classifier = std::make_unique<SPRINTClassifier>(true);
    }
    if (ZELDOMDocument::parseDocument(data, 0, context, handle.document) != 0) return -2;
    if (!faultPointPassed) zelEngineFaultPoint("open");
    short status = handle.classifier->readPMML(handle.document, &handle.result.confidenceSet);
    if (status != 0) return status;
    handle.modelConfidenceSet = handle.result.confidenceSet;
    // Split conditions and compiled predicates hold everything a row needs:
    // the document goes.
    handle.classifier->releasePredicateElements();
    prepareFlatWalk(*handle.classifier, keepNodeTree);
    handle.document = ZELDOMDocument();
    return finishOpen(handle);
}

}  // namespace

namespace {

constexpr ZELEngineEntry kOpen{"zelTreeClassifModelOpen", ZEL_KERNEL, reportMemoryLimit};
constexpr ZELEngineEntry kFetch{"zelTreeClassifModelFetch", ZEL_KERNEL, reportMemoryLimit};
constexpr ZELEngineEntry kFree{"zelTreeClassifModelFree", ZEL_KERNEL, reportMemoryLimit};

short fetchRow(TreeScoringHandle& handle, const char* rowString) {
    if (!handle.feeder || !handle.classifier) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8660);
        return -2;
    }
    // Only -2 stops the row here; any other status goes on to scoring.
    if (handle.feeder->setRecordValues(rowString) == -2) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8651);
        return -2;
    }
    zelEngineFaultPoint("fetch");
    int status = handle.classifier->classify(handle.inputFields.get(), &handle.result, &handle.document);
    if (!handle.classifier->classificationTree) {
        // A regression tree sets no label here: nothing to report.
        handle.result.classLabelSet = 0;
        handle.result.confidenceSet = 0;
    }
    return static_cast<short>(status);
}

}  // namespace

short openTreeModel(const void* modelText, long byteLength, ZELLangContext* context, TreeScoringHandle** handle,
                    bool keepNodeTree) {
    if (handle == nullptr) return -2;
    *handle = nullptr;
    return zelEngineGuard(kOpen, [&] {
        *handle = new TreeScoringHandle();
        // The caller's pointer is set before the open starts, so a handle that fails to open still
        // reaches the caller, who must free it.
        return openHandle(modelText, byteLength, context, **handle, keepNodeTree);
    });
}

extern "C" short zelTreeClassifModelOpen(const void* modelText, long byteLength, int, const char*,
                                         ZELLangContext* context, TreeScoringHandle** handle) {
    return openTreeModel(modelText, byteLength, context, handle, false);
}

extern "C" short zelTreeClassifModelFetch(TreeScoringHandle* handle, const char* rowString,
                                          ZELModelPredictedClass** result) {
    if (handle == nullptr) return -2;
    if (result != nullptr) *result = &handle->result;
    // Cleared before scoring, so that the previous row's label cannot be taken for this row's.
    clearResult(handle->result);
    const short status = zelEngineGuard(kFetch, [&] { return fetchRow(*handle, rowString); });
    // Any nonzero status, a warning included, drops what classify may have stored.
    if (status != 0) clearResult(handle->result);
    return status;
}

extern "C" short zelTreeClassifModelFree(TreeScoringHandle* handle) {
    // Deleting null does nothing, so a null handle gives 0 here, where fetch returns -2.
    return zelEngineGuard(kFree, [&] {
        delete handle;
        return short{0};
    });
}
