// bindings/predict/zel_predict_nbx_binding.cc
// The value-prediction library's binding: RBF models (kind 16), neural value
// prediction models (kind 18) and regression models (kinds 24 and 30) over
// the engines of zelPredictEngines().
#include "udf/zel_binding.h"

#include "bindings/predict/zel_predict_engines.h"
#include "kernel/results/zel_result_type.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_engine_entry.h"
#include "stored/zel_result_string.h"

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
    return zelBindingEngineFor(engineKindOf(storedKind), pad, engineOf);
}

ZELResultConverter converterOf(int family) { return zelPredictEngines().converterOf(family); }

}  // namespace

int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                 int /*family*/, const sqludf_dbinfo* dbinfo, const char* functionName,
                 char* sqlstate, char* message) {
    return zelBindingOpen(modelText, row, pad, dbinfo, functionName, sqlstate, message, engineFor, kWrongFamily);
}

int ZELModelFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message,
                  char* result, size_t capacity) {
    return zelBindingFetch(row, pad, sqlstate, message, result, capacity, engineOf,
                           zelModelPredictedValueSerializeInto, zelModelPredictedValueSerialize);
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    zelBindingClose(pad, {kRbfEngine, kNeuralEngine, kRegressionEngine}, engineOf);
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
