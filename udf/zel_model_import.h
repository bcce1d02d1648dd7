// udf/zel_model_import.h
// Model import, name and type functions: a model file (PMML, or an old result
// file that the binding converts first) or PMML text in a large object
// becomes a new stored model; a stored model's name and its clustering type
// are read.
//
// Entry points (extern "C", called by the database; the database's argument
// conventions, no scratchpad):
//   file import, 9 arguments: path, result, path indicator, result
//     indicator, SQLSTATE, function name, specific name, message, dbinfo
//   file import with encoding, 11: path, encoding, result, path indicator,
//     encoding indicator, result indicator, SQLSTATE, ..., dbinfo
//   model import, 9: PMML text (locator or value), result, ...
//   name and type, 9: stored model (locator or value), result text, ...
// Results: a new locator (the plain and E forms, udf_imp...Model), a value
// whose length on entry is its capacity (the F forms), or a text of
// NBX_MODEL_NAME_SIZE / NBX_MODEL_TYPE_SIZE bytes.
//
// An import either returns a complete stored model or a null result: a
// result locator made for a failed import is freed, a value result keeps its
// length and bytes, and no temporary file stays. A result longer than the
// value, name or type result holds is never cut: 38919 with its length and
// the capacity.
//
// Files: the file imports read any file that the database server process may
// read, by a path that the SQL caller gives; grant them to trusted users only.
// Whether a file exists shows in the SQLSTATE (38906 against 38904).
//
// Encodings of the file imports: a null encoding follows the document's own
// declaration; "" is the platform's default code page (UTF-8); any other name
// a code page (38912 when unknown). The model imports take the text to be in
// the database's code page, whatever its declaration says. The name is read
// from the header's n code units, converted to the database's code page.
//
// Messaging started by an import stays with the thread afterwards; the
// language context made for it is released. Threads: each call works on the
// calling thread's messaging and converters only.
#ifndef ZEL_MODEL_IMPORT_H
#define ZEL_MODEL_IMPORT_H

#include "kernel/foundation/zel_export.h"
#include "platform/nbx/nbx_udf.h"

#define ZEL_IMPORT_TAIL                                                                        \
    char *sqlstate, const char *functionName, const char *specificName, char *message

#define ZEL_IMP_FILE(fn, Result)                                                               \
    ZEL_EXPORT void fn(const char* path, Result* result, const sqludf_nullind* pathIndicator,   \
                       sqludf_nullind* resultIndicator, ZEL_IMPORT_TAIL,                        \
                       const sqludf_dbinfo* dbinfo)
#define ZEL_IMP_FILE_E(fn, Result)                                                             \
    ZEL_EXPORT void fn(const char* path, const char* encoding, Result* result,                  \
                       const sqludf_nullind* pathIndicator,                                     \
                       const sqludf_nullind* encodingIndicator,                                 \
                       sqludf_nullind* resultIndicator, ZEL_IMPORT_TAIL,                        \
                       const sqludf_dbinfo* dbinfo)
#define ZEL_IMP_MODEL(fn, Input, Result)                                                       \
    ZEL_EXPORT void fn(const Input* text, Result* result, const sqludf_nullind* textIndicator,  \
                       sqludf_nullind* resultIndicator, ZEL_IMPORT_TAIL,                        \
                       const sqludf_dbinfo* dbinfo)
#define ZEL_GET_MODEL_TEXT(fn, Input)                                                          \
    ZEL_EXPORT void fn(const Input* model, char* result, const sqludf_nullind* modelIndicator,  \
                       sqludf_nullind* resultIndicator, ZEL_IMPORT_TAIL,                        \
                       const sqludf_dbinfo* dbinfo)

extern "C" {
ZEL_IMP_FILE(udf_impClusterFile, sqludf_locator);
ZEL_IMP_FILE(udf_impClassifFile, sqludf_locator);
ZEL_IMP_FILE(udf_impRegressFile, sqludf_locator);
ZEL_IMP_FILE_E(udf_impClusterFileE, sqludf_locator);
ZEL_IMP_FILE_E(udf_impClassifFileE, sqludf_locator);
ZEL_IMP_FILE_E(udf_impRegressFileE, sqludf_locator);
ZEL_IMP_FILE(udf_impClusterFileF, sqludf_lob);
ZEL_IMP_FILE(udf_impClassifFileF, sqludf_lob);
ZEL_IMP_FILE(udf_impRegressFileF, sqludf_lob);
ZEL_IMP_FILE_E(udf_impClusterFileEF, sqludf_lob);
ZEL_IMP_FILE_E(udf_impClassifFileEF, sqludf_lob);
ZEL_IMP_FILE_E(udf_impRegressFileEF, sqludf_lob);
ZEL_IMP_MODEL(udf_impClusterModel, sqludf_locator, sqludf_locator);
ZEL_IMP_MODEL(udf_impClassifModel, sqludf_locator, sqludf_locator);
ZEL_IMP_MODEL(udf_impRegressModel, sqludf_locator, sqludf_locator);
ZEL_IMP_MODEL(udf_impClusterModelF, sqludf_lob, sqludf_lob);
ZEL_IMP_MODEL(udf_impClassifModelF, sqludf_lob, sqludf_lob);
ZEL_IMP_MODEL(udf_impRegressModelF, sqludf_lob, sqludf_lob);
ZEL_GET_MODEL_TEXT(udf_getClusterModelName, sqludf_locator);
ZEL_GET_MODEL_TEXT(udf_getClassifModelName, sqludf_locator);
ZEL_GET_MODEL_TEXT(udf_getRegressModelName, sqludf_locator);
ZEL_GET_MODEL_TEXT(udf_getClusterModelNameF, sqludf_lob);
ZEL_GET_MODEL_TEXT(udf_getClassifModelNameF, sqludf_lob);
ZEL_GET_MODEL_TEXT(udf_getRegressModelNameF, sqludf_lob);
ZEL_GET_MODEL_TEXT(udf_getClusterModelType, sqludf_locator);
ZEL_GET_MODEL_TEXT(udf_getClusterModelTypeF, sqludf_lob);
}

#endif
