// The value-prediction binding in the NBX layer, through the stand-in's
// statement driver: the regression engine and the test engines of the RBF
// and neural slots (zel_predict_test_engines.h), the refusals and failures
// of open, the frees at the final call, and the import of old result files.
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/results/zel_result_type.h"
#include "tests/bindings/predict/zel_predict_test_engines.h"
#include "tests/bindings/predict/zel_predict_test_util.h"
#include "tests/udf/zel_binding_test_util.h"
#include "tests/udf/zel_apply_test_util.h"
#include "udf/zel_apply.h"
#include "udf/zel_binding.h"
#include "udf/zel_result_getters.h"
#include "stored/zel_stored_model.h"

namespace zel_predict_binding_test {

using namespace predicttest;

// A stored model of the kind holding the text (ASCII) in UTF-16.
std::string stored(int16_t kind, const std::string& text) {
    // Each char becomes one UTF-16 unit by plain widening, which is right only for ASCII; a byte
    // above 127 would need real decoding.
    std::u16string name = u"m", units(text.begin(), text.end());
    size_t length = 0;
    unsigned char* bytes = zelNewStoredModel(kind, 7, name.data(), name.size(), units.data(), units.size(), length);
    // The copy goes by length, since UTF-16 text of ASCII characters is full of zero bytes that
    // would end a C string. The buffer belongs to the caller and is released once copied.
    std::string model(reinterpret_cast<char*>(bytes), length);
    delete[] bytes;
    return model;
}

// The getters read the record of an apply call, so a test checks the result text and what SQL
// would extract from it; "NULL" stands for no value.
std::string value(const NBXCallRecord& r) { return realOf(udf_getPredValue, r); }
std::string region(const NBXCallRecord& r) { return integerOf(udf_getRegionId, r); }

// The prediction is -3 + 2x, plus 0.5 when c is red. So x = 3 gives 3, x = 3 with red gives 3.5,
// and x = -1.5 gives -6.
const std::string kLinear =
    "<?xml version=\"1.0\"?><PMML version=\"1.1\"><DataDictionary>"
    "<DataField name=\"x\" optype=\"continuous\"/><DataField name=\"c\" optype=\"categorical\"/>"
    "</DataDictionary><RegressionModel modelType=\"linearRegression\" targetVariableName=\"y\">"
    "<RegressionTable intercept=\"-3\"><NumericPredictor name=\"x\" exponent=\"1\" coefficient=\"2\"/>"
    "<CategoricalPredictor name=\"c\" value=\"red\" coefficient=\"0.5\"/></RegressionTable>"
    "</RegressionModel></PMML>";

class PredictBinding : public PredictTest {
protected:
    // Every test must leave both test engines with no open handle, whether its statement scored,
    // was refused or failed to open. A handle the final call did not free is reported here, at the
    // test that leaked it.
    void TearDown() override {
        EXPECT_EQ(0, gPredictTestRbf.opened.load());
        EXPECT_EQ(0, gPredictTestNeural.opened.load());
        PredictTest::TearDown();
    }
    // Runs one statement that applies a single model to all rows. The records hold one entry per
    // row, in order, and then one for the final call.
    static std::vector<NBXCallRecord> run(const std::string& model, const std::vector<std::string>& rows) {
        ApplyStatement s;
        s.models = {model};
        s.rows = rows;
        return runApply(udf_applyRegressMdl, s);
    }
};

TEST_F(PredictBinding, EachEngineScoresItsRows) {
    // The expected result text of a row, with the number and region the getters must draw from it.
    // An empty result goes with "NULL" from both.
    struct Row {
        std::string row;
        const char* result;
        const char* value;
        const char* region;
    };
    struct Case {
        const char* engine;
        int16_t kind;
        std::string text;
        std::vector<Row> rows;
    } cases[] = {
        {"linear regression", ZEL_LINEAR_REGRESSION_RESULT, kLinear,
         {{"<row><column name=\"x\">3</column></row>", "<predVal>3</predVal>", "3", "NULL"},
          {"<row><column name=\"x\">3</column><column name=\"c\">red</column></row>", "<predVal>3.5</predVal>",
           "3.5", "NULL"},
          // No predictor has a value: no prediction.
          {"<row><column name=\"z\">1</column></row>", "", "NULL", "NULL"}}},
        {"polynomial regression", ZEL_STEPWISE_POLYNOMIAL_REGRESSION_RESULT, kLinear,
         {{"<row><column name=\"x\">-1.5</column></row>", "<predVal>-6</predVal>", "-6", "NULL"}}},
        {"RBF", ZEL_RBF_PREDICTION_RESULT, "<PMML/>",
         {{"abcd", "<predVal>4</predVal><RegionID>7</RegionID>", "4", "7"}, {"none", "", "NULL", "NULL"}}},
        {"neural", ZEL_NEURAL_PREDICTION_RESULT, "<PMML/>", {{"abcd", "<predVal>2</predVal>", "2", "NULL"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows;
        for (const Row& r : c.rows) rows.push_back(r.row);
        const auto records = run(stored(c.kind, c.text), rows);
        // One record more than there are rows, because the final call has its own. It is asserted
        // before the loop, which indexes the records by row.
        ASSERT_EQ(rows.size() + 1, records.size()) << c.engine;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ("", records[i].fault) << c.engine << " " << i;
            // A row without a prediction also has to end in 00000: having nothing to predict gives
            // NULL and is not an error.
            EXPECT_EQ("00000", records[i].sqlstate) << c.engine << " " << i << ": " << records[i].message;
            EXPECT_EQ(c.rows[i].result, records[i].result) << c.engine << " " << i;
            EXPECT_EQ(c.rows[i].value, value(records[i])) << c.engine << " " << i;
            EXPECT_EQ(c.rows[i].region, region(records[i])) << c.engine << " " << i;
        }
        EXPECT_EQ("00000", records.back().sqlstate) << c.engine;
    }
}

TEST_F(PredictBinding, AModelOfAnotherFamilyIsRefusedAndNoEngineIsCalled) {
    // The counters run on through the whole process, so tests compare against a value taken
    // beforehand and do not expect zero.
    const int fetchesBefore = gPredictTestRbf.fetches + gPredictTestNeural.fetches;
    for (int16_t kind : {int16_t{ZEL_TREE_CLASSIFICATION_RESULT}, int16_t{ZEL_DEMOGRAPHIC_CLUSTERING_RESULT},
                         int16_t{ZEL_QUANTILE_STATISTICS_RESULT}}) {
        const auto records = run(stored(kind, kLinear), {"a", "b"});
        ASSERT_EQ(3u, records.size());
        // The first row tries to open the model and gets the family error. The second finds that
        // no engine was set up and gets 38905, and does not repeat the first error. Both rows give
        // NULL.
        EXPECT_EQ("38903", records[0].sqlstate) << kind;
        EXPECT_EQ(NBX_NULL, records[0].resultIndicator) << kind;
        EXPECT_EQ("38905", records[1].sqlstate) << kind;
        EXPECT_EQ(NBX_NULL, records[1].resultIndicator) << kind;
        // The final call has to cope with a statement that never had an engine to free.
        EXPECT_EQ("", records[2].fault) << kind;
    }
    EXPECT_EQ(fetchesBefore, gPredictTestRbf.fetches + gPredictTestNeural.fetches);
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("38905 (S)"));
}

TEST_F(PredictBinding, AFailedOpenLeavesEveryLaterRowWithoutAnEngine) {
    const int fetchesBefore = gPredictTestRbf.fetches;
    const int freesBefore = gPredictTestRbf.frees;
    const auto records = run(stored(ZEL_RBF_PREDICTION_RESULT, "<PMML>odd-regions</PMML>"), {"a", "b", "c"});
    // A fatal assertion inside a helper only returns from the helper; this wrapper makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(expectFailedOpenStatement(records));
    EXPECT_EQ(fetchesBefore, gPredictTestRbf.fetches.load());
    EXPECT_EQ(freesBefore, gPredictTestRbf.frees.load());   // the open left no handle
}

TEST_F(PredictBinding, TheFinalCallFreesOnlyTheStatementsEngine) {
    const int rbfFrees = gPredictTestRbf.frees, neuralFrees = gPredictTestNeural.frees;
    ApplyStatement s;
    s.models = {stored(ZEL_NEURAL_PREDICTION_RESULT, "<PMML/>")};
    s.rows = {"a", "b"};
    // Looks into the statement's scratchpad after each call. With two rows, calls 0 and 1 are the
    // rows and call 2 is the final one.
    s.afterCall = [](int i, NBXCallFrame& f) {
        const ZELApply_Scratchpad* pad = zelApplyScratchpad(f.scratchpad());
        if (i < 2) {
            EXPECT_EQ(8, pad->engineKind) << i;
            EXPECT_NE(nullptr, pad->neuralPredictHandle) << i;
        } else {
            // The final call clears the handle after freeing it, so nothing is left pointing at a
            // dead engine.
            EXPECT_EQ(nullptr, pad->neuralPredictHandle);
        }
        EXPECT_EQ(nullptr, pad->rbfHandle) << i;
        EXPECT_EQ(nullptr, pad->regressionHandle) << i;
    };
    const auto records = runApply(udf_applyRegressMdl, s);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("", records[2].fault);
    // Exactly one free for two rows: the engine opened for the first row also served the second.
    EXPECT_EQ(neuralFrees + 1, gPredictTestNeural.frees.load());
    EXPECT_EQ(rbfFrees, gPredictTestRbf.frees.load());
}

TEST_F(PredictBinding, AWarningIsShownOncePerStatement) {
    // Two rows raise the same warning and a third raises none, so the second row shows whether the
    // warning is held back.
    const auto records = run(stored(ZEL_NEURAL_PREDICTION_RESULT, "<PMML/>"), {"warn", "warn", "ok"});
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ("01H00", records[0].sqlstate);
    EXPECT_NE("", records[0].message);
    // A warning does not cost the row its prediction.
    EXPECT_EQ("<predVal>2</predVal>", records[0].result);
    // The second row stays silent although it warns again, and both later rows still give a result
    // that is not NULL.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ("00000", records[i].sqlstate) << i;
        EXPECT_EQ("", records[i].message) << i;
        EXPECT_EQ(0, records[i].resultIndicator) << i;
    }
}

TEST_F(PredictBinding, StatementsOfTheThreeEnginesOnEightThreadsScoreAsOne) {
    std::vector<std::string> rows;
    // x runs through 0 to 6 and c is left out of every third row, so the linear results differ
    // between rows. Row 0 gives -3, row 1 gives -3 + 2 + 0.5 = -0.5. A mix-up between threads
    // would therefore show in the values.
    for (int i = 0; i < 50; ++i) {
        rows.push_back("<row><column name=\"x\">" + std::to_string(i % 7) + "</column>" +
                       (i % 3 ? "<column name=\"c\">red</column>" : "") + "</row>");
    }
    // The models are built once, before any thread starts, and are only read afterwards; the index
    // s picks one for each statement.
    const std::string models[] = {stored(ZEL_LINEAR_REGRESSION_RESULT, kLinear),
                                  stored(ZEL_RBF_PREDICTION_RESULT, "<PMML/>"),
                                  stored(ZEL_NEURAL_PREDICTION_RESULT, "<PMML/>")};
    expectSameOnEightThreads(3, [&](size_t s) { return run(models[s], rows); });
}

// ---- zelImportResultFile ----------------------------------------------------

using bindingtest::Imported;

// The caller may pass its own indicator variable, so that two imports can share it as two calls in
// one program would.
Imported importFile(const std::string& path, short* indicator = nullptr) {
    return bindingtest::importResultFile("DM_impRegFile", path, indicator);
}

TEST_F(PredictBinding, ImportReadsPmmlUnchangedAndConvertsOldResultsByFamily) {
    // The number in an old result's first line decides its family. 16 and 18 are converted to
    // PMML, while 10 and 4 are refused with 38903, the same state that applying a model of another
    // family gives. An accepted family whose content cannot be converted ends in 38900. The last
    // case announces a matrix of 2,5 but supplies a single line of two numbers.
    struct Case {
        const char* what;
        std::string text;
        const char* sqlstate;
        std::string converted;   // the text handed out; "" for a refusal
    } cases[] = {
        {"PMML", kLinear, "00000", kLinear},
        {"old RBF result", "ZEL-RESULT-TYPE 16\nregions\n", "00000", kTestRbfPMML},
        {"old neural prediction result", "ZEL-RESULT-TYPE 18\nnetwork\n", "00000", kTestNeuralPMML},
        {"old clustering result", "ZEL-RESULT-TYPE 10\nclusters\n", "38903", ""},
        {"old tree result", "ZEL-RESULT-TYPE 4\ntree\n", "38903", ""},
        {"old RBF result that does not convert", "ZEL-RESULT-TYPE 16\ncannot convert\n", "38900", ""},
        {"old regression result cut inside its matrix",
         "STAT Statistic result,string,STAT Linear regression result\r\nLINR matrix,matrix,real,2,5\r\n0.5,0.1\r\n",
         "38900", ""},
    };
    for (const Case& c : cases) {
        const std::string path = file("model.in");
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the import reads it. Opening it again for the next case truncates what the last one
        // wrote.
        std::ofstream(path, std::ios::binary) << c.text;
        const Imported r = importFile(path);
        EXPECT_EQ(c.sqlstate, r.sqlstate) << c.what;
        // A refusal is seen in the status as well, -2 against 0, and hands out no text.
        EXPECT_EQ(c.converted.empty() ? -2 : 0, r.status) << c.what;
        EXPECT_EQ(c.converted, r.text) << c.what;
        // Converting an old result must leave no temporary file behind, and that holds for the
        // refused cases too.
        EXPECT_TRUE(tempFiles().empty()) << c.what;
    }
    // A path with no file behind it has its own state, distinct from the refusals above.
    EXPECT_EQ("38906", importFile(file("missing.pmml")).sqlstate);
}

TEST_F(PredictBinding, AnEncodingWithAnOldResultWarnsOnceForASharedIndicator) {
    const std::string path = file("old.res");
    std::ofstream(path, std::ios::binary) << "ZEL-RESULT-TYPE 18\nnetwork\n";
    // The value 0 says that an encoding is given. An old result has no use for one, so the import
    // warns with 38917 and sets the indicator to -1.
    short indicator = 0;
    const Imported first = importFile(path, &indicator);
    EXPECT_EQ(0, first.status);
    EXPECT_EQ(-1, indicator);
    const std::string log = readFile(errorLog());
    EXPECT_NE(std::string::npos, log.find("38917"));
    // The same variable goes in again, now holding -1, so this call counts as having no encoding
    // and has nothing to warn about. The log is compared whole, which would catch any added line.
    const Imported second = importFile(path, &indicator);
    EXPECT_EQ(0, second.status);
    EXPECT_EQ("00000", second.sqlstate);
    EXPECT_EQ(log, readFile(errorLog()));   // nothing further reported
    EXPECT_EQ(kTestNeuralPMML, second.text);
    EXPECT_TRUE(tempFiles().empty());
}

}  // namespace zel_predict_binding_test
