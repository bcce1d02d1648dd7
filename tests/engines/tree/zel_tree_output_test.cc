/*
 * Checks what a tree run leaves behind: statistics, rules and distribution sections, class labels,
 * the apply data file and the gain charts. Most tests build a small tree by hand, call one writer
 * and compare the text exactly, CRLF line ends included, or read the written file back. Apply
 * output has a fixed order of open, write records, close, and destroying the TreeRunOutput closes
 * what is still open. The option settings, the last message and the registered classification
 * result are shared outside the objects under test, so tests that change or read them depend on
 * what ran just before.
 */
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_output.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_tables.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/params/zel_output_cursor.h"
#include "tests/engines/tree/zel_tree_test_model.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_tree_output_test {

// Stands in for the command line that a section echoes. Callers pass 3 as its length, so the two
// must change together.
const char* const args[] = {"sliq", "-par", "run.par"};

class TreeOutputTest : public TreeMessagingTest {};

// The text after the command-line echo of a section.
std::string afterBanner(const std::string& text) {
    // The marker is 24 characters plus two CRLF pairs, which makes the 28 skipped below. If it is
    // absent the whole text comes back, so the comparison fails and shows everything that was
    // written.
    size_t at = text.find("Output File Version: 2.0\r\n\r\n");
    return at == std::string::npos ? text : text.substr(at + 28);
}

TEST_F(TreeOutputTest, ErrorsLineCountsTheOffDiagonalRecords) {
    TestModel model(true, 2);
    TreeRunOutput output(*model.classifier);
    ScratchDir dir;
    ASSERT_EQ(0, output.createClassificationResult("run", dir.file("r.res").c_str(), 4, "CLASS"));
    // Equal class indices land on the diagonal and count as correct: 187 of these and the 13
    // mismatches below make 200 records, and 13 / 200 is the 6.5% in the text.
    for (int i = 0; i < 187; ++i) output.countPrediction(i % 2, i % 2);
    for (int i = 0; i < 13; ++i) output.countPrediction(0, 1);
    TreeRunStatistics figures = computeRunStatistics(*model.classifier, output.result(), 200, false);
    EXPECT_EQ(13, figures.errors);
    std::ostringstream out;
    writeStatisticsSection(*model.classifier, figures, 3, args, out);
    std::string text = out.str();
    // Position 0 means that the section starts with its label line, directly followed by the
    // command line with a blank after each argument.
    EXPECT_EQ(0u, text.find("ZELSLIQLABEL___ tree-stats\r\nCommand Line: sliq -par run.par \r\n"));
    EXPECT_EQ("\r\n        Classification Results\r\n        ~~~~~~~~~~~~~~~~~~~~~~\r\n"
              "        Number of classes = 2\r\n"
              "        Errors            = 13 (6.5%)\r\n\r\n",
              afterBanner(text));
    // The stream began with the default precision of 6, so the writer raises it to 9 and leaves it
    // that way for whatever is written next.
    EXPECT_EQ(9, out.precision());
    // Without a result every record is an error; no record counts as one.
    EXPECT_EQ(1, computeRunStatistics(*model.classifier, nullptr, 0, false).errors);
}

TEST_F(TreeOutputTest, RegressionErrorsComeFromTheLeavesOrTheRunSums) {
    TestModel model(false);
    // Leaves: 2 records (targets 1 and 3) labelled 2.5; 3 records (4, 5, 9)
    // labelled 6. Residual sums: (4 - 5) + (18 - 18) = -1; squares:
    // (10 - 12.5) -> 0 and (122 - 108) = 14. Mean -1 / 5 = -0.2; RMS
    // sqrt(14 / 4) = 1.87082869.
    auto first = model.leaf({0}, 2.5f);
    // A regression leaf keeps running sums and not the targets themselves: 1 + 3 = 4 and 1 + 9 =
    // 10.
    first->records = 2;
    first->sum = 4.0;
    first->sumOfSquares = 10.0;
    auto second = model.leaf({0}, 6.0f);
    // Likewise for 4, 5 and 9: the sum is 18 and the squares 16 + 25 + 81 are 122.
    second->records = 3;
    second->sum = 18.0;
    second->sumOfSquares = 122.0;
    model.classifier->setRoot(model.byAge(30.0f, std::move(first), std::move(second)));
    // The last argument, false, takes the figures from the leaves. The record count 5 divides the
    // mean, and 5 - 1 = 4 divides the squares.
    TreeRunStatistics figures = computeRunStatistics(*model.classifier, nullptr, 5, false);
    EXPECT_DOUBLE_EQ(-0.2, figures.meanError);
    EXPECT_DOUBLE_EQ(std::sqrt(3.5), figures.rmsError);
    std::ostringstream out;
    out.precision(9);
    writeStatisticsSection(*model.classifier, figures, 3, args, out);
    EXPECT_EQ("\r\n        Classification Results\r\n        ~~~~~~~~~~~~~~~~~~~~~~\r\n"
              "        Mean Error = -0.2\r\n        RMS Error = 1.87082869\r\n\r\n",
              afterBanner(out.str()));

    // One record: the sums themselves.
    model.classifier->state().errorSum = -3.0;
    model.classifier->state().squaredErrorSum = 9.0;
    // With true the figures come from the state's sums; the leaves, still holding five records,
    // are ignored. For a single record the divisor n - 1 would be zero, so the sum of squares is
    // used undivided: sqrt(9) = 3.
    figures = computeRunStatistics(*model.classifier, nullptr, 1, true);
    EXPECT_DOUBLE_EQ(-3.0, figures.meanError);
    EXPECT_DOUBLE_EQ(3.0, figures.rmsError);
}

TEST_F(TreeOutputTest, RulesSectionOfATwoLevelTree) {
    TestModel model;
    // The first child of an age split takes the values below the threshold, and the first child of
    // a colour split takes the listed codes, here 0 and 2, printed as red and blue. The leaf
    // labels 0, 1 and 2 come out as A, B and C.
    model.classifier->setRoot(model.byAge(
        40.0f, model.leaf({5, 1, 0}, 0.0f),
        model.byColor({0, 2}, model.leaf({0, 4, 0}, 1.0f), model.leaf({1, 0, 2}, 2.0f))));
    std::ostringstream out;
    writeRulesSection(*model.classifier, 3, args, out);
    EXPECT_EQ(0u, out.str().find("Command Line: sliq -par run.par \r\n"));
    // Each leaf yields one rule, left to right, with its conditions in order from the root down.
    // The threshold itself belongs to the right side, hence < 40 and >= 40.
    EXPECT_EQ("\r\n        Classification Rules\r\n        ~~~~~~~~~~~~~~~~~~~~\r\n\r\n"
              "\tIf ( AGE: < 40 )\r\n\tthen A\r\n\r\n"
              "\tIf ( AGE: >= 40 )\r\n\tand ( COLOR: in  [ red blue ] )\r\n\tthen B\r\n\r\n"
              "\tIf ( AGE: >= 40 )\r\n\tand ( COLOR: not in  [ red blue ] )\r\n\tthen C\r\n\r\n",
              afterBanner(out.str()));
}

TEST_F(TreeOutputTest, LargeTablesAreSwitchedOffWithAWarning) {
    TreeOptionsGuard options;
    TestModel model;
    model.classifier->setRoot(model.byAge(40.0f, model.leaf({1, 0, 0}), model.leaf({0, 1, 0})));
    // Has to be on beforehand, or the switch-off below could not be seen.
    model.classifier->state().statisticsTables = true;
    // 3 colour values × 3 nodes × 4 rows = 36.
    treeSettings().distributionSizeThreshold = 36;
    // The limit is inclusive: a size of 36 passes a threshold of 36 and leaves the flag alone.
    EXPECT_TRUE(checkDistributionSize(*model.classifier));
    EXPECT_TRUE(model.classifier->state().statisticsTables);
    treeSettings().distributionSizeThreshold = 35;
    // One below the size is enough to fail. The check both returns false and clears the flag, and
    // its warning carries the size first and the threshold second.
    EXPECT_FALSE(checkDistributionSize(*model.classifier));
    EXPECT_FALSE(model.classifier->state().statisticsTables);
    EXPECT_EQ(8455, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("36", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("35", ZELMsg::getLastMessageArg2().c_str());
}

TEST_F(TreeOutputTest, DistributionSectionHoldsTheTablesOfEveryNode) {
    TestModel model;
    // The age range is set before initTables, which is handed the attributes.
    model.age->maximum = 10.0;
    model.age->minimum = 0.0;
    model.classifier->setRoot(model.byAge(4.0f, model.leaf({1, 0, 0}), model.leaf({0, 1, 0})));
    ASSERT_TRUE(initTables(*model.classifier->root, model.classifier->attributes, 3));
    std::ostringstream out;
    writeDistributionSection(*model.classifier, prunedDistributionLabel, out);
    std::ostringstream tables;
    // The expected tables come from writeTables itself, so this test pins the header and the order
    // of the parts but not the layout of a table.
    writeTables(*model.classifier->root, tables);
    EXPECT_EQ("\r\n\r\nZELSLIQLABEL___ pruned.tree.distr\r\n" + tables.str(), out.str());
    model.classifier->root.reset();
}

TEST_F(TreeOutputTest, ClassIndexAndLabelRegistration) {
    TestModel model;
    EXPECT_EQ(1, classIndexOf(*model.classifier, "B"));
    EXPECT_EQ(-1, classIndexOf(*model.classifier, "Z"));
    // The lookup is bounded by classCount and not by the list of labels: with a count of 1 only
    // index 0 is searched, and B at index 1 is no longer found.
    model.classifier->classCount = 1;
    EXPECT_EQ(-1, classIndexOf(*model.classifier, "B"));
    TestModel regression(false);
    EXPECT_EQ(-1, classIndexOf(*regression.classifier, "B"));

    ScratchDir dir;
    ZELDClassificationResult result;
    result.addLabel("A");
    registerClassLabel("lost");   // nothing registered
    // Registration keeps a pointer to this local object, and later labels are appended to it. B is
    // new and goes to index 1; A is already there and is not added twice.
    registerClassificationResult(&result);
    registerClassLabel("B");
    registerClassLabel("A");
    // Null ends the registration, so C goes nowhere and the list stays at A and B. It also keeps
    // the pointer from outliving the local result.
    registerClassificationResult(nullptr);
    registerClassLabel("C");
    ASSERT_EQ(2, result.classLabels->size());
    EXPECT_STREQ("B", (*result.classLabels)[1]);
}

// An output cursor over a flat file.
class FlatOut : public ZELFlatFileOutputCursor {
public:
    // Fixes two of the base constructor's arguments, so a test gives just the status, the path and
    // the stream. The base reports failure through status, which callers check before using the
    // cursor.
    FlatOut(short& status, const char* base, std::istream& in)
        : ZELFlatFileOutputCursor(status, nullptr, in, "apply", base) {}
};

TEST_F(TreeOutputTest, ApplyOutputWritesClassAndConfidence) {
    TestModel model;
    ScratchDir dir;
    // The cursor wants an input stream as well; an empty one will do, since these tests only
    // write.
    std::istringstream none;
    short status = 0;
    FlatOut cursor(status, dir.file("apply.dat").c_str(), none);
    ASSERT_EQ(0, status);
    ZELCategoricalField id("id", 4, ZEL_CATEGORICAL);
    // The array holds pointers to fields, not values. Changing id before each record is therefore
    // enough to change what is written, and id must outlive the output.
    ZELArray<ZELField*> configured(nullptr, 1);
    configured.addAsLast(&id);
    {
        TreeRunOutput output(*model.classifier);
        output.openApplyOutput(&cursor, &configured, "predicted", "confidence");
        EXPECT_TRUE(output.confidenceWritten());
        id.setValue("r1");
        // For a classification tree the first argument picks the class name: 1 writes B and 2
        // writes C. The third is the confidence.
        output.writeApplyRecord(1, 1.0f, 0.75f);
        id.setValue("r2");
        output.writeApplyRecord(2, 2.0f, 0.5f);
        output.closeApplyOutput();
    }
    std::string data = readFile(dir.file("apply.dat"));
    // Widths: 4 for id, 2 for the class names (one letter + 1), 10 for the
    // confidence.
    EXPECT_EQ("r1  B 0.75      \r\nr2  C 0.5       \r\n", data);
}

TEST_F(TreeOutputTest, ApplyOutputOfARegressionTreeHasNoConfidence) {
    TestModel model(false);
    ScratchDir dir;
    std::istringstream none;
    short status = 0;
    FlatOut cursor(status, dir.file("apply.dat").c_str(), none);
    TreeRunOutput output(*model.classifier);
    // A confidence name is given, yet a regression tree has no confidence to write and the request
    // is dropped. The null array adds no further columns.
    output.openApplyOutput(&cursor, nullptr, "value", "confidence");
    EXPECT_FALSE(output.confidenceWritten());
    output.writeApplyRecord(0, 12.5f, 0.0f);
    output.closeApplyOutput();
    std::string data = readFile(dir.file("apply.dat"));
    // The number is left-aligned in a column of 32: four characters and 28 blanks.
    EXPECT_EQ(std::string("12.5") + std::string(28, ' ') + "\r\n", data);
}

TEST_F(TreeOutputTest, StoppedRunLeavesTheApplyOutputClosed) {
    TestModel model;
    ScratchDir dir;
    std::istringstream none;
    short status = 0;
    FlatOut cursor(status, dir.file("apply.dat").c_str(), none);
    {
        // The block ends without closeApplyOutput, as a run that stops early would. The destructor
        // must close the cursor, or the buffered record might not be in the file when it is read
        // below.
        TreeRunOutput output(*model.classifier);
        output.openApplyOutput(&cursor, nullptr, "predicted", nullptr);
        output.writeApplyRecord(0, 0.0f, 1.0f);
    }
    EXPECT_EQ(ZEL_STATE_CLOSED, cursor.getState());
    std::string data = readFile(dir.file("apply.dat"));
    // No confidence name was given, so the line holds only the class column, one letter and one
    // blank.
    EXPECT_EQ("A \r\n", data);
}

// The points of the charts in the result file, one row of (x, y) each.
std::vector<std::pair<double, double>> chartPoints(const std::string& file, std::string* title = nullptr) {
    ZELArray<ZELDDataSample*> samples(nullptr, 1);
    EXPECT_EQ(0, ZELDDataSample::loadDataSamples(file.c_str(), samples));
    std::vector<std::pair<double, double>> points;
    // The charts of one call share a single sample, so another number of samples yields no points
    // and the caller's size check fails.
    if (samples.size() != 1) return points;
    ZELDDataSample* sample = samples[0];
    EXPECT_STREQ(gainChartSampleName, sample->sampleName);
    EXPECT_EQ(ZEL_CHART_GAIN, sample->chartingType);
    if (title != nullptr && sample->titleLines != nullptr)
        for (long i = 0; i < sample->titleLines->size(); ++i) *title += std::string((*sample->titleLines)[i]) + ";";
    // Both matrices are allocated by getTableAsMatrix and belong to the caller. Starting from null
    // keeps the deletes below harmless if one is not filled.
    ZELMatrix0<char*>* texts = nullptr;
    ZELMatrix0<double>* numbers = nullptr;
    EXPECT_EQ(0, sample->getTableAsMatrix(texts, numbers));
    if (numbers != nullptr)
        for (long r = 0; r < numbers->getNbRows(); ++r) points.emplace_back(numbers->getValue(r, 0), numbers->getValue(r, 1));
    delete texts;
    delete numbers;
    delete sample;
    return points;
}

TEST_F(TreeOutputTest, TwoLeafGainChart) {
    TestModel model(true, 2);
    auto first = model.leaf({0, 0});
    first->counts[0] = 2;
    first->counts[1] = 8;
    auto second = model.leaf({0, 0});
    second->counts[0] = 24;
    second->counts[1] = 6;
    // The leaf with the higher share of B is deliberately the right child. The curve must order
    // leaves by that share, 8 / 10 before 6 / 30, and not by their place in the tree.
    model.classifier->setRoot(model.byAge(30.0f, std::move(second), std::move(first)));
    // The root's counts decide which class gets the single chart: 14 for B beats 10 for A.
    model.classifier->root->counts[0] = 10;   // class B first
    model.classifier->root->counts[1] = 14;
    ScratchDir dir;
    std::string file = dir.file("gain.res");
    ASSERT_EQ(0, writeGainCharts(*model.classifier, file.c_str(), 1));
    std::string title;
    auto points = chartPoints(file, &title);
    ASSERT_EQ(3u, points.size());
    EXPECT_DOUBLE_EQ(0.0, points[0].first);
    EXPECT_DOUBLE_EQ(0.0, points[0].second);
    // The first leaf holds 10 of the 40 records and 8 of the 14 of class B, so the curve rises to
    // 8 / 14 at 0.25. The second leaf completes it to (1, 1).
    EXPECT_NEAR(0.25, points[1].first, 1e-9);
    EXPECT_NEAR(8.0 / 14.0, points[1].second, 1e-9);
    EXPECT_NEAR(1.0, points[2].first, 1e-9);
    EXPECT_NEAR(1.0, points[2].second, 1e-9);
    EXPECT_EQ("CLASS = B;", title);
}

TEST_F(TreeOutputTest, GainChartsStopAtTheirNumberWithOneWarning) {
    TestModel model(true, 4);
    model.classifier->setRoot(model.byAge(30.0f, model.leaf({0, 0, 0, 0}), model.leaf({0, 0, 0, 0})));
    // Adding the one record per class of the right leaf gives root counts of 2, 6, 3 and 10. The
    // two largest are D and B, which is the order of the titles checked below.
    const int leftCounts[] = {1, 5, 2, 9};
    for (int i = 0; i < 4; ++i) {
        model.classifier->root->child(0)->counts[i] = leftCounts[i];
        model.classifier->root->child(1)->counts[i] = 1;
        model.classifier->root->counts[i] = leftCounts[i] + 1;
    }
    ScratchDir dir;
    std::string file = dir.file("gain.res");
    // Four classes against a limit of 2: the call still succeeds, and the warning carries the
    // limit and the number of classes.
    ASSERT_EQ(0, writeGainCharts(*model.classifier, file.c_str(), 2));
    EXPECT_EQ(8620, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("2", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("4", ZELMsg::getLastMessageArg2().c_str());
    std::string title;
    // Each chart has three points, the origin and one for each of the two leaves, so two charts
    // make six.
    EXPECT_EQ(6u, chartPoints(file, &title).size());
    EXPECT_EQ("CLASS = D;CLASS = B;", title);
}

TEST_F(TreeOutputTest, GainChartFailures) {
    TestModel regression(false);
    regression.classifier->setRoot(regression.leaf({0}));
    // A regression tree has no classes to chart and is refused with -3.
    EXPECT_EQ(-3, writeGainCharts(*regression.classifier, "unused.res", 1));

    TestModel model(true, 2);
    model.classifier->setRoot(model.leaf({3, 1}));
    model.classifier->root->counts[0] = 3;
    // Zero charts asked for counts as success, not as an error.
    EXPECT_EQ(0, writeGainCharts(*model.classifier, "unused.res", 0));
    ScratchDir dir;
    // The subdirectory is never created, so the file cannot be opened for writing.
    std::string file = dir.file("missing/gain.res");
    EXPECT_EQ(-2, writeGainCharts(*model.classifier, file.c_str(), 1));
    EXPECT_EQ(8622, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("5", ZELMsg::getLastMessageArg1().c_str());
}

}  // namespace zel_tree_output_test
