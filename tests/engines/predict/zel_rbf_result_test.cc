// tests/engines/predict/zel_rbf_result_test.cc
// The end of an RBF training run: the result file with its usage
// indicators, the output records with their quantiles, and finish, which
// writes the output only when the evaluation pass did not.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/engines/predict/zel_rbf_output_support.h"
#include "tests/engines/predict/zel_rbf_trained_support.h"
#include "tests/kernel/data/zel_test_source.h"

namespace zel_rbf_result_test {

using rbfoutput::Record;
using rbfoutput::RecordingCursor;
using rbfoutput::SmallModel;

// Reads each field list and its indicator array at the same index and keys the result by field
// name, so a test can compare all usages in one map. A null field list adds nothing; a name in
// both lists would end with its discrete indicator, as that loop runs second.
std::map<std::string, long> indicators(const ZELDPredictionResult& result) {
    std::map<std::string, long> use;
    for (long i = 0; result.continuousFields != nullptr && i < result.continuousFields->size(); ++i) {
        use[result.continuousFields->get(i)->name] = result.continuousIndicators->get(i);
    }
    for (long i = 0; result.discreteFields != nullptr && i < result.discreteFields->size(); ++i) {
        use[result.discreteFields->get(i)->name] = result.discreteIndicators->get(i);
    }
    return use;
}

// The result is written through one object and read back from the file through a second one, so
// the comparisons cover what reached the disk and not what was left in memory. Input fields get
// their first dimension as indicator; the target and the error field get negative numbers, which
// cannot collide with a dimension.
TEST(RBFResultSave, NumbersTheFieldsByInputDimension) {
    SmallModel m;
    m.model.passCount = 5;
    m.model.targetOffset = 12.5;
    zeltest::TempFile file(".res");
    short status = 0;
    ZELDPredictionResult result(status, "rbf", file.path.c_str(), ZEL_USE_TRAINING);
    ASSERT_EQ(0, status);
    // saveResult fills and writes the object found here. Without this assignment it returns -2
    // with message 3280, as RefusesARunWithoutResultObject shows.
    m.model.parameterResult = &result;
    ASSERT_EQ(0, m.predictor.saveResult()) << m.messages.number();

    ZELDPredictionResult back(status, file.path.c_str());
    ASSERT_EQ(0, status);
    // x one dimension, a three (1, 2, 3), so b starts at 4.
    const std::map<std::string, long> expected = {{"x", 0}, {"a", 1}, {"b", 4}, {"t", -2}, {"<Error>", -3}};
    EXPECT_EQ(expected, indicators(back));
    EXPECT_EQ(5, back.nbOfPasses);
    EXPECT_EQ(12.5, back.meanPredictedValue);
    EXPECT_STREQ("t", back.getPredictedFieldName());
    // No held-back record: no error measure.
    EXPECT_EQ(-1.0, back.rootMeanSquaredError);
    ASSERT_NE(nullptr, back.partitions);
    EXPECT_EQ(1, back.partitions->size());
}

// Held-back records give the error measures; a target variance that is not
// above 0 leaves the normalized error at -1.0 instead of dividing by 0.
TEST(RBFResultSave, NormalizesTheErrorOnlyByAPositiveVariance) {
    // With variance 4.0 the expected value works out to 200 / 8 = 25. The last row is a variance a
    // hair below 0, as rounding can produce, and it must take the same path as an exact 0.
    struct Case {
        double variance;
        double normalized;
    } cases[] = {{4.0, 2.0 * 100 / (4 * 2.0)}, {0.0, -1.0}, {-1e-17, -1.0}};
    for (const Case& c : cases) {
        SmallModel m;
        ZELRBFRegion& root = *m.predictor.network->rootRegion;
        root.errors.addError(1.0, 3.0, 0);   // error 2 on a held-back record
        root.targetVariance = c.variance;
        zeltest::TempFile file(".res");
        short status = 0;
        ZELDPredictionResult result(status, "rbf", file.path.c_str(), ZEL_USE_TRAINING);
        m.model.parameterResult = &result;
        ASSERT_EQ(0, m.predictor.saveResult()) << m.messages.number();
        // One held-back record with error 2 gives sqrt(2 * 2 / 1) = 2 whatever the variance is, so
        // a refused normalization must not disturb this measure.
        EXPECT_DOUBLE_EQ(2.0, result.rootMeanSquaredError) << c.variance;
        EXPECT_DOUBLE_EQ(c.normalized, result.normalizedError) << c.variance;
    }
}

// A model to which no result object was attached must end in an error return and a message, not in
// a null pointer access.
TEST(RBFResultSave, RefusesARunWithoutResultObject) {
    SmallModel m;
    EXPECT_EQ(-2, m.predictor.saveResult());
    EXPECT_EQ(3280, m.messages.number());
}

// The model with output fields over a source of three records.
struct OutputRun {
    // The model receives the addresses of outputNames and src, which are members of this struct.
    // An OutputRun therefore has to stay where it was built: the model of a copy would still point
    // into the original.
    OutputRun() : src({"x"}, {{1}, {2}, {3}}) {
        // The array holds plain char pointers, so the constness of the literal is cast away.
        // Nothing may write through this entry.
        outputNames.addAsLast(const_cast<char*>("x"));
        m.model.outputFieldNames = &outputNames;
        m.model.currentInput = &src;
        m.predictor.hasOutputFields = 1;
        m.model.lowerQuantileFieldName = "lo";
        m.model.upperQuantileFieldName = "hi";
    }
    // Replaces the quantile limits of the network and switches quantiles on. The old arrays are
    // deleted first because the network's pointers are overwritten next; deleting a null pointer
    // does no harm. Values and labels run in parallel, so both lists need the same length, while
    // the count is taken from the labels.
    void quantiles(std::initializer_list<double> values, std::initializer_list<double> labels) {
        ZELRBFNetwork& network = *m.predictor.network;
        delete network.quantileValues;
        delete network.quantileLabels;
        network.quantileValues = rbfoutput::doubles(values);
        network.quantileLabels = rbfoutput::doubles(labels);
        network.numberOfQuantileLabels = static_cast<int>(labels.size());
        m.model.computeQuantiles = 1;
    }

    SmallModel m;
    TestSource src;
    ZELArray<char*> outputNames{nullptr, 2};
    // No line hands this cursor to the model, yet the tests read the written records from it, so
    // it has to be alive while the predictor writes.
    RecordingCursor cursor;
};

// Each limit has the label at the same index, and a prediction gets the labels on either side of
// it. For 15, which is above 10 and not above 20, lo is the label 25 of limit 10 and hi is the
// label 50 of limit 20. Outside the limits, 0 and 100 take the place of the missing neighbour.
TEST(RBFOutput, WritesTheQuantilesAroundThePredictionAndNothingWithoutOne) {
    OutputRun run;
    run.quantiles({10, 20, 30}, {25, 50, 75});
    ASSERT_EQ(0, run.src.open());
    // A current record is needed before any output is put, because the input field x is written
    // from it. The source is not advanced again, which is why the first column is "1" in each
    // case.
    ASSERT_TRUE(run.src.getNextRecord());
    ASSERT_EQ(0, run.m.predictor.openOutput());
    // The columns appear in this order in each record: the input field, then value, region and the
    // two quantile fields. The indexes used on the records below depend on it.
    EXPECT_EQ((std::vector<std::string>{"x", "value", "region", "lo", "hi"}), run.cursor.names);
    struct Case {
        double p;
        int predicted;
        Record written;   // value, region, lower, upper
    } cases[] = {
        {5, 1, {"5", "1", "0", "25"}},      // interval 0: lower 0
        {15, 1, {"15", "1", "25", "50"}},
        {20, 1, {"20", "1", "25", "50"}},   // a limit belongs to the interval below
        {35, 1, {"35", "1", "75", "100"}},  // above the last value: upper 100
        {35, 0, {"-", "-", "-", "-"}},      // no prediction: every output field invalid
    };
    const ZELRBFRegion* root = run.m.predictor.network->rootRegion;
    for (const Case& c : cases) {
        // The last case keeps p at 35 but passes 0 and a null region. Its dashes therefore come
        // from the missing prediction and not from the number.
        ASSERT_EQ(0, run.m.predictor.putOutputValues(c.p, c.predicted, c.predicted ? root : nullptr));
        const Record& r = run.cursor.records.back();
        EXPECT_EQ("1", r[0]);   // the input field
        EXPECT_EQ(c.written, Record(r.begin() + 1, r.end())) << c.p << " " << c.predicted;
    }
    // Set after the table because from here on puts fail. The values of the first case, which were
    // written before, now give -2 and message 3201.
    run.cursor.failPut = true;
    EXPECT_EQ(-2, run.m.predictor.putOutputValues(5, 1, root));
    EXPECT_EQ(3201, run.m.messages.number());
}

// The output and evaluation passes close the cursor they opened when a
// record cannot be written.
TEST(RBFOutput, APassThatFailsLeavesTheOutputClosed) {
    // Both passes have to clean up in the same way. Each gets a fresh OutputRun, since the
    // cursor's counters and the message would otherwise carry over from the first.
    for (bool evaluation : {false, true}) {
        OutputRun run;
        run.cursor.failPut = true;
        ASSERT_EQ(0, run.src.open());
        EXPECT_EQ(-2, evaluation ? run.m.predictor.evaluationPass() : run.m.predictor.outputPass()) << evaluation;
        EXPECT_EQ(3201, run.m.messages.number()) << evaluation;
        // The test opens the source but not the output, so this one open was made by the pass
        // itself. Equal counts of opens and closes rule out both a forgotten and a doubled close.
        EXPECT_EQ(1, run.cursor.opens) << evaluation;
        EXPECT_EQ(1, run.cursor.closes) << evaluation;
        EXPECT_EQ(ZEL_STATE_CLOSED, run.cursor.getState()) << evaluation;
    }
}

// With quantiles set up, finish leaves the cursor untouched; without them it writes the three
// source rows. No evaluation pass runs in either case, so the count of 0 shows that finish decides
// by the quantile settings and does not look at what was written. The result file must exist both
// times.
TEST(RBFFinish, WritesTheOutputOnlyWhenTheEvaluationPassDidNot) {
    struct Case {
        bool quantiles;
        int opens;
        size_t records;
    } cases[] = {{false, 1, 3}, {true, 0, 0}};
    for (const Case& c : cases) {
        OutputRun run;
        if (c.quantiles) run.quantiles({10}, {50});
        zeltest::TempFile file(".res");
        short status = 0;
        ZELDPredictionResult result(status, "rbf", file.path.c_str(), ZEL_USE_TRAINING);
        run.m.model.parameterResult = &result;
        ASSERT_EQ(0, run.src.open());
        EXPECT_EQ(0, run.m.predictor.finish()) << c.quantiles;
        EXPECT_EQ(c.opens, run.cursor.opens) << c.quantiles;
        EXPECT_EQ(c.opens, run.cursor.closes) << c.quantiles;
        EXPECT_EQ(c.records, run.cursor.records.size()) << c.quantiles;
        EXPECT_TRUE(std::ifstream(file.path).good());
    }
}

// Trains on 400 rows with three quantile limits and checks the records against the quantile
// regions from two sides: the labels in each record, and the number of records the regions hold.
TEST(RBFEvaluation, ATrainingRunWithQuantilesWritesItsOutputThere) {
    rbftrained::Trained t(rbftrained::smoothRows(400), "-quantiles 10;50;90");
    ASSERT_LE(0, t.status);
    RecordingCursor cursor;
    ZELArray<char*> names(nullptr, 2);
    names.addAsLast(const_cast<char*>("x"));
    t.model.outputFieldNames = &names;
    t.predictor.hasOutputFields = 1;
    t.model.valueFieldName = "value";
    t.model.regionNbFieldName = "region";
    t.model.lowerQuantileFieldName = "lo";
    t.model.upperQuantileFieldName = "hi";
    ASSERT_LE(0, t.predictor.initialPasses());
    // Uses minPasses as it stands after initialPasses and allows one pass more, which keeps the
    // training short.
    t.model.maxPasses = t.model.minPasses + 1;
    ASSERT_EQ(0, t.predictor.train()) << t.messages.number();
    EXPECT_EQ(1, cursor.opens);
    EXPECT_EQ(1, cursor.closes);
    ASSERT_EQ(400u, cursor.records.size());   // every record, in and out of the sample
    long predicted = 0;
    for (const Record& r : cursor.records) {
        ASSERT_EQ(5u, r.size());
        // A dash in the value column marks a record without a prediction. It has no quantiles to
        // parse, and it is left out of the count that is compared with the regions.
        if (r[1] == "-") continue;
        ++predicted;
        const double lo = std::stod(r[3]), hi = std::stod(r[4]);
        EXPECT_LT(lo, hi) << r[1];
        // The lower label is 0 or one of the three labels asked for. It cannot be 100, which
        // serves as an upper label, above the last limit.
        EXPECT_TRUE(lo == 0 || lo == 10 || lo == 50 || lo == 90) << lo;
    }
    // The quantile regions that stay hold every predicted record.
    const ZELArray<ZELRBFRegion*>* regions = t.predictor.network->quantileRegions;
    ASSERT_NE(nullptr, regions);
    long counted = 0;
    for (long k = 0; k < regions->size(); ++k) {
        // A region that stays needs at least one record of the sample; held-back records alone do
        // not keep it.
        EXPECT_LT(0, regions->get(k)->errors.inCount);
        // Predicted records come from the sample as well as from the held-back part, so both
        // counts enter the sum.
        counted += regions->get(k)->errors.inCount + regions->get(k)->errors.outCount;
    }
    EXPECT_EQ(predicted, counted);

    // finish saves the result with its quantile regions and writes no more.
    zeltest::TempFile file(".res");
    short status = 0;
    ZELDPredictionResult result(status, "rbf", file.path.c_str(), ZEL_USE_TRAINING);
    t.model.parameterResult = &result;
    EXPECT_EQ(0, t.predictor.finish()) << t.messages.number();
    EXPECT_EQ(400u, cursor.records.size());
    EXPECT_EQ(1, cursor.opens);
    ZELDPredictionResult back(status, file.path.c_str());
    ASSERT_EQ(0, status);
    // The caller takes over the returned array, hence the unique_ptr.
    std::unique_ptr<ZELArray<ZELDRegion*>> quantile(back.getQuantileRegions());
    EXPECT_EQ(regions->size(), quantile->size());
    ASSERT_NE(nullptr, back.quantileLabels);
    // Limits cut the range into one interval more than there are limits: the labels 10, 50 and 90
    // give four regions if all of them stay. The saved labels have to shrink together with the
    // regions for this to hold.
    EXPECT_EQ(regions->size() - 1, back.quantileLabels->size());
}

}  // namespace zel_rbf_result_test
