// tests/oracle/segment/zel_orasegment_test_util.h
// The Oracle clustering library orasegment as the agent loads it, and calls
// of its procedures through the stand-in's statement driver. The generic
// calls (imports, number getters, apply) are orapredict's test helpers.
#ifndef ZEL_ORASEGMENT_TEST_UTIL_H
#define ZEL_ORASEGMENT_TEST_UTIL_H

#include <dlfcn.h>

#include <string>

#include "tests/oracle/predict/zel_orapredict_test_util.h"

namespace orasegmenttest {

using orapredicttest::symbol;

struct Library {
    void* handle = nullptr;
    ZELOraImportClobProc impClusModel = nullptr;
    ZELOraImportFileProc impClusFileE = nullptr;
    ZELOraImportClobProc impClasModel = nullptr;
    ZELOraApplyCharProc applyClusModelAppAsChar = nullptr;
    ZELOraModelAttributeProc getClusterModelType = nullptr;
    ZELOraNumberGetterProc getClusterID = nullptr;
    ZELOraNumberGetterProc getClusScore = nullptr;
    ZELOraNumberGetterProc getClusterID2 = nullptr;
    ZELOraNumberGetterProc getClusScore2 = nullptr;
    ZELOraNumberGetterProc getClusConf = nullptr;
};

// Loaded once for the process, by orapredicttest::openLibrary.
inline const Library& library() {
    static const Library lib = [] {
        Library l;
        l.handle = orapredicttest::openLibrary(ZEL_ORASEGMENT_PATH);
        if (l.handle == nullptr) return l;
        l.impClusModel = symbol<ZELOraImportClobProc>(l.handle, "impClusModel");
        l.impClusFileE = symbol<ZELOraImportFileProc>(l.handle, "impClusFileE");
        l.impClasModel = symbol<ZELOraImportClobProc>(l.handle, "impClasModel");
        l.applyClusModelAppAsChar = symbol<ZELOraApplyCharProc>(l.handle, "applyClusModelAppAsChar");
        l.getClusterModelType = symbol<ZELOraModelAttributeProc>(l.handle, "getClusterModelType");
        l.getClusterID = symbol<ZELOraNumberGetterProc>(l.handle, "getClusterID");
        l.getClusScore = symbol<ZELOraNumberGetterProc>(l.handle, "getClusScore");
        l.getClusterID2 = symbol<ZELOraNumberGetterProc>(l.handle, "getClusterID2");
        l.getClusScore2 = symbol<ZELOraNumberGetterProc>(l.handle, "getClusScore2");
        l.getClusConf = symbol<ZELOraNumberGetterProc>(l.handle, "getClusConf");
        return l;
    }();
    return lib;
}

// One call of applyClusModelAppAsChar with a model locator and a row text.
inline OCIProcedureResult applyText(OCIExtProcContext* c, OCILobLocator* model, const char* row) {
    return orapredicttest::applyTextWith(library().applyClusModelAppAsChar, c, model, row);
}

}  // namespace orasegmenttest

#endif
