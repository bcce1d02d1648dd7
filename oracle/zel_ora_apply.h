// oracle/zel_ora_apply.h
// The apply road of the Oracle scoring libraries: one row scored with the
// statement's stored model, and the getters that take a result string apart.
//
// Apply. The statement's first call (the statement marker unset) makes a new
// ContextObject the session's, starts errors and trace with the session's
// character set and locale, reads the whole model BLOB, checks it as every
// reader does (zelReadStoredModel: a set compressed flag fails too), keeps
// its header and model block and a copy of the locator, and opens the
// engine through the binding. Later calls compare the locator with the kept
// one (OCILobIsEqual); only when they differ are at most the kept number of
// bytes read and compared. The row is the text argument when given, else the
// whole row CLOB (character mode); no row element is removed.
//
// One model per statement per session: the marker and the object are shared
// by every apply call and every Oracle library of the session, so a second
// stored model within one statement is refused with ORA-20018 (also when the
// calls come from different libraries).
//
// Results live in the call's memory (ociepacm); an empty result and every
// ending give a null pointer with indicator -1 and length 0 (Oracle ignores
// the value of a NULL result). A NULL model or row raises and counts nothing.
// Errors raised: the pending error of the object (20001, 20005, 20007,
// 20016, 20018, 20022, 20498, 20499), or the OCI failure where it happened.
// A warning of the engine is pending as 20002 (once per statement) and the
// row's result is returned. The call counter counts every call that got
// past the first-call check.
//
// Threads: one session's calls come one at a time; nothing here is shared
// between sessions except the kernel's per-thread state.
#ifndef ZEL_ORA_APPLY_H
#define ZEL_ORA_APPLY_H

#include "platform/oci/oci_extproc.h"

// Scores one row: rowText (of rowTextLength bytes) when it is not null, else
// the row CLOB.
char* zelApplyAnyModel(OCIExtProcContext* context, OCILobLocator* model, OCIInd modelInd,
                       OCILobLocator* rowClob, const char* rowText, int rowTextLength,
                       OCIInd rowInd, OCIInd* returnInd, int* returnLength,
                       const char* sqlFunctionName);

// ---- element readers over a result string of `length` bytes ----

// The element's content in buffer, or in a new[] buffer of content length + 1
// bytes when buffer is null (the caller deletes it); "" when the element is
// absent, empty or an empty-element tag. Returns the buffer.
char* zelModelGetResultElemStr(const char* elementName, const char* text, int length,
                               char* buffer);
// The content as a C-locale real; notFound 1 (and 0.0) when it is absent or
// not a whole number.
double zelModelGetResultElemDouble(const char* elementName, const char* text, int length,
                                   int& notFound);
// The content's leading integer (atoi, clamped to 32 bits); notFound 1 (and
// 0) only when the element is absent.
int32_t zelModelGetResultElemInt(const char* elementName, const char* text, int length,
                                 int& notFound);

// ---- getter workers: a number or a text in the call's memory ----

// NULL for an absent or empty element (or NULL input).
char* zelGetStringResult(const char* elementName, OCIExtProcContext* context, const char* text,
                         int length, OCIInd textInd, OCIInd* returnInd, int* returnLength);
// An OCINumber; NULL for NULL input, an absent element or a non-number.
OCINumber* zelGetDoubleResult(const char* elementName, OCIExtProcContext* context,
                              const char* text, int length, OCIInd textInd, OCIInd* returnInd);
// An OCINumber; NULL for NULL input or an absent element.
OCINumber* zelGetIntResult(const char* elementName, OCIExtProcContext* context, const char* text,
                           int length, OCIInd textInd, OCIInd* returnInd);
// The number 7 (the procedure `apply`).
OCINumber* zelOraApplyConstant(OCIExtProcContext* context);

#endif
