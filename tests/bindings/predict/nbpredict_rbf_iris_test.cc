// An RBF model trained on the Iris data by a parameter-file run, from the
// run to the database: zelRBFPredictionRun predicts the petal length from
// the four other columns and writes its result file and output records;
// zelRBFPredictionImportResultFile converts the result to PMML, which is
// examples/iris/iris_rbf.pmml; nbpredict imports it (udf_impRegressFile)
// and scores the 150 rows (udf_applyRegressMdl) as the run did. Writes the
// example again with
//   ZEL_REGENERATE_IRIS_RBF_MODEL=1 build/bin/bindings_predict_tests --gtest_filter='NbpredictApply.AnRBFModelTrainedOnIris*'
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/predict/zel_rbf_engine.h"
#include "tests/bindings/predict/nbpredict_test_library.h"
#include "tests/engines/predict/zel_rbf_run_support.h"

namespace nbpredict_rbf_iris_test {

using namespace nbpredicttest;

// The rows of iris.dat as the database passes them: every column but the
// petal length, the run's target.
std::vector<std::string> irisRows() {
    std::istringstream in(fileText(ZEL_TEST_DATA_DIR "/tree/iris.dat"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 17) continue;
        std::string species = line.substr(16);
        while (!species.empty() && (species.back() == ' ' || species.back() == '\r')) species.pop_back();
        rows.push_back("<row>" + column("sepal_length", line.substr(0, 3)) + column("sepal_width", line.substr(4, 3)) +
                       column("petal_width", line.substr(12, 3)) + column("species", species) + "</row>");
    }
    return rows;
}

// The last number on the trace line of message 3254 (the correlation of
// the held-back records); NaN when there is none.
double tracedCorrelation(const std::string& trace) {
    const size_t at = trace.rfind("3254");
    if (at == std::string::npos) return std::nan("");
    const std::string line = trace.substr(at, trace.find('\n', at) - at);
    const size_t end = line.find_last_of("0123456789");
    if (end == std::string::npos) return std::nan("");
    size_t start = line.find_last_not_of("0123456789.,", end);
    std::string number = line.substr(start + 1, end - start);
    for (char& c : number) {
        if (c == ',') c = '.';
    }
    return std::stod(number);
}

TEST_F(NbpredictApply, AnRBFModelTrainedOnIrisScoresAsTheRunPredicted) {
    rbfrun::RBFRun r;
    rbfrun::RunSettings s;
    s.workingDirectory = false;
    ASSERT_EQ(0, r.run(s)) << fileText(r.file("msg.txt"));
    const double correlation = tracedCorrelation(r.trace());
    EXPECT_GE(correlation, 0.9) << r.trace();

    // The run's own predictions: the second column of its output records.
    const std::vector<std::string> predicted = r.predictions();
    ASSERT_EQ(150u, predicted.size());

    const std::string pmml = r.file("iris_rbf.pmml");
    ASSERT_EQ(0, zelRBFPredictionImportResultFile(r.file("iris_rbf.res").c_str(), pmml.c_str()));
    const std::string example = ZEL_EXAMPLES_DIR "/iris/iris_rbf.pmml";
    if (std::getenv("ZEL_REGENERATE_IRIS_RBF_MODEL") != nullptr) {
        std::ofstream(example, std::ios::binary) << fileText(pmml);
    }
    EXPECT_EQ(fileText(example), fileText(pmml)) << "the example is no longer what the run makes";

    std::string sqlstate;
    const std::string model = importFile(library().importRegression, pmml, &sqlstate);
    ASSERT_FALSE(model.empty()) << sqlstate;
    EXPECT_EQ("00000", sqlstate);
    const std::vector<NBXCallRecord> records = apply(model, irisRows());
    ASSERT_EQ(151u, records.size());
    for (size_t i = 0; i < 150; ++i) {
        ASSERT_EQ("00000", records[i].sqlstate) << i << ": " << records[i].message;
        const double scored = std::stod(value(records[i]));
        // The output record holds the value in 12 characters: it agrees
        // with the library's value to the digits it shows.
        const std::string& text = predicted[i];
        const size_t point = text.find_first_of(".,");
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
        std::string c = text;
        if (point != std::string::npos) c[point] = '.';
        EXPECT_NEAR(std::stod(c), scored, 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9)) << i << ": " << text;
        EXPECT_NE("NULL", region(records[i])) << i;
    }
}

}  // namespace nbpredict_rbf_iris_test
