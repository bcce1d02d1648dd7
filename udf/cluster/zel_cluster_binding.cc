// udf/cluster/zel_cluster_binding.cc
// The clustering library's binding: demographic clustering models (kind 10)
// and Kohonen clustering models (kind 13) over the engines of
// zelClusterEngines().
#include "udf/zel_binding.h"

#include "kernel/results/zel_result_type.h"
#include "udf/cluster/zel_cluster_engines.h"
#include "udf/zel_binding_support.h"
#include "udf/zel_result_string.h"

namespace {

// Routes a clustering model to the engine that its stored kind names, and leaves the steps common
// to all kinds to the zelBinding functions. Opening goes through engineFor, which supplies the
// engine kind, the open entry and the scratchpad slot for the handle. Fetch finds the same engine
// again from the engine kind kept in the scratchpad, while close goes over both kinds. Importing
// old result files is a separate path on which converterOf picks the converter by family.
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

// Stored kind 10 becomes engine kind 1 with the demographic slot. When the table has no engine for
// a kind, the slot is still set but open keeps its default; any other stored kind leaves the slot
// null.
ZELBindingEngine engineFor(int storedKind, ZELApply_Scratchpad& pad) {
    ZELBindingEngine chosen;
    if (storedKind == ZEL_DEMOGRAPHIC_CLUSTERING_RESULT) chosen.engineKind = kDemographicEngine;
    if (storedKind == ZEL_NEURAL_CLUSTERING_RESULT) chosen.engineKind = kKohonenEngine;
    if (const ZELClusterEngine* engine = engineOf(chosen.engineKind, pad, chosen.slot)) chosen.open = engine->open;
    return chosen;
}

// A foreign family and a converter absent from the table both give null, so the import treats them
// alike.
ZELResultConverter converterOf(int family) {
    const ZELClusterEngines& engines = zelClusterEngines();
    if (family == ZELDResTypeCheck::ZEL_DEMOGRAPHIC_CLUSTERING_FILE) return engines.convertDemographic;
    if (family == ZELDResTypeCheck::ZEL_NEURAL_CLUSTERING_FILE) return engines.convertKohonen;
    return nullptr;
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
    const ZELClusterEngine* engine = engineOf(pad->engineKind, *pad, slot);
    // This test must come before the slot is read: for an engine kind other than 1 or 2, such as
    // the 0 of a fresh scratchpad, slot is null as well.
    if (engine == nullptr) return zelReportLayerMessage(38905, sqlstate, message);
    ZELModelAssignedCluster* record = nullptr;
    short status = engine->fetch(*slot, row, &record);
    return zelBindingFetchResult(status, row, record, pad, sqlstate, message, result, capacity,
                                 zelModelAssignedClusterSerializeInto, zelModelAssignedClusterSerialize);
}

int ZELModelClose(ZELApply_Scratchpad* pad, char* /*sqlstate*/, char* /*message*/) {
    // Every slot that holds a handle is freed once and cleared: an engine's
    // open may leave a handle behind when it fails.
    for (int32_t kind : {kDemographicEngine, kKohonenEngine}) {
        void** slot = nullptr;
        const ZELClusterEngine* engine = engineOf(kind, *pad, slot);
        if (*slot != nullptr && engine != nullptr) (void)engine->free(*slot);
        *slot = nullptr;
    }
    zelBindingEndStatement(pad);
    // The engine's free status is dropped, so the final call sets the result indicator to 0 even
    // when a free fails.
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
