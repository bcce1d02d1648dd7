// fuzz/zel_demo_cluster_import_fuzz.cc
// An old demographic clustering result file on any file, imported into PMML
// by zelDemoClusteringImportResultFile: a file that imports must open in its engine, a
// refusal leaves no file (zelfuzz::importOpens).
#include <cstdint>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "fuzz/zel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::importOpens("zel_demo_cluster_import_fuzz", data, size, zelDemoClusteringImportResultFile, zelDemoClusteringModelOpen,
                         zelDemoClusteringModelFree);
    return 0;
}
