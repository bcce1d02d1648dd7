// fuzz/zel_neural_prediction_import_fuzz.cc
// An old neural prediction result file (the result, then the agent's network
// stream) on any file, imported into PMML
// by zelNeuralPredictionImportResultFile: a file that imports must open in its engine, a
// refusal leaves no file (zelfuzz::importOpens).
#include <cstdint>

#include "engines/predict/zel_neural_prediction_engine.h"
#include "fuzz/zel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::importOpens("zel_neural_prediction_import_fuzz", data, size, zelNeuralPredictionImportResultFile, zelNeuralPredictionModelOpen,
                         zelNeuralPredictionModelFree);
    return 0;
}
