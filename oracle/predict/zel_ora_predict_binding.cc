// oracle/predict/zel_ora_predict_binding.cc
// The binding of the Oracle value-prediction library: RBF models (kind 16),
// neural value prediction models (kind 18) and regression models (kinds 24
// and 30) over the engines of zelPredictEngines(). A kind whose engine the
// build does not hold (a null entry) is refused like any other family
// (20005); so are its old result files.
//
// An engine is opened into a local handle: only a successful open fills the
// object's slot, and a failed one is freed at once (the engines' frees take
// null and half-built handles). A later row of a statement whose open failed
// finds no handle and reports 20007.
#include <memory>
#include <vector>

#include "bindings/predict/zel_predict_engines.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_result_type.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "udf/zel_result_string.h"

namespace {

constexpr long kTraceMessage = 2099;
constexpr long kWrongFamily = 20005;

bool tracing(long level) {
    const long current = ZELMsg::cvTraceLevel.load();
    return current > 0 && current >= level;
}

void trace(long level, const char* text) {
    if (tracing(level)) ZELMsg::trace(ZEL_SQL_FUNCTION, level, kTraceMessage, text);
}

// The engine of a stored kind and the object's slot of its handle; null for
// a kind this library does not score (slot null too).
const ZELPredictEngine* engineOf(int storedKind, ContextObject& object, void**& slot) {
    const ZELPredictEngines& engines = zelPredictEngines();
    switch (storedKind) {
        case ZEL_RBF_PREDICTION_RESULT: slot = &object.rbfHandle; return engines.rbf;
        case ZEL_NEURAL_PREDICTION_RESULT:
            slot = &object.neuralPredictionHandle;
            return engines.neural;
        case ZEL_LINEAR_REGRESSION_RESULT:
        case ZEL_STEPWISE_POLYNOMIAL_REGRESSION_RESULT:
            slot = &object.regressionHandle;
            return engines.regression;
        default: slot = nullptr; return nullptr;
    }
}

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

}  // namespace

short zelModelOpen(ContextObject& object, const unsigned char* modelText, const char* row) {
    object.langContext.isUTF16BE = 1;
    const size_t units = unitCount(modelText);
    if (tracing(1)) traceModelText(modelText, units);
    object.modelKind = (object.headerCopy[8] << 8) | object.headerCopy[9];
    void** slot = nullptr;
    const ZELPredictEngine* engine = engineOf(object.modelKind, object, slot);
    if (engine == nullptr) {
        zelOraReportError(object, kWrongFamily);
        return ZEL_STATUS_ERROR;
    }
    void* handle = nullptr;
    short status = engine->open(modelText, static_cast<long>(2 * units), 0, row,
                                &object.langContext, &handle);
    if (status < 0) {
        if (handle != nullptr) (void)engine->free(handle);
    } else {
        *slot = handle;
    }
    return zelGenerateKernelMessage(object, status, 0);
}

short zelModelFetch(ContextObject& object, const char* row, ZELOraFetchResult& result) {
    trace(4, row);
    void** slot = nullptr;
    const ZELPredictEngine* engine = engineOf(object.modelKind, object, slot);
    if (engine == nullptr || *slot == nullptr) {
        zelGenerateSqlZelException(object, "20007", ZEL_ORA_NO_ENGINE, ZEL_STATUS_SEVERE, nullptr);
        trace(1, row);
        return ZEL_STATUS_SEVERE;
    }
    ZELModelPredictedValue* record = nullptr;
    const short engineStatus = engine->fetch(*slot, row, &record);
    const short status = zelGenerateKernelMessage(object, engineStatus, 1);
    if (status < 0) {
        trace(1, row);
        return status;
    }
    result.local[0] = '\0';
    if (zelModelPredictedValueSerializeInto(result.local, sizeof result.local, record) != nullptr) {
        result.text = result.local;
    } else {
        result.adopt(zelModelPredictedValueSerialize(record));
    }
    if (engineStatus == ZEL_STATUS_WARNING) {
        trace(2, row);
        trace(2, result.text);
    } else {
        trace(3, result.text);
    }
    return status;
}

void zelOraReleaseEngines(ContextObject& object) {
    for (int kind : {ZEL_RBF_PREDICTION_RESULT, ZEL_NEURAL_PREDICTION_RESULT,
                     ZEL_LINEAR_REGRESSION_RESULT}) {
        void** slot = nullptr;
        const ZELPredictEngine* engine = engineOf(kind, object, slot);
        if (*slot != nullptr && engine != nullptr) (void)engine->free(*slot);
        *slot = nullptr;
    }
}

ZELOraResultImport zelOraResultImport(int family) {
    const ZELPredictEngines& engines = zelPredictEngines();
    switch (family) {
        case ZELDResTypeCheck::ZEL_RBF_PREDICTION_FILE: return engines.convertRbf;
        case ZELDResTypeCheck::ZEL_NEURAL_PREDICTION_FILE: return engines.convertNeural;
        case ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE: return engines.convertRegression;
        default: return nullptr;
    }
}

long zelOraWrongFamilyMessage() { return kWrongFamily; }
