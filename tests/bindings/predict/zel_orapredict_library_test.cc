// The shared library orapredict: what it exports, and its procedures beside
// those of oraappdata in one process.
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "libs/oraappdata/oraappdata.h"
#include "tests/bindings/predict/zel_orapredict_test_util.h"

namespace zel_orapredict_library_test {

using namespace orapredicttest;

// The list holds names the loader must not find through orapredict. With memoryFree among them, a
// call of memoryFree in a process that also has oraappdata cannot land in this library.
TEST(OrapredictLibrary, ExportsExactlyTheProcedures) {
    expectExportsExactlyTheProcedures(ZEL_ORAPREDICT_PATH,
                                      {"zelApplyAnyModel", "zelModelOpen", "zelModelFetch", "zelPredictEngines",
                                       "zelRegressionModelOpen", "zelOraReleaseEngines", "memoryFree",
                                       "zelGetIntResult"});
}

class OrapredictBesideOraappdata : public zel_ora_test::OraTest {};

// Both libraries work on one session here: orapredict scores first and so makes the session's
// object, then oraappdata builds a row and finally releases that object.
TEST_F(OrapredictBesideOraappdata, EachLibraryOfTheProcessAnswersWithItsOwnBinding) {
    // A library that failed to load leaves every pointer null, so this check comes before the
    // first call through one.
    ASSERT_NE(nullptr, library().applyRegModel) << dlerror();
    const std::string model =
        importClob(library().impRegModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml"));
    ASSERT_FALSE(model.empty());
    OCITestSession session;
    OCILobLocator* blob = session.makeBlob(model);
    const std::string row = irisRow("5.1", "3.5", "1.4", "Iris-setosa");
    OCICallRecord scored = session.runOneCall([&](OCIExtProcContext* c, int) {
        return applyText(c, blob, row.c_str());
    });
    EXPECT_EQ("<predVal>0.2396860931318309</predVal>", scored.text);
    // oraappdata (linked into this program) builds a row and frees what
    // orapredict made, with orapredict's release.
    OCILobLocator* out = session.makeClob("");
    OCICallRecord built = session.runOneCall([&](OCIExtProcContext* c, int) {
        // The starting value -5 is neither 0 nor -1, so an indicator the procedure leaves
        // unwritten shows up in the record.
        OCIInd indicator = -5;
        OCILobLocator* r = impApplData_1(c, row.c_str(), static_cast<int>(row.size()), 0, out, 0,
                                         &indicator);
        return OCIProcedureResult{OCIProcedureResult::Kind::locator, r, 0, indicator};
    });
    EXPECT_EQ(row, built.lobBytes);
    // This comes last because it also ends the session.
    expectMemoryFreeEndsTheSession(session);
}

}  // namespace zel_orapredict_library_test
