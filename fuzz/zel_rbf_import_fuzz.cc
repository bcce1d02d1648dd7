// fuzz/zel_rbf_import_fuzz.cc
// An old RBF prediction result file on any file, imported into PMML
// by zelRBFPredictionImportResultFile: a file that imports must open in its engine, a
// refusal leaves no file (zelfuzz::importOpens).
#include <cstdint>

#include "engines/predict/zel_rbf_engine.h"
#include "fuzz/zel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::importOpens("zel_rbf_import_fuzz", data, size, zelRBFPredictionImportResultFile, zelRBFPredictionModelOpen,
                         zelRBFPredictionModelFree);
    return 0;
}
