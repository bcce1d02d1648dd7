// fuzz/zel_regression_import_fuzz.cc
// An old linear or polynomial regression result (a statistics result file) on any file, imported into PMML
// by zelRegressionImportResultFile: a file that imports must open in its engine, a
// refusal leaves no file (zelfuzz::importOpens).
#include <cstdint>

#include "engines/predict/zel_regression_engine.h"
#include "fuzz/zel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::importOpens("zel_regression_import_fuzz", data, size, zelRegressionImportResultFile, zelRegressionModelOpen,
                         zelRegressionModelFree);
    return 0;
}
