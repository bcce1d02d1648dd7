// tests/bindings/classify/zel_oraclassify_test_util.h
// The Oracle classification library oraclassify as the agent loads it, and
// calls of its procedures through the stand-in's statement driver. The
// generic calls (imports, number getters) are orapredict's test helpers.
#ifndef ZEL_ORACLASSIFY_TEST_UTIL_H
#define ZEL_ORACLASSIFY_TEST_UTIL_H

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "tests/bindings/predict/zel_orapredict_test_util.h"

namespace oraclassifytest {

using orapredicttest::Library;
using orapredicttest::symbol;

// oraclassify, loaded once for the process by orapredicttest::loadLibrary.
inline const Library& library() {
    static const Library lib = orapredicttest::loadLibrary(ZEL_ORACLASSIFY_PATH);
    return lib;
}

// One call of applyClasModelAppAsChar with a model locator and a row text.
inline OCIProcedureResult applyText(OCIExtProcContext* c, OCILobLocator* model, const char* row) {
    return orapredicttest::applyTextWith(library().applyClasModelAppAsChar, c, model, row);
}

// getPredClass of a result string; "NULL" when it gives none.
inline std::string predictedClass(OCITestSession& session, const std::string& result) {
    OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
        OCIInd indicator = -5;
        int length = -5;
        char* text = library().getPredClass(c, result.c_str(), static_cast<int>(result.size()), 0, &indicator,
                                            &length);
        return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
    });
    EXPECT_EQ("", r.fault);
    return r.indicator == -1 ? "NULL" : r.text;
}

}  // namespace oraclassifytest

#endif
