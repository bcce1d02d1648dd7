// A classification library for the tests of nbxrun: the functions that
// nbxrun loads, with behaviour a test chooses through the rows. Its import
// takes any file; a row whose text holds "fail" fails as the tree library
// fails a row it cannot parse (SQLSTATE 38900 and the message number only,
// nothing in the error log), every other row scores as class "ok" with
// confidence 1.
#include <cstring>
#include <string>

#include "platform/nbx/nbx_host.h"
#include "platform/nbx/nbx_udf.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void udf_impClassifFile(const char*, sqludf_locator* model, const sqludf_nullind*,
                                    sqludf_nullind* resultIndicator, char* sqlstate, const char*, const char*,
                                    char* message, const sqludf_dbinfo*) {
    *model = nbxMakeLocator("fake model");
    *resultIndicator = NBX_NOT_NULL;
    std::strcpy(sqlstate, "00000");
    message[0] = '\0';
}

FAKE_EXPORT void udf_applyClassifMdl(const sqludf_locator*, const sqludf_locator* row, char* result,
                                     const sqludf_nullind*, const sqludf_nullind*, sqludf_nullind* resultIndicator,
                                     char* sqlstate, const char*, const char*, char* message, sqludf_scratchpad*,
                                     const sqludf_call_type*, const sqludf_dbinfo*) {
    std::string text;
    nbxReadLocator(*row, text);
    message[0] = '\0';
    if (text.find("fail") != std::string::npos) {
        *resultIndicator = NBX_NULL;
        std::strcpy(sqlstate, "38900");
        std::strcpy(message, "E8651");
        result[0] = '\0';
        return;
    }
    *resultIndicator = NBX_NOT_NULL;
    std::strcpy(sqlstate, "00000");
    std::strcpy(result, "<ClassID>ok</ClassID><Confidence>1</Confidence>");
}

FAKE_EXPORT void udf_getPredClass(const char*, char* result, const sqludf_nullind*, sqludf_nullind* resultIndicator,
                                  char*, const char*, const char*, char*) {
    std::strcpy(result, "ok");
    *resultIndicator = NBX_NOT_NULL;
}

FAKE_EXPORT void udf_getClassifConf(const char*, double* result, const sqludf_nullind*,
                                    sqludf_nullind* resultIndicator, char*, const char*, const char*, char*) {
    *result = 1;
    *resultIndicator = NBX_NOT_NULL;
}
