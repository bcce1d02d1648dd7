// The program nbxrun with the value-prediction library (--family predict):
// the Iris regression against its golden output, and the family's checks.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bindings/predict/zel_predict_test_util.h"
#include "tests/tools/nbxrun/zel_nbxrun_test_util.h"

namespace nbxrun_predict_test {

using namespace predicttest;

using NbxrunPredict = NbxrunTest;

TEST_F(NbxrunPredict, ScoresTheIrisRegressionAsItsGoldenOutputSays) {
    const NbxrunOutput r = run("--family predict " + iris("iris_regression.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(fileText(ZEL_TEST_DATA_DIR "/nbx/iris_regression_nbxrun.txt"), r.out);
    // The model predicts the petal width, which the rows hold too.
    EXPECT_NE(std::string::npos, r.err.find("column petal_width that names no input field of the model")) << r.err;

    // The RMS error of the 150 predictions, as the example's README gives it.
    std::ifstream data(iris("iris.csv"));
    std::istringstream out(r.out);
    std::string row, line;
    std::getline(data, row);   // the header
    double squares = 0;
    int n = 0;
    while (std::getline(data, row) && std::getline(out, line)) {
        std::string cell;
        std::istringstream cells(row);
        for (int c = 0; c < 4; ++c) std::getline(cells, cell, ',');
        const double predicted = std::stod(line.substr(line.find("value=") + 6));
        squares += (predicted - std::stod(cell)) * (predicted - std::stod(cell));
        ++n;
    }
    ASSERT_EQ(150, n);
    EXPECT_NEAR(0.16325, std::sqrt(squares / n), 5e-6);
}

// The RBF model that a training run made from the Iris data (see
// nbpredict_rbf_iris_test.cc): its golden output, and the RMS error and
// correlation of its 150 predictions that the example's README gives.
TEST_F(NbxrunPredict, ScoresTheIrisRBFModelAsItsGoldenOutputSays) {
    const NbxrunOutput r = run("--family predict " + iris("iris_rbf.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(fileText(ZEL_TEST_DATA_DIR "/nbx/iris_rbf_nbxrun.txt"), r.out);
    // The engine's notes at open stay off the terminal.
    EXPECT_EQ(std::string::npos, r.err.find("Number of nodes")) << r.err;
    std::ifstream data(iris("iris.csv"));
    std::istringstream out(r.out);
    std::string row, line;
    std::getline(data, row);   // the header
    std::vector<double> y, p;
    while (std::getline(data, row) && std::getline(out, line)) {
        std::string cell;
        std::istringstream cells(row);
        for (int c = 0; c < 3; ++c) std::getline(cells, cell, ',');
        y.push_back(std::stod(cell));
        p.push_back(std::stod(line.substr(line.find("value=") + 6)));
        EXPECT_EQ(std::string::npos, line.find("region=NULL")) << line;
    }
    ASSERT_EQ(150u, y.size());
    double squares = 0, my = 0, mp = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        squares += (p[i] - y[i]) * (p[i] - y[i]);
        my += y[i] / 150;
        mp += p[i] / 150;
    }
    double syp = 0, syy = 0, spp = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        syp += (y[i] - my) * (p[i] - mp);
        syy += (y[i] - my) * (y[i] - my);
        spp += (p[i] - mp) * (p[i] - mp);
    }
    EXPECT_NEAR(0.529, std::sqrt(squares / 150), 5e-4);
    EXPECT_NEAR(0.954, syp / std::sqrt(syy * spp), 5e-4);
}

TEST_F(NbxrunPredict, AnUnknownFamilyIsRefused) {
    const NbxrunOutput r = run("--family segment " + iris("iris_regression.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(2, r.status);   // a wrong call
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("unknown family segment")) << r.err;
    EXPECT_EQ(2, run("--family").status);
}

// A classification model given to the value-prediction library imports as
// no prediction model: the import fails and nothing is scored.
TEST_F(NbxrunPredict, ATreeModelDoesNotImportIntoThePredictionFamily) {
    const NbxrunOutput r = run("--family predict " + iris("iris_tree.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("the model does not import")) << r.err;
}

}  // namespace nbxrun_predict_test
