// tests/engines/predict/zel_rbf_training_passes_test.cc
// The training passes of an RBF run over a small source: the correlation,
// the weights system with dropped centres, whole initial and main passes,
// and the weights fit, which must satisfy its normal equations and skip a
// record without any valued dimension.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_predictor.h"
#include "engines/predict/zel_rbf_solver.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_sample_filter.h"
#include "tests/engines/predict/zel_rbf_trained_support.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_rbf_training_passes_test {

TEST(RBFCorrelation, FollowsTheSums) {
    struct Case {
        const char* what;
        std::vector<double> x, y;
        double expected;
    } cases[] = {
        {"no pair", {}, {}, 0.0},
        {"x = y", {1, 2, 3}, {1, 2, 3}, 1.0},
        {"y = -2x", {1, 2, 3}, {-2, -4, -6}, -1.0},
        {"constant x", {2, 2, 2}, {1, 2, 3}, 0.0},
    };
    for (const Case& c : cases) {
        double sx = 0, sxx = 0, sy = 0, syy = 0, sxy = 0;
        for (size_t i = 0; i < c.x.size(); ++i) {
            sx += c.x[i];
            sxx += c.x[i] * c.x[i];
            sy += c.y[i];
            syy += c.y[i] * c.y[i];
            sxy += c.x[i] * c.y[i];
        }
        EXPECT_NEAR(c.expected, zelRBFCorrelation(static_cast<int>(c.x.size()), sx, sxx, sy, syy, sxy), 1e-12)
            << c.what;
    }
}

TEST(RBFWeightsSystem, DropsRowsBelowAThousandthOfTheLargestElement) {
    struct Case {
        const char* what;
        double a01, a11;
        std::vector<double> expected;
    } cases[] = {
        // t = 0.004: row 1 (0.001) is dropped, 4 w0 = 2 remains.
        {"second row small", 0.001, 0.001, {0.5, 0.0}},
        // [[4 2] [2 3]] w = [2 1]: w = (0.5, 0).
        {"whole system", 2.0, 3.0, {0.5, 0.0}},
        // [[4 0] [0 1]] w = [2 1]: w = (0.5, 1).
        {"diagonal", 0.0, 1.0, {0.5, 1.0}},
    };
    for (const Case& c : cases) {
        double row0[2] = {4.0, c.a01};
        double row1[2] = {0.0, c.a11};
        double* rows[2] = {row0, row1};
        double b[2] = {2.0, c.a11 == 0.001 ? 5.0 : 1.0};
        double w[2] = {-1.0, -1.0};
        zeltest::MessageScope messages;
        ASSERT_EQ(0, zelRBFSolveWeights(rows, 2, b, w)) << c.what;
        EXPECT_NEAR(c.expected[0], w[0], 1e-12) << c.what;
        EXPECT_NEAR(c.expected[1], w[1], 1e-12) << c.what;
    }
}

using rbftrained::smoothRows;
using rbftrained::Trained;

// Sum over the input's records of r * phi_j for every centre, r the residual
// of the fit: the normal equations make each sum vanish.
// Records in constant leaves count only when withConstant is set.
std::vector<double> residualProducts(ZELRBFPredictor& predictor, ZELDataInput* input, bool withConstant = true) {
    ZELRBFNetwork& network = *predictor.network;
    const long n = network.centres->size();
    std::vector<double> sums(static_cast<size_t>(n), 0.0);
    EXPECT_LE(0, input->rewind());
    while (input->getNextRecord()) {
        predictor.model->markMissingFields();
        if (predictor.model->dimensionsWithValue <= 0) continue;
        if (!withConstant && network.root->findLeaf()->isConstant) continue;
        double y = 0.0;
        if (!predictor.targetValue(y)) continue;
        std::vector<double> phi;
        double r = y - predictor.model->targetOffset;
        for (long j = 0; j < n; ++j) {
            double d = 0.0;
            phi.push_back(network.centres->get(j)->basisValue(d));
            r -= network.centres->get(j)->value * phi.back();
        }
        for (size_t j = 0; j < phi.size(); ++j) sums[j] += r * phi[j];
    }
    return sums;
}

TEST(RBFTrainingPasses, GrowAndFitANetworkThatPredicts) {
    Trained t(smoothRows(400));
    ASSERT_LE(0, t.status);
    ASSERT_LE(0, t.predictor.initialPasses());
    // One initial pass per minimum pass beyond the first; later ones read
    // the sample filter.
    EXPECT_EQ(t.model.minPasses, t.model.passCount);
    EXPECT_EQ(t.model.sampleFilter, t.model.currentInput);
    EXPECT_LE(2, t.predictor.network->centres->size());
    EXPECT_LT(t.model.targetMinimum, t.model.targetMaximum);
    ASSERT_LE(0, t.predictor.train());
    EXPECT_LE(t.model.minPasses + 2, t.model.passCount);
    // The loop ended on one of its stop tests.
    const std::vector<std::string> reported = t.messages.reported();
    const bool stopped = std::any_of(reported.begin(), reported.end(), [](const std::string& m) {
        return m.rfind("3239", 0) == 0 || m.rfind("3240", 0) == 0 || m.rfind("3241", 0) == 0 ||
               m.rfind("3242", 0) == 0;
    });
    EXPECT_TRUE(stopped);

    // The weights solve their normal equations over the sample.
    t.sampleOnly();
    ASSERT_EQ(0, t.predictor.weightsPass());
    double scale = 0.0;
    for (long j = 0; j < t.predictor.network->centres->size(); ++j) {
        scale = std::max(scale, std::fabs(t.predictor.network->centres->get(j)->value));
    }
    for (double s : residualProducts(t.predictor, t.model.currentInput)) EXPECT_NEAR(0.0, s, 1e-6 * (1 + scale));

    // The prediction follows the target.
    double sx = 0, sxx = 0, sy = 0, syy = 0, sxy = 0;
    int n = 0;
    ASSERT_LE(0, t.model.currentInput->rewind());
    while (t.model.currentInput->getNextRecord()) {
        double y = 0.0, distance = 0.0;
        int predicted = 0;
        const double q = t.predictor.network->predict(predicted, distance) + t.model.targetOffset;
        if (!predicted || !t.predictor.targetValue(y)) continue;
        ++n;
        sx += q;
        sxx += q * q;
        sy += y;
        syy += y * y;
        sxy += q * y;
    }
    EXPECT_LT(0.8, zelRBFCorrelation(n, sx, sxx, sy, syy, sxy));
}

TEST(RBFTrainingPasses, WeightsPassSkipsARecordWithoutValuedDimension) {
    // The same records, the second source with one record whose inputs are
    // both missing; read raw (past the input filter, which would drop it).
    std::vector<std::vector<double>> plain = smoothRows(200);
    std::vector<std::vector<double>> holed = plain;
    holed.insert(holed.begin() + 5, {std::nan(""), std::nan(""), 3.0});
    std::vector<std::vector<double>> weights;
    for (auto* rows : {&plain, &holed}) {
        Trained t(*rows);
        ASSERT_LE(0, t.status);
        ASSERT_LE(0, t.predictor.initialPasses());
        t.model.currentInput = &t.src;
        ASSERT_EQ(0, t.predictor.weightsPass());
        std::vector<double> w;
        for (long j = 0; j < t.predictor.network->centres->size(); ++j) {
            w.push_back(t.predictor.network->centres->get(j)->value);
            EXPECT_TRUE(std::isfinite(w.back()));
        }
        weights.push_back(w);
    }
    ASSERT_EQ(weights[0].size(), weights[1].size());
    for (size_t j = 0; j < weights[0].size(); ++j) EXPECT_NEAR(weights[0][j], weights[1][j], 1e-9);
}

TEST(RBFTrainingPasses, WeightsPassLeavesRecordsOfConstantLeavesOut) {
    Trained t(smoothRows(400));
    ASSERT_LE(0, t.status);
    ASSERT_LE(0, t.predictor.initialPasses());
    ZELRBFNetwork& network = *t.predictor.network;
    ASSERT_LE(3, network.centres->size());
    // The leaf of the first record becomes constant and leaves the centres.
    ASSERT_LE(0, t.model.currentInput->rewind());
    ASSERT_TRUE(t.model.currentInput->getNextRecord());
    t.model.markMissingFields();
    ZELRBFRegion* leaf = network.root->findLeaf();
    ASSERT_NE(network.rootRegion, leaf);
    leaf->isConstant = 1;
    leaf->value = 1.0;
    network.removeCentre(leaf);
    network.hasConstantRegions = 1;
    t.sampleOnly();
    ASSERT_EQ(0, t.predictor.weightsPass());
    // The fit holds over the other records only.
    std::vector<double> without = residualProducts(t.predictor, t.model.currentInput, false);
    std::vector<double> with = residualProducts(t.predictor, t.model.currentInput, true);
    double largestWith = 0.0;
    for (size_t j = 0; j < without.size(); ++j) {
        EXPECT_NEAR(0.0, without[j], 1e-6);
        largestWith = std::max(largestWith, std::fabs(with[j]));
    }
    EXPECT_LT(1e-3, largestWith);
}

TEST(RBFTrainingPasses, MainLoopEndsOnTheMaximumOrAnUnchangedTree) {
    struct Case {
        const char* what;
        int extraPasses;     // maxPasses - minPasses
        bool freeze;         // no leaf to settle: the growth changes nothing
        long iterations;     // passes of the main loop
        bool maximum;        // 3239 reported
    } cases[] = {
        {"the maximum after one weights and region pass", 1, false, 2, true},
        {"an unchanged tree: one more weights and region pass", 9, true, 4, false},
    };
    for (const Case& c : cases) {
        Trained t(smoothRows(400));
        ASSERT_LE(0, t.status) << c.what;
        ASSERT_LE(0, t.predictor.initialPasses()) << c.what;
        t.model.maxPasses = t.model.minPasses + c.extraPasses;
        t.model.maxNumberOfCentres = 1000;
        t.model.accuracy = 0;
        if (c.freeze) {
            for (ZELRBFTreeNode* n = t.predictor.network->root->first(0); n != nullptr;
                 n = ZELRBFTreeNode::next(n, 0)) {
                n->getRegion()->needsUpdate = 0;
            }
        }
        const long iterations = t.model.statusIteration;
        const int passes = t.model.passCount;
        t.messages.restart();
        ASSERT_LE(0, t.predictor.train()) << c.what;
        EXPECT_EQ(c.iterations, t.model.statusIteration - iterations) << c.what;
        EXPECT_EQ(passes + 2, t.model.passCount) << c.what;
        const std::vector<std::string> reported = t.messages.reported();
        const auto has = [&reported](const char* number) {
            return std::any_of(reported.begin(), reported.end(),
                               [number](const std::string& m) { return m.rfind(number, 0) == 0; });
        };
        EXPECT_EQ(c.maximum, has("3239")) << c.what;
        EXPECT_TRUE(has("3252")) << c.what;
    }
}

TEST(RBFTrainingPasses, SortsTheInSamplePredictionsForQuantiles) {
    Trained t(smoothRows(400), "-quantiles 10;50;90");
    ASSERT_LE(0, t.status);
    ASSERT_EQ(1, t.model.computeQuantiles);
    ASSERT_LE(0, t.predictor.initialPasses());
    t.model.maxPasses = t.model.minPasses + 1;
    EXPECT_LE(0, t.predictor.train());
    EXPECT_NE(3201, t.messages.number());
    EXPECT_NE(3202, t.messages.number());
}

TEST(RBFTrainingPasses, TargetValueOfACategoricalTarget) {
    // Categories a and b are the predicted values; c comes after them.
    ZELCategoricalField* target = zeltest::categoricalField("g", {"a", "b", "c"}, {1, 1, 1}, 0, 3);
    ZELRBFModel model;
    model.predictedField = target;
    model.numberOfPredictedValues = 2;
    target->allValuesValid = 0;   // as the fields of a source that has missing values
    ZELRBFPredictor predictor(&model);
    struct Case {
        const char* value;   // null: missing
        int result;
        double y;
    } cases[] = {{"a", 1, 1.0}, {"b", 1, 1.0}, {"c", 1, 0.0}, {nullptr, 0, -7.0}};
    for (const Case& c : cases) {
        if (c.value != nullptr) {
            target->setValue(c.value);
            target->setValidity(1);
        } else {
            target->setValidity(0);
        }
        double y = -7.0;
        EXPECT_EQ(c.result, predictor.targetValue(y)) << (c.value ? c.value : "missing");
        EXPECT_DOUBLE_EQ(c.y, y) << (c.value ? c.value : "missing");
    }
    model.predictedField = nullptr;
    delete target;
}

}  // namespace zel_rbf_training_passes_test
