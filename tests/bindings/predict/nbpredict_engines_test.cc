// The RBF and neural value-prediction engines inside the shared library
// nbpredict, as the database uses them: models and old result files imported
// with udf_impRegressFile, rows scored with udf_applyRegressMdl through the
// stand-in's statement driver and read with udf_getPredValue and
// udf_getRegionId; a failed open, feeder warnings, and statements of the
// three engines on eight threads.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_diagnostics.h"
#include "tests/bindings/predict/nbpredict_test_library.h"

namespace nbpredict_engines_test {

using namespace nbpredicttest;

// A row of the RBF test model (fields x, c, d); a null value leaves its
// column out.
std::string rbfRow(const char* x, const char* c, const char* d) { return rowOf({{"x", x}, {"c", c}, {"d", d}}); }

// A row of the neural test model (fields x1, x2, colour).
std::string neuralRow(const char* x1, const char* x2, const char* colour) {
    return rowOf({{"x1", x1}, {"x2", x2}, {"colour", colour}});
}

struct Row {
    std::string row;
    const char* result;
    const char* value;
    const char* region;
    const char* sqlstate = "00000";   // a feeder warning shows once per statement
};

class NbpredictEngines : public NbpredictApply {
protected:
    // Scores the rows with the model and checks each row's result string,
    // getters and SQLSTATE.
    static void expectRows(const std::string& model, const std::vector<Row>& rows) {
        std::vector<std::string> texts;
        for (const Row& r : rows) texts.push_back(r.row);
        const auto records = apply(model, texts);
        ASSERT_EQ(rows.size() + 1, records.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ("", records[i].fault) << i;
            EXPECT_EQ(rows[i].sqlstate, records[i].sqlstate) << i << ": " << records[i].message;
            EXPECT_EQ(0, records[i].resultIndicator) << i;
            EXPECT_EQ(rows[i].result, records[i].result) << i;
            EXPECT_EQ(rows[i].value, value(records[i])) << i;
            EXPECT_EQ(rows[i].region, region(records[i])) << i;
        }
        EXPECT_EQ("", records.back().fault);
    }
};

TEST_F(NbpredictEngines, ScoresRBFRowsWithTheirRegion) {
    std::string sqlstate;
    const std::string model = importPredict("rbf_twin.pmml", &sqlstate);
    ASSERT_FALSE(model.empty()) << sqlstate;
    EXPECT_EQ("00000", sqlstate);
    expectRows(model, {
                          // Rows that end in each leaf: regions 4 and 5 under
                          // region 2, and the constant region 3.
                          {rbfRow("70", "blue", "3"), "<predVal>3.60771571206941</predVal><RegionID>4</RegionID>",
                           "3.6077157120694099", "4"},
                          {rbfRow("55", "red", "1"), "<predVal>6.560565050175626</predVal><RegionID>5</RegionID>",
                           "6.5605650501756259", "5"},
                          {rbfRow("10", "red", "1"), "<predVal>7.625</predVal><RegionID>3</RegionID>", "7.625", "3"},
                          // A missing column is the feeder's warning and
                          // still gives a value.
                          {rbfRow("60", nullptr, "2"), "<predVal>4.545318671543568</predVal><RegionID>5</RegionID>",
                           "4.5453186715435683", "5", "01H00"},
                          // Fewer than a quarter of the dimensions valued: no value.
                          {rbfRow(nullptr, nullptr, nullptr), "", "NULL", "NULL"},
                      });
}

// What the RBF engine writes for a person watching (the model's regions at
// open, a row without a value) goes to the trace from level 2, never to the
// database server's standard streams; the thread's own sink is back after
// each call.
TEST_F(NbpredictEngines, EngineNotesGoToTheTraceNotTheStandardStreams) {
    const std::string model = importPredict("rbf_twin.pmml");
    ASSERT_FALSE(model.empty());
    for (const char* level : {"1", "2"}) {
        const std::string trace = file((std::string("trace") + level + ".log").c_str());
        setenv("ZEL_MX_TRACE", trace.c_str(), 1);
        setenv("ZEL_MX_TRACELEVEL", level, 1);
        ZELDiagnosticCapture capture;
        const auto records = apply(model, {rbfRow("10", "red", "1"), rbfRow(nullptr, nullptr, nullptr)});
        ASSERT_EQ(3u, records.size());
        EXPECT_EQ("<predVal>7.625</predVal><RegionID>3</RegionID>", records[0].result);
        EXPECT_EQ("", records[1].result);
        EXPECT_EQ("", capture.text()) << level;
        zelDiagnostic("mine");
        EXPECT_EQ("mine", capture.text());
        const std::string written = readFile(trace);
        const bool notes = std::string(level) == "2";
        EXPECT_EQ(notes, written.find("Number of nodes with name 'Region' = ") != std::string::npos) << written;
        EXPECT_EQ(notes, written.find("Fetch - record is invalid") != std::string::npos) << written;
    }
}

TEST_F(NbpredictEngines, ScoresNeuralPredictionRowsWithAValueOnly) {
    std::string sqlstate;
    const std::string model = importPredict("neural_prediction_colours.pmml", &sqlstate);
    ASSERT_FALSE(model.empty()) << sqlstate;
    EXPECT_EQ("00000", sqlstate);
    // The values are those of the network's own arithmetic: logistic units
    // over the scaled inputs, mapped back to the target's range.
    expectRows(model, {
                          {neuralRow("0", "0", "red"), "<predVal>23.75821254448821</predVal>", "23.75821254448821", "NULL"},
                          {neuralRow("5", "2", "green"), "<predVal>6.117654947682443</predVal>", "6.1176549476824427", "NULL"},
                          {neuralRow("10", "0", "blue"), "<predVal>32.9440382319987</predVal>", "32.944038231998697", "NULL"},
                          // Out of range and an unknown colour: clamped, no colour cell.
                          {neuralRow("20", "-4", "purple"), "<predVal>31.89926856073667</predVal>", "31.899268560736669",
                           "NULL"},
                      });
}

// Rows over every leaf of the RBF test model, with columns left out.
std::vector<std::string> rbfRows() {
    std::vector<std::string> rows;
    const char* colours[] = {"red", "blue", "green"};
    for (int i = 0; i < 36; ++i) {
        const std::string x = std::to_string(i * 3 % 100) + ".25", d = std::to_string(i % 3 + 1);
        rows.push_back(rbfRow(i % 7 != 3 ? x.c_str() : nullptr, i % 5 != 4 ? colours[i % 3] : nullptr,
                              i % 4 != 1 ? d.c_str() : nullptr));
    }
    return rows;
}

std::vector<std::string> neuralRows() {
    std::vector<std::string> rows;
    const char* colours[] = {"red", "green", "blue", "purple"};
    for (int i = 0; i < 24; ++i) {
        const std::string x1 = std::to_string(i % 11), x2 = std::to_string(i % 5) + ".5";
        rows.push_back(neuralRow(x1.c_str(), i % 6 != 5 ? x2.c_str() : nullptr, colours[i % 4]));
    }
    return rows;
}

// An old result file, converted on import, scores every row as its PMML
// twin: the result strings, the SQLSTATEs (a feeder warning once per
// statement) and the null indicators are the same.
TEST_F(NbpredictEngines, OldResultFilesScoreAsTheirPmmlTwins) {
    // The 2.0 file keeps the target's offset in its root region (0.75)
    // instead of the model's mean (3.5 in the 6.1 file).
    const std::string v20Twin = file("rbf_twin_v20.pmml");
    std::string twinText = fileText(ZEL_TEST_DATA_DIR "/engines/predict/rbf_twin.pmml");
    twinText.replace(twinText.find("meanPredictedValue=\"3.5\""), 24, "meanPredictedValue=\"0.75\"");
    std::ofstream(v20Twin, std::ios::binary) << twinText;
    struct Case {
        const char* old;
        std::string twin;
        std::vector<std::string> rows;
    } cases[] = {
        {"rbf_twin_v61.res", ZEL_TEST_DATA_DIR "/engines/predict/rbf_twin.pmml", rbfRows()},
        {"rbf_twin_v20.res", v20Twin, rbfRows()},
        {"neural_prediction_colours.res", ZEL_TEST_DATA_DIR "/engines/predict/neural_prediction_colours.pmml",
         neuralRows()},
    };
    for (const Case& c : cases) {
        std::string sqlstate;
        const std::string converted = importPredict(c.old, &sqlstate);
        ASSERT_FALSE(converted.empty()) << c.old << ": " << sqlstate;
        EXPECT_EQ("00000", sqlstate) << c.old;
        EXPECT_EQ(std::vector<std::string>{}, tempFiles()) << c.old;
        const std::string twin = importFile(library().importRegression, c.twin);
        ASSERT_FALSE(twin.empty()) << c.twin;
        const auto expected = apply(twin, c.rows);
        const auto got = apply(converted, c.rows);
        ASSERT_EQ(c.rows.size() + 1, got.size()) << c.old;
        ASSERT_EQ(expected.size(), got.size()) << c.old;
        int valued = 0;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(expected[i].result, got[i].result) << c.old << " " << i;
            EXPECT_EQ(expected[i].sqlstate, got[i].sqlstate) << c.old << " " << i;
            EXPECT_EQ(expected[i].resultIndicator, got[i].resultIndicator) << c.old << " " << i;
            if (value(got[i]) != "NULL") ++valued;
        }
        EXPECT_LT(c.rows.size() / 2, static_cast<size_t>(valued)) << c.old;
        EXPECT_EQ("", got.back().fault) << c.old;
    }
}

// A model whose open fails gives a null result on the first call, 38905 on
// every later one without reaching an engine, and a final call that closes
// cleanly (the sanitizers see no leak).
TEST_F(NbpredictEngines, AFailedRBFOpenLeavesEveryLaterRowWithoutAnEngine) {
    const std::string model = importPredict("rbf_odd_regions.pmml");
    ASSERT_FALSE(model.empty());
    const auto records = apply(model, {rbfRow("1", "red", "1"), rbfRow("2", "blue", "2"), rbfRow("3", "red", "3")});
    ASSERT_NO_FATAL_FAILURE(expectFailedOpenStatement(records));
    EXPECT_NE(std::string::npos, fileText(errorLog()).find("38905 (S)"));
}

// Rows with feeder warnings (a column missing): the first says so with
// "01H00" and a text, the next is "00000" with an empty text; both are scored.
TEST_F(NbpredictEngines, AFeederWarningIsShownOncePerStatement) {
    const std::string model = importPredict("neural_prediction_colours.pmml");
    ASSERT_FALSE(model.empty());
    const auto records = apply(model, {neuralRow(nullptr, "3", "red"), neuralRow("2", nullptr, "blue")});
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("01H00", records[0].sqlstate);
    EXPECT_NE("", records[0].message);
    EXPECT_EQ("00000", records[1].sqlstate);
    EXPECT_EQ("", records[1].message);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(0, records[i].resultIndicator) << i;
        EXPECT_EQ(0u, records[i].result.find("<predVal>")) << i;
    }
}

TEST_F(NbpredictEngines, StatementsOfTheThreeEnginesOnEightThreadsScoreAsOne) {
    struct Statement {
        std::string model;
        std::vector<std::string> rows;
    };
    std::vector<std::string> irisRows;
    for (int i = 0; i < 30; ++i) {
        const std::string length = std::to_string(1 + i % 6) + ".5";
        irisRows.push_back(irisRow("5.1", i % 4 ? "3.0" : nullptr, length.c_str(), i % 2 ? "Iris-setosa" : "Iris-virginica"));
    }
    const Statement statements[] = {
        {importFile(library().importRegression, ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml"), irisRows},
        {importPredict("rbf_twin.pmml"), rbfRows()},
        {importPredict("neural_prediction_colours.pmml"), neuralRows()},
    };
    for (const Statement& s : statements) ASSERT_FALSE(s.model.empty());
    expectSameOnEightThreads(3, [&](size_t s) { return apply(statements[s].model, statements[s].rows); });
}

}  // namespace nbpredict_engines_test
