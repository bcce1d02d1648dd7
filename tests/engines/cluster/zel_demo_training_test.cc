// The training constructor of the demographic kernel and the pieces of a
// run around its passes: settings taken from a parameter file, the
// statistics passes, value mappings as similarity matrices, the first
// cluster, the convergence test, the trace and the homogeneity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "bstat/zel_bstatistic_model.h"
#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "tests/engines/cluster/zel_demo_training_run.h"

namespace zel_demo_training_test {

using demotraining::DemoRun;
using demotraining::DemoSettings;

bool contains(const std::vector<long>& numbers, long n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

// Reads the settings over the small data and builds the training kernel.
std::unique_ptr<ZELDemoClusteringKernel> trainingKernel(DemoRun& run, const DemoSettings& s, short& status,
                                                        const std::string& data = demotraining::smallData()) {
    run.writeData(data);
    run.write(s);
    EXPECT_GE(run.read(), 0);
    status = 0;
    return std::make_unique<ZELDemoClusteringKernel>(status);
}

TEST(DemoTrainingSettings, VariantLimitsAccuracyAndThresholdFollowTheParameters) {
    struct Case {
        const char* useMode;
        const char* options;
        bool workingDirectory;
        const char* accuracy;
        const char* threshold;
        const char* maxPasses;
        long variant;
        double accuracyValue;
        double thresholdValue;
        long passes;
        bool warned3142;
    } cases[] = {
        {"training", "VERSION_1_SCORING", false, "0", "0.5", "0", 1, 0.01, 0.5, 10000, false},
        {"training", "VERSION_1_SCORING ", true, "5", "0.25", "7", 2, 0.05, 0.25, 7, false},
        {"training", "VERSION_1_SCORING ", false, "5", "1.0", "7", 3, 0.05, 0.5, 7, true},
        {"training", "", false, "5", "0", "7", 3, 0.05, 0.5, 7, true},
        {"test", "", true, "5", "0.5", "0", 1, 0.05, 0.5, 1, false},
    };
    for (const Case& c : cases) {
        DemoRun run;
        DemoSettings s;
        s.useMode = c.useMode;
        s.options = c.options;
        s.workingDirectory = c.workingDirectory;
        s.accuracy = c.accuracy;
        s.threshold = c.threshold;
        s.maxPasses = c.maxPasses;
        run.writeData(demotraining::smallData());
        run.write(s);
        ASSERT_GE(run.read(), 0);
        // The reader trims the options line: set the exact text.
        delete[] ZELMiningParameters::pcvOptions;
        ZELMiningParameters::pcvOptions = nullptr;
        if (*c.options != '\0') {
            ZELMiningParameters::pcvOptions = new char[std::strlen(c.options) + 1];
            std::strcpy(ZELMiningParameters::pcvOptions, c.options);
        }
        short status = 0;
        auto kernel = std::make_unique<ZELDemoClusteringKernel>(status);
        const std::string label = std::string(c.useMode) + " '" + c.options + "' " + c.threshold;
        EXPECT_GE(status, 0) << label;
        EXPECT_EQ(c.variant, kernel->scoringVariant) << label;
        EXPECT_DOUBLE_EQ(c.accuracyValue, kernel->accuracy) << label;
        EXPECT_DOUBLE_EQ(c.thresholdValue, kernel->similarityThreshold) << label;
        EXPECT_EQ(c.passes, kernel->maxNumberOfPasses) << label;
        kernel.reset();
        EXPECT_EQ(c.warned3142, contains(run.messages(), 3142)) << label;
    }
}

TEST(DemoTrainingSettings, ApplicationDropsSupplementaryFieldsWith3137) {
    DemoRun run;
    DemoSettings s;
    s.useMode = "application";
    s.active = {"colour", "size"};
    s.supplementary = {"count"};
    short status = 0;
    auto kernel = trainingKernel(run, s, status);
    ASSERT_NE(nullptr, kernel->supplementaryFieldNames);
    EXPECT_EQ(0, kernel->supplementaryFieldNames->size());
    EXPECT_EQ(2, kernel->fieldNames->size());
    kernel.reset();
    EXPECT_TRUE(contains(run.messages(), 3137));
}

TEST(DemoTrainingSettings, ManyClustersStartWithRoomForAHundredAndGrow) {
    DemoRun run;
    DemoSettings s;
    s.maxClusters = "250";
    short status = 0;
    auto kernel = trainingKernel(run, s, status);
    ASSERT_GE(status, 0);
    EXPECT_EQ(250, kernel->maxNumberOfClusters);
    EXPECT_EQ(100, kernel->clusters->capacity);
}

TEST(DemoTrainingPasses, StatisticsPassesFillTheFieldsAndThePopulation) {
    for (const char* outlier : {"as-valid-values", "increasing-bucket-sizes"}) {
        DemoRun run;
        DemoSettings s;
        s.outlier = outlier;
        short status = 0;
        auto kernel = trainingKernel(run, s, status, "red   1.0 1\nblue  2.0 2\ngreen 3.0 3\nred   9.0 1\n");
        ASSERT_GE(status, 0) << outlier;
        ASSERT_EQ(1, kernel->continuousFields->size());
        ASSERT_EQ(1, kernel->discreteNumericFields->size());
        ASSERT_EQ(1, kernel->categoricalFields->size());
        const ZELContinuousStatistics* size = kernel->continuousFields->get(0)->contStatistics;
        ASSERT_NE(nullptr, size);
        EXPECT_EQ(4, size->getSumOfFrequencies(1)) << outlier;
        EXPECT_DOUBLE_EQ(1.0, size->minimumValue);
        EXPECT_DOUBLE_EQ(9.0, size->maximumValue);
        EXPECT_EQ(4, kernel->totalRecords) << outlier;
        ASSERT_NE(nullptr, kernel->populationCluster);
        // Outlier treatment 1 keeps every value inside the histogram's limits.
        if (std::string(outlier) == "increasing-bucket-sizes") {
            double lower = 0, upper = 0;
            size->getBucketLimits(1, lower, upper);
            EXPECT_LE(lower, 1.0);
            size->getBucketLimits(size->numberOfBuckets, lower, upper);
            EXPECT_GE(upper, 9.0);
        }
    }
}

}  // namespace zel_demo_training_test
