// bindings/predict/zel_predict_binding.cc
// The value-prediction library's binding: RBF models (kind 16), neural value
// prediction models (kind 18) and regression models (kinds 24 and 30) over
// the engines of zelPredictEngines().
#include "udf/zel_binding.h"

#include "bindings/predict/zel_predict_engines.h"
#include "kernel/results/zel_result_type.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_result_string.h"

namespace {

constexpr int32_t kRbfEngine = 7;
constexpr int32_t kNeuralEngine = 8;
constexpr int32_t kRegressionEngine = 9;
constexpr long kWrongFamily = 38903;

// The engine of an engine kind and the scratchpad's slot of its handle;
// null for any other kind.
const ZELPredictEngine* engineOf(int32_t engineKind, ZELApply_Scratchpad& pad, void**& slot) {
    const ZELPredictEngines& engines = zelPredictEngines();
    switch (engineKind) {
        case kRbfEngine: slot = &pad.rbfHandle; return engines.rbf;
        case kNeuralEngine: slot = &pad.neuralPredictHandle; return engines.neural;
        case kRegressionEngine: slot = &pad.regressionHandle; return engines.regression;
        default: slot = nullptr; return nullptr;
    }
}

// The engine kind of a stored model kind; 0 for a kind this library does
// not score.
int32_t engineKindOf(int storedKind) {
    switch (storedKind) {
        case ZEL_RBF_PREDICTION_RESULT: return kRbfEngine;
        case ZEL_NEURAL_PREDICTION_RESULT: return kNeuralEngine;
        case ZEL_LINEAR_REGRESSION_RESULT:
        case ZEL_STEPWISE_POLYNOMIAL_REGRESSION_RESULT: return kRegressionEngine;
        default: return 0;
    }
}

ZELBindingEngine engineFor(int storedKind, ZELApply_Scratchpad& pad) {
    ZELBindingEngine chosen;
    chosen.engineKind = engineKindOf(storedKind);
    if (const ZELPredictEngine* engine = engineOf(chosen.engineKind, pad, chosen.slot)) chosen.open = engine->open;
    return chosen;
}

ZELResultConverter converterOf(int family) {
    const ZELPredictEngines& engines = zelPredictEngines();
    switch (family) {
        case ZELDResTypeCheck::ZEL_RBF_PREDICTION_FILE: return engines.convertRbf;
        case ZELDResTypeCheck::ZEL_NEURAL_PREDICTION_FILE: return engines.convertNeural;
        case ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE: return engines.convertRegression;
        default: return nullptr;
    }
}

}  // namespace

int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                 int /*family*/, const sqludf_dbinfo* dbinfo, const char* functionName,
                 char* sqlstate, char* message) {
    return zelBindingOpen(modelText, row, pad, dbinfo, functionName, sqlstate, message, engineFor, kWrongFamily);
}

int ZELModelFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message,
                  char* result, size_t capacity) {
    zelBindingTrace(4, row);
    void** slot = nullptr;
    const ZELPredictEngine* engine = engineOf(pad->engineKind, *pad, slot);
    if (engine == nullptr) return zelReportLayerMessage(38905, sqlstate, message);
    ZELModelPredictedValue* record = nullptr;
    short status = engine->fetch(*slot, row, &record);
    return zelBindingFetchResult(status, row, record, pad, sqlstate, message, result, capacity,
                                 zelModelPredictedValueSerializeInto, zelModelPredictedValueSerialize);
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    // Every slot that holds a handle is freed once and cleared: an engine's
    // open may leave a handle behind when it fails.
    for (int32_t kind : {kRbfEngine, kNeuralEngine, kRegressionEngine}) {
        void** slot = nullptr;
        const ZELPredictEngine* engine = engineOf(kind, *pad, slot);
        if (*slot != nullptr && engine != nullptr) (void)engine->free(*slot);
        *slot = nullptr;
    }
    zelBindingEndStatement(pad);
    return 0;
}

short zelImportResultFile(const char* path, const char* /*encoding*/, short* encodingIndicator,
                          char* sqlstate, char* message, const char* functionName,
                          const sqludf_dbinfo* dbinfo, char** bytes, size_t* length,
                          std::ostream* /*trace*/) {
    static constexpr ZELImportFamilies kFamilies{converterOf, kWrongFamily};
    return zelBindingImportResultFile(path, encodingIndicator, sqlstate, message, functionName, dbinfo, bytes,
                                      length, kFamilies);
}
