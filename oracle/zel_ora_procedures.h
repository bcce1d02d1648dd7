// oracle/zel_ora_procedures.h
// The external procedures of every Oracle scoring library, as the agent
// calls them (signatures: platform/oci/oci_procedures.h). Each library takes
// this layer whole and exports exactly these names (its version script);
// what differs per library is the binding behind them
// (oracle/zel_ora_binding.h), so a library scores only its own family and
// refuses the others with its wrong-family error.
//
// SQL names (the header of their messages): DM_impClusFileE,
// DM_impClasFileE, DM_impRegFileE, DM_impClusModel, DM_impClasModel,
// DM_impRegModel, DM_getClusMdlName, DM_getClasMdlName, DM_getRegMdlName,
// DM_getClusterModelType, DM_applyClusModel, DM_applyClasModel,
// DM_applyRegModel (also for the AppAsChar forms). Getters read the result
// elements: getClusterID ClusID1, getClusterID2 ClusID2, getRBFRegionID
// RegionID, getClusScore Score1, getClusScore2 Score2, getClusConf Conf,
// getConfidence Confidence, getPredValue predVal, getUpperQuant hiQLabel,
// getLowerQuant loQLabel, getPredClass ClassId. `apply` returns 7.
//
// Nothing leaves a procedure: the workers raise their errors; anything that
// still escapes is raised as ORA-20022 (memory) or ORA-20001 with message
// 2530 naming the SQL name (the getters and `apply`, which have none: the
// procedure's name) and the exception's text, and gives NULL
// (zelOraReportCaughtException).
#ifndef ZEL_ORA_PROCEDURES_H
#define ZEL_ORA_PROCEDURES_H

#include "platform/oci/oci_extproc.h"

#define ZEL_ORA_EXPORT __attribute__((visibility("default")))

extern "C" {

#define ZEL_ORA_IMPORT_FILE(name)                                                            \
    ZEL_ORA_EXPORT OCILobLocator* name(OCIExtProcContext* context, const char* fileName,    \
                                       int fileNameLength, OCIInd fileNameInd,               \
                                       const char* encoding, int encodingLength,             \
                                       OCIInd encodingInd, OCIInd* returnInd)
#define ZEL_ORA_IMPORT_CLOB(name)                                                            \
    ZEL_ORA_EXPORT OCILobLocator* name(OCIExtProcContext* context, OCILobLocator* pmml,     \
                                       OCIInd pmmlInd, OCIInd* returnInd)
#define ZEL_ORA_ATTRIBUTE(name)                                                              \
    ZEL_ORA_EXPORT char* name(OCIExtProcContext* context, OCILobLocator* model,             \
                              OCIInd modelInd, OCIInd* returnInd, int* returnLength)
#define ZEL_ORA_APPLY(name)                                                                  \
    ZEL_ORA_EXPORT char* name(OCIExtProcContext* context, OCILobLocator* model,             \
                              OCIInd modelInd, OCILobLocator* row, OCIInd rowInd,           \
                              OCIInd* returnInd, int* returnLength)
#define ZEL_ORA_APPLY_CHAR(name)                                                             \
    ZEL_ORA_EXPORT char* name(OCIExtProcContext* context, OCILobLocator* model,             \
                              OCIInd modelInd, const char* row, int rowLength,              \
                              OCIInd rowInd, OCIInd* returnInd, int* returnLength)
#define ZEL_ORA_NUMBER_GETTER(name)                                                          \
    ZEL_ORA_EXPORT OCINumber* name(OCIExtProcContext* context, const char* result,          \
                                   int resultLength, OCIInd resultInd, OCIInd* returnInd)

ZEL_ORA_IMPORT_FILE(impClusFileE);
ZEL_ORA_IMPORT_FILE(impClasFileE);
ZEL_ORA_IMPORT_FILE(impRegFileE);
ZEL_ORA_IMPORT_CLOB(impClusModel);
ZEL_ORA_IMPORT_CLOB(impClasModel);
ZEL_ORA_IMPORT_CLOB(impRegModel);
ZEL_ORA_ATTRIBUTE(getClusMdlName);
ZEL_ORA_ATTRIBUTE(getClasMdlName);
ZEL_ORA_ATTRIBUTE(getRegMdlName);
ZEL_ORA_ATTRIBUTE(getClusterModelType);
ZEL_ORA_APPLY(applyClusModel);
ZEL_ORA_APPLY(applyClasModel);
ZEL_ORA_APPLY(applyRegModel);
ZEL_ORA_APPLY_CHAR(applyClusModelAppAsChar);
ZEL_ORA_APPLY_CHAR(applyClasModelAppAsChar);
ZEL_ORA_APPLY_CHAR(applyRegModelAppAsChar);
ZEL_ORA_NUMBER_GETTER(getClusterID);
ZEL_ORA_NUMBER_GETTER(getClusterID2);
ZEL_ORA_NUMBER_GETTER(getRBFRegionID);
ZEL_ORA_NUMBER_GETTER(getClusScore);
ZEL_ORA_NUMBER_GETTER(getClusScore2);
ZEL_ORA_NUMBER_GETTER(getClusConf);
ZEL_ORA_NUMBER_GETTER(getConfidence);
ZEL_ORA_NUMBER_GETTER(getPredValue);
ZEL_ORA_NUMBER_GETTER(getUpperQuant);
ZEL_ORA_NUMBER_GETTER(getLowerQuant);
ZEL_ORA_EXPORT char* getPredClass(OCIExtProcContext* context, const char* result,
                                  int resultLength, OCIInd resultInd, OCIInd* returnInd,
                                  int* returnLength);
ZEL_ORA_EXPORT OCINumber* apply(OCIExtProcContext* context);

}  // extern "C"

#endif
