// tests/bindings/segment/zel_orasegment_test_util.h
// The Oracle clustering library orasegment as the agent loads it, and calls
// of its procedures through the stand-in's statement driver. The generic
// calls (imports, number getters, apply) are orapredict's test helpers.
#ifndef ZEL_ORASEGMENT_TEST_UTIL_H
#define ZEL_ORASEGMENT_TEST_UTIL_H

#include <dlfcn.h>

#include <string>

#include "tests/bindings/predict/zel_orapredict_test_util.h"

namespace orasegmenttest {

using orapredicttest::Library;
using orapredicttest::symbol;

// orasegment, loaded once for the process by orapredicttest::loadLibrary.
inline const Library& library() {
    static const Library lib = orapredicttest::loadLibrary(ZEL_ORASEGMENT_PATH);
    return lib;
}

// One call of applyClusModelAppAsChar with a model locator and a row text.
inline OCIProcedureResult applyText(OCIExtProcContext* c, OCILobLocator* model, const char* row) {
    return orapredicttest::applyTextWith(library().applyClusModelAppAsChar, c, model, row);
}

}  // namespace orasegmenttest

#endif
