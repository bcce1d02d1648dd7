// Helpers of the clustering binding's tests: the fixture (UdfTest), a file
// imported with an import function into a stored model, the getters of a
// result string (shared with the value-prediction tests), and the stored
// model type.
#ifndef ZEL_UDF_CLUSTER_TEST_UTIL_H
#define ZEL_UDF_CLUSTER_TEST_UTIL_H

#include <cstdint>
#include <sstream>
#include <string>

#include "platform/nbx/nbx_driver.h"
#include "tests/bindings/predict/zel_predict_test_util.h"
#include "tests/udf/zel_udf_test_util.h"

namespace clustertest {

// File imports: predicttest::importFile. The getters' values as text:
// predicttest::realOf and integerOf.
using predicttest::FileImport;
using predicttest::importFile;
using predicttest::integerOf;
using predicttest::IntegerGetter;
using predicttest::realOf;
using predicttest::RealGetter;
using ModelText = void (*)(const sqludf_locator*, char*, const sqludf_nullind*, sqludf_nullind*, char*,
                           const char*, const char*, char*, const sqludf_dbinfo*);


// The text a model getter gives for a stored model, "NULL" when none.
inline std::string modelText(ModelText get, const std::string& model) {
    sqludf_locator locator = nbxMakeLocator(model);
    NBXCallFrame frame;
    NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type,
                                                    int) {
        get(&locator, f.result(), &ind[0], &f.resultIndicator, f.sqlstate(), f.functionName, f.specificName,
            f.message(), f.dbinfo());
    });
    nbxDropLocator(locator);
    EXPECT_EQ("", r.fault);
    return r.resultIndicator == 0 ? r.result : "NULL";
}

// The stored model with every `from` of its UTF-16BE text replaced by `to`
// (ASCII words of the same length).
inline std::string replacedInStored(std::string model, const std::string& from, const std::string& to) {
    std::string from16, to16;
    for (char c : from) from16 += std::string{'\0', c};
    for (char c : to) to16 += std::string{'\0', c};
    for (size_t at = model.find(from16); at != std::string::npos; at = model.find(from16, at + to16.size())) {
        model.replace(at, from16.size(), to16);
    }
    return model;
}

}  // namespace clustertest

#endif
