// Whole runs through the entry of a growing run on the Iris data: training,
// test and application, checked against the scoring engine on the converted
// result file.
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_engine.h"
#include "engines/tree/zel_tree_run.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_split_eval.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_classification_parameters.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/results/zel_classification_result.h"
#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/engines/tree/zel_tree_training_util.h"

namespace zel_tree_run_test {

// One line of iris.dat in the two forms the tests need: the measurements as the XML row that the
// scoring engine takes, and the species as written in the file, to compare with a predicted label.
struct IrisRow {
    std::string rowString;
    std::string species;
};

// Rows come back in file order. The tests pair them by index with scores and output lines, so
// sorting or dropping rows here would break those comparisons.
std::vector<IrisRow> irisRows() {
    std::ifstream in(treeDataDir() + "/iris.dat", std::ios::binary);
    std::vector<IrisRow> rows;
    std::string line;
    const char* names[] = {"sepal_length", "sepal_width", "petal_length", "petal_width"};
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string values[5];
        for (std::string& value : values) words >> value;
        // A line with fewer than five words, such as a blank last line, leaves the fifth string
        // empty and gives no row.
        if (values[4].empty()) continue;
        std::string text = "<row>";
        for (int i = 0; i < 4; ++i)
            text += std::string("<column name=\"") + names[i] + "\">" + values[i] + "</column>";
        rows.push_back({text + "</row>", values[4]});
    }
    return rows;
}

// The predictions of the scoring engine for every Iris row, from the pruned
// tree of the result file converted to PMML.
std::vector<OpenModel::Scored> scoredByEngine(const std::string& resultFile, const std::string& pmmlFile) {
    // The checks here are EXPECT because ASSERT needs a function that returns void. If the model
    // does not open, the list stays empty, and callers that compare its size with the row count
    // stop before they index it.
    std::vector<OpenModel::Scored> scored;
    EXPECT_EQ(0, zelTreeClassConvertV6XML(resultFile.c_str(), pmmlFile.c_str()));
    OpenModel model(readFile(pmmlFile));
    EXPECT_EQ(0, model.status);
    if (model.status != 0) return scored;
    for (const IrisRow& row : irisRows()) scored.push_back(model.fetch(row.rowString));
    return scored;
}

class TreeRunTest : public ::testing::Test {
protected:
    // The level of accounted memory before the test body is the reference for run() and TearDown,
    // so whatever a test allocates through that account must be released before it ends.
    void SetUp() override { base = memoryInUse(); }
    void TearDown() override {
        EXPECT_EQ(base, memoryInUse());
        ZELMsg::exit();
    }

    std::string file(const std::string& name) const { return scratch.file(name); }

    // The Iris training file with the pruned tree, its tables and the
    // unpruned tree, edited.
    std::string parameters(const std::vector<std::pair<std::string, std::string>>& edits = {}) const {
        // The template parameter file names its folders by placeholders: @DIR@ becomes the scratch
        // folder, where the result is written, and @DATA@ the folder with the Iris data.
        std::string text = replaceEvery(replaceEvery(readFile(treeDataDir() + "/iris_training.par"), "@DIR@",
                                                     scratch.path()),
                                        "@DATA@", treeDataDir());
        text = edited(text, {{"treetype unpruned-tree", "treetype pruned-tree"},
                             {"produce-distribution 0", "produce-distribution 1"}});
        // The caller's edits come last and so must match the text as already changed: "treetype
        // pruned-tree" can be found here, "treetype unpruned-tree" no longer.
        return edited(text, edits);
    }
    std::string testParameters() const { return parameters({{"use-mode training", "use-mode test"}}); }
    // Turns the training parameters into those of an application: an output section goes in before
    // the use-mode line, the class field is dropped, and output fields for the predicted label and
    // its confidence are added. With the default argument the input-fields edit replaces the text
    // by itself; a caller passes a shorter list to take features away.
    std::string applicationParameters(
        const std::string& inputFields = "input-fields 4\nsepal_length\nsepal_width\npetal_length\npetal_width\n") const {
        return parameters({{"use-mode training", "output\nscored\ndatatype TZXFILE\noutput-parameter-file " +
                                                     file("out.par") + "\n" + file("out.dat") +
                                                     "\nuse-mode application"},
                           {"input-fields 4\nsepal_length\nsepal_width\npetal_length\npetal_width\n", inputFields},
                           {"class-field species\n", ""},
                           {"output-fields 0\n", "output-fields 0\nclass-output-field predicted\n"
                                                 "class-strength-field confidence\n"}});
    }

    // Writes the parameter file and runs the entry with "-par" and the
    // extra words; checks that no temporary file is left.
    short run(const std::string& text, std::vector<std::string> extra = {}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the run opens it.
        std::ofstream(file("run.par"), std::ios::binary) << text;
        std::vector<std::string> words = {"sliq", "-par", file("run.par")};
        words.insert(words.end(), extra.begin(), extra.end());
        // The pointers refer into the strings of words, so they are collected only after the extra
        // words are in; a later insert could move the strings and leave the pointers dangling.
        std::vector<const char*> argv;
        for (const std::string& word : words) argv.push_back(word.c_str());
        short status = zelTreeGrowingRun(static_cast<int>(argv.size()), argv.data());
        // rfind with position 0 returns 0 only for a name that starts with SLIQ, so other files in
        // the scratch folder pass.
        for (const std::string& name : scratch.entries())
            EXPECT_NE(0u, name.rfind("SLIQ", 0)) << "temporary file left: " << name;
        // Checked after each call and not just in TearDown, so that a leak is tied to the run that
        // caused it. A test must therefore hold no accounted memory of its own while it calls
        // run().
        EXPECT_EQ(base, memoryInUse()) << "memory account after the run";
        return status;
    }

    // Leaves iris.res and rules.txt in the scratch folder. The test, application and prune runs
    // start from that result file, so their tests train first.
    short train() { return run(parameters(), {"-text", file("rules.txt")}); }

    // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
    ScratchDir scratch;
    int64_t base = 0;
};

// Reads the number after the first Errors line; 28 is the length of the label searched for, 8
// blanks included. A text without the line gives -1, which can't equal a counted number of errors,
// so the comparison fails.
long errorsLine(const std::string& text) {
    size_t at = text.find("        Errors            = ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 28);
}

TEST_F(TreeRunTest, TrainingWritesEverySectionAndCountsTheErrorsOfThePrunedTree) {
    ASSERT_EQ(0, train()) << ZELMsg::getLastMessage().c_str();
    std::string result = readFile(file("iris.res"));
    size_t at = 0;
    for (const char* label : {"ZEL-CLASSIFICATION-RESULTS", "ZELSLIQLABEL___ tree-stats", "ZELSLIQLABEL___ unpruned.tree",
                              "ZELSLIQLABEL___  pruned.tree", "ZELSLIQLABEL___ pruned.tree.distr"}) {
        // The search goes on from the previous hit, so the labels must appear in this order. The
        // two blanks before "pruned.tree" matter too: they keep that label from matching the
        // "pruned.tree.distr" line, which has one.
        size_t found = result.find(label, at);
        ASSERT_NE(std::string::npos, found) << label;
        at = found;
    }
    EXPECT_NE(std::string::npos, result.find("        Number of classes = 3\r\n"));
    std::string rules = readFile(file("rules.txt"));
    EXPECT_NE(std::string::npos, rules.find("        Classification Rules\r\n"));
    EXPECT_NE(std::string::npos, rules.find("petal_length"));

    std::vector<IrisRow> rows = irisRows();
    std::vector<OpenModel::Scored> scored = scoredByEngine(file("iris.res"), file("iris.pmml"));
    ASSERT_EQ(rows.size(), scored.size());
    long errors = 0;
    // The comparison adds 1 for a wrong label and 0 for a right one, which gives the error count
    // independently of the figure that training wrote.
    for (size_t i = 0; i < rows.size(); ++i) errors += scored[i].label != rows[i].species;
    // The bounds keep the equality below meaningful: it compares a count that isn't zero, and a
    // tree that misses 15 or more of the 150 flowers fails even if the file reports the same
    // number.
    EXPECT_GT(errors, 0);
    EXPECT_LT(errors, 15);
    EXPECT_EQ(errors, errorsLine(result));
}

TEST_F(TreeRunTest, TestRunCountsTheSameConfusionAndKeepsTheTree) {
    ASSERT_EQ(0, train());
    std::vector<IrisRow> rows = irisRows();
    // Scored before the test run, so the expected table and before.pmml come from the tree as
    // training left it.
    std::vector<OpenModel::Scored> scored = scoredByEngine(file("iris.res"), file("before.pmml"));
    ASSERT_EQ(rows.size(), scored.size());
    std::map<std::pair<std::string, std::string>, long> expected;
    // The key is the true species first, then the predicted one, in the same sense as the rows and
    // columns read below.
    for (size_t i = 0; i < rows.size(); ++i) ++expected[{rows[i].species, scored[i].label}];

    ASSERT_EQ(0, run(testParameters())) << ZELMsg::getLastMessage().c_str();
    short status = 0;
    ZELDClassificationResult result(status, file("iris.res").c_str());
    ASSERT_GE(status, 0);
    ASSERT_EQ(3, result.classLabels->size());
    for (long actual = 0; actual < 3; ++actual) {
        // Rows are fetched by the actual label, and a column has the position of the predicted
        // label in classLabels. A null row is taken as zero counts.
        const ZELArray<long>* row = result.getPredictions((*result.classLabels)[actual]);
        for (long predicted = 0; predicted < 3; ++predicted) {
            long count = row != nullptr ? (*row)[predicted] : 0;
            // operator[] gives 0 for a pair that never occurred, so empty cells are checked as
            // well. The extra parentheses keep the macro from splitting its argument at the commas
            // in the braces.
            EXPECT_EQ((expected[{(*result.classLabels)[actual], (*result.classLabels)[predicted]}]), count)
                << actual << " " << predicted;
        }
    }
    EXPECT_STREQ("species", result.classFieldName);
    // The tree sections are still there and give the same model.
    EXPECT_EQ(readFile(file("before.pmml")), (scoredByEngine(file("iris.res"), file("after.pmml")), readFile(file("after.pmml"))));
}

TEST_F(TreeRunTest, ApplicationRunWritesWhatTheEngineScores) {
    ASSERT_EQ(0, train());
    std::vector<OpenModel::Scored> scored = scoredByEngine(file("iris.res"), file("iris.pmml"));
    ASSERT_EQ(0, run(applicationParameters())) << ZELMsg::getLastMessage().c_str();
    std::ifstream in(file("out.dat"), std::ios::binary);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
        // Stops before scored is indexed past its end if the run writes too many lines; the
        // comparison after the loop catches too few.
        ASSERT_LT(n, scored.size());
        std::istringstream words(line);
        std::string label;
        // If the second column is absent, nothing is extracted and -1 stays, which is no
        // confidence the engine gives, so the line fails.
        double confidence = -1.0;
        words >> label >> confidence;
        EXPECT_EQ(scored[n].label, label) << n;
        EXPECT_NEAR(scored[n].confidence, confidence, 1e-6) << n;
        ++n;
    }
    EXPECT_EQ(scored.size(), n);
}

TEST_F(TreeRunTest, RunsThatStop) {
    ASSERT_EQ(0, train());
    // One application run that must stop: the status it returns, then the number and first two
    // arguments of the message it leaves. Both cases read the iris.res trained above, in which
    // petal_width is a continuous feature.
    struct Case {
        const char* what;
        std::string parameters;
        short status;
        long message;
        const char* first;
        const char* second;
    } cases[] = {
        {"a feature that the run lacks", applicationParameters("input-fields 3\nsepal_length\nsepal_width\npetal_length\n"), -2, 8405, "petal_width", "1"},
        {"a feature of another kind",
         edited(applicationParameters(), {{"petal_width\ncont single 1 13 15", "petal_width\ncat single 1 13 15"}}),
         -2, 8406, "Continuous", "Categorical"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, run(c.parameters)) << c.what;
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber()) << c.what;
        EXPECT_STREQ(c.first, ZELMsg::getLastMessageArg1().c_str()) << c.what;
        EXPECT_STREQ(c.second, ZELMsg::getLastMessageArg2().c_str()) << c.what;
    }

    // Another file version.
    std::string result = readFile(file("iris.res"));
    // The result file is overwritten in place because the parameters name it. Its good text is
    // kept in result and written back for the next check, which has to get past the version test.
    std::ofstream(file("iris.res"), std::ios::binary)
        << replaceEvery(result, "Output File Version: 2.0", "Output File Version: 3.0");
    EXPECT_EQ(-2, run(testParameters()));
    EXPECT_EQ(8408, ZELMsg::getLastMessageNumber());

    // Every record of the test pass rejected: no class value.
    std::ofstream(file("iris.res"), std::ios::binary) << result;
    // Each species is replaced by as many blanks as it has letters, 11, 15 and 14, so the lines
    // keep their length and the measurements stay in their columns.
    std::string blank = replaceEvery(replaceEvery(replaceEvery(readFile(treeDataDir() + "/iris.dat"), "Iris-setosa", "           "),
                                                  "Iris-versicolor", "               "),
                                     "Iris-virginica", "              ");
    std::ofstream(file("blank.dat"), std::ios::binary) << blank;
    EXPECT_EQ(-2, run(replaceEvery(testParameters(), treeDataDir() + "/iris.dat", file("blank.dat"))));
    EXPECT_EQ(8451, ZELMsg::getLastMessageNumber());

    // Without a parameter file the classifier cannot be built.
    std::vector<const char*> bare = {"sliq"};
    EXPECT_EQ(-1, zelTreeGrowingRun(1, bare.data()));
}

// The run is under the engine guard: an exception is -3 with 2530 naming
// the run, memory exhaustion -2 with the tree's memory message 8505.
TEST_F(TreeRunTest, WhatEscapesTheRunIsReportedAsByTheScoringEntries) {
    struct Case {
        EngineFault fault;
        short status;
        long message;
    } cases[] = {{EngineFault::exception, -3, 2530}, {EngineFault::memory, -2, 8505}};
    for (const Case& c : cases) {
        short status = 0;
        {
            // The fault lives only in this block, while status is declared outside to outlast it.
            // train() still makes its checks for temporary files and memory, so the failing run
            // has to clean up as well.
            InjectedFault fault("run", c.fault);
            status = train();
        }
        EXPECT_EQ(c.status, status) << c.message;
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber());
        if (c.message == 2530) {
            EXPECT_STREQ("zelTreeGrowingRun", ZELMsg::getLastMessageArg1().c_str());
        }
    }
}

TEST_F(TreeRunTest, TreeTypeOtherThanPrunedOrUnprunedStops) {
    TrainingRun training;
    ASSERT_EQ(0, training.read(training.fixture("iris_training.par")));
    // Set after read(), because the parameter file has a treetype line of its own. The cast makes
    // a value that is neither of the two known types.
    ZELTreeClassifParameters::cvTreeType = static_cast<ZEL_TreeType>(2);
    EXPECT_EQ(-2, training.construct());
    EXPECT_EQ(8409, ZELMsg::getLastMessageNumber());
    // The member is static and outlives the test, so it is put back for later ones. The checks
    // above are EXPECT, so a failure there doesn't skip this line.
    ZELTreeClassifParameters::cvTreeType = static_cast<ZEL_TreeType>(0);
}

TEST_F(TreeRunTest, HelpEndsTheRunWithZero) {
    ZELDiagnosticCapture capture;
    // The parameter file is valid and comes before "-help" among the words, yet no training may
    // start: the missing iris.res below shows it.
    EXPECT_EQ(0, run(parameters(), {"-help"}));
    EXPECT_EQ("sliq usage:\n\n    sliq -par <parfile>\n\n", capture.text());
    EXPECT_FALSE(readFile(file("run.par")).empty());
    EXPECT_FALSE(std::filesystem::exists(file("iris.res")));
}

TEST_F(TreeRunTest, ASecondRunStartsFromTheDefaults) {
    // The first run's options must not reach the second: "-apply" would turn
    // it into an application, "-growthDepth 1" into a root alone.
    EXPECT_EQ(0, run(parameters(), {"-apply", file("other"), "-growthDepth", "1", "-numGainCharts", "2",
                                    "-buf", "1000"}));
    // Compared before the second run begins, so the first run must itself have put the settings
    // back; a reset at the start of the next run would not pass.
    const TreeSettings defaults;
    const TreeSettings& now = treeSettings();
    EXPECT_FALSE(now.applyMode);
    EXPECT_TRUE(now.training);
    EXPECT_EQ(defaults.treeFileName, now.treeFileName);
    EXPECT_EQ(defaults.growthDepth, now.growthDepth);
    EXPECT_EQ(defaults.numGainCharts, now.numGainCharts);
    EXPECT_EQ(defaults.memory.memoryLimit.load(), now.memory.memoryLimit.load());
    EXPECT_TRUE(now.parameterFileName.empty());
    EXPECT_EQ(nullptr, treeGrowthContext().costMatrix);

    ASSERT_EQ(0, train());
    std::vector<OpenModel::Scored> scored = scoredByEngine(file("iris.res"), file("iris.pmml"));
    ASSERT_EQ(150u, scored.size());
    // Setosa, versicolor and virginica are all predicted again.
    std::map<std::string, int> labels;
    for (const auto& s : scored) ++labels[s.label];
    // A root alone gives one label to all flowers, so three labels show that the growth depth of 1
    // is gone.
    EXPECT_EQ(3u, labels.size());
}

TEST_F(TreeRunTest, PruneRunPrunesTheUnprunedTreeOfATreeFile) {
    ASSERT_EQ(0, train());
    // The prune option is given the name without an extension, and the tree is expected under that
    // name with .tree.
    std::filesystem::copy_file(file("iris.res"), file("iris.tree"));
    // The words are built by hand because run() would add "-par". The memory check it makes is
    // therefore repeated after the call.
    std::vector<std::string> words = {"sliq", "-prune", file("iris"), "-out", file("pruned.res")};
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    ASSERT_EQ(0, zelTreeGrowingRun(static_cast<int>(argv.size()), argv.data())) << ZELMsg::getLastMessage().c_str();
    EXPECT_EQ(base, memoryInUse());
    std::vector<IrisRow> rows = irisRows();
    std::vector<OpenModel::Scored> scored = scoredByEngine(file("pruned.res"), file("pruned.pmml"));
    ASSERT_EQ(rows.size(), scored.size());
    long errors = 0;
    for (size_t i = 0; i < rows.size(); ++i) errors += scored[i].label != rows[i].species;
    EXPECT_EQ(errors, errorsLine(readFile(file("pruned.res"))));
    EXPECT_FALSE(treeSettings().pruneMode);

    // Without "-out" there is nowhere to write.
    argv.resize(3);
    EXPECT_EQ(-2, zelTreeGrowingRun(3, argv.data()));
    EXPECT_EQ(8402, ZELMsg::getLastMessageNumber());
}

TEST_F(TreeRunTest, RegressionTreeReportsItsErrorsAndAppliesValues) {
    // petal_width predicted from the other three measurements.
    const std::string regression = "input-fields 3\nsepal_length\nsepal_width\npetal_length\n";
    const std::string features = "input-fields 4\nsepal_length\nsepal_width\npetal_length\npetal_width\n";
    ASSERT_EQ(0, run(parameters({{features, regression}, {"class-field species", "class-field petal_width"}})))
        << ZELMsg::getLastMessage().c_str();
    std::string result = readFile(file("iris.res"));
    size_t mean = result.find("        Mean Error = ");
    size_t rms = result.find("        RMS Error = ");
    ASSERT_NE(std::string::npos, mean);
    ASSERT_NE(std::string::npos, rms);
    // Leaf labels are the means of their records: the residuals sum to 0.
    EXPECT_NEAR(0.0, std::atof(result.c_str() + mean + 21), 1e-4);
    // The tree explains most of the spread of petal_width (standard
    // deviation 0.762).
    double rmsError = std::atof(result.c_str() + rms + 20);
    // atof gives 0 for text that is no number, so the lower bound also catches an unreadable
    // figure. An error below 0.4 leaves at most about 0.16 of a variance of 0.58, a little over a
    // quarter.
    EXPECT_GT(rmsError, 0.0);
    EXPECT_LT(rmsError, 0.4);

    ASSERT_EQ(0, run(edited(applicationParameters(regression), {{"class-strength-field confidence\n", ""}})))
        << ZELMsg::getLastMessage().c_str();
    std::ifstream in(file("out.dat"), std::ios::binary);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        EXPECT_EQ(33u, line.size()) << line;   // width 32 and the CR of the line end
        double value = std::atof(line.c_str());
        // In the Iris data petal_width runs from 0.1 to 2.5, and a mean of records can't leave
        // that range.
        EXPECT_GE(value, 0.1) << line;
        EXPECT_LE(value, 2.5) << line;
        ++n;
    }
    EXPECT_EQ(150, n);
}

TEST_F(TreeRunTest, GainChartsFollowTheTrainingResult) {
    ASSERT_EQ(0, run(parameters(), {"-numGainCharts", "2"}));
    // The run returns 0 and still leaves a message, so a caller can't take a message number alone
    // as failure.
    EXPECT_EQ(8620, ZELMsg::getLastMessageNumber());
    ZELArray<ZELDDataSample*> samples(nullptr, 1);
    ASSERT_EQ(0, ZELDDataSample::loadDataSamples(file("iris.res").c_str(), samples));
    ASSERT_EQ(1, samples.size());
    EXPECT_STREQ("ZEL-CLASSIFICATION-GAIN-CHART___ gain.chart", samples[0]->sampleName);
    // The array holds plain pointers and the loaded sample belongs to the caller; without this
    // delete the memory check in TearDown would fail.
    delete samples[0];
    // The sections before the sample are still readable.
    std::vector<OpenModel::Scored> scored = scoredByEngine(file("iris.res"), file("iris.pmml"));
    EXPECT_EQ(150u, scored.size());
}

}  // namespace zel_tree_run_test
