// bindings/segment/zel_segment_nbx_binding.cc
// The clustering library's binding: demographic clustering models (kind 10)
// and Kohonen clustering models (kind 13) over the engines of
// zelClusterEngines().
#include "udf/zel_binding.h"

#include "kernel/results/zel_result_type.h"
#include "bindings/segment/zel_segment_engines.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_engine_entry.h"
#include "stored/zel_result_string.h"

namespace {

constexpr int32_t kDemographicEngine = 1;
constexpr int32_t kKohonenEngine = 2;
constexpr long kWrongFamily = 38901;

// The engine of an engine kind and the scratchpad's slot of its handle;
// null for any other kind.
const ZELClusterEngine* engineOf(int32_t engineKind, ZELApply_Scratchpad& pad, void**& slot) {
    const ZELClusterEngines& engines = zelClusterEngines();
    switch (engineKind) {
        case kDemographicEngine: slot = &pad.demoClusteringHandle; return engines.demographic;
        case kKohonenEngine: slot = &pad.neuralClusteringHandle; return engines.kohonen;
        default: slot = nullptr; return nullptr;
    }
}

ZELBindingEngine engineFor(int storedKind, ZELApply_Scratchpad& pad) {
    int32_t engineKind = 0;
    if (storedKind == ZEL_DEMOGRAPHIC_CLUSTERING_RESULT) engineKind = kDemographicEngine;
    if (storedKind == ZEL_NEURAL_CLUSTERING_RESULT) engineKind = kKohonenEngine;
    return zelBindingEngineFor(engineKind, pad, engineOf);
}

ZELResultConverter converterOf(int family) { return zelClusterEngines().converterOf(family); }

}  // namespace

int ZELModelOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                 int /*family*/, const sqludf_dbinfo* dbinfo, const char* functionName,
                 char* sqlstate, char* message) {
    return zelBindingOpen(modelText, row, pad, dbinfo, functionName, sqlstate, message, engineFor, kWrongFamily);
}

int ZELModelFetch(const char* row, ZELApply_Scratchpad* pad, char* sqlstate, char* message,
                  char* result, size_t capacity) {
    return zelBindingFetch(row, pad, sqlstate, message, result, capacity, engineOf,
                           zelModelAssignedClusterSerializeInto, zelModelAssignedClusterSerialize);
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    zelBindingClose(pad, {kDemographicEngine, kKohonenEngine}, engineOf);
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
