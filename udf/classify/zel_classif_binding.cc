// udf/classify/zel_classif_binding.cc
// The classification library's binding: tree models (kind 4) and neural
// classification models (kind 7) over the engines of zelClassifEngines().
#include "udf/zel_binding.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_result_type.h"
#include "udf/classify/zel_classif_engines.h"
#include "udf/zel_import_file.h"
#include "udf/zel_result_string.h"
#include "udf/zel_udf_messages.h"

namespace {

constexpr long kTraceMessage = 2099;
constexpr int kTreeKind = 4;
constexpr int kNeuralKind = 7;
constexpr int32_t kTreeEngine = 4;
constexpr int32_t kNeuralEngine = 5;
constexpr int32_t kOpening = 10;

bool tracing(long level) {
    long current = ZELMsg::cvTraceLevel.load();
    return current > 0 && current >= level;
}

void trace(long level, const char* text) {
    if (tracing(level)) ZELMsg::trace(ZEL_SQL_FUNCTION, level, kTraceMessage, text);
}

// Number of UTF-16 units before the terminating zero unit.
size_t unitCount(const unsigned char* text) {
    size_t n = 0;
    while (text[2 * n] != 0 || text[2 * n + 1] != 0) ++n;
    return n;
}

// The model text in the thread's code page, for the trace.
void traceModelText(const unsigned char* text, size_t units) {
    std::vector<UChar> copy(units + 1, 0);
    std::memcpy(copy.data(), text, 2 * units);
    ZELString converted(ZELUTF16BEptr(copy.data()), static_cast<unsigned>(units),
                        ZELString::getDefaultConverter());
    trace(1, converted.c_str());
}

const ZELClassifEngine* engineOf(ZELApply_Scratchpad& pad, void**& slot) {
    const ZELClassifEngines& engines = zelClassifEngines();
    switch (pad.engineKind) {
        case kTreeEngine: slot = &pad.treeHandle; return engines.tree;
        case kNeuralEngine: slot = &pad.neuralClassifHandle; return engines.neural;
        default: slot = nullptr; return nullptr;
    }
}

std::string decimal(size_t n) { return std::to_string(n); }

}  // namespace

int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                 int /*family*/, const sqludf_dbinfo* dbinfo, const char* functionName,
                 char* sqlstate, char* message) {
    ZELLangContext* context = nullptr;
    short status = ZELInitializeMessagingAndTrace(functionName, pad, nullptr, dbinfo, sqlstate,
                                                  message, &context);
    if (status != 0) return status;
    context->isUTF16BE = 1;
    size_t units = unitCount(modelText);
    if (tracing(1)) traceModelText(modelText, units);
    pad->engineKind = kOpening;
    pad->warningIssued = 0;
    long byteLength = static_cast<long>(2 * units);
    int kind = (pad->savedModel[8] << 8) | pad->savedModel[9];

    const ZELClassifEngines& engines = zelClassifEngines();
    const ZELClassifEngine* engine = nullptr;
    void** slot = nullptr;
    int32_t engineKind = 0;
    if (kind == kTreeKind) {
        engine = engines.tree;
        slot = &pad->treeHandle;
        engineKind = kTreeEngine;
    } else if (kind == kNeuralKind) {
        engine = engines.neural;
        slot = &pad->neuralClassifHandle;
        engineKind = kNeuralEngine;
    }
    if (engine == nullptr) return zelReportLayerMessage(38902, sqlstate, message);
    status = engine->open(modelText, byteLength, 0, row, context, slot);
    // A handle whose open failed is kept for the close only: later rows of
    // the statement find no open engine (38905) instead of fetching with it.
    pad->engineKind = status < 0 ? kOpening : engineKind;
    int32_t warningFlag = 0;
    return ZELGenerateKernelMessage(status, sqlstate, message, warningFlag);
}

int ZELModelFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message,
                  char* result, size_t capacity) {
    trace(4, row);
    void** slot = nullptr;
    const ZELClassifEngine* engine = engineOf(*pad, slot);
    if (engine == nullptr) return zelReportLayerMessage(38905, sqlstate, message);
    ZELModelPredictedClass* record = nullptr;
    short status = engine->fetch(*slot, row, &record);
    short engineStatus = status;
    status = ZELGenerateKernelMessage(status, sqlstate, message, pad->warningIssued);
    if (status < 0) {
        trace(1, row);
        return status;
    }
    result[0] = '\0';
    if (zelModelPredictedClassSerializeInto(result, capacity, record) == nullptr) {
        std::unique_ptr<char[]> whole(zelModelPredictedClassSerialize(record));
        result[0] = '\0';
        return zelReportLayerMessage(38919, sqlstate, message,
                                     decimal(std::strlen(whole.get())).c_str(),
                                     decimal(capacity - 1).c_str());
    }
    if (engineStatus == ZEL_STATUS_WARNING) {
        trace(2, row);
        trace(2, result);
    } else {
        trace(3, result);
    }
    return status;
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    const ZELClassifEngines& engines = zelClassifEngines();
    // A handle is freed by the slot that holds it: an engine's open hands its
    // handle out even when it fails.
    if (pad->treeHandle != nullptr && engines.tree != nullptr) engines.tree->free(pad->treeHandle);
    if (pad->neuralClassifHandle != nullptr && engines.neural != nullptr) {
        engines.neural->free(pad->neuralClassifHandle);
    }
    pad->treeHandle = nullptr;
    pad->neuralClassifHandle = nullptr;
    ZELMsg::exit();
    zelFreeLangContext(pad->langContext);
    pad->langContext = nullptr;
    return 0;
}

// ---- import of a model file ---------------------------------------------------

namespace {

struct ContextRelease {
    ZELLangContext* context = nullptr;
    ~ContextRelease() { zelFreeLangContext(context); }
};

// The whole file into a new[] buffer with two zero bytes behind it.
short readWholeFile(const char* path, char* sqlstate, char* message, char** bytes,
                    size_t* length) {
    switch (zelReadWholeFile(path, *bytes, *length)) {
        case ZELFileReadError::none: return 0;
        case ZELFileReadError::memory: return zelReportOutOfMemory(sqlstate, message);
        case ZELFileReadError::open: break;
    }
    return zelReportLayerMessage(38906, sqlstate, message, path);
}

short importResultFile(const char* path, const char* encoding, short* encodingIndicator,
                       char* sqlstate, char* message, const char* functionName,
                       const sqludf_dbinfo* dbinfo, char** bytes, size_t* length) {
    (void)encoding;
    ContextRelease release;
    short status = ZELInitializeMessagingAndTrace(functionName, nullptr, nullptr, dbinfo, sqlstate,
                                                  message, &release.context);
    if (status != 0) return status;

    int family = 0;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) return zelReportLayerMessage(38906, sqlstate, message, path);
        family = ZELDResTypeCheck(in).resultTypeId;
    }
    ZELImportTempFile temp;
    const char* source = path;
    if (family >= ZELDResTypeCheck::ZEL_DEMOGRAPHIC_CLUSTERING_FILE &&
        family <= ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE) {
        if (encodingIndicator != nullptr && *encodingIndicator != -1) {
            zelReportLayerMessage(38917, sqlstate, message);
            *encodingIndicator = -1;
        }
        if (!temp.create("ZEL")) return zelReportLayerMessage(38907, sqlstate, message, "NULL");
        const ZELClassifEngines& engines = zelClassifEngines();
        ZELClassifConverter convert = nullptr;
        if (family == ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE) convert = engines.convertTree;
        if (family == ZELDResTypeCheck::ZEL_NEURAL_CLASSIFICATION_FILE) convert = engines.convertNeural;
        if (convert == nullptr) return zelReportLayerMessage(38902, sqlstate, message);
        ZELDefaultConverterSwitch platformDefault;
        if (!platformDefault.switched()) {
            zelWriteSqlState(sqlstate, ZEL_SQLSTATE_CODEPAGE);
            zelWriteMessageText(message, ZEL_CODEPAGE_FAILURE_TEXT);
            return ZEL_STATUS_ERROR;
        }
        int32_t warningFlag = 0;
        status = ZELGenerateKernelMessage(convert(path, temp.name()), sqlstate, message, warningFlag);
        if (status < 0) return status;
        source = temp.name();
    }
    status = readWholeFile(source, sqlstate, message, bytes, length);
    if (status < 0 && source != path) {
        // The converted file could not be read back: name the model file.
        zelReportLayerMessage(38906, sqlstate, message, path);
    }
    return status < 0 ? status : 0;
}

}  // namespace

short zelImportResultFile(const char* path, const char* encoding, short* encodingIndicator,
                          char* sqlstate, char* message, const char* functionName,
                          const sqludf_dbinfo* dbinfo, char** bytes, size_t* length,
                          std::ostream* /*trace*/) {
    *bytes = nullptr;
    *length = 0;
    try {
        return importResultFile(path, encoding, encodingIndicator, sqlstate, message,
                                functionName, dbinfo, bytes, length);
    } catch (const std::bad_alloc&) {
        delete[] *bytes;
        *bytes = nullptr;
        *length = 0;
        return zelReportOutOfMemory(sqlstate, message);
    }
}
