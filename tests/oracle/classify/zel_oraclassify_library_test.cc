// The shared library oraclassify: what it exports, and one session whose
// statements go to orapredict and oraclassify in turn, beside oraappdata.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "libs/oraappdata/oraappdata.h"
#include "tests/oracle/classify/zel_oraclassify_test_util.h"

namespace zel_oraclassify_library_test {

using orapredicttest::expectExportsExactlyTheProcedures;
using orapredicttest::expectMemoryFreeEndsTheSession;
using orapredicttest::fileText;
using orapredicttest::importClob;
using orapredicttest::sessionObject;

TEST(OraclassifyLibrary, ExportsExactlyTheProcedures) {
    expectExportsExactlyTheProcedures(ZEL_ORACLASSIFY_PATH,
                                      {"zelModelOpen", "zelModelFetch", "zelClassifEngines",
                                       "zelTreeClassifModelOpen", "zelOraReleaseEngines", "memoryFree",
                                       "zelOraOpenEngine"});
}

class OracleLibrariesOfOneSession : public zel_ora_test::OraTest {};

// A statement of orapredict, then one of oraclassify: the second statement's
// first call frees orapredict's engine through orapredict's release (the
// object records it), then makes an object of its own; memoryFree of
// oraappdata frees oraclassify's engine. Freed twice, or not at all, the
// sanitizer build fails.
TEST_F(OracleLibrariesOfOneSession, EachLibraryAnswersWithItsOwnBindingAndFreesItsOwnEngine) {
    const orapredicttest::Library& predict = orapredicttest::library();
    ASSERT_NE(nullptr, predict.applyRegModelAppAsChar) << dlerror();
    ASSERT_NE(nullptr, oraclassifytest::library().applyClasModelAppAsChar) << dlerror();
    const std::string regression =
        importClob(predict.impRegModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml"));
    const std::string tree =
        importClob(oraclassifytest::library().impClasModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"));
    ASSERT_FALSE(regression.empty());
    ASSERT_FALSE(tree.empty());
    const std::string row = orapredicttest::column("sepal_length", "5.1") +
                            orapredicttest::column("sepal_width", "3.5") +
                            orapredicttest::column("petal_length", "1.4") +
                            orapredicttest::column("petal_width", "0.2") +
                            orapredicttest::column("species", "Iris-setosa");
    OCITestSession session;
    OCILobLocator* regressionModel = session.makeBlob(regression);
    OCILobLocator* treeModel = session.makeBlob(tree);
    for (int round = 0; round < 2; ++round) {
        const auto predicted = session.runStatement(1, [&](OCIExtProcContext* c, int) {
            return orapredicttest::applyText(c, regressionModel, row.c_str());
        });
        EXPECT_EQ("<predVal>0.2396860931318309</predVal>", predicted[0].text) << round;
        ASSERT_NE(nullptr, sessionObject(session));
        EXPECT_NE(nullptr, sessionObject(session)->regressionHandle);
        const auto classified = session.runStatement(1, [&](OCIExtProcContext* c, int) {
            return oraclassifytest::applyText(c, treeModel, row.c_str());
        });
        EXPECT_TRUE(classified[0].raised.empty()) << classified[0].raised.front().text;
        EXPECT_EQ("<ClassId>Iris-setosa</ClassId><Confidence>1</Confidence>", classified[0].text) << round;
        ASSERT_NE(nullptr, sessionObject(session));
        EXPECT_EQ(nullptr, sessionObject(session)->regressionHandle);
        EXPECT_NE(nullptr, sessionObject(session)->treeHandle);
    }
    expectMemoryFreeEndsTheSession(session);
}

}  // namespace zel_oraclassify_library_test
