// platform/oci/oci_procedures.h
// The signatures of the external procedures that the database declares for
// the Oracle libraries, as function-pointer types. A library checks each of
// its procedures against its type (ZEL_ORA_CHECK_PROCEDURE), so that a
// procedure whose arguments drift from the declaration does not compile;
// tests and drivers call the procedures through these types.
//
// Every procedure takes the call's context first; an OCIInd follows each
// nullable argument; results come back through the return value, with the
// result's indicator (and, for texts, its length) through pointers.
#ifndef OCI_PROCEDURES_H
#define OCI_PROCEDURES_H

#include <type_traits>

#include "platform/oci/oci_extproc.h"

extern "C" {

// ---- Scoring libraries --------------------------------------------------------------

// impClusFileE, impClasFileE, impRegFileE: file name, its length, ind;
// encoding name, its length, ind; return ind. A new temporary BLOB.
typedef OCILobLocator* (*ZELOraImportFileProc)(OCIExtProcContext*, const char* fileName,
                                               int fileNameLength, OCIInd fileNameInd,
                                               const char* encoding, int encodingLength,
                                               OCIInd encodingInd, OCIInd* returnInd);
// impClusModel, impClasModel, impRegModel: PMML CLOB, ind; return ind.
typedef OCILobLocator* (*ZELOraImportClobProc)(OCIExtProcContext*, OCILobLocator* pmml,
                                               OCIInd pmmlInd, OCIInd* returnInd);
// getClusMdlName, getClasMdlName, getRegMdlName, getClusterModelType: stored
// model BLOB, ind; return ind; return length.
typedef char* (*ZELOraModelAttributeProc)(OCIExtProcContext*, OCILobLocator* model,
                                          OCIInd modelInd, OCIInd* returnInd,
                                          int* returnLength);
// applyClusModel, applyClasModel, applyRegModel: stored model BLOB, ind; row
// CLOB, ind; return ind; return length.
typedef char* (*ZELOraApplyProc)(OCIExtProcContext*, OCILobLocator* model, OCIInd modelInd,
                                 OCILobLocator* row, OCIInd rowInd, OCIInd* returnInd,
                                 int* returnLength);
// apply...AppAsChar: stored model BLOB, ind; row text, its length, ind;
// return ind; return length.
typedef char* (*ZELOraApplyCharProc)(OCIExtProcContext*, OCILobLocator* model,
                                     OCIInd modelInd, const char* row, int rowLength,
                                     OCIInd rowInd, OCIInd* returnInd, int* returnLength);
// getClusterID, getClusScore, ...: result string, its length, ind; return ind.
typedef OCINumber* (*ZELOraNumberGetterProc)(OCIExtProcContext*, const char* result,
                                             int resultLength, OCIInd resultInd,
                                             OCIInd* returnInd);
// getPredClass: result string, its length, ind; return ind; return length.
typedef char* (*ZELOraTextGetterProc)(OCIExtProcContext*, const char* result,
                                      int resultLength, OCIInd resultInd,
                                      OCIInd* returnInd, int* returnLength);
// apply: no arguments; a number.
typedef OCINumber* (*ZELOraConstantProc)(OCIExtProcContext*);

// ---- Application-data library ------------------------------------------------------

// impApplData_1: row text, its length, ind; output CLOB, ind; return ind.
typedef OCILobLocator* (*ZELOraRowFromTextProc)(OCIExtProcContext*, const char* text,
                                                int textLength, OCIInd textInd,
                                                OCILobLocator* output, OCIInd outputInd,
                                                OCIInd* returnInd);
// impApplData_2: input CLOB, ind; output CLOB, ind; return ind.
typedef OCILobLocator* (*ZELOraRowFromClobProc)(OCIExtProcContext*, OCILobLocator* input,
                                                OCIInd inputInd, OCILobLocator* output,
                                                OCIInd outputInd, OCIInd* returnInd);
// impApplData_3: collection, ind; output CLOB, ind; return ind.
typedef OCILobLocator* (*ZELOraRowFromCollectionProc)(OCIExtProcContext*,
                                                      OCIColl* collection,
                                                      OCIInd collectionInd,
                                                      OCILobLocator* output,
                                                      OCIInd outputInd, OCIInd* returnInd);
// applData_1: row CLOB, ind; column name, its length, ind; value text, its
// length, ind; return ind.
typedef OCILobLocator* (*ZELOraAppendTextProc)(OCIExtProcContext*, OCILobLocator* row,
                                               OCIInd rowInd, const char* name,
                                               int nameLength, OCIInd nameInd,
                                               const char* value, int valueLength,
                                               OCIInd valueInd, OCIInd* returnInd);
// applData_2: row CLOB, ind; column name, its length, ind; value, ind;
// return ind.
typedef OCILobLocator* (*ZELOraAppendNumberProc)(OCIExtProcContext*, OCILobLocator* row,
                                                 OCIInd rowInd, const char* name,
                                                 int nameLength, OCIInd nameInd,
                                                 OCINumber* value, OCIInd valueInd,
                                                 OCIInd* returnInd);
// memoryFree: nothing.
typedef void (*ZELOraMemoryFreeProc)(OCIExtProcContext*);
// passEnvironment: variable name, its length, ind; value, its length, ind.
typedef void (*ZELOraPassEnvironmentProc)(OCIExtProcContext*, const char* name,
                                          int nameLength, OCIInd nameInd, const char* value,
                                          int valueLength, OCIInd valueInd);

}  // extern "C"

// Fails to compile unless `procedure` has exactly the signature `Type`.
#define ZEL_ORA_CHECK_PROCEDURE(procedure, Type)                                  \
    static_assert(std::is_same_v<decltype(&procedure), Type>,                    \
                  #procedure " does not have the declared signature " #Type)

#endif
