// libs/oraappdata/oraappdata.cc
// The procedures of the application-data library as the agent calls them
// (oracle/zel_ora_appdata.h has what each does). Only these seven names are
// exported (oraappdata.map). Nothing leaves a procedure: memory exhaustion
// is raised as ORA-20022, anything else as ORA-20001 with message 2530 (the
// SQL name, the exception's text; zelOraBoundary); the CLOB argument is
// returned as it stands.
#include "libs/oraappdata/oraappdata.h"
#include "oracle/zel_ora_appdata.h"
#include "oracle/zel_ora_errors.h"
#include "platform/oci/oci_procedures.h"

extern "C" {

OCILobLocator* impApplData_1(
    OCIExtProcContext* context, const char* text, int textLength, OCIInd textInd,
    OCILobLocator* output, OCIInd outputInd, OCIInd* returnInd) {
    // With no indicator to write, the procedure can't report its result, so it does no work and
    // raises nothing: the boundary has not been entered yet.
    if (returnInd == nullptr) return output;
    *returnInd = -1;
    // The indicator is already -1, SQL NULL, at this point. An exception before the body changes
    // it therefore leaves a NULL result, even though the locator is still returned.
    zelOraBoundary(context, ZEL_APPDATA_FROM_TEXT, [&] {
        zelOraRowFromText(context, text, textLength, textInd, output, outputInd, returnInd);
    });
    return output;
}

// Input and output are separate locators, each with its own indicator; the one that goes back to
// the caller is output, never input.
OCILobLocator* impApplData_2(
    OCIExtProcContext* context, OCILobLocator* input, OCIInd inputInd, OCILobLocator* output,
    OCIInd outputInd, OCIInd* returnInd) {
    if (returnInd == nullptr) return output;
    *returnInd = -1;
    zelOraBoundary(context, ZEL_APPDATA_FROM_CLOB, [&] {
        zelOraRowFromClob(context, input, inputInd, output, outputInd, returnInd);
    });
    return output;
}

OCILobLocator* impApplData_3(
    OCIExtProcContext* context, OCIColl* collection, OCIInd collectionInd,
    OCILobLocator* output, OCIInd outputInd, OCIInd* returnInd) {
    if (returnInd == nullptr) return output;
    *returnInd = -1;
    // The indicator describes the collection as a whole; no element indicators are passed along.
    zelOraBoundary(context, ZEL_APPDATA_FROM_COLLECTION, [&] {
        zelOraRowFromCollection(context, collection, collectionInd, output, outputInd,
                                returnInd);
    });
    return output;
}

// The row is both argument and result: the locator that came in is returned, so one append's
// result can be the row of the next.
OCILobLocator* applData_1(
    OCIExtProcContext* context, OCILobLocator* row, OCIInd rowInd, const char* name,
    int nameLength, OCIInd nameInd, const char* value, int valueLength, OCIInd valueInd,
    OCIInd* returnInd) {
    if (returnInd == nullptr) return row;
    *returnInd = rowInd;
    // Here the indicator starts as the row's own, not as -1. With rowInd 0, an append that throws
    // before changing it leaves 0, so the row doesn't turn NULL; with rowInd -1 it starts out
    // NULL.
    zelOraBoundary(context, ZEL_APPDATA_APPEND_TEXT, [&] {
        zelGenericOracleApplData(context, row, rowInd, name, nameLength, nameInd,
                                 ZEL_APPDATA_TEXT, value, valueLength, valueInd, returnInd);
    });
    return row;
}

OCILobLocator* applData_2(
    OCIExtProcContext* context, OCILobLocator* row, OCIInd rowInd, const char* name,
    int nameLength, OCIInd nameInd, OCINumber* value, OCIInd valueInd, OCIInd* returnInd) {
    if (returnInd == nullptr) return row;
    *returnInd = rowInd;
    zelOraBoundary(context, ZEL_APPDATA_APPEND_NUMBER, [&] {
        // The shared function takes text and number through the same parameter, so the
        // ZEL_APPDATA_NUMBER tag must agree with the pointer's real type. An OCINumber has a fixed
        // size, hence the length 0.
        zelGenericOracleApplData(context, row, rowInd, name, nameLength, nameInd,
                                 ZEL_APPDATA_NUMBER, value, 0, valueInd, returnInd);
    });
    return row;
}

// There is neither a return value nor an indicator, so a raised error is the only way a failure
// shows.
void memoryFree(OCIExtProcContext* context) {
    zelOraBoundary(context, ZEL_APPDATA_MEMORY_FREE, [&] { zelOraMemoryFree(context); });
}

void passEnvironment(OCIExtProcContext* context,
                                                            const char* name, int nameLength,
                                                            OCIInd nameInd, const char* value,
                                                            int valueLength, OCIInd valueInd) {
    // Both indicators go on untested; a NULL name or value is for zelOraPassEnvironment to deal
    // with.
    zelOraBoundary(context, ZEL_APPDATA_PASS_ENVIRONMENT, [&] {
        zelOraPassEnvironment(context, name, nameLength, nameInd, value, valueLength, valueInd);
    });
}

}  // extern "C"

// Each function is paired with its procedure type, so a changed parameter list concerns both.
ZEL_ORA_CHECK_PROCEDURE(impApplData_1, ZELOraRowFromTextProc);
ZEL_ORA_CHECK_PROCEDURE(impApplData_2, ZELOraRowFromClobProc);
ZEL_ORA_CHECK_PROCEDURE(impApplData_3, ZELOraRowFromCollectionProc);
ZEL_ORA_CHECK_PROCEDURE(applData_1, ZELOraAppendTextProc);
ZEL_ORA_CHECK_PROCEDURE(applData_2, ZELOraAppendNumberProc);
ZEL_ORA_CHECK_PROCEDURE(memoryFree, ZELOraMemoryFreeProc);
ZEL_ORA_CHECK_PROCEDURE(passEnvironment, ZELOraPassEnvironmentProc);
