// udf/zel_result_getters.h
// The result getter functions: each takes a result string of an apply
// function (stored/zel_result_string.h) and returns one typed element of it.
//
// Entry points (extern "C", called by the database): the database's argument
// list of a function without scratchpad and database information, in order:
// the result string, the typed result, the input's null indicator, the
// result's null indicator, the SQLSTATE buffer, the function name, the
// specific name and the message-text buffer.
//
//   udf_getPredClass      "ClassID"     text (NBX_GETTER_TEXT_LEN characters)
//   udf_getClassifConf    "Confidence"  double
//   udf_getPredValue      "predVal"     double
//   udf_getUpperQuant     "hiQLabel"    double
//   udf_getLowerQuant     "loQLabel"    double
//   udf_getRegionId       "RegionID"    32-bit integer
//   udf_getClusterId      "ClusID1"     32-bit integer
//   udf_getClusterScore   "Score1"      double
//   udf_getClusterId2     "ClusID2"     32-bit integer
//   udf_getClusterScore2  "Score2"      double
//   udf_getClusterConf    "Conf"        double
//
// A null input, a missing element or an empty one ("<Conf/>") gives a null
// result: indicator -1, the text "" or the number 0. Text: the element's
// content unchanged. Double: the content when the whole of it is a C-locale
// number, else null. Integer: the leading decimal integer as atoi reads it
// (blanks, a sign, digits; 0 without digits), clamped to the 32-bit range;
// indicator 0. A text content longer than the text result holds gives a null
// result and SQLSTATE "38919" with the content's length and the capacity
// (reported like a large-object failure, ZELGenerateMessage); nothing is
// written past the result or cut. A getter never throws and never crashes on
// any text: a failure inside it reports as the other functions do
// (zelNbxBoundary: "38920" for memory, else "38900" with message 2530 naming
// the function name that the database passed) with a null result.
#ifndef ZEL_RESULT_GETTERS_H
#define ZEL_RESULT_GETTERS_H

#include <cstddef>
#include <cstdint>

#include "kernel/foundation/zel_export.h"
#include "platform/nbx/nbx_udf.h"

// ---- workers (element name, text and its length in bytes) ----------------

// capacity: bytes of result, the terminator included. Returns 0, or -2 after
// reporting 38919 (functionName heads the message).
short zelModelGenericResultElemStr(const char* elementName, const char* text, size_t length,
                                   char* result, size_t capacity,
                                   const sqludf_nullind* inputIndicator,
                                   sqludf_nullind* resultIndicator, char* sqlstate,
                                   char* message, const char* functionName);
void zelModelGenericResultElemDouble(const char* elementName, const char* text, size_t length,
                                     double* result, const sqludf_nullind* inputIndicator,
                                     sqludf_nullind* resultIndicator);
void zelModelGenericResultElemReal(const char* elementName, const char* text, size_t length,
                                   float* result, const sqludf_nullind* inputIndicator,
                                   sqludf_nullind* resultIndicator);
void zelModelGenericResultElemInt(const char* elementName, const char* text, size_t length,
                                  int32_t* result, const sqludf_nullind* inputIndicator,
                                  sqludf_nullind* resultIndicator);

// ---- entry points ---------------------------------------------------------

extern "C" {

ZEL_EXPORT void udf_getPredClass(const char* resultString, char* result,
                                 const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                 char* sqlstate, const char* functionName, const char* specificName,
                                 char* message);
ZEL_EXPORT void udf_getClassifConf(const char* resultString, double* result,
                                   const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                   char* sqlstate, const char* functionName, const char* specificName,
                                   char* message);
ZEL_EXPORT void udf_getPredValue(const char* resultString, double* result,
                                 const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                 char* sqlstate, const char* functionName, const char* specificName,
                                 char* message);
ZEL_EXPORT void udf_getUpperQuant(const char* resultString, double* result,
                                  const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                  char* sqlstate, const char* functionName, const char* specificName,
                                  char* message);
ZEL_EXPORT void udf_getLowerQuant(const char* resultString, double* result,
                                  const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                  char* sqlstate, const char* functionName, const char* specificName,
                                  char* message);
ZEL_EXPORT void udf_getRegionId(const char* resultString, int32_t* result,
                                const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                char* sqlstate, const char* functionName, const char* specificName,
                                char* message);
ZEL_EXPORT void udf_getClusterId(const char* resultString, int32_t* result,
                                 const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                 char* sqlstate, const char* functionName, const char* specificName,
                                 char* message);
ZEL_EXPORT void udf_getClusterScore(const char* resultString, double* result,
                                    const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                    char* sqlstate, const char* functionName, const char* specificName,
                                    char* message);
ZEL_EXPORT void udf_getClusterId2(const char* resultString, int32_t* result,
                                  const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                  char* sqlstate, const char* functionName, const char* specificName,
                                  char* message);
ZEL_EXPORT void udf_getClusterScore2(const char* resultString, double* result,
                                     const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                     char* sqlstate, const char* functionName, const char* specificName,
                                     char* message);
ZEL_EXPORT void udf_getClusterConf(const char* resultString, double* result,
                                   const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                                   char* sqlstate, const char* functionName, const char* specificName,
                                   char* message);

}  // extern "C"

#endif
