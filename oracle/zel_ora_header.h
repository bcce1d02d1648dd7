// oracle/zel_ora_header.h
// The stored-model writer of the Oracle build: PMML text of a requested
// family becomes a stored model (stored/zel_stored_model.h, the format both
// builds share), or a pending error of the call's ContextObject.
#ifndef ZEL_ORA_HEADER_H
#define ZEL_ORA_HEADER_H

#include <cstddef>

#include "oracle/zel_ora_context.h"

// Model families as the Oracle procedures pass them (ZELModelType).
inline constexpr int ZEL_ORA_FAMILY_CLUSTERING = 0;
inline constexpr int ZEL_ORA_FAMILY_CLASSIFICATION = 1;
inline constexpr int ZEL_ORA_FAMILY_PREDICTION = 2;

// Builds the stored model of the document's first model element after its
// DataDictionary for the family. Errors and trace must run on the thread.
//   text, textLength   the PMML bytes in their own encoding (zero bytes
//                      count: UTF-16 texts hold them)
//   storedModel        a new[] array of storedLength bytes that the caller
//                      frees with delete[]; null and 0 on failure
//   defaultName        the name when the model element has no modelName, in
//                      the thread's code page; null gives an empty name
//   encodingName       null or "": the document's own declaration; "SYSTEM":
//                      the platform's default code page; any other: that
//                      code page
//   codePage           not used
// Returns 0, or -2 with the pending error (component 10, severity -2):
//   20006 not parseable; 20011 no PMML element, version or DataDictionary, an
//   unknown modelClass or modelType, or a model name longer than 16,365 UTF-16
//   units (argument: its length); 20012 a version other than 1.1 (argument:
//   the version, 15 significant digits); 20013 no model element of the
//   family; 20014 no converter for the encoding name (argument: the name);
//   20020 no converter for the declared encoding; 20022 memory.
// Nothing the writer made is left after a failure; the process's
// out-of-memory handler is not touched.
short zelGenericCreateHeader(ContextObject& object, int family, const char* text,
                             size_t textLength, unsigned char*& storedModel,
                             size_t& storedLength, const char* defaultName,
                             const char* encodingName, int codePage);

#endif
