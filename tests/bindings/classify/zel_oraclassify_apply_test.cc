// The classification library oraclassify as the agent calls it: tree and
// neural models imported into BLOBs and applied, old result files that
// score like their PMML counterparts, and models of other families.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "tests/bindings/classify/zel_oraclassify_test_util.h"
#include "tests/engines/zel_old_result_faults.h"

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

const std::string kIrisTree = ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml";

std::string irisRow(const char* sl, const char* sw, const char* pl, const char* pw) {
    return column("sepal_length", sl) + column("sepal_width", sw) + column("petal_length", pl) +
           column("petal_width", pw);
}

class OraClassify : public OraTest {
protected:
    void SetUp() override {
        OraTest::SetUp();
        ASSERT_NE(nullptr, library().applyClasModelAppAsChar) << "oraclassify does not load: " << dlerror();
    }
    static std::vector<OCICallRecord> applyRows(OCITestSession& session, OCILobLocator* model,
                                                const std::vector<std::string>& rows) {
        return orapredicttest::applyRowsWith(library().applyClasModelAppAsChar, session, model, rows);
    }
};

// A UTF-8 text in Windows-1252 by ICU's own table (every character has a
// byte there).
std::string windows1252(const std::string& utf8) {
    std::string out(utf8.size() + 1, '\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("windows-1252", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                   utf8.data(), static_cast<int32_t>(utf8.size()), &error);
    EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    out.resize(static_cast<size_t>(n));
    return out;
}

// A tree whose name, categories and classes hold the euro sign and every
// other character of Windows-1252 in 0x80-0x9F, imported in a session of
// either character set and applied in either: the stored models are the
// same, and rows, result strings, getters and the model name come and go in
// the applying session's character set as they do in UTF-8.
TEST_F(OraClassify, Windows1252SessionsScoreAndRoundTripLikeUtf8Sessions) {
    const std::string euro = "\u20AC";
    const std::string first = "\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D";
    const std::string second = "\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178";
    std::string model = fileText(ZEL_TEST_DATA_DIR "/tree/credit_tree.pmml");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"red\"", "\"" + euro + "\""}, {"\"blue\"", "\"" + first + "\""}, {"\"green\"", "\"" + second + "\""},
             {"\"good\"", "\"g" + euro + second + "\""}, {"\"bad\"", "\"b" + first + "\""},
             {"\"credit\"", "\"cr" + euro + "dit\""}}) {
        for (size_t at = model.find(from); at != std::string::npos; at = model.find(from, at + to.size())) {
            model.replace(at, from.size(), to);
        }
    }
    const std::vector<std::pair<std::string, std::string>> rows = {
        {column("AGE", "25") + column("COLOR", euro), "b" + first},
        {column("AGE", "25") + column("COLOR", second), "g" + euro + second},
        {column("AGE", "25") + column("COLOR", first), "b" + first},
        {column("AGE", "40") + column("COLOR", euro), "g" + euro + second},
    };
    const std::map<std::string, std::string (*)(const std::string&)> sets = {
        {"AL32UTF8", [](const std::string& text) { return text; }}, {"WE8MSWIN1252", &windows1252}};
    const auto modelName = symbol<ZELOraModelAttributeProc>(library().handle, "getClasMdlName");
    ASSERT_NE(nullptr, modelName);
    std::string storedBefore;
    for (const auto& [importSet, importText] : sets) {
        OCISessionSettings settings;
        settings.characterSet = importSet;
        OCITestSession importing(settings);
        OCILobLocator* clob = importing.makeClob(importText(model));
        OCICallRecord imported = importing.runOneCall([&](OCIExtProcContext* c, int) {
            OCIInd indicator = -5;
            OCILobLocator* blob = library().impClasModel(c, clob, 0, &indicator);
            return OCIProcedureResult{OCIProcedureResult::Kind::locator, blob, 0, indicator};
        });
        ASSERT_EQ(0, imported.indicator) << importSet << " " << (imported.raised.empty() ? "" : imported.raised[0].text);
        const std::string stored = imported.lobBytes;
        EXPECT_EQ("", importing.end());
        // The same name and text (the header before the name holds the time
        // of the import).
        ASSERT_GT(stored.size(), 32u);
        if (storedBefore.empty()) storedBefore = stored;
        EXPECT_EQ(storedBefore.substr(32), stored.substr(32)) << importSet;
        for (const auto& [applySet, applyText] : sets) {
            const std::string label = importSet + " to " + applySet;
            OCISessionSettings applySettings;
            applySettings.characterSet = applySet;
            OCITestSession session(applySettings);
            freeAtLogoff(session);
            OCILobLocator* blob = session.makeBlob(stored);
            std::vector<std::string> texts;
            for (const auto& row : rows) texts.push_back(applyText(row.first));
            const auto records = applyRows(session, blob, texts);
            ASSERT_EQ(rows.size(), records.size()) << label;
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_TRUE(records[i].raised.empty()) << label << " " << i;
                EXPECT_EQ(applyText("<ClassId>" + rows[i].second + "</ClassId>"),
                          records[i].text.substr(0, records[i].text.find("<Confidence>")))
                    << label << " " << i;
                EXPECT_EQ(applyText(rows[i].second), predictedClass(session, records[i].text)) << label << " " << i;
            }
            OCICallRecord name = session.runOneCall([&](OCIExtProcContext* c, int) {
                OCIInd indicator = -5;
                int length = -5;
                char* text = modelName(c, blob, 0, &indicator, &length);
                return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
            });
            EXPECT_EQ(applyText("cr" + euro + "dit"), name.text) << label;
            EXPECT_EQ("", session.end()) << label;
        }
    }
}

// Rows 1, 70 and 71 of the Iris data through the depth-limited tree.
TEST_F(OraClassify, ATreeModelFromEitherImportGivesTheClassIdStringAndGetters) {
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
    const std::string fromClob = importClob(library().impClasModel, fileText(kIrisTree));
    const std::string fromFile = importFile(library().impClasFileE, kIrisTree);
    ASSERT_FALSE(fromClob.empty());
    ASSERT_FALSE(fromFile.empty());
    for (const std::string* stored : {&fromClob, &fromFile}) {
        OCITestSession session;
        freeAtLogoff(session);
        const auto records = applyRows(session, session.makeBlob(*stored), rows);
        ASSERT_EQ(std::size(cases), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_TRUE(records[i].raised.empty()) << i << ": " << records[i].raised.front().text;
            EXPECT_EQ(cases[i].result, records[i].text) << i;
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
        const std::string converted = importFile(library().impClasFileE, c.old);
        const std::string twin = importFile(library().impClasFileE, c.twin);
        ASSERT_FALSE(converted.empty()) << c.name;
        ASSERT_FALSE(twin.empty()) << c.name;
        EXPECT_TRUE(tempFiles().empty()) << c.name;
        OCITestSession session;
        freeAtLogoff(session);
        const auto expected = applyRows(session, session.makeBlob(twin), c.rows);
        const auto got = applyRows(session, session.makeBlob(converted), c.rows);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_TRUE(got[i].raised.empty()) << c.name << " " << i;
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
        auto import = orapredicttest::symbol<ZELOraImportClobProc>(library().handle, other.import);
        ASSERT_NE(nullptr, import) << other.import;
        OCICallRecord imported;
        const std::string stored = importClob(import, fileText(path), &imported);
        ASSERT_FALSE(stored.empty()) << path << ": "
                                     << (imported.raised.empty() ? std::string() : imported.raised.front().text);
        OCITestSession session;
        freeAtLogoff(session);
        const std::string row = irisRow("5.1", "3.5", "1.4", "0.2");
        expectWrongFamilyThenNoEngine(applyRows(session, session.makeBlob(stored), {row, row}), "ORA-20004: ");
        EXPECT_EQ("", session.end()) << path;
    }
    for (const char* old : {ZEL_TEST_DATA_DIR "/engines/predict/rbf_twin_v61.res",
                            ZEL_TEST_DATA_DIR "/engines/cluster/demo_full_62.res"}) {
        expectImportRefused(library().impClasFileE, old, "ORA-20004: ");
        EXPECT_TRUE(tempFiles().empty()) << old;
    }
}

// Old tree and neural classification results with a damaged line (a zero
// byte or a carriage return inside it) are refused on import (2038 names the
// file and the line; the neural import then reports its own failure), and
// leave no file behind.
TEST_F(OraClassify, OldResultsWithADamagedLineAreRefused) {
    using namespace oldresultfaults;
    const std::string path = (dir / "faulty.res").string();
    for (const Fault& f : faults()) {
        if (!isClassification(f)) continue;
        ASSERT_TRUE(writeFault(f, path)) << f.name;
        orapredicttest::expectOldResultRefused(library().impClasFileE, path, f.number, lineInMessage(f), f.name);
        EXPECT_TRUE(tempFiles().empty()) << f.name;
    }
}

}  // namespace zel_oraclassify_apply_test
