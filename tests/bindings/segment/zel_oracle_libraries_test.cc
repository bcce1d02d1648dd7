// The shared libraries oraclassify and orasegment: what they export, and one
// session whose statements go to orapredict, oraclassify and orasegment in
// turn, beside oraappdata (linked into this program).
#include <string>

#include <gtest/gtest.h>

#include "libs/oraappdata/oraappdata.h"
#include "tests/bindings/classify/zel_oraclassify_test_util.h"
#include "tests/bindings/segment/zel_orasegment_test_util.h"

namespace zel_oracle_libraries_test {

using orapredicttest::column;
using orapredicttest::expectExportsExactlyTheProcedures;
using orapredicttest::expectMemoryFreeEndsTheSession;
using orapredicttest::fileText;
using orapredicttest::importClob;
using orapredicttest::sessionObject;

TEST(OracleScoringLibraries, ExportExactlyTheProcedures) {
    // Several names, such as zelModelOpen and zelOraReleaseEngines, stand in both lists. The
    // libraries are loaded into one process, so each has to reach its own function of that name,
    // which the session test below exercises.
    expectExportsExactlyTheProcedures(ZEL_ORACLASSIFY_PATH,
                                      {"zelModelOpen", "zelModelFetch", "zelClassifEngines",
                                       "zelTreeClassifModelOpen", "zelOraReleaseEngines", "memoryFree",
                                       "zelOraOpenEngine"});
    expectExportsExactlyTheProcedures(ZEL_ORASEGMENT_PATH,
                                      {"zelModelOpen", "zelModelFetch", "zelClusterEngines",
                                       "zelDemoClusteringModelOpen", "zelNeuralClusteringModelOpen",
                                       "zelOraReleaseEngines", "memoryFree"});
}

// Adds nothing to OraTest; it only gives the session test a suite name of its own.
class OracleLibrariesOfOneSession : public zel_ora_test::OraTest {};

// Statements of orapredict, oraclassify and orasegment in turn: each
// statement's first call frees the engine of the one before through that
// library's release (the object records it), then makes an object of its
// own; memoryFree of oraappdata frees orasegment's engine. An engine freed
// twice, or not at all, fails the sanitizer build.
TEST_F(OracleLibrariesOfOneSession, EachLibraryAnswersWithItsOwnBindingAndFreesItsOwnEngine) {
    const orapredicttest::Library& predict = orapredicttest::library();
    const oraclassifytest::Library& classify = oraclassifytest::library();
    const orasegmenttest::Library& segment = orasegmenttest::library();
    // These are fatal checks because the statements below call through the libraries' function
    // pointers; dlerror gives the loader's reason when one is missing.
    ASSERT_NE(nullptr, predict.applyRegModelAppAsChar) << dlerror();
    ASSERT_NE(nullptr, classify.applyClasModelAppAsChar) << dlerror();
    ASSERT_NE(nullptr, segment.applyClusModelAppAsChar) << dlerror();
    // Each model is imported by the library that later applies it; an empty string means that the
    // import gave no model.
    const std::string regression = importClob(predict.impRegModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml"));
    const std::string tree = importClob(classify.impClasModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"));
    const std::string kohonen =
        importClob(segment.impClusModel, fileText(ZEL_TEST_DATA_DIR "/engines/cluster/kohonen_colours.pmml"));
    ASSERT_FALSE(regression.empty());
    ASSERT_FALSE(tree.empty());
    ASSERT_FALSE(kohonen.empty());
    // One row serves both the regression and the tree, so it carries all five Iris columns.
    const std::string iris = column("sepal_length", "5.1") + column("sepal_width", "3.5") +
                             column("petal_length", "1.4") + column("petal_width", "0.2") +
                             column("species", "Iris-setosa");
    const std::string colours = column("x1", "1.25") + column("x2", "0.5") + column("colour", "red");
    OCITestSession session;
    OCILobLocator* regressionModel = session.makeBlob(regression);
    OCILobLocator* treeModel = session.makeBlob(tree);
    OCILobLocator* kohonenModel = session.makeBlob(kohonen);
    struct Statement {
        // A plain function pointer: the test utilities' applyText functions fit it directly, and
        // so does the lambda for orapredict, since it captures nothing.
        OCIProcedureResult (*apply)(OCIExtProcContext*, OCILobLocator*, const char*);
        OCILobLocator* model;
        const std::string* row;
        const char* result;
        // The member of the session's object that holds this statement's engine; as a pointer to
        // member it lets the loop below look at the same slot for every statement.
        void* ContextObject::*slot;
    } statements[] = {
        {[](OCIExtProcContext* c, OCILobLocator* m, const char* r) { return orapredicttest::applyText(c, m, r); },
         regressionModel, &iris, "<predVal>0.2396860931318309</predVal>", &ContextObject::regressionHandle},
        {oraclassifytest::applyText, treeModel, &iris, "<ClassId>Iris-setosa</ClassId><Confidence>1</Confidence>",
         &ContextObject::treeHandle},
        {orasegmenttest::applyText, kohonenModel, &colours,
         "<ClusID1>0</ClusID1><Score1>0</Score1><ClusID2>3</ClusID2><Score2>1.203125</Score2>"
         "<Conf>0.7452677108793573</Conf>",
         &ContextObject::neuralClusteringHandle},
    };
    // The second round adds the one change of library that the first lacks, from orasegment back
    // to orapredict, and makes each library open an engine again after its earlier one was freed.
    // That gives six statements and five handovers.
    for (int round = 0; round < 2; ++round) {
        for (const Statement& s : statements) {
            const auto records = session.runStatement(1, [&](OCIExtProcContext* c, int) {
                return s.apply(c, s.model, s.row->c_str());
            });
            // The message is evaluated only when the check fails, and raised then has a first
            // element, so front() is valid.
            EXPECT_TRUE(records[0].raised.empty()) << records[0].raised.front().text;
            EXPECT_EQ(s.result, records[0].text) << round;
            // Fetched anew after every statement, because the next one replaces the object and a
            // kept pointer would go stale.
            const ContextObject* object = sessionObject(session);
            ASSERT_NE(nullptr, object);
            // Exactly the slot of the statement just run may be set. After the tree statement, for
            // example, treeHandle is set while regressionHandle and neuralClusteringHandle are
            // null; a handle left over from the statement before would fail here.
            for (const Statement& other : statements) {
                EXPECT_EQ(&other == &s, object->*other.slot != nullptr) << round << " " << s.result;
            }
        }
    }
    // The sixth statement has no successor whose first call would free its engine, so this has to
    // come after the loop and on the same session.
    expectMemoryFreeEndsTheSession(session);
}

}  // namespace zel_oracle_libraries_test
