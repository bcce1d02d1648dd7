// The errors of an RBF region and the tests and reports built on them: the
// accuracy with the integer part of the setting in needsSplit and the real
// one in isAccurateEnough, overfitting, and the reports in the thread's
// locale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/zel_string.h"
#include "tests/engines/predict/zel_rbf_training_support.h"
#include "tests/kernel/zel_comma_locale.h"

namespace zel_rbf_region_errors_test {

using namespace rbftraining;
using zeltest::MessageScope;

TEST(RBFRegionErrors, SumsBothSidesOfTheRecords) {
    TrainingModel m;
    ZELRBFRegion region(1, 0, &m.model);
    ZELRBFRegionErrors& e = region.errors;
    e.addError(3, 0, 1);    // target 0: |p| is the relative error
    e.addError(5, 4, 1);    // 0.25
    e.addError(1, 3, 1);    // -2 over 3
    EXPECT_EQ(3, e.inCount);
    EXPECT_DOUBLE_EQ(3 + 1 - 2, e.inErrorSum);
    EXPECT_DOUBLE_EQ(9 + 1 + 4, e.inSquaredErrorSum);
    EXPECT_DOUBLE_EQ(3 + 0.25 + 2.0 / 3, e.inRelativeErrorSum);
    EXPECT_DOUBLE_EQ(9 + 0.0625 + 4.0 / 9, e.inSquaredRelativeErrorSum);
    EXPECT_DOUBLE_EQ(6, e.inAbsoluteErrorSum);
    EXPECT_DOUBLE_EQ(14.0 / 3 - 4.0 / 9, e.errorVariance(1));

    e.addError(12, 10, 0);
    e.addError(6, 10, 0);
    EXPECT_EQ(2, e.outCount);
    EXPECT_DOUBLE_EQ(6, e.outAbsoluteErrorSum);
    EXPECT_DOUBLE_EQ(20, e.outSquaredErrorSum());
    EXPECT_DOUBLE_EQ(18, e.errorVariance(0));   // errors 2 and -4
    EXPECT_EQ(2, e.outTargetStats->nbValidValues);
    EXPECT_EQ(2, e.outPredictionStats->nbValidValues);
    EXPECT_EQ(3, e.inCount);   // the out-of-sample side leaves it

    e.resetErrors();
    EXPECT_EQ(0, e.inCount);
    EXPECT_EQ(0, e.outCount);
    EXPECT_EQ(0.0, e.outSquaredErrorSum());
    EXPECT_EQ(0, e.outTargetStats->nbValidValues);
}

TEST(RBFRegionErrors, AccuracyTestsTruncateOnlyInNeedsSplit) {
    struct Case {
        double error;       // out-of-sample normalized error with v = 1
        double inError;     // in-sample error of one record, none when < 0
        int needsSplit;
        std::vector<std::string> messages;
        int accurateEnough;
    } cases[] = {
        {4.9, -1, 0, {"3244 (I)"}, 1},
        {5.2, -1, 1, {}, 1},     // above 5, the integer part of 5.7
        {5.8, -1, 1, {}, 0},
        // Overfitted: out 0.25 |e| exceeds in by more than 0.1.
        {20.0, 0.1, 0, {"3245 (I)"}, 0},
        {20.0, 0.6, 1, {}, 0},
    };
    for (const Case& c : cases) {
        TrainingModel m;
        ZELRBFNetwork network(&m.model);
        ZELRBFRegion& root = *network.rootRegion;
        root.targetVariance = 1.0;
        root.errors.addError(c.error / 25, 0, 0);
        if (c.inError >= 0) root.errors.addError(c.inError, 0, 1);
        MessageScope messages;
        EXPECT_EQ(c.needsSplit, root.needsSplit(1.0)) << c.error;
        EXPECT_EQ(c.messages, messages.reported()) << c.error;
        if (c.messages == std::vector<std::string>{"3244 (I)"}) {
            EXPECT_EQ("1", messages.arg(1));
            EXPECT_EQ("4.900", messages.arg(2));
        }
        EXPECT_EQ(c.accurateEnough, network.isAccurateEnough()) << c.error;
        EXPECT_NEAR(c.error / 100, m.model.qualityValue, 1e-15) << c.error;
    }
}

TEST(RBFRegionErrors, RegionsWithoutRecordsCountAsAccurate) {
    TrainingModel m;
    ZELRBFNetwork network(&m.model);
    ZELRBFRegion& root = *network.rootRegion;
    root.targetVariance = 1.0;
    MessageScope messages;
    // No out-of-sample records: a NaN error, accurate in both tests.
    EXPECT_EQ(0, root.needsSplit(1.0));
    EXPECT_EQ(1, network.isAccurateEnough());
    EXPECT_EQ(0, root.isOverfitted(1.0));
    // A variance of 0 skips the accuracy test.
    EXPECT_EQ(1, root.needsSplit(0.0));
}

// The report's arguments as strings.
std::vector<std::string> arguments(int n) {
    std::vector<std::string> args;
    for (int i = 1; i <= n; ++i) args.push_back(ZELMsg::getInstance().getMessageArg(i).c_str());
    return args;
}

void reportBoth(ZELRBFModel& model, const char* decimal) {
    ZELRBFRegion root(1, 0, &model);
    ZELRBFRegion leaf(4, 1, &model);
    for (ZELRBFRegion* region : {&root, &leaf}) {
        region->errors.addError(1, 0, 1);
        region->errors.addError(3, 0, 1);   // in RMS sqrt(5)
        region->errors.addError(2, 0, 0);   // out RMS 2
    }
    MessageScope messages;
    // Nothing while a side has no records.
    ZELRBFRegion empty(5, 2, &model);
    empty.errors.addError(1, 0, 1);
    empty.reportStatistics(4.0);
    EXPECT_TRUE(messages.reported().empty());

    const std::string d = decimal;
    root.reportStatistics(4.0);
    EXPECT_EQ(std::vector<std::string>{"3247 (I)"}, messages.reported());
    EXPECT_EQ((std::vector<std::string>{"2", "2" + d + "236", "27" + d + "951", "1", "2" + d + "000",
                                        "25" + d + "000"}),
              arguments(6));
    leaf.reportStatistics(4.0);
    EXPECT_EQ((std::vector<std::string>{"4", "2", "27" + d + "951", "1", "25" + d + "000", ""}), arguments(6));
}

TEST(RBFRegionErrors, ReportsInTheThreadsLocale) {
    TrainingModel m;
    reportBoth(m.model, ".");
    std::thread comma([&m]() {
        ThreadCommaLocale locale;
        if (!locale.active()) return;
        ASSERT_EQ(0, ZELString::setDefaultLocale("de", "DE"));
        ASSERT_EQ(',', ZELString::getDefaultLocale().decimalSeparator);
        reportBoth(m.model, ",");
    });
    comma.join();
}

}  // namespace zel_rbf_region_errors_test
