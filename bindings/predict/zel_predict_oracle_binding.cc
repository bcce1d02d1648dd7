// bindings/predict/zel_predict_oracle_binding.cc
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
#include "bindings/predict/zel_predict_engines.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/results/zel_result_type.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_binding_support.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "stored/zel_result_string.h"

namespace {

constexpr long kWrongFamily = 20005;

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

}  // namespace

short zelModelOpen(ContextObject& object, const unsigned char* modelText, const char* row) {
    return zelOraOpenModel(object, modelText, row, engineOf, kWrongFamily);
}

short zelModelFetch(ContextObject& object, const char* row, ZELOraFetchResult& result) {
    return zelOraFetchModel<ZELModelPredictedValue>(object, row, result, engineOf,
                                                    zelModelPredictedValueSerializeInto,
                                                    zelModelPredictedValueSerialize);
}

void zelOraReleaseEngines(ContextObject& object) {
    zelOraReleaseKinds(object, {ZEL_RBF_PREDICTION_RESULT, ZEL_NEURAL_PREDICTION_RESULT, ZEL_LINEAR_REGRESSION_RESULT}, engineOf);
}

ZELOraResultImport zelOraResultImport(int family) { return zelPredictEngines().converterOf(family); }

long zelOraWrongFamilyMessage() { return kWrongFamily; }
