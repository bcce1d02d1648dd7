// tests/oracle/zel_ora_test_binding.cc
// The binding of the Oracle layer's tests.
#include "tests/oracle/zel_ora_test_binding.h"

#include <cstring>

#include "kernel/foundation/zel_msg.h"
#include "engines/tree/zel_tree_engine.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/results/zel_result_type.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"

std::atomic<int> gOraTestReleases{0};
// Goes up in zelModelOpen and down in zelOraReleaseEngines; zero means that no opened engine is
// left.
std::atomic<int> gOraTestOpenEngines{0};

namespace {
// Shared by all contexts; what counts is that its address is not null.
int gEngine = 0;   // what treeHandle points to
}

short zelModelOpen(ContextObject& object, const unsigned char* /*modelText*/,
                   const char* /*row*/) {
    // Bytes 8 and 9 hold the kind, high byte first: 0 and 4 give 4. Without a header copy the kind
    // is 0, which is refused below.
    object.modelKind = object.headerCopy == nullptr
                           ? 0
                           : (object.headerCopy[8] << 8) | object.headerCopy[9];
    if (object.modelKind != 4) {
        zelGenerateSqlZelException(object, "20004", 20004, ZEL_STATUS_ERROR, nullptr);
        return ZEL_STATUS_ERROR;
    }
    object.treeHandle = &gEngine;
    ++gOraTestOpenEngines;
    return 0;
}

short zelModelFetch(ContextObject& object, const char* row, ZELOraFetchResult& result) {
    short status = 0;
    if (std::strcmp(row, "warn") == 0) {
        status = ZELMsg::exception(ZEL_STATUS_WARNING, ZEL_KERNEL, 8651, "warned");
    } else if (std::strcmp(row, "fail") == 0) {
        status = ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_KERNEL, 8651, "failed");
    }
    // Called for status 0 too, and its return value replaces the status. A negative one ends the
    // fetch with no result set; otherwise the row is delivered along with the status.
    status = zelGenerateKernelMessage(object, status, 1);
    if (status < 0) return status;
    result.set(row);
    return status;
}

// Clearing the handle makes a repeated call harmless: the second one finds null and counts
// nothing.
void zelOraReleaseEngines(ContextObject& object) {
    if (object.treeHandle != nullptr) {
        ++gOraTestReleases;
        --gOraTestOpenEngines;
        object.treeHandle = nullptr;
    }
}

ZELOraResultImport zelOraResultImport(int family) {
    return family == ZELDResTypeCheck::ZEL_TREE_CLASSIFICATION_FILE ? &zelTreeClassConvertV6XML
                                                                   : nullptr;
}

long zelOraWrongFamilyMessage() { return 20004; }
