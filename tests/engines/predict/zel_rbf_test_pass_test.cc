// tests/engines/predict/zel_rbf_test_pass_test.cc
// The test and application passes over a small tree of two constant
// leaves (x above 50: 4, else -3, before the offset 5), and the gain chart
// of a test run, computed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/params/zel_data_sample.h"
#include "tests/engines/predict/zel_rbf_output_support.h"
#include "tests/kernel/data/zel_test_source.h"

namespace zel_rbf_test_pass_test {

using rbfoutput::RecordingCursor;

// Records (x, t): x above 50 predicts 9, else 2; t missing in the last.
std::vector<std::vector<double>> kRows = {{80, 9}, {80, 7}, {80, 4}, {20, 6}, {20, 1}, {20, std::nan("")}};

// A model and predictor wired by hand, with no training. The members are destroyed in reverse
// order, so the source and the file name, to which the model keeps pointers, outlive the model,
// and the model outlives the predictor built on it.
struct TwoLeaves {
    // split false: the root alone, a region that is not constant.
    explicit TwoLeaves(ZEL_UseMode mode, std::vector<std::vector<double>> rows = kRows, bool split = true)
        : src({"x", "t"}, std::move(rows)), file(".res") {
        EXPECT_EQ(0, model.initialise());
        model.useMode = mode;
        model.ownsRunFields = 0;   // the source's fields
        // The limits just hold the errors of kRows, which are 0, 2, 5, -4 and 1.
        model.errorField->setStatistics(ZELContinuousStatistics(10, 0.0, -5.0, 5.0, ZEL_ABSOLUTE));
        model.continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        model.continuousFields->addAsLast(src.field(0));
        model.discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        model.categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
        // An application run has no target field, so the record with the missing t is treated
        // there like the others.
        if (mode == ZEL_USE_TEST) model.predictedField = src.field(1);
        // Comes after the field arrays are filled and before the network is built from the model.
        model.countDimensions();
        model.targetMinimum = 0.0;
        model.targetMaximum = 10.0;
        // Added to the leaf values: 4 + 5 = 9 and -3 + 5 = 2 are the predictions the tests expect.
        model.targetOffset = 5.0;
        model.settingsName = "gain";
        model.resultFile = file.path.c_str();
        model.valueFieldName = "value";
        model.regionNbFieldName = "region";
        model.currentInput = &src;

        auto* network = new ZELRBFNetwork(&model);
        predictor.network = network;
        // Weight 1 on x and the coordinate 50 make the root split at x = 50. Son 0 takes the
        // records above it, as the three records with x = 80 show.
        network->rootRegion->splitWeights->replaceAtPosition(0, 1.0);
        network->rootRegion->coordinates->replaceAtPosition(0, 50.0);
        // The leaves get the region numbers 2 and 3, which reappear in the output records. Without
        // a split the loop does not run and the root stays a leaf.
        for (int k = 0; split && k < 2; ++k) {
            auto* region = new ZELRBFRegion(2 + k, -1, &model);
            region->isConstant = 1;
            region->value = k == 0 ? 4.0 : -3.0;
            auto* node = new ZELRBFTreeNode();
            node->setRegion(region);
            network->root->addSon(k, node);
        }
        network->hasConstantRegions = split ? 1 : 0;
        // The pass expects an input that is already open, so it is opened here and not in the
        // tests.
        EXPECT_EQ(0, src.open());
    }

    zeltest::MessageScope messages;
    TestSource src;
    zeltest::TempFile file;
    ZELRBFModel model;
    ZELRBFPredictor predictor{&model};
};

// Null counts give an empty vector, so a comparison with 100 expected buckets fails cleanly
// instead of crashing.
std::vector<int> items(const ZELArray<int>* counts) {
    std::vector<int> v;
    for (long i = 0; counts != nullptr && i < counts->size(); ++i) v.push_back(counts->get(i));
    return v;
}

TEST(RBFGainChart, BucketsTheHighestPredictionsFirst) {
    struct Case {
        double q;
        int bucket;
    } cases[] = {{10.0, 0}, {9.0, 9}, {2.0, 79}, {0.0, 99}, {-1e300, 99}, {1e300, 0}, {std::nan(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(c.bucket, zelRBFGainBucket(c.q, 0.0, 10.0)) << c.q;
    EXPECT_EQ(0, zelRBFGainBucket(3.0, 5.0, 5.0));   // no range
}

TEST(RBFGainChart, ATestRunCountsItsRecordsAndWritesTheChart) {
    TwoLeaves run(ZEL_USE_TEST);
    // Set before the pass, because the buckets are counted while the records are read;
    // writeGainChart then works from those counts.
    run.model.produceGainChart = 1;
    ASSERT_EQ(0, run.predictor.testPass()) << run.messages.number();
    // Predictions 9 (bucket 9) for t 9, 7 (true: above the mean 5) and 4;
    // 2 (bucket 79) for t 6 (true) and 1; the record without t counts not.
    std::vector<int> expectedTrue(100, 0), expectedFalse(100, 0);
    expectedTrue[9] = 2;
    expectedFalse[9] = 1;
    expectedTrue[79] = 1;
    expectedFalse[79] = 1;
    EXPECT_EQ(expectedTrue, items(run.predictor.trueCounts));
    EXPECT_EQ(expectedFalse, items(run.predictor.falseCounts));
    // Errors p - (t - offset) in the leaves and the root.
    const ZELRBFRegion* root = run.predictor.network->rootRegion;
    EXPECT_EQ(5, root->errors.outCount);
    // The terms are absolute values. The record (20, 6), for example, gives -3 - (6 - 5) = -4 and
    // adds 4.
    EXPECT_DOUBLE_EQ(0 + 2 + 5 + 4 + 1, root->errors.outAbsoluteErrorSum);
    EXPECT_EQ(3, run.predictor.network->root->getSon(0)->getRegion()->errors.outCount);

    ASSERT_EQ(0, run.predictor.writeGainChart()) << run.messages.number();
    ZELArray<ZELDDataSample*> samples(nullptr, 2);
    ASSERT_EQ(0, ZELDDataSample::loadDataSamples(run.file.path.c_str(), samples));
    ASSERT_EQ(2, samples.size());
    // The loaded samples belong to the caller; they are handed to owners before any further
    // assertion can leave the test.
    std::vector<std::unique_ptr<ZELDDataSample>> owned;
    for (long i = 0; i < samples.size(); ++i) owned.emplace_back(samples.get(i));
    struct Table {
        std::unique_ptr<ZELMatrix0<char*>> texts;
        std::unique_ptr<ZELMatrix0<double>> numbers;
    };
    std::vector<Table> tables(2);
    for (size_t i = 0; i < 2; ++i) {
        ZELMatrix0<char*>* texts = nullptr;
        ZELMatrix0<double>* numbers = nullptr;
        ASSERT_EQ(0, owned[i]->getTableAsMatrix(texts, numbers));
        // Both matrices are owned before the null check, so a failing assertion does not leak
        // them.
        tables[i].texts.reset(texts);
        tables[i].numbers.reset(numbers);
        ASSERT_NE(nullptr, numbers);
    }
    // The predicted values and the targets of the five records.
    EXPECT_EQ(2, static_cast<int>(owned[0]->chartingType));
    ASSERT_EQ(5, tables[0].numbers->getNbRows());
    EXPECT_EQ(9.0, tables[0].numbers->getValue(0, 0));
    // Column 0 holds the prediction and column 1 the target, here that of the third record.
    EXPECT_EQ(4.0, tables[0].numbers->getValue(2, 1));
    // Cumulative percentages: "% records" of 5 records, "% of true" of 3.
    EXPECT_EQ(3, static_cast<int>(owned[1]->chartingType));
    const ZELMatrix0<double>& chart = *tables[1].numbers;
    ASSERT_EQ(100, chart.getNbRows());
    // Bucket 9 has 3 of the 5 records, 60 percent, and 2 of the 3 true ones, 66.67 percent, which
    // is expected as the whole number 66. The values stay level up to bucket 78 and reach 100 at
    // bucket 79.
    struct Row {
        long bucket;
        double records, ofTrue;
    } rows[] = {{0, 0, 0}, {8, 0, 0}, {9, 60, 66}, {78, 60, 66}, {79, 100, 100}, {99, 100, 100}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.records, chart.getValue(r.bucket, 0)) << r.bucket;
        EXPECT_EQ(r.ofTrue, chart.getValue(r.bucket, 1)) << r.bucket;
    }
}

// No test pass has run, so there are no records to divide by and no table of predictions: the file
// holds one sample instead of two.
TEST(RBFGainChart, WithoutCountsEveryBucketIsZero) {
    TwoLeaves run(ZEL_USE_TEST);
    ASSERT_EQ(0, run.predictor.writeGainChart());
    ZELArray<ZELDDataSample*> samples(nullptr, 2);
    ASSERT_EQ(0, ZELDDataSample::loadDataSamples(run.file.path.c_str(), samples));
    ASSERT_EQ(1, samples.size());
    std::unique_ptr<ZELDDataSample> sample(samples.get(0));
    ZELMatrix0<char*>* texts = nullptr;
    ZELMatrix0<double>* numbers = nullptr;
    ASSERT_EQ(0, sample->getTableAsMatrix(texts, numbers));
    std::unique_ptr<ZELMatrix0<double>> chart(numbers);
    delete texts;
    // Percentages are not negative, so a sum of zero means that both columns are zero.
    for (long i = 0; i < 100; ++i) EXPECT_EQ(0.0, chart->getValue(i, 0) + chart->getValue(i, 1)) << i;
}

TEST(RBFTestPass, AnApplicationWritesEveryRecordsOutput) {
    TwoLeaves run(ZEL_USE_APPLICATION);
    // Nothing passes the cursor to the predictor: that it exists during the pass is enough for it
    // to receive the output.
    RecordingCursor cursor;
    ZELArray<char*> names(nullptr, 2);
    names.addAsLast(const_cast<char*>("x"));
    run.model.outputFieldNames = &names;
    run.predictor.hasOutputFields = 1;
    ASSERT_EQ(0, run.predictor.testPass()) << run.messages.number();
    EXPECT_EQ(3293, run.model.statusPhase);
    EXPECT_EQ(nullptr, run.predictor.trueCounts);
    ASSERT_EQ(6u, cursor.records.size());
    // The output is the requested field x, then the predicted value, then the number of the leaf's
    // region. The last record is written as well, though its target is missing.
    EXPECT_EQ((rbfoutput::Record{"80", "9", "2"}), cursor.records[0]);
    EXPECT_EQ((rbfoutput::Record{"20", "2", "3"}), cursor.records[5]);
    EXPECT_EQ(1, cursor.closes);
}

TEST(RBFTestPass, AnInputWithoutRecordsGives3270) {
    for (ZEL_UseMode mode : {ZEL_USE_TEST, ZEL_USE_APPLICATION}) {
        // An empty list of rows replaces kRows, so the first read already finds the end. Both
        // modes must report this as an error and not as an empty result.
        TwoLeaves run(mode, {});
        EXPECT_EQ(-2, run.predictor.testPass()) << mode;
        EXPECT_EQ(3270, run.messages.number()) << mode;
    }
}

// A pass that fails after it opened the output closes the cursor again.
TEST(RBFTestPass, AFailedPassLeavesTheOutputClosed) {
    // The failures come at two points: failPut makes the first write fail, while an empty input
    // fails without a record to write. Both must leave through the same clean-up.
    struct Case {
        ZEL_UseMode mode;
        bool empty;
        bool failPut;
        long message;
    } cases[] = {
        {ZEL_USE_TEST, false, true, 3201},
        {ZEL_USE_APPLICATION, false, true, 3201},
        {ZEL_USE_TEST, true, false, 3270},
        {ZEL_USE_APPLICATION, true, false, 3270},
    };
    for (const Case& c : cases) {
        TwoLeaves run(c.mode, c.empty ? std::vector<std::vector<double>>{} : kRows);
        RecordingCursor cursor;
        cursor.failPut = c.failPut;
        ZELArray<char*> names(nullptr, 2);
        names.addAsLast(const_cast<char*>("x"));
        run.model.outputFieldNames = &names;
        run.predictor.hasOutputFields = 1;
        EXPECT_EQ(-2, run.predictor.testPass()) << c.mode;
        EXPECT_EQ(c.message, run.messages.number()) << c.mode;
        EXPECT_EQ(1, cursor.opens) << c.mode;
        // Exactly one close: none would leave the output open, and a second would show that two
        // clean-up paths both ran.
        EXPECT_EQ(1, cursor.closes) << c.mode;
        EXPECT_EQ(ZEL_STATE_CLOSED, cursor.getState()) << c.mode;
    }
}

// Every valued record adds its error and target to its leaf and its error
// to the root; a leaf that is the root counts each record once.
TEST(RBFTestPass, ARecordCountsOnceInEachRegion) {
    // With the split the records end in the two sons; without it the root is itself the leaf, the
    // case in which a record could be added twice to the same region.
    for (bool split : {true, false}) {
        TwoLeaves run(ZEL_USE_TEST, kRows, split);
        ASSERT_EQ(0, run.predictor.testPass()) << run.messages.number();
        const ZELRBFNetwork& network = *run.predictor.network;
        const ZELRBFRegion& root = *network.rootRegion;
        EXPECT_EQ(5, root.errors.outCount) << split;   // the record without target counts nowhere
        ASSERT_NE(nullptr, root.errors.errorStats);
        EXPECT_EQ(5, root.errors.errorStats->nbValidValues) << split;
        // Target statistics are kept by leaves only: the root has none when it is split and all
        // five records when it is not.
        EXPECT_EQ(split ? 0 : 5, root.statistics.count) << split;
        long leafRecords = 0;
        for (long k = 0; split && k < 2; ++k) {
            const ZELRBFRegion& leaf = *network.root->getSon(k)->getRegion();
            EXPECT_EQ(leaf.errors.outCount, leaf.statistics.count) << k;
            leafRecords += leaf.errors.outCount;
        }
        // The leaves share the valued records, 3 above the split and 2 below, so their sum equals
        // the root's count.
        EXPECT_EQ(split ? 5 : 0, leafRecords);
    }
}

}  // namespace zel_rbf_test_pass_test
