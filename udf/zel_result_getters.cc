// udf/zel_result_getters.cc
// The eleven result getters and their workers.
#include "udf/zel_result_getters.h"

#include <cstring>
#include <string>

#include "kernel/foundation/zel_string.h"
#include "stored/zel_result_string.h"
#include "udf/zel_udf_messages.h"

namespace {

// Takes one typed element out of a result string and hands it to the database with a null
// indicator. An entry point first clears the result, then runs a worker inside zelNbxBoundary with
// a fixed element name and the measured text length. The worker finds the element, converts or
// copies it and sets the indicator. Input counts as null when the pointer is null or the indicator
// says so; an absent indicator means not null. No state is kept between calls.
bool nullInput(const char* text, const sqludf_nullind* inputIndicator) {
    return text == nullptr || (inputIndicator != nullptr && *inputIndicator == NBX_NULL);
}

// The workers accept a missing indicator, so they set it through here instead of writing to the
// pointer directly.
void setIndicator(sqludf_nullind* indicator, sqludf_nullind value) {
    if (indicator != nullptr) *indicator = value;
}

template <class T>
void numberWorker(const char* elementName, const char* text, size_t length, T* result,
                  const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator) {
    double value = 0.0;
    // The null test must come first, as it keeps a null text from the conversion. A null input and
    // an element that does not read as a number then share the same ending: 0 and NULL.
    if (!nullInput(text, inputIndicator) && zelResultElemReal(text, length, elementName, value)) {
        // The value is read as a double for either result type and narrowed here for float.
        if (result != nullptr) *result = static_cast<T>(value);
        setIndicator(resultIndicator, NBX_NOT_NULL);
        return;
    }
    if (result != nullptr) *result = 0;
    setIndicator(resultIndicator, NBX_NULL);
}

// Keeps strlen away from a null pointer, and from text whose indicator declares it null and whose
// bytes therefore mean nothing.
size_t inputLength(const char* text, const sqludf_nullind* inputIndicator) {
    return nullInput(text, inputIndicator) ? 0 : std::strlen(text);
}

// Getters of numbers: nothing they call may escape into the database
// (zelNbxBoundary); a failure gives 0 and NULL with its SQLSTATE.
template <class T, class Worker>
void numberGetter(Worker worker, const char* elementName, const char* text, T* result,
                  const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                  char* sqlstate, const char* functionName, char* message) {
    // Cleared before the boundary, so that the result is already 0 if the worker fails before it
    // writes anything.
    if (result != nullptr) *result = 0;
    zelNbxBoundary(functionName, resultIndicator, sqlstate, message, [&] {
        // The length is measured inside the lambda, so this step too runs under the boundary.
        worker(elementName, text, inputLength(text, inputIndicator), result, inputIndicator,
               resultIndicator);
    });
}

}  // namespace

short zelModelGenericResultElemStr(const char* elementName, const char* text, size_t length,
                                   char* result, size_t capacity,
                                   const sqludf_nullind* inputIndicator,
                                   sqludf_nullind* resultIndicator, char* sqlstate,
                                   char* message, const char* functionName) {
    // The result starts as empty text and NULL, so each early return below leaves a proper null
    // result; the indicator changes to not null only after the copy.
    if (result != nullptr && capacity > 0) result[0] = '\0';
    setIndicator(resultIndicator, NBX_NULL);
    if (nullInput(text, inputIndicator)) return 0;
    size_t n = 0;
    const char* content = zelXmlFindContent(text, length, elementName, n);
    // A missing or self-closing element gives no content pointer and stays NULL. An opening and
    // closing tag with nothing between gives a pointer with n = 0, and so an empty text that is
    // not null.
    if (content == nullptr || result == nullptr) return 0;
    // A zero capacity is tested first because capacity - 1 would wrap around to a huge number.
    // With capacity 11, a content of 10 bytes fits beside its terminator; one of 11 bytes is
    // reported with the figures 11 and 10.
    if (capacity == 0 || n > capacity - 1) {
        // Both strings are kept in locals so that their c_str() pointers stay valid during the
        // message call.
        const std::string have = std::to_string(n);
        const std::string room = std::to_string(capacity > 0 ? capacity - 1 : 0);
        return static_cast<short>(ZELGenerateMessage(-2, sqlstate, message, "38919", 38919,
                                                     nullptr, functionName, nullptr,
                                                     have.c_str(), room.c_str()));
    }
    // The content points into the input text and is followed by its closing tag, not a zero byte,
    // so it is copied by length and terminated here.
    std::memcpy(result, content, n);
    result[n] = '\0';
    setIndicator(resultIndicator, NBX_NOT_NULL);
    return 0;
}

void zelModelGenericResultElemDouble(const char* elementName, const char* text, size_t length,
                                     double* result, const sqludf_nullind* inputIndicator,
                                     sqludf_nullind* resultIndicator) {
    numberWorker(elementName, text, length, result, inputIndicator, resultIndicator);
}

void zelModelGenericResultElemReal(const char* elementName, const char* text, size_t length,
                                   float* result, const sqludf_nullind* inputIndicator,
                                   sqludf_nullind* resultIndicator) {
    numberWorker(elementName, text, length, result, inputIndicator, resultIndicator);
}

// Unlike the real-number workers, this one lets the found flag decide on NULL, not the value: a
// null input gives 0 and NULL, a found element whose value is 0 gives 0 and not null.
void zelModelGenericResultElemInt(const char* elementName, const char* text, size_t length,
                                  int32_t* result, const sqludf_nullind* inputIndicator,
                                  sqludf_nullind* resultIndicator) {
    bool found = false;
    const int32_t value = nullInput(text, inputIndicator) ? 0 : zelResultElemInt(text, length, elementName, found);
    if (result != nullptr) *result = value;
    setIndicator(resultIndicator, found ? NBX_NOT_NULL : NBX_NULL);
}

// ---- entry points ---------------------------------------------------------

extern "C" {

void udf_getPredClass(const char* resultString, char* result,
                      const sqludf_nullind* inputIndicator, sqludf_nullind* resultIndicator,
                      char* sqlstate, const char* functionName, const char* /*specificName*/,
                      char* message) {
    // Cleared outside the boundary for the same reason as the numbers: the text is empty even if
    // the worker is never reached.
    if (result != nullptr) result[0] = '\0';
    // The worker's return code is dropped, as its report already went to sqlstate and message.
    zelNbxBoundary(functionName, resultIndicator, sqlstate, message, [&] {
        (void)zelModelGenericResultElemStr("ClassID", resultString,
                                           inputLength(resultString, inputIndicator), result,
                                           NBX_GETTER_TEXT_SIZE, inputIndicator, resultIndicator,
                                           sqlstate, message, functionName);
    });
}

// The type must match the result pointer of the worker: numberGetter passes result straight on, so
// pairing int32_t with the double worker does not compile.
#define ZEL_NUMBER_GETTER(name, type, worker, element)                                       \
    void name(const char* resultString, type* result, const sqludf_nullind* inputIndicator, \
              sqludf_nullind* resultIndicator, char* sqlstate, const char* functionName,    \
              const char* /*specificName*/, char* message) {                                \
        numberGetter(worker, element, resultString, result, inputIndicator, resultIndicator, \
                     sqlstate, functionName, message);                                      \
    }

ZEL_NUMBER_GETTER(udf_getClassifConf, double, zelModelGenericResultElemDouble, "Confidence")
ZEL_NUMBER_GETTER(udf_getPredValue, double, zelModelGenericResultElemDouble, "predVal")
ZEL_NUMBER_GETTER(udf_getUpperQuant, double, zelModelGenericResultElemDouble, "hiQLabel")
ZEL_NUMBER_GETTER(udf_getLowerQuant, double, zelModelGenericResultElemDouble, "loQLabel")
ZEL_NUMBER_GETTER(udf_getRegionId, int32_t, zelModelGenericResultElemInt, "RegionID")
ZEL_NUMBER_GETTER(udf_getClusterId, int32_t, zelModelGenericResultElemInt, "ClusID1")
ZEL_NUMBER_GETTER(udf_getClusterScore, double, zelModelGenericResultElemDouble, "Score1")
ZEL_NUMBER_GETTER(udf_getClusterId2, int32_t, zelModelGenericResultElemInt, "ClusID2")
ZEL_NUMBER_GETTER(udf_getClusterScore2, double, zelModelGenericResultElemDouble, "Score2")
ZEL_NUMBER_GETTER(udf_getClusterConf, double, zelModelGenericResultElemDouble, "Conf")

#undef ZEL_NUMBER_GETTER

}  // extern "C"
