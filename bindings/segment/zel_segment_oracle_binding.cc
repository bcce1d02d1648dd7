// bindings/segment/zel_segment_oracle_binding.cc
// The binding of the Oracle clustering library: demographic clustering
// models (kind 10) and Kohonen clustering models (kind 13) over the engines
// of zelClusterEngines(); every other family, and a kind whose engine the
// build does not hold, is refused with 20003, as are old result files of
// other families.
//
// An engine is opened into a local handle: only a successful open fills the
// object's slot, and a failed one is freed at once. A later row of a
// statement whose open failed finds no handle and reports 20007.
#include "kernel/foundation/zel_status.h"
#include "kernel/results/zel_result_type.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_binding_support.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "bindings/segment/zel_segment_engines.h"
#include "stored/zel_result_string.h"

namespace {

constexpr long kWrongFamily = 20003;

// The engine of a stored kind and the object's slot of its handle; null for
// a kind this library does not score (slot null too).
const ZELClusterEngine* engineOf(int storedKind, ContextObject& object, void**& slot) {
    const ZELClusterEngines& engines = zelClusterEngines();
    switch (storedKind) {
        case ZEL_DEMOGRAPHIC_CLUSTERING_RESULT:
            slot = &object.demoClusteringHandle;
            return engines.demographic;
        case ZEL_NEURAL_CLUSTERING_RESULT: slot = &object.neuralClusteringHandle; return engines.kohonen;
        default: slot = nullptr; return nullptr;
    }
}

}  // namespace

short zelModelOpen(ContextObject& object, const unsigned char* modelText, const char* row) {
    return zelOraOpenModel(object, modelText, row, engineOf, kWrongFamily);
}

short zelModelFetch(ContextObject& object, const char* row, ZELOraFetchResult& result) {
    return zelOraFetchModel<ZELModelAssignedCluster>(object, row, result, engineOf,
                                                     zelModelAssignedClusterSerializeInto,
                                                     zelModelAssignedClusterSerialize);
}

void zelOraReleaseEngines(ContextObject& object) {
    zelOraReleaseKinds(object, {ZEL_DEMOGRAPHIC_CLUSTERING_RESULT, ZEL_NEURAL_CLUSTERING_RESULT}, engineOf);
}

ZELOraResultImport zelOraResultImport(int family) { return zelClusterEngines().converterOf(family); }

long zelOraWrongFamilyMessage() { return kWrongFamily; }
