// fuzz/zel_kohonen_import_fuzz.cc
// An old neural clustering result file (the result, then the agent's
// network stream) on any file, imported into PMML
// by zelNeuralClusteringImportResultFile: a file that imports must open in its engine, a
// refusal leaves no file (zelfuzz::importOpens).
#include <cstdint>

#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "fuzz/zel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::importOpens("zel_kohonen_import_fuzz", data, size, zelNeuralClusteringImportResultFile, zelNeuralClusteringModelOpen,
                         zelNeuralClusteringModelFree);
    return 0;
}
