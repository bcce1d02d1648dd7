// tests/engines/predict/zel_rbf_statistics_pass_test.cc
// The statistics pass of a training run over a small source: screening, the
// error field's layout, the offset and the failures that end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "tests/engines/predict/zel_rbf_setup_support.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_rbf_statistics_pass_test {

using Strings = std::vector<std::string>;

// n rows: x = i, y = 4 (constant), t = target(i).
template <class Target>
TestSource rows(long n, Target target) {
    std::vector<std::vector<double>> r;
    for (long i = 1; i <= n; ++i) r.push_back({static_cast<double>(i), 4.0, target(i)});
    return TestSource({"x", "y", "t"}, r);
}

short run(ZELDataSourceInput& src, ZELRBFModel& model) {
    rbfsetup::RunParameters p(&src);
    p.active({"x", "y"});
    p.predicted("t");
    ZELPredictionParameters::cvInFraction = 80;
    ZELPredictionParameters::cvOutFraction = 20;
    short status = model.setUp();
    if (status < 0) return status;
    status = model.openInput();
    if (status < 0) return status;
    const short pass = model.statisticsPass();
    model.currentInput->close();
    return pass;
}

TEST(RBFStatisticsPass, ScreensTheInputsAndLaysOutTheErrorField) {
    TestSource src = rows(100, [](long i) { return static_cast<double>(i % 10); });
    zeltest::MessageScope messages;
    ZELRBFModel model;
    EXPECT_EQ(1, run(src, model));
    EXPECT_EQ(100, model.progressTotal);
    ASSERT_EQ(1, model.continuousFields->size());   // the constant y is no input
    EXPECT_EQ(src.field(0), model.continuousFields->get(0));
    EXPECT_EQ(1, model.numberOfDimensions);
    EXPECT_NEAR(4.5, model.targetOffset, 1e-12);
    const ZELContinuousStatistics* errors = model.errorField->contStatistics;
    ASSERT_NE(nullptr, errors);
    EXPECT_EQ(20, errors->numberOfBuckets);
    EXPECT_DOUBLE_EQ(-errors->lowestLimit, errors->highestLimit);
    EXPECT_LT(0.0, errors->highestLimit);
    const Strings reported = messages.reported();
    EXPECT_NE(reported.end(), std::find(reported.begin(), reported.end(), "3249 (W)"));
}

TEST(RBFStatisticsPass, EndsARunWithAConstantTarget) {
    TestSource src = rows(100, [](long) { return 7.5; });
    zeltest::MessageScope messages;
    ZELRBFModel model;
    EXPECT_EQ(-2, run(src, model));
    EXPECT_EQ(3272, messages.number());
    EXPECT_EQ("7.500", messages.arg(2));
}

TEST(RBFStatisticsPass, CountsTheRecordsOfAnInputOfUnknownSize) {
    std::vector<std::vector<double>> r;
    for (long i = 1; i <= 100; ++i) r.push_back({static_cast<double>(i), 4.0, static_cast<double>(i % 7)});
    rbfsetup::UnsizedSource src({"x", "y", "t"}, r);
    zeltest::MessageScope messages;
    ZELRBFModel model;
    // Rescaled to 12 records (10 in, 2 out), the run still trains on its 100.
    EXPECT_LE(0, run(src, model));
    EXPECT_EQ(100, model.progressTotal);
    EXPECT_LT(0, model.maxPasses);
}

}  // namespace zel_rbf_statistics_pass_test
