// libs/oraappdata/oraappdata.h
// The procedures of the application-data library oraappdata, as the agent
// calls them (signatures: platform/oci/oci_procedures.h; what each does:
// oracle/zel_ora_appdata.h). SQL names: DM_impApplData_1, DM_impApplData_2,
// DM_impApplData_3, DM_applData_1, DM_applData_2, DM_memoryFree,
// DM_passEnvironment.
#ifndef ORAAPPDATA_H
#define ORAAPPDATA_H

#include "platform/oci/oci_extproc.h"

// The definitions in oraappdata.cc don't repeat this attribute; they take it from these
// declarations, so that file has to include this header. It keeps the names visible even when the
// library is built with hidden visibility by default.
#define ORAAPPDATA_EXPORT __attribute__((visibility("default")))

extern "C" {

// C linkage rules out overloading, so the variants for text, CLOB and collection need numbered
// names.
ORAAPPDATA_EXPORT OCILobLocator* impApplData_1(OCIExtProcContext* context, const char* text,
                                               int textLength, OCIInd textInd,
                                               OCILobLocator* output, OCIInd outputInd,
                                               OCIInd* returnInd);
// The returned locator is the output argument, not a new one; returnInd tells whether it counts as
// NULL.
ORAAPPDATA_EXPORT OCILobLocator* impApplData_2(OCIExtProcContext* context, OCILobLocator* input,
                                               OCIInd inputInd, OCILobLocator* output,
                                               OCIInd outputInd, OCIInd* returnInd);
ORAAPPDATA_EXPORT OCILobLocator* impApplData_3(OCIExtProcContext* context, OCIColl* collection,
                                               OCIInd collectionInd, OCILobLocator* output,
                                               OCIInd outputInd, OCIInd* returnInd);
// Name and value each come as pointer, length and indicator, which keeps a NULL apart from a text
// of length 0.
ORAAPPDATA_EXPORT OCILobLocator* applData_1(OCIExtProcContext* context, OCILobLocator* row,
                                            OCIInd rowInd, const char* name, int nameLength,
                                            OCIInd nameInd, const char* value, int valueLength,
                                            OCIInd valueInd, OCIInd* returnInd);
// The number comes as a pointer with an indicator but no length, unlike the text variant's value.
ORAAPPDATA_EXPORT OCILobLocator* applData_2(OCIExtProcContext* context, OCILobLocator* row,
                                            OCIInd rowInd, const char* name, int nameLength,
                                            OCIInd nameInd, OCINumber* value, OCIInd valueInd,
                                            OCIInd* returnInd);
ORAAPPDATA_EXPORT void memoryFree(OCIExtProcContext* context);
// Argument order matters to the caller across C linkage: a mismatch would still link, since the
// symbol carries no types.
ORAAPPDATA_EXPORT void passEnvironment(OCIExtProcContext* context, const char* name,
                                       int nameLength, OCIInd nameInd, const char* value,
                                       int valueLength, OCIInd valueInd);

}  // extern "C"

#endif
