// oracle/zel_ora_appdata.h
// The application-data procedures: SQL builds the row strings that the
// apply procedures take, frees a session's scoring state, and passes trace
// settings to the agent process. The library oraappdata exports them under
// the names in the comments; each worker catches what it raises itself and
// lets only std::bad_alloc through to the procedure's guard
// (zelOraReportCaughtException, oracle/zel_ora_errors.h).
//
// Row strings are written with the kernel's row-string writer
// (kernel/data/zel_row_string.h): values escaped, numbers with 16
// significant digits, a column name holding a double quote refused (message
// 2508, raised as ORA-20001). No row element is written around the columns.
// A text column is written in the session's character set as it stands.
//
// Results: the output CLOB is written from offset 1 and cut to the written
// length, so nothing of a longer old content stays behind. A NULL input
// gives the CLOB with indicator -1 and raises nothing; every failure raises
// one error and leaves indicator -1 (impApplData_*) or the row CLOB as it
// was (applData_*).
#ifndef ZEL_ORA_APPDATA_H
#define ZEL_ORA_APPDATA_H

#include "platform/oci/oci_extproc.h"

// SQL function names, the header of the messages of each procedure.
inline constexpr const char* ZEL_APPDATA_FROM_TEXT = "DM_impApplData_1";
inline constexpr const char* ZEL_APPDATA_FROM_CLOB = "DM_impApplData_2";
inline constexpr const char* ZEL_APPDATA_FROM_COLLECTION = "DM_impApplData_3";
inline constexpr const char* ZEL_APPDATA_APPEND_TEXT = "DM_applData_1";
inline constexpr const char* ZEL_APPDATA_APPEND_NUMBER = "DM_applData_2";
inline constexpr const char* ZEL_APPDATA_MEMORY_FREE = "DM_memoryFree";
inline constexpr const char* ZEL_APPDATA_PASS_ENVIRONMENT = "DM_passEnvironment";

// One element of the collection of impApplData_3 (an object type of the
// database) and its null-indicator structure, fields in this order.
struct ZELAppDataElement {
    OCIString* name;
    OCIString* text;
    OCINumber number;
};
struct ZELAppDataElementInd {
    OCIInd object;
    OCIInd name;
    OCIInd text;
    OCIInd number;
};

// The kind of value that zelGenericOracleApplData appends.
enum ZELAppDataType { ZEL_APPDATA_NUMBER = 0, ZEL_APPDATA_TEXT = 1 };

// impApplData_1: the row text, without an enclosing row element, into the
// output CLOB; returnInd 0 once written.
OCILobLocator* zelOraRowFromText(OCIExtProcContext* context, const char* text, int textLength,
                                 OCIInd textInd, OCILobLocator* output, OCIInd outputInd,
                                 OCIInd* returnInd);
// impApplData_2: the same from the whole input CLOB.
OCILobLocator* zelOraRowFromClob(OCIExtProcContext* context, OCILobLocator* input,
                                 OCIInd inputInd, OCILobLocator* output, OCIInd outputInd,
                                 OCIInd* returnInd);
// impApplData_3: one column per element of a collection of
// ZELAppDataElement. An element whose object indicator is not 0 gives no
// column; the text wins over the number; both NULL give a null column. An
// element that cannot be read (its name NULL or unreadable included) or
// whose number cannot be converted raises ORA-20503 with its position (from
// 0) and column name, and the CLOB is left unchanged.
OCILobLocator* zelOraRowFromCollection(OCIExtProcContext* context, OCIColl* collection,
                                       OCIInd collectionInd, OCILobLocator* output,
                                       OCIInd outputInd, OCIInd* returnInd);
// applData_1 (ZEL_APPDATA_TEXT: value is a char* of valueLength bytes) and
// applData_2 (ZEL_APPDATA_NUMBER: value is an OCINumber*): appends one
// column to the row text held in the CLOB; a NULL value gives a null column.
// returnInd is the CLOB's indicator.
OCILobLocator* zelGenericOracleApplData(OCIExtProcContext* context, OCILobLocator* row,
                                        OCIInd rowInd, const char* name, int nameLength,
                                        OCIInd nameInd, ZELAppDataType type, const void* value,
                                        int valueLength, OCIInd valueInd, OCIInd* returnInd);

// memoryFree: destroys the session's ContextObject with the release
// function that the object recorded (the engines of the library that made
// it) and ends the thread's messaging. Without an object it raises
// ORA-20500 "There is no memory to be freed".
void zelOraMemoryFree(OCIExtProcContext* context);

// passEnvironment: "name=value", split at TAB characters into pieces of the
// form NAME=value. Only the system's trace settings are accepted:
// ZEL_MX_TRACE with "" or "DEFAULT", ZEL_MX_TRACELEVEL with "" or a digit
// from 0 to 4. Every piece is checked first; when one is refused nothing is
// set and ORA-20502 names its variable. Accepted values go into the kernel's
// table of system variables, which every later start of errors and trace in
// the process reads before the environment; the process environment is
// never written. A NULL or empty name does nothing; a NULL value is "".
void zelOraPassEnvironment(OCIExtProcContext* context, const char* name, int nameLength,
                           OCIInd nameInd, const char* value, int valueLength, OCIInd valueInd);

#endif
