// tests/engines/predict/zel_rbf_statistics_pass_test.cc
// The statistics pass of a training run over a small source: screening, the
// error field's layout, the offset and the failures that end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "tests/engines/predict/zel_rbf_setup_support.h"
#include "tests/kernel/data/zel_memory_input.h"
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

short run(ZELDataSourceInput& src, ZELRBFModel& model, const std::string& directory = "") {
    rbfsetup::RunParameters p(&src);
    if (!directory.empty()) p.workingDirectory(directory);
    p.active({"x", "y"});
    p.predicted("t");
    ZELPredictionParameters::cvInFraction = 80;
    ZELPredictionParameters::cvOutFraction = 20;
    short status = model.setUp();
    if (status < 0) return status;
    status = model.openInput();
    if (status < 0) return status;
    // The input stays open (rewound) for the passes that follow.
    return model.statisticsPass();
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

TEST(RBFStatisticsPass, ReadsAgainFromTheLookasideBufferAndLeavesNoFile) {
    struct Case {
        const char* what;
        double constantTarget;   // NaN: a varied target
        short status;
    } cases[] = {
        {"a run that goes on", std::nan(""), 1},
        {"a run that fails", 7.5, -2},
    };
    for (const Case& c : cases) {
        SpillDir dir;
        ASSERT_FALSE(dir.path.empty());
        TestSource src = rows(100, [&c](long i) {
            return std::isnan(c.constantTarget) ? static_cast<double>(i % 10) : c.constantTarget;
        });
        zeltest::MessageScope messages;
        {
            ZELRBFModel model;
            EXPECT_EQ(c.status, run(src, model, dir.path)) << c.what;
            ASSERT_NE(nullptr, model.lookasideBuffer) << c.what;
            if (c.status >= 0) {
                // The second pass reads the buffer, not the source.
                const int reads = src.reads;
                long delivered = 0;
                while (model.currentInput->getNextRecord()) ++delivered;
                EXPECT_LT(0, delivered) << c.what;
                EXPECT_EQ(reads, src.reads) << c.what;
                model.currentInput->close();
            }
        }
        EXPECT_TRUE(dir.files().empty()) << c.what;
    }
}

}  // namespace zel_rbf_statistics_pass_test
