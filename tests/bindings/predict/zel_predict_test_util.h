// Helpers of the value-prediction binding's tests: the fixture (UdfTest),
// the getters of a result string, and Iris rows.
#ifndef ZEL_PREDICT_TEST_UTIL_H
#define ZEL_PREDICT_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/nbx/nbx_driver.h"
#include "tests/udf/zel_udf_test_util.h"

namespace predicttest {

using RealGetter = void (*)(const char*, double*, const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                            const char*, char*);
using IntegerGetter = void (*)(const char*, int32_t*, const sqludf_nullind*, sqludf_nullind*, char*,
                               const char*, const char*, char*);

using PredictTest = UdfTest;

// A library's import of a model file (udf_impRegressFile, udf_impClusterFile, ...).
using FileImport = void (*)(const char*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*, char*,
                            const char*, const char*, char*, const sqludf_dbinfo*);

// The stored model of a file imported with `import`, or "" after a failure;
// the SQLSTATE and the message text of the call go to *sqlstate, *message.
inline std::string importFile(FileImport import, const std::string& path, std::string* sqlstate = nullptr,
                              std::string* message = nullptr) {
    NBXCallFrame frame;
    sqludf_locator result = -1;
    NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type,
                                                    int) {
        import(path.c_str(), &result, &ind[0], &f.resultIndicator, f.sqlstate(), f.functionName, f.specificName,
               f.message(), f.dbinfo());
    });
    EXPECT_EQ("", r.fault);
    if (sqlstate != nullptr) *sqlstate = r.sqlstate;
    if (message != nullptr) *message = r.message;
    std::string model;
    if (r.resultIndicator == 0) {
        nbxReadLocator(result, model);
        nbxDropLocator(result);
    }
    return model;
}

// A getter's value as text, "NULL" when it gives none.
inline std::string realOf(RealGetter get, const NBXCallRecord& r) {
    double value = 0;
    sqludf_nullind in = r.resultIndicator, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    get(r.result.c_str(), &value, &in, &out, sqlstate, "f", "s", message);
    if (out == NBX_NULL) return "NULL";
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(17);
    text << value;
    return text.str();
}

inline std::string integerOf(IntegerGetter get, const NBXCallRecord& r) {
    int32_t value = 0;
    sqludf_nullind in = r.resultIndicator, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    get(r.result.c_str(), &value, &in, &out, sqlstate, "f", "s", message);
    return out == NBX_NULL ? "NULL" : std::to_string(value);
}

inline std::string column(const char* name, const std::string& value) {
    return "<column name=\"" + std::string(name) + "\">" + value + "</column>";
}

// A row string of the named columns in their order; a null value leaves its
// column out.
inline std::string rowOf(std::initializer_list<std::pair<const char*, const char*>> columns) {
    std::string text = "<row>";
    for (const auto& [name, value] : columns)
        if (value) text += column(name, value);
    return text + "</row>";
}

// A row of the Iris regression's predictors; a null value leaves its column out.
inline std::string irisRow(const char* sepalLength, const char* sepalWidth, const char* petalLength,
                           const char* species) {
    return rowOf({{"sepal_length", sepalLength}, {"sepal_width", sepalWidth}, {"petal_length", petalLength},
                  {"species", species}});
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace predicttest

#endif
