// The classification library oraclassify as the agent calls it: tree and
// neural models imported into BLOBs and applied, old result files that
// score like their PMML counterparts, and models of other families.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/oracle/classify/zel_oraclassify_test_util.h"

namespace zel_oraclassify_apply_test {

using namespace oraclassifytest;
using orapredicttest::column;
using orapredicttest::expectImportRefused;
using orapredicttest::expectWrongFamilyThenNoEngine;
using orapredicttest::fileText;
using orapredicttest::importClob;
using orapredicttest::importFile;
using orapredicttest::numberOf;
using zel_ora_test::freeAtLogoff;
using zel_ora_test::OraTest;

// Each test takes a model through the same path: an import procedure turns PMML text or a file
// into stored bytes, a session wraps those bytes in a BLOB, and applying the model to rows written
// as column text yields one record per row. The records hold the result text, which is compared as
// a string, and any errors raised. Imports come first and must give non-empty bytes, because
// everything after them scores with those bytes. Where models are applied, the test closes by
// requiring that ending the session returns an empty text.
const std::string kIrisTree = ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml";

// The row holds the four measurements and no species, so the class in a result has to come from
// the model.
std::string irisRow(const char* sl, const char* sw, const char* pl, const char* pw) {
    return column("sepal_length", sl) + column("sepal_width", sw) + column("petal_length", pl) +
           column("petal_width", pw);
}

// Fixture that ties the shared Oracle test set-up to the classification library. The base set-up
// runs first; a failed assertion in SetUp makes gtest skip the test body, so no test calls through
// a null procedure pointer.
class OraClassify : public OraTest {
protected:
    void SetUp() override {
        OraTest::SetUp();
        ASSERT_NE(nullptr, library().applyClasModelAppAsChar) << "oraclassify does not load: " << dlerror();
    }
    // Runs the rows against one model through this library's own apply procedure. Callers pair
    // record i with row i.
    static std::vector<OCICallRecord> applyRows(OCITestSession& session, OCILobLocator* model,
                                                const std::vector<std::string>& rows) {
        return orapredicttest::applyRowsWith(library().applyClasModelAppAsChar, session, model, rows);
    }
};

// Rows 1, 70 and 71 of the Iris data through the depth-limited tree.
TEST_F(OraClassify, ATreeModelFromEitherImportGivesTheClassIdStringAndGetters) {
    // The result text and the getter write the same confidence with different digits:
    // 0.9791666865348816 in the text is 0.97916668653488159 from getConfidence, at 17 significant
    // digits. Both are compared as strings, so each form needs its own expected value.
    struct Case {
        std::string row;
        const char* result;
        const char* predicted;
        const char* confidence;
    } cases[] = {
        {irisRow("5.1", "3.5", "1.4", "0.2"), "<ClassId>Iris-setosa</ClassId><Confidence>1</Confidence>",
         "Iris-setosa", "1"},
        {irisRow("5.6", "2.5", "3.9", "1.1"),
         "<ClassId>Iris-versicolor</ClassId><Confidence>0.9791666865348816</Confidence>", "Iris-versicolor",
         "0.97916668653488159"},
        {irisRow("5.9", "3.2", "4.8", "1.8"),
         "<ClassId>Iris-virginica</ClassId><Confidence>0.97826087474823</Confidence>", "Iris-virginica",
         "0.97826087474822998"},
    };
    std::vector<std::string> rows;
    for (const Case& c : cases) rows.push_back(c.row);
    // The same PMML goes in once as text and once as a file path; both stored forms must then meet
    // the same expectations.
    const std::string fromClob = importClob(library().impClasModel, fileText(kIrisTree));
    const std::string fromFile = importFile(library().impClasFileE, kIrisTree);
    ASSERT_FALSE(fromClob.empty());
    ASSERT_FALSE(fromFile.empty());
    // Each stored model gets a new session, so nothing opened for the first can answer for the
    // second.
    for (const std::string* stored : {&fromClob, &fromFile}) {
        OCITestSession session;
        freeAtLogoff(session);
        const auto records = applyRows(session, session.makeBlob(*stored), rows);
        // Has to be fatal: the loop below uses the record index to read cases, so a surplus record
        // would read past the array.
        ASSERT_EQ(std::size(cases), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            // Reading raised.front() in the message is fine, since gtest evaluates the streamed
            // part only when the check fails, which is when raised has an entry.
            EXPECT_TRUE(records[i].raised.empty()) << i << ": " << records[i].raised.front().text;
            EXPECT_EQ(cases[i].result, records[i].text) << i;
            // The getters take the result text just produced, so this also checks that they can
            // parse what the apply procedure writes.
            EXPECT_EQ(cases[i].predicted, predictedClass(session, records[i].text)) << i;
            EXPECT_EQ(cases[i].confidence, numberOf(library().getConfidence, session, records[i].text)) << i;
        }
        EXPECT_EQ("", session.end());
    }
}

// Old tree and neural classification results convert on import (nothing
// left in the temporary directory) and score as their PMML twins do.
TEST_F(OraClassify, OldTreeAndNeuralResultsScoreAsTheirPmmlTwins) {
    const std::string data = ZEL_TEST_DATA_DIR;
    auto churn = [](const char* age, const char* color, const char* region, const char* income) {
        return column("AGE", age) + column("COLOR", color) + column("REGION", region) + column("INCOME", income);
    };
    auto colours = [](const char* x1, const char* x2, const char* colour) {
        return column("x1", x1) + column("x2", x2) + column("colour", colour);
    };
    // One model in two formats with the rows for both; name only labels failures. No expected
    // scores are listed, because the twin's output serves as the expectation.
    struct Case {
        const char* name;
        std::string old, twin;
        std::vector<std::string> rows;
    } cases[] = {
        {"tree", data + "/tree/convert/classification.txt", data + "/tree/convert/classification.xml",
         {churn("30", "red", "north", "10"), churn("50", "red", "south", "90"), churn("50", "blue", "west", "20"),
          churn("45", "green", "north", "70")}},
        {"neural", data + "/engines/neural/test_model_colours.res", data + "/engines/neural/test_model_colours.pmml",
         {colours("0", "0", "red"), colours("10", "0", "red"), colours("0", "4", "green"), colours("5", "2", "blue"),
          colours("10", "4", "blue")}},
    };
    for (const Case& c : cases) {
        // Both files pass through the same import procedure, so the file format is the only
        // difference between the two stored models.
        const std::string converted = importFile(library().impClasFileE, c.old);
        const std::string twin = importFile(library().impClasFileE, c.twin);
        ASSERT_FALSE(converted.empty()) << c.name;
        ASSERT_FALSE(twin.empty()) << c.name;
        // Checked before any model is applied, so a leftover file can only come from the imports.
        EXPECT_TRUE(tempFiles().empty()) << c.name;
        OCITestSession session;
        freeAtLogoff(session);
        const auto expected = applyRows(session, session.makeBlob(twin), c.rows);
        const auto got = applyRows(session, session.makeBlob(converted), c.rows);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_TRUE(got[i].raised.empty()) << c.name << " " << i;
            // Equal texts alone would also pass if both models gave the same empty or classless
            // answer; requiring a ClassId rules that out.
            EXPECT_NE(std::string::npos, got[i].text.find("<ClassId>")) << c.name << " " << i;
            EXPECT_EQ(expected[i].text, got[i].text) << c.name << " " << i;
        }
        EXPECT_EQ("", session.end()) << c.name;
    }
}

// A stored model of another family opens no engine: 20004 at the first
// call, 20007 at the next; an old result of another family is refused at
// import with 20004 and leaves no temporary file.
TEST_F(OraClassify, ModelsAndOldResultsOfOtherFamiliesAreRefused) {
    struct Other {
        const char* import;   // this library's import procedure of the family
        const char* path;
    } others[] = {
        {"impClusModel", ZEL_TEST_DATA_DIR "/engines/cluster/kohonen_colours.pmml"},
        {"impRegModel", ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml"},
    };
    for (const Other& other : others) {
        const char* path = other.path;
        // The import procedure is looked up by name in this same library, so the foreign model is
        // stored by a regular import and the refusal has to come from applying it.
        auto import = orapredicttest::symbol<ZELOraImportClobProc>(library().handle, other.import);
        ASSERT_NE(nullptr, import) << other.import;
        // Keeps the record of the import call so that a failure can show its error; the message
        // below tests raised for emptiness first, because an import can return nothing without
        // having raised anything.
        OCICallRecord imported;
        const std::string stored = importClob(import, fileText(path), &imported);
        ASSERT_FALSE(stored.empty()) << path << ": "
                                     << (imported.raised.empty() ? std::string() : imported.raised.front().text);
        OCITestSession session;
        freeAtLogoff(session);
        // The row is passed twice because the second error shows only on a second call of the same
        // statement.
        const std::string row = irisRow("5.1", "3.5", "1.4", "0.2");
        expectWrongFamilyThenNoEngine(applyRows(session, session.makeBlob(stored), {row, row}), "ORA-20004: ");
        EXPECT_EQ("", session.end()) << path;
    }
    // These files are refused during import, so there are no stored bytes and no session is
    // needed.
    for (const char* old : {ZEL_TEST_DATA_DIR "/engines/predict/rbf_twin_v61.res",
                            ZEL_TEST_DATA_DIR "/engines/cluster/demo_full_62.res"}) {
        expectImportRefused(library().impClasFileE, old, "ORA-20004: ");
        EXPECT_TRUE(tempFiles().empty()) << old;
    }
}

}  // namespace zel_oraclassify_apply_test
