// oracle/zel_ora_import.h
// Model import and model attributes of the Oracle procedures: a model file
// (PMML, or an old result file that this library's binding converts first)
// or PMML text in a CLOB becomes a stored model in a new temporary BLOB; a
// stored model's name, or its clustering model type, is read back.
//
// Each worker runs on a ContextObject of its own (never the session's) and
// ends the calling thread's messaging when it returns. Every ending leaves a
// NULL result (indicator -1) with the pending error or the OCI failure
// raised, and frees what the call made: no descriptor, temporary object or
// temporary file remains.
//
// Files: the file imports read any file that the agent's process may read,
// by a path that the SQL caller gives (its length in bytes); grant them to
// trusted users only. An old result file is converted into a temporary file
// (created exclusively, 0600, removed on every road) with the thread's
// default converter switched to the platform default for the conversion.
#ifndef ZEL_ORA_IMPORT_H
#define ZEL_ORA_IMPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "oracle/zel_ora_context.h"
#include "platform/oci/oci_extproc.h"

class ZELLocale;

inline constexpr int ZEL_ORA_MODEL_NAME = 0;            // ZELModelAttribute
inline constexpr int ZEL_ORA_CLUSTERING_MODEL_TYPE = 1;
inline constexpr const char* ZEL_ORA_ANONYMOUS_MODEL = "Anonymous model";

// A new temporary BLOB with the stored model of the file, or null.
OCILobLocator* zelOracleImportModelFromFile(OCIExtProcContext* context, int family,
                                            const char* sqlFunctionName, const char* fileName,
                                            int fileNameLength, OCIInd fileNameInd,
                                            const char* encoding, int encodingLength,
                                            OCIInd encodingInd, OCIInd* returnInd);

// A new temporary BLOB with the stored model of the CLOB's PMML text (in the
// session's character set), or null.
OCILobLocator* zelOracleImportModelFromClob(OCIExtProcContext* context, int family,
                                            const char* sqlFunctionName, OCILobLocator* pmml,
                                            OCIInd pmmlInd, OCIInd* returnInd);

// The attribute text in the call's memory (ociepacm), or null; an empty text
// is NULL.
char* zelOracleGetModelAttribute(OCIExtProcContext* context, OCILobLocator* model,
                                 OCIInd modelInd, OCIInd* returnInd, int* returnLength,
                                 const char* sqlFunctionName, int family, int attribute);

// The bytes of a model file (or of its conversion) in a new[] buffer with
// two zero bytes behind them. Starts errors and trace for the object. 0, or
// a negative status with the pending error: 20008 (the file cannot be opened
// or read; argument the path), 20009 (no temporary file), the library's
// wrong-family error, 20022, or the converter's kernel status. An encoding
// given with an old result file is logged as warning 20019.
short zelGenericImportFile(ContextObject& object, const char* sqlFunctionName, const char* path,
                           const char* encoding, int codePage, ZELLocale* locale, char*& text,
                           size_t& length);

// The model name (attribute 0) or the clustering model type (1) of a stored
// model in `text`. Starts errors and trace for the object. 0, or -2 with the
// pending error: 20016 (not a stored model), 20013 (type of another family
// than 0), 20003 (type of a kind other than 10 and 13); -2 and nothing
// pending for another attribute.
short zelGenericGetModelAttribute(ContextObject& object, std::string& text,
                                  const unsigned char* storedModel, size_t length, int codePage,
                                  ZELLocale* locale, const char* sqlFunctionName, int family,
                                  int attribute);

#endif
