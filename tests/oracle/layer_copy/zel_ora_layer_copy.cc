// tests/oracle/layer_copy/zel_ora_layer_copy.cc
// A library of the tests with its own copy of the Oracle layer and a binding
// whose one engine counts its releases, built twice (zel_ora_layer_a and
// zel_ora_layer_b) as two Oracle libraries of one session would be. It
// exports only the zelOraTest* functions below.
#include <atomic>

#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_context.h"

namespace {
std::atomic<int> releases{0};
int engine = 0;
}  // namespace

short zelModelOpen(ContextObject& /*object*/, const unsigned char* /*modelText*/,
                   const char* /*row*/) {
    return 0;
}

short zelModelFetch(ContextObject& /*object*/, const char* /*row*/, ZELOraFetchResult& /*result*/) {
    return 0;
}

void zelOraReleaseEngines(ContextObject& object) {
    if (object.treeHandle == nullptr) return;
    ++releases;
    object.treeHandle = nullptr;
}

ZELOraResultImport zelOraResultImport(int /*family*/) { return nullptr; }

long zelOraWrongFamilyMessage() { return 20004; }

// The first-call protocol of an apply procedure; a first call opens the engine.
extern "C" __attribute__((visibility("default"))) int zelOraTestFirstCall(
    OCIExtProcContext* context) {
    ocictx handles;
    if (getOCIHandles(context, handles) != OCI_SUCCESS) return -1;
    ContextObject* object = nullptr;
    int first = checkFirstCall(context, handles, object);
    if (first == 1) object->treeHandle = &engine;
    return first;
}

// Destroys the session's object as DM_memoryFree does.
extern "C" __attribute__((visibility("default"))) int zelOraTestDestroy(
    OCIExtProcContext* context) {
    ocictx handles;
    if (getOCIHandles(context, handles) != OCI_SUCCESS) return -1;
    return destroyContextObject(context, handles, "DM_memoryFree");
}

extern "C" __attribute__((visibility("default"))) int zelOraTestReleases() { return releases; }
