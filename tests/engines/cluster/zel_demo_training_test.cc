// The training constructor of the demographic kernel and the pieces of a
// run around its passes: settings taken from a parameter file, the
// statistics passes, value mappings as similarity matrices, the first
// cluster, the convergence test, the trace and the homogeneity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bstat/zel_bstatistic_model.h"
#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_value_mapping.h"
#include "kernel/results/zel_value_similarity.h"
#include "tests/engines/cluster/zel_demo_training_run.h"
#include "tests/kernel/data/zel_ended_input.h"

namespace zel_demo_training_test {

using demotraining::DemoRun;
using demotraining::DemoSettings;

bool contains(const std::vector<long>& numbers, long n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

// Reads the settings over the small data and builds the training kernel.
std::unique_ptr<ZELDemoClusteringKernel> trainingKernel(DemoRun& run, const DemoSettings& s, short& status,
                                                        const std::string& data = demotraining::smallData()) {
    // The data file has to exist before a kernel that reads it is built, and the settings have to
    // be read before the constructor picks them up. A failed read is reported with EXPECT, since
    // ASSERT returns without a value and cannot be used in a function that returns one. The kernel
    // is handed over whatever status says, so callers check status first.
    run.writeData(data);
    run.write(s);
    EXPECT_GE(run.read(), 0);
    status = 0;
    return std::make_unique<ZELDemoClusteringKernel>(status);
}

// The table pins how raw settings turn into kernel values. Accuracy is a percentage: "5" gives
// 0.05, and "0" gives the default 0.01. A pass limit of "0" means 10000 in training but 1 in test
// mode. Thresholds "0" and "1.0" are replaced by 0.5 with message 3142, while 0.25 is kept. The
// option selects variant 1 only when it matches exactly; with a trailing space the variant is 2
// with a working directory and 3 without one. Test mode gives variant 1 even with empty options
// and a working directory.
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
    // A new DemoRun per row shuts the message system down between rows, and the check for 3142
    // reads the log of this row's own run.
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
        // A row without options leaves the pointer null, not dangling at the text just released.
        ZELMiningParameters::pcvOptions = nullptr;
        if (*c.options != '\0') {
            // Allocated with new[] to match the delete[] used on this pointer above, with one more
            // character for the terminating zero.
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
        // The kernel is destroyed before the log is read, so messages are looked up after its
        // destructor has finished.
        kernel.reset();
        // Comparing two booleans also fails when the warning appears in a row that should not have
        // it.
        EXPECT_EQ(c.warned3142, contains(run.messages(), 3142)) << label;
    }
}

// The parameter file names "count" as supplementary. In application mode the kernel keeps the list
// object but empties it, so code using supplementaryFieldNames meets a list of size 0 and not a
// null pointer. The two active fields are unaffected.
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

// The limit and the room are separate numbers: maxNumberOfClusters stays at the requested 250
// while the list begins with a capacity of 100. Capacity must therefore not be read as the largest
// permitted number of clusters.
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
        // The three default active fields are sorted by kind into separate lists, so size, count
        // and colour are each found at index 0 of their own list.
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
            // Buckets are numbered from 1 to numberOfBuckets here, so the first lower limit and
            // the last upper limit enclose the whole histogram.
            size->getBucketLimits(1, lower, upper);
            EXPECT_LE(lower, 1.0);
            size->getBucketLimits(size->numberOfBuckets, lower, upper);
            EXPECT_GE(upper, 9.0);
        }
    }
}

// startFirstCluster() needs a record from the input. When it gets none, the state of the input
// chooses the message: 3101 at the end of the data, 3102 after an error, 3103 when closed, all
// three with status -2. An input still open gives status 0 without a cluster, so 0 alone does not
// prove that cluster 0 exists.
TEST(DemoTrainingPasses, StartFirstClusterNamesTheInputsState) {
    struct Case {
        ZEL_State state;
        short status;
        long message;
    } cases[] = {{ZEL_STATE_END_OF_DATA, -2, 3101}, {ZEL_STATE_ERROR, -2, 3102}, {ZEL_STATE_CLOSED, -2, 3103},
                 {ZEL_STATE_OPEN, 0, 0}};
    for (const Case& c : cases) {
        short status = 0;
        // This kernel is built without a DemoRun, since the input is put in by hand and no
        // parameter file is needed.
        ZELDemoClusteringKernel kernel(status, 0);
        kernel.currentInput = new EndedInput(c.state);   // the kernel's
        // Called before each row because the row before may have left its message behind.
        ZELMsg::getInstance().ignorePreviousError();
        EXPECT_EQ(c.status, kernel.startFirstCluster()) << c.state;
        if (c.message != 0) {
            EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber()) << c.state;
        }
        EXPECT_EQ(0, kernel.clusters->size());
    }
    // With a record: cluster 0 holds it.
    DemoRun run;
    short status = 0;
    auto kernel = trainingKernel(run, DemoSettings(), status);
    ASSERT_GE(status, 0);
    ASSERT_EQ(0, kernel->startFirstCluster());
    ASSERT_EQ(1, kernel->clusters->size());
    EXPECT_EQ(1, kernel->clusters->get(0)->recordCount);
}

TEST(DemoTrainingPasses, HasConvergedComparesTheRelativeGainWithTheAccuracy) {
    struct Case {
        long pass;
        double previous;
        double global;
        int converged;
    } cases[] = {
        {1, 0.3, 0.5, 0},    // the first pass only keeps the quality
        {2, 0.5, 0.5, 1},    // no gain
        {2, 0.4, 0.5, 0},    // a gain of 20 %
        {2, 0.498, 0.5, 1},  // a gain below 1 %
        {2, 0.5, 0.4, 1},    // a drop counts as converged
        {3, 0.0, 0.0, 1},    // quality 0 twice: no division
        {3, 0.2, 0.0, 0},
    };
    for (const Case& c : cases) {
        short status = 0;
        ZELDemoClusteringKernel kernel(status, 0);
        // The kernel's accuracy is a fraction, not the percentage of the parameter file.
        kernel.accuracy = 0.01;
        kernel.passNumber = c.pass;
        kernel.previousQuality = c.previous;
        kernel.globalCondorcetValue = c.global;
        EXPECT_EQ(c.converged, kernel.hasConverged()) << c.pass << " " << c.previous << " " << c.global;
        // The call also stores the current quality as the previous one, whatever it returns. It is
        // thus meant for one call per pass: a second call in pass 2 or later would compare the
        // quality with itself and report convergence.
        EXPECT_DOUBLE_EQ(c.global, kernel.previousQuality);
    }
}

TEST(DemoTrainingPasses, HomogeneityOfASmallClusterAndItsTrace) {
    DemoRun run;
    DemoSettings s;
    s.active = {"colour"};
    short status = 0;
    auto kernel = trainingKernel(run, s, status, "red   1.0 1\nblue  2.0 2\nred   3.0 3\nred   1.5 1\n");
    ASSERT_GE(status, 0);
    // Places the four records in one cluster, which gives the counts used below without depending
    // on how scoring would split them.
    ASSERT_GE(kernel->createSingleCluster(), 0);
    ZELDemoCluster* cluster = kernel->clusters->get(0);
    double numerator = 0, denominator = 0, ratio = 0;
    kernel->homogeneity(*cluster, numerator, denominator, ratio);
    // Counts red 3, blue 1: (9 + 1) / 4^2.
    EXPECT_DOUBLE_EQ(10.0, numerator);
    // With a single active field the denominator is the squared record count, 4 * 4, and the ratio
    // is 10 / 16.
    EXPECT_DOUBLE_EQ(16.0, denominator);
    EXPECT_DOUBLE_EQ(0.625, ratio);

    double similarity = 0, comparison = 0;
    cluster->quality1(similarity, comparison);
    kernel->traceClusters();
    // The kernel goes first and the message system is then shut down, so the trace file is
    // complete when it is read. DemoRun's destructor calls ZELMsg::exit() once more, so that
    // function has to tolerate a second call.
    kernel.reset();
    ZELMsg::exit();
    const std::string trace = run.trace();
    EXPECT_NE(std::string::npos, trace.find("3022")) << trace;
    EXPECT_NE(std::string::npos, trace.find("colour")) << trace;
}

// The four records have four different colours, so the field has 4 values and its weight is
// expected to be 1 / 4 = 0.25. Repeating a colour in the data would change the divisor.
TEST(DemoTrainingPasses, CompProbWeightIsDividedByTheNumberOfValues) {
    DemoRun run;
    DemoSettings s;
    s.active = {"colour"};
    s.weightingFlags = "1 4";
    short status = 0;
    auto kernel = trainingKernel(run, s, status, "red   1.0 1\nblue  2.0 2\ngreen 3.0 3\npink  1.5 1\n");
    ASSERT_GE(status, 0);
    ASSERT_NE(nullptr, kernel->categoricalWeights);
    EXPECT_EQ(1, kernel->useFieldWeights);
    EXPECT_EQ(1, kernel->useValueWeighting);
    EXPECT_DOUBLE_EQ(0.25, kernel->categoricalWeights->get(0));
}

// Registers a value mapping (first value, second value) -> similarity over
// the given rows, unless it is registered already.
void registerMapping(const std::string& name, const char* kind, const std::vector<std::string>& rows) {
    // Mappings are found by name and outlive a test, so a repeated run in the same process would
    // otherwise register the name twice.
    if (ZELDValueMapping::get(name.c_str()) != nullptr) return;
    std::ostringstream def;
    // The rows come as one flat list with three strings per row, so its length has to be a
    // multiple of 3. The nine strings of the colour mapping give "3 3 0": three rows of three
    // columns.
    def << name << "\ndatatype MATRIX\n" << rows.size() / 3 << " 3 0\n";
    for (const auto& r : rows) def << r << "\n";
    def << "datafields 3\nfirst\n" << kind << " single 1\nsecond\n" << kind
        << " single 2\nsimilarity\nnum single 3\ncomputed-fields 0\nrecord-filter-disjunctions 0\n"
        << "argument-fields 2\nfirst\nsecond\nvalue-field\nsimilarity\n";
    std::istringstream in(def.str());
    ZELBuffer::clearAuxBuffer();
    short status = 0;
    // The object is not deleted here, since kernels look it up by name later.
    auto* mapping = new ZELDValueMapping(status, in);
    // A failed ASSERT leaves this function but not the test that called it, which would go on
    // without the mapping.
    ASSERT_GE(status, 0);
    (void)mapping;   // registered for the process
}

// Follows mappings from registration to the matrices of the kernel, and then through a second
// application after a field has gained a value. The mappings contain values missing from the data,
// "purple" and 7, to show that such rows do no harm at first.
TEST(DemoTrainingPasses, ValueMappingsBecomeSimilarityMatrices) {
    registerMapping("demo-sim-colour", "cat", {"red", "blue", "0.8", "purple", "red", "0.7", "green", "red", "0.3"});
    registerMapping("demo-sim-size", "num", {"1.0", "2.0", "0.5"});
    registerMapping("demo-sim-count", "num", {"7", "1", "0.9", "2", "3", "0.4"});
    DemoRun run;
    DemoSettings s;
    // Listed in the order of the active fields colour, size and count, as the parameter file
    // matches them by position.
    s.vmps = {"demo-sim-colour", "demo-sim-size", "demo-sim-count"};
    short status = 0;
    auto kernel = trainingKernel(run, s, status);
    ASSERT_GE(status, 0);

    ZELField* colour = kernel->categoricalFields->get(0);
    auto indexOf = [](ZELField* field, const char* text) {
        // The caller owns both the list and its strings, so the strings are deleted one by one
        // before the list. The lambda returns -1 when the text is not found or there is no list.
        ZELArray<char*>* values = field->getAllStringValues();
        long found = -1;
        for (long i = 0; values != nullptr && i < values->size(); ++i) {
            if (std::string(values->get(i)) == text) found = i;
        }
        for (long i = 0; values != nullptr && i < values->size(); ++i) delete[] values->get(i);
        delete values;
        return found;
    };
    // Matrix positions are value indices of the field, so they are looked up by text and do not
    // rely on the order in which the data brought the colours.
    const long red = indexOf(colour, "red"), blue = indexOf(colour, "blue"), green = indexOf(colour, "green");
    ASSERT_EQ(1, kernel->categoricalMatrixFlags->get(0));
    const ZELDemoSimilarityMatrix* m = kernel->categoricalSimilarityMatrices->get(0);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(3, m->getSize());
    // No row of the mapping gives red against red; the diagonal is 1 by itself.
    EXPECT_DOUBLE_EQ(1.0, m->get(red, red));
    EXPECT_DOUBLE_EQ(0.8, m->get(red, blue));
    EXPECT_DOUBLE_EQ(0.3, m->get(green, red));
    EXPECT_DOUBLE_EQ(0.0, m->get(green, blue));   // "purple" is no value of the field

    // The mapping of the continuous field is skipped, the later one applies.
    // A value that the field learns later lies beyond the matrix: the row
    // grows it, and the new row gets value similarities.
    ZELNumericField* count = kernel->discreteNumericFields->get(0);
    const ZELDemoSimilarityMatrix* c = kernel->discreteNumericMatrices->get(0);
    ASSERT_EQ(3, c->getSize());
    // Count values 1, 2 and 3 have indices 0, 1 and 2, so the row (2, 3) -> 0.4 is found at (1,
    // 2).
    EXPECT_DOUBLE_EQ(0.4, c->get(1, 2));
    count->value = 7.0;
    count->setValidity(1);
    // The range has to be open for 7 to be accepted as a new value; asking for its index then
    // yields 3, the first free one.
    count->openValueRange();
    ASSERT_EQ(3, count->getIndexValue());
    kernel->applySimilarityValueMappings();
    // c was fetched before the call and is still used here, so the matrix has to grow in place;
    // replacing the object would leave c dangling.
    ASSERT_EQ(4, c->getSize());
    EXPECT_DOUBLE_EQ(1.0, c->get(3, 3));
    EXPECT_DOUBLE_EQ(0.9, c->get(3, 0));
    const double unit = kernel->discreteDistanceUnits->get(0);
    // No mapping row pairs 7 with 3, so this entry comes from the distance between the numbers.
    // The categorical matrix above has 0 for a pair without a row.
    EXPECT_DOUBLE_EQ(zelDemoValueSimilarity(7.0, 3.0, unit), c->get(3, 2));
}

// The calls share one record until the next getNextRecord(), so the modes can be compared on the
// same input. In them scoreClusters() returns 1 when the record finds no place and 0 otherwise;
// its second argument is 1 while a cluster is still to be created and 0 after mode 1 has created
// it.
TEST(DemoTrainingPasses, AssignModesOfTheMiningBranches) {
    DemoRun run;
    short status = 0;
    auto kernel = trainingKernel(run, DemoSettings(), status);
    ASSERT_GE(status, 0);
    ASSERT_EQ(3, kernel->scoringVariant);
    ASSERT_EQ(1, kernel->currentInput->getNextRecord());
    kernel->passNumber = 1;
    // Starts at a value that none of the checks expects, so a flag left unset is noticed.
    int made = -1;
    // Mode 4 makes no cluster; mode 2 only says that one is needed.
    EXPECT_EQ(1, kernel->scoreClusters(4, &made));
    EXPECT_EQ(0, kernel->clusters->size());
    EXPECT_EQ(0, kernel->scoreClusters(2, &made));
    EXPECT_EQ(1, made);
    EXPECT_EQ(0, kernel->clusters->size());
    // Mode 1 makes it and places the record: best = (half the fields, ..., 0).
    EXPECT_EQ(0, kernel->scoreClusters(1, &made));
    EXPECT_EQ(0, made);
    ASSERT_EQ(1, kernel->clusters->size());
    EXPECT_EQ(1, kernel->clusters->get(0)->recordCount);
    // The run has three active fields, and half of 3 is 1.5, the value to beat for joining a
    // cluster when a new one is the alternative.
    EXPECT_DOUBLE_EQ(1.5, kernel->bestCondorcetValue);
    EXPECT_EQ(0, kernel->bestClusterIndex);
    // Mode 4 places a record in the best cluster like mode 1.
    ASSERT_EQ(1, kernel->currentInput->getNextRecord());
    // Now that a cluster exists, mode 4 returns 0 and the count rises from 1 to 2. With no cluster
    // it returned 1 for the first record.
    EXPECT_EQ(0, kernel->scoreClusters(4, &made));
    EXPECT_EQ(2, kernel->clusters->get(0)->recordCount);
}

// A record whose active fields are all invalid has nothing to compare with a cluster.
// scoreClusters() then returns 1 and counts the case, but writes message 3135 for the first ten
// alone.
TEST(DemoTrainingPasses, UncomparableRecordsWarnAtMostTenTimesInAFirstPass) {
    DemoRun run;
    short status = 0;
    auto kernel = trainingKernel(run, DemoSettings(), status);
    ASSERT_GE(status, 0);
    // One cluster has to exist, so that the failure comes from the invalid fields and not from a
    // lack of clusters.
    ASSERT_GE(kernel->createSingleCluster(), 0);
    // The three lists have different element types; the casts to the common base give the loop one
    // type to run over.
    for (ZELField* f : {static_cast<ZELField*>(kernel->categoricalFields->get(0)),
                        static_cast<ZELField*>(kernel->discreteNumericFields->get(0)),
                        static_cast<ZELField*>(kernel->continuousFields->get(0))}) {
        f->setValidity(0);
    }
    kernel->passNumber = 1;
    int made = 0;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(1, kernel->scoreClusters(1, &made));
    // The counter goes on past the limit of ten, so it holds the number of such records and not
    // the number of messages in the log.
    EXPECT_EQ(12, kernel->noClusterWarnings);
    kernel.reset();
    const std::vector<long> numbers = run.messages();
    EXPECT_EQ(10, std::count(numbers.begin(), numbers.end(), 3135));
}

}  // namespace zel_demo_training_test
