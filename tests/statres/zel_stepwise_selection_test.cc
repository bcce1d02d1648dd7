// Variable selection of the stepwise regression.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "statres/zel_stepwise_regression.h"
#include "tests/statres/zel_statres_test_support.h"
#include "tests/statres/zel_stepwise_test_support.h"

namespace zel_stepwise_selection_test {

using namespace statrestest;

// Uniform numbers in [-1, 1) of a fixed sequence.
struct Noise {
    uint64_t state = 12345;
    double next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    }
};

// y = 3 x1 + 0.8 x2 + 0.3 x3 + noise over 40 observations; x4 is noise
// only; columns 5..7 are the indicators of a three-valued field c (one 1
// per row) whose first value adds 1.5 to y. Variable 0 is y.
struct Data {
    static constexpr int kVariables = 8;
    std::vector<std::vector<double>> rows;
    Data() {
        Noise noise;
        for (int i = 0; i < 40; ++i) {
            std::vector<double> row(kVariables, 0.0);
            for (int v = 1; v <= 4; ++v) row[v] = noise.next() * 2;
            const int c = i % 3;
            row[5 + c] = 1;
            row[0] = 3 * row[1] + 0.8 * row[2] + 0.3 * row[3] + (c == 0 ? 1.5 : 0) + noise.next();
            rows.push_back(row);
        }
    }
    void feed(ZELStepwiseRegression& r, bool group = true) const {
        EXPECT_EQ(0, r.init(kVariables));
        for (auto row : rows) r.addObservation(row.data());
        EXPECT_EQ(0, r.computeStatistics(1, 1));
        if (group) {
            EXPECT_EQ(8, r.defineGroup(5, 8));
        }
    }
};

std::vector<int> activeSet(const ZELStepwiseRegression& r) {
    std::vector<int> set;
    for (int i = 1; i < r.nbVariables; ++i) {
        if (r.active[i]) set.push_back(i);
    }
    return set;
}

// The correlation matrix after a run equals a fresh one swept on the
// final active set.
void expectSweptForActiveSet(const Data& data, ZELStepwiseRegression& r) {
    ZELStepwiseRegression fresh;
    data.feed(fresh);
    for (int i : activeSet(r)) fresh.sweep(i);
    for (int i = 0; i < r.nbVariables; ++i) {
        for (int j = 0; j < r.nbVariables; ++j) {
            EXPECT_NEAR(fresh.correlation[i][j], r.correlation[i][j], 1e-9 * (1 + std::fabs(fresh.correlation[i][j])))
                << i << "," << j;
        }
    }
}

long statusMessage() {
    long phase = 0, iteration = 0, quality = 0, message = 0;
    double progress = 0, value = 0;
    ZELMsg::getStatus(phase, iteration, progress, quality, value, message);
    return message;
}

TEST(StepwiseSelection, PrepareGroupsExcludesTheLeastSignificantMember) {
    MessageScope messages;
    Data data;
    ZELStepwiseRegression r;
    data.feed(r);
    // The significance of each member entered alone.
    std::vector<double> alone;
    for (int m = 5; m < 8; ++m) {
        ZELStepwiseRegression single;
        data.feed(single, false);
        single.sweep(m);
        single.active[m] = 1;
        ASSERT_EQ(0, single.calcAnova(single.active));
        alone.push_back(single.termStatistics->significance[m]);
    }
    int largest = 0;
    for (int k = 1; k < 3; ++k) {
        if (alone[k] > alone[largest]) largest = k;
    }
    r.prepareGroups(r.active, r.usable);
    int eligible = 0;
    for (int m = 5; m < 8; ++m) {
        eligible += r.eligible[m];
        EXPECT_EQ(m - 5 != largest, r.eligible[m] != 0) << m;
        EXPECT_EQ(0, r.active[m]);
    }
    EXPECT_EQ(2, eligible);
    expectSweptForActiveSet(data, r);
}

TEST(StepwiseSelection, AnEntrySignificanceEqualToTheBestAddsNothing) {
    MessageScope messages;
    Data data;
    ZELStepwiseRegression probe;
    data.feed(probe);
    probe.prepareGroups(probe.active, probe.usable);
    int index = 0;
    double significance = 1;
    probe.findMostImportant(probe.active, probe.usable, index, significance);
    ASSERT_EQ(1, index);
    ASSERT_LT(significance, 1.0);

    ZELStepwiseRegression r;
    data.feed(r);
    EXPECT_EQ(0, r.run(3, significance, 0.1));
    EXPECT_TRUE(activeSet(r).empty());
    EXPECT_EQ(7220, messages.number());   // the final analysis has no variable
    EXPECT_EQ(7433, statusMessage());
    expectSweptForActiveSet(data, r);
}

// The best two candidates are the first two of the ranking, the best one
// that of findMostImportant, with no variable active and with the best one
// in; without candidates both are 0 with significance 1. The matrix is
// left as it was.
TEST(StepwiseSelection, TheTwoMostImportantAreTheHeadOfTheRanking) {
    MessageScope messages;
    Data data;
    ZELStepwiseRegression r;
    data.feed(r);
    r.prepareGroups(r.active, r.usable);
    for (int round = 0; round < 2; ++round) {
        std::vector<double> s(Data::kVariables), rs(Data::kVariables);
        std::vector<int> idx(Data::kVariables);
        r.rankCandidates(0, Data::kVariables, r.active, r.usable, s.data(), rs.data(), idx.data());
        int best = -1, second = -1, most = -1;
        double bestS = -1, secondS = -1, mostS = -1;
        r.findTwoMostImportant(r.active, r.usable, best, bestS, second, secondS);
        r.findMostImportant(r.active, r.usable, most, mostS);
        EXPECT_EQ(idx[0], best) << round;
        EXPECT_EQ(s[0], bestS) << round;
        EXPECT_EQ(idx[1], second) << round;
        EXPECT_EQ(s[1], secondS) << round;
        EXPECT_EQ(most, best) << round;
        EXPECT_EQ(mostS, bestS) << round;
        EXPECT_NE(best, second) << round;
        expectSweptForActiveSet(data, r);
        ASSERT_EQ(1, r.activate(best, r.active, r.usable));
    }
    for (int i = 1; i < r.nbVariables; ++i) {
        if (!r.active[i] && r.usable[i]) (void)r.activate(i, r.active, r.usable);
    }
    int best = -1, second = -1;
    double bestS = -1, secondS = -1;
    r.findTwoMostImportant(r.active, r.usable, best, bestS, second, secondS);
    EXPECT_EQ(0, best);
    EXPECT_EQ(0, second);
    EXPECT_EQ(1.0, bestS);
    EXPECT_EQ(1.0, secondS);
}

TEST(StepwiseSelection, StepwiseFindsTheModelAndEndsWithinItsBound) {
    MessageScope messages;
    Data data;
    struct Case { double entry, removal; } cases[] = {{0.05, 0.1}, {0.5, 0.1}, {0.9, 0.01}};
    for (const auto& c : cases) {
        ZELStepwiseRegression r;
        data.feed(r);
        EXPECT_EQ(0, r.run(3, c.entry, c.removal)) << c.entry;
        std::vector<int> set = activeSet(r);
        EXPECT_NE(set.end(), std::find(set.begin(), set.end(), 1)) << c.entry;
        EXPECT_NE(set.end(), std::find(set.begin(), set.end(), 2)) << c.entry;
        for (int i : set) EXPECT_LE(r.groupSignificance(i), c.removal) << c.entry << " " << i;
        expectSweptForActiveSet(data, r);
    }
}

TEST(StepwiseSelection, ForwardTakesTheRankingWhileRSquaredGrows) {
    MessageScope messages;
    Data data;
    ZELStepwiseRegression ranking;
    data.feed(ranking);
    ranking.prepareGroups(ranking.active, ranking.usable);
    std::vector<double> s(Data::kVariables), rs(Data::kVariables);
    std::vector<int> idx(Data::kVariables);
    ranking.rankCandidates(0, Data::kVariables, ranking.active, ranking.usable, s.data(), rs.data(), idx.data());
    EXPECT_EQ(1, idx[0]);
    for (size_t k = 1; k < s.size(); ++k) EXPECT_LE(s[k - 1], s[k]) << k;

    for (int method : {1, 2}) {
        ZELStepwiseRegression r;
        data.feed(r);
        EXPECT_EQ(0, r.run(method, 0, 0));
        std::vector<int> set = activeSet(r);
        ASSERT_FALSE(set.empty());
        EXPECT_TRUE(r.active[1]) << method;
        EXPECT_TRUE(r.active[2]) << method;
        for (int i : set) EXPECT_LE(r.groupSignificance(i), 0.95) << method << " " << i;
        EXPECT_GT(r.ivAnova.squaredCor, 0.9);
        expectSweptForActiveSet(data, r);
    }
    EXPECT_EQ(7435, statusMessage());   // method 2 with divisor 1
}

TEST(StepwiseSelection, EnterAllGivesTheCoefficientsOfTheWholeFit) {
    MessageScope messages;
    StraightLineFit fit(false);
    EXPECT_EQ(0, fit.r.run(4, 0, 0));
    EXPECT_TRUE(fit.r.active[1]);
    EXPECT_NEAR(1.97, fit.r.getCoefficient(1), 1e-9);
    EXPECT_NEAR(1.09, fit.r.getTermStatistics()->coefficient[0], 1e-9);
}

TEST(StepwiseSelection, AnEntryAboveOneNeverEntersTheDependentVariable) {
    MessageScope messages;
    StraightLineFit fit(false);
    EXPECT_EQ(0, fit.r.run(3, 2.0, 2.0));
    EXPECT_EQ(0, fit.r.active[0]);
    EXPECT_TRUE(fit.r.active[1]);
    EXPECT_NEAR(1.97, fit.r.getCoefficient(1), 1e-9);
}

TEST(StepwiseSelection, OtherMethodsGiveMinusTwoWithoutAMessage) {
    MessageScope messages;
    StraightLineFit fit(false);
    EXPECT_EQ(-2, fit.r.run(7, 0.05, 0.1));
    EXPECT_EQ(0, messages.worst());
}

TEST(StepwiseSelection, RemovalThatLeavesNoModelPutsTheVariableBackOnce) {
    MessageScope messages;
    // y hardly depends on x: x alone is active with a significance above
    // 0.95; removing it leaves no model, so it comes back, is passed over
    // and the phase ends.
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(2));
    const double data[5][2] = {{2, 1}, {0, 2}, {0, 3}, {0, 4}, {2.01, 5}};
    for (const auto& d : data) {
        double row[2] = {d[0], d[1]};
        r.addObservation(row);
    }
    ASSERT_EQ(0, r.computeStatistics(1, 1));
    r.sweep(1);
    r.active[1] = 1;
    ASSERT_EQ(0, r.calcAnova(r.active));
    ASSERT_GT(r.termStatistics->significance[1], 0.95);
    EXPECT_EQ(0, r.selectForward(1, r.active, r.usable));
    EXPECT_TRUE(r.active[1]);
    EXPECT_GT(r.ivAnova.squaredCor, 0.0);
}

// A selection never ends with figures that could not be computed for its
// active set: the ANOVA's failure (7220) is the method's status. Here x is
// marked active without its sweep, so the active set has no regression.
// Without an active variable the failing ANOVA is the empty model (0).
TEST(StepwiseSelection, AnActiveSetWithoutItsAnovaFailsTheSelection) {
    MessageScope messages;
    StraightLineFit fit(false);
    fit.r.active[1] = 1;
    EXPECT_EQ(-2, fit.r.selectStepwise(0.05, 0.1, fit.r.active, fit.r.usable));
    EXPECT_EQ(7220, messages.number());

    StraightLineFit empty(false);
    empty.r.usable[1] = 0;
    EXPECT_EQ(0, empty.r.selectStepwise(0.05, 0.1, empty.r.active, empty.r.usable));
}

// A fit above R squared 0.999 ends the selection and traces its value.
TEST(StepwiseSelection, APerfectFitEndsTheSelectionAndTracesItsRSquared) {
    TraceScope tracing(1);
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(2));
    for (int i = 1; i <= 10; ++i) {
        double row[2] = {2.0 * i + (i % 2 ? 0.001 : -0.001), static_cast<double>(i)};
        r.addObservation(row);
    }
    ASSERT_EQ(0, r.computeStatistics(1, 1));
    EXPECT_EQ(0, r.run(3, 0.05, 0.1));
    EXPECT_GT(r.ivAnova.squaredCor, 0.999);
    const std::string trace = tracing.trace();
    EXPECT_EQ(std::string::npos, trace.find("ivAnova")) << trace;
    EXPECT_NE(std::string::npos, trace.find("End stepwise because cor >0.99")) << trace;
}

}  // namespace zel_stepwise_selection_test
