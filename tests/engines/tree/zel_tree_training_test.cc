// Growing runs driven as a user drives them: parameter file, data source,
// construction, prepareTraining and buildTree.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_option_parser.h"
#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/tree/zel_tree_training_util.h"

namespace zel_tree_training_test {

const std::vector<FlatField> irisFields = {{"sepal_length", "cont", 1, 3},
                                           {"sepal_width", "cont", 5, 7},
                                           {"petal_length", "cont", 9, 11},
                                           {"petal_width", "cont", 13, 15},
                                           {"species", "cat", 17, 31}};

std::string irisFile() { return treeDataDir() + "/iris.dat"; }

std::vector<int> countsOf(const TreeNode* node) {
    return std::vector<int>(node->counts.get(), node->counts.get() + node->classCount);
}

// Records and correctly labelled records of the leaves under node.
void leafScore(const TreeNode* node, int& records, int& correct) {
    if (node->hasChildren()) {
        leafScore(node->child(0), records, correct);
        leafScore(node->child(1), records, correct);
        return;
    }
    records += node->records;
    correct += node->counts[static_cast<int>(node->label)];
}

// The Iris tree of depth 3. Expected values from this short script over the
// repository's rows (gini, thresholds half-way between neighbouring values,
// the first of equal candidates kept, columns in field order), not from the
// code under test:
//   def gini(c): n = sum(c); return 0 if n == 0 else 1 - sum((x / n) ** 2 for x in c)
//   def best(rs):
//       for col in range(4):
//           vals = sorted(set(r[col] for r in rs))
//           for a, b in zip(vals, vals[1:]):
//               t = (a + b) / 2
//               L = [count of rows with r[col] < t per class]; R = the others
//               idx = -(sum(L) * gini(L) + sum(R) * gini(R)) / len(rs)
//               keep (idx, col, t) when idx is greater than the best so far
// It gives: root petal_length < 2.45 (index -0.33333; petal_width < 0.8
// ties it and loses as the later column), first side [50, 0, 0]; second
// side petal_width < 1.75 (index -0.11031) with leaves [0, 49, 5] and
// [0, 1, 45]; 144 of 150 records correct, accuracy 0.96.
TEST(TreeTrainingRun, IrisGrowsTheExpectedTreeOfDepthThree) {
    TrainingRun run;
    ASSERT_EQ(0, run.run(run.fixture("iris_training.par"))) << ZELMsg::getLastMessage().c_str();
    SPRINTClassifier& tree = *run.classifier;
    ASSERT_EQ(3, tree.classCount);
    ASSERT_EQ(4, tree.featureCount);
    EXPECT_EQ(150, treeSettings().trainingRecordCount);
    const TreeNode* root = tree.root.get();
    ASSERT_TRUE(root->hasChildren());
    EXPECT_STREQ("petal_length", root->split->getAttribute()->name.c_str());
    EXPECT_FLOAT_EQ(2.45f, root->split->getThreshold());
    EXPECT_EQ((std::vector<int>{50, 50, 50}), countsOf(root));
    const TreeNode* setosa = root->child(0);
    EXPECT_FALSE(setosa->hasChildren());
    EXPECT_EQ((std::vector<int>{50, 0, 0}), countsOf(setosa));
    const TreeNode* rest = root->child(1);
    ASSERT_TRUE(rest->hasChildren());
    EXPECT_STREQ("petal_width", rest->split->getAttribute()->name.c_str());
    EXPECT_FLOAT_EQ(1.75f, rest->split->getThreshold());
    EXPECT_FALSE(rest->child(0)->hasChildren());
    EXPECT_FALSE(rest->child(1)->hasChildren());
    EXPECT_EQ((std::vector<int>{0, 49, 5}), countsOf(rest->child(0)));
    EXPECT_EQ((std::vector<int>{0, 1, 45}), countsOf(rest->child(1)));
    int records = 0;
    int correct = 0;
    leafScore(root, records, correct);
    EXPECT_EQ(150, records);
    EXPECT_DOUBLE_EQ(0.96, static_cast<double>(correct) / records);
    EXPECT_EQ(4, tree.run().runPhase);
    EXPECT_EQ(nullptr, root->splitSearch);
}

TEST(TreeTrainingRun, SampleFractionLoadsTheRecordsWhoseDrawIsWithinIt) {
    // Without sampling every record is loaded.
    {
        TrainingRun run;
        ASSERT_EQ(0, run.run(run.flatSource(irisFile(), irisFields) + treeTail(1)));
        EXPECT_EQ(150, run.classifier->root->records);
    }
    // With 0.2 exactly the records whose draw from seed 1 is <= 0.2: the
    // generator seed = seed × 1103515245 + 12345 (32 bits), draw = (seed with
    // its top bit cleared) / 2^31, one draw per record.
    TrainingRun run;
    treeSettings().sampling = true;
    treeSettings().sampleFraction = 0.2f;
    std::vector<int> expected(3, 0);
    uint32_t seed = 1;
    for (int i = 0; i < 150; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double draw = static_cast<double>(seed & 0x7fffffffu) / 2147483648.0;
        if (draw <= static_cast<double>(0.2f)) ++expected[i / 50];
    }
    setRandomSeed(1);
    ASSERT_EQ(0, run.run(run.flatSource(irisFile(), irisFields) + treeTail(1)));
    EXPECT_EQ(expected, countsOf(run.classifier->root.get()));
    EXPECT_EQ(expected[0] + expected[1] + expected[2], treeSettings().trainingRecordCount);
}

TEST(TreeTrainingRun, LoadingFailuresStopTheRun) {
    const std::vector<FlatField> fields = {{"x", "cont", 1, 3}, {"y", "cat", 5, 7}};
    struct Case {
        const char* name;
        const char* data;
        long message;
        const char* arg1;
    } cases[] = {
        // Every record lacks its class: none is loaded.
        {"no record", "1.0\n2.0\n", 8454, ""},
        {"one class", "1.0 aa\n2.0 aa\n3.0 aa\n", 8452, "aa"},
    };
    for (const Case& c : cases) {
        TrainingRun run;
        run.writeData("data.txt", c.data);
        EXPECT_EQ(-2, run.run(run.flatSource(run.dir() + "/data.txt", fields) + treeTail())) << c.name;
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber()) << c.name;
        EXPECT_STREQ(c.arg1, ZELMsg::getLastMessageArg1().c_str()) << c.name;
        if (c.message == 8452) {
            EXPECT_STREQ("2", ZELMsg::getLastMessageArg2().c_str());
        }
    }
}

TEST(TreeTrainingRun, MissingValueVariablesDecideWhatLoadingKeeps) {
    // The second record has no x: it counts as 0 unless ZEL_MISS_VAL_X_ROW
    // rejects it; ZEL_MISS_VAL_X_COL keeps it.
    const std::vector<FlatField> fields = {{"x", "cont", 1, 3}, {"y", "cat", 5, 7}};
    const char* data = "1.0 aa\n    bb\n3.0 aa\n4.0 bb\n";
    struct Case {
        const char* row;
        const char* column;
        int loaded;
    } cases[] = {{nullptr, nullptr, 4}, {"1", nullptr, 3}, {nullptr, "1", 4}};
    for (const Case& c : cases) {
        EnvGuard row("ZEL_MISS_VAL_X_ROW", c.row);
        EnvGuard column("ZEL_MISS_VAL_X_COL", c.column);
        TrainingRun run;
        run.writeData("data.txt", data);
        ASSERT_EQ(0, run.run(run.flatSource(run.dir() + "/data.txt", fields) + treeTail()));
        EXPECT_EQ(c.loaded, run.classifier->root->records) << (c.row ? "row" : c.column ? "column" : "none");
        const TreeAttribute* x = run.classifier->attributes[0];
        EXPECT_EQ(c.loaded == 4 ? 0.0 : 1.0, x->minimum);
    }
}

TEST(TreeTrainingRun, ExhaustedBudgetStopsLoadingWith8505) {
    // Lists on disk cost their path buffers only; the budget then leaves not
    // one record for the buffer. The stopped run leaves no file and no byte.
    TrainingRun run;
    treeSettings().onDisk = true;
    ASSERT_EQ(0, run.read(run.flatSource(irisFile(), irisFields) + treeTail()));
    ASSERT_EQ(0, run.construct());
    treeSettings().memory.memoryLimit = memoryInUse() + 4 * 4000;
    EXPECT_EQ(-2, run.grow());
    EXPECT_EQ(8505, ZELMsg::getLastMessageNumber());
}

TEST(TreeTrainingRun, GrowthSizeAndDepthBoundTheTree) {
    struct Case {
        const char* options;
        int depth;
        int minRecords;
        int nodes;
    } cases[] = {
        {"growth size 200", 0, 200, 1},   // fewer records than the growth size
        {"growth depth 1", 1, 0, 1},
        {"growth depth 2", 2, 0, 3},
    };
    for (const Case& c : cases) {
        TrainingRun run;
        ASSERT_EQ(0, run.run(run.flatSource(irisFile(), irisFields) + treeTail(c.depth, c.minRecords))) << c.options;
        EXPECT_EQ(c.nodes, run.classifier->root->nodeCount()) << c.options;
    }
}

TEST(TreeTrainingRun, ErrorWeightsSetTheNamedCostsOrStopWith8671) {
    // A value mapping (true class, predicted class) -> weight. Two named
    // costs, 2 and 8, the other four off the diagonal 1: normalisation
    // divides by their geometric mean 16^(1/6).
    auto mapping = [](const std::string& name, const std::string& weight) {
        return "value-mappings 1\n" + name +
               "\ndatatype MATRIX\n3 3 0\nIris-setosa\nIris-versicolor\n2\nIris-versicolor\nIris-virginica\n" +
               weight + "\nIris-virginica\nno-such-class\n5\ndatafields 3\ntruth\ncat single 1\npredicted\n"
               "cat single 2\nweight\ncat single 3\ncomputed-fields 0\nrecord-filter-disjunctions 0\n"
               "argument-fields 2\ntruth\npredicted\nvalue-field\nweight\n";
    };
    {
        TrainingRun run;
        ASSERT_EQ(0, run.run(run.flatSource(irisFile(), irisFields, mapping("ew-good", "8")) +
                             "error-weight-vmp ew-good\n" + treeTail(2)));
        const Matrix& cost = *run.classifier->costMatrix;
        const double factor = std::pow(16.0, -1.0 / 6.0);
        EXPECT_NEAR(2.0 * factor, cost.element(0, 1), 1e-12);
        EXPECT_NEAR(8.0 * factor, cost.element(1, 2), 1e-12);
        EXPECT_NEAR(factor, cost.element(2, 0), 1e-12);
        EXPECT_EQ(0.0, cost.element(1, 1));
    }
    for (const char* weight : {"-1", "abc", "nan"}) {
        TrainingRun run;
        const std::string name = std::string("ew-bad-") + (weight[0] == '-' ? "neg" : weight);
        EXPECT_EQ(-2, run.run(run.flatSource(irisFile(), irisFields, mapping(name, weight)) + "error-weight-vmp " +
                              name + "\n" + treeTail()))
            << weight;
        EXPECT_EQ(8671, ZELMsg::getLastMessageNumber()) << weight;
        EXPECT_STREQ("Iris-versicolor", ZELMsg::getLastMessageArg1().c_str());
        EXPECT_STREQ("Iris-virginica", ZELMsg::getLastMessageArg2().c_str());
        EXPECT_STREQ(weight, ZELMsg::getLastMessageArg3().c_str());
    }
    ZELClassificationParameters::pcvErrorWeightVmp = nullptr;
}

// A classifier with a root of these class counts and unit costs.
struct CostFixture {
    explicit CostFixture(const std::vector<int>& counts) : classifier(true) {
        classifier.classCount = static_cast<int>(counts.size());
        classifier.root = std::make_unique<TreeNode>(classifier.classCount, 0);
        for (size_t c = 0; c < counts.size(); ++c) classifier.root->counts[c] = counts[c];
        classifier.initCostMatrix();
    }
    SPRINTClassifier classifier;
};

TEST(TreeTrainingCosts, SkewedDataWeightsByClassFrequencyThenNormalises) {
    ZELClassificationParameters::pcvErrorWeightVmp = nullptr;
    EnvGuard skewed("ZEL_SKEWED_DATA", "1");
    CostFixture f({90, 10});
    f.classifier.prepareCosts();
    // cost(1, 0) becomes 9, cost(0, 1) stays 1; both are divided by 3.
    EXPECT_DOUBLE_EQ(3.0, f.classifier.costMatrix->element(1, 0));
    EXPECT_DOUBLE_EQ(1.0 / 3.0, f.classifier.costMatrix->element(0, 1));
    EXPECT_EQ(0.0, f.classifier.costMatrix->element(0, 0));
}

TEST(TreeTrainingCosts, NormalisationOfManyClassesStaysFinite) {
    // 40 classes with costs 1e10: the product of the 1560 costs overflows a
    // double, their geometric mean does not.
    ZELClassificationParameters::pcvErrorWeightVmp = nullptr;
    EnvGuard skewed("ZEL_SKEWED_DATA", nullptr);
    CostFixture f(std::vector<int>(40, 1));
    Matrix& cost = *f.classifier.costMatrix;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            if (i != j) cost.element(i, j) = i < j ? 1e10 : 4e10;
    f.classifier.prepareCosts();
    // Geometric mean 2e10: the costs become 0.5 and 2.
    EXPECT_NEAR(0.5, cost.element(0, 2), 1e-9);
    EXPECT_NEAR(2.0, cost.element(2, 0), 1e-9);
}

TEST(TreeTrainingSplit, EveryRecordToOneChildNeedsNoProbe) {
    TreeOptionsGuard options;
    treeSettings().onDisk = false;
    {
        SPRINTClassifier classifier(true);
        TreeAttribute& x = *classifier.addAttribute(std::make_unique<TreeAttribute>(ZELString("x"), FEATURE_CONTINUOUS));
        classifier.addAttribute(std::make_unique<TreeAttribute>(ZELString("z"), FEATURE_CONTINUOUS));
        classifier.featureCount = 2;
        classifier.classCount = 2;
        auto build = [&](int leftCount) {
            auto node = std::make_unique<TreeNode>(2, 2);
            node->records = 3;
            node->split = std::make_unique<SplitCondition>(&x, 10.0f, 0.0);
            node->expand();
            auto core = std::make_unique<SPRINTCore>(node.get(), 2);
            core->leftCount = leftCount;
            core->ownsLists = true;
            core->lists[1] = new AttributeList(3, 1, false);
            for (int i = 0; i < 3; ++i) core->lists[1]->append(AttributeListEntry{static_cast<float>(i), i, 0.0f});
            node->splitSearch = std::move(core);
            EXPECT_EQ(2, classifier.prepareChildren(node.get()));
            return node;
        };
        // All three records go to the first child; no probe is given or asked.
        auto all = build(3);
        classifier.splitOtherLists(all.get(), nullptr);
        EXPECT_TRUE(classifier.run().growthFailure.empty());
        auto* first = dynamic_cast<SPRINTCore*>(all->child(0)->splitSearch.get());
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, first->lists[1]);
        EXPECT_EQ(3, first->lists[1]->length());
        // A real division without a probe: the lookup names no child, and the
        // node is truncated.
        auto divided = build(1);
        classifier.splitOtherLists(divided.get(), nullptr);
        EXPECT_EQ("splitOtherLists", classifier.run().growthFailure);
        EXPECT_FALSE(divided->hasChildren());
    }
    // The nodes and lists give their entries back to the pool as they go:
    // emptied after them, the pool leaves the memory account as it was.
    entryPool().releaseAll();
}

TEST(TreeKernelParameters, MemorySizeAndTreeParametersBecomeOptions) {
    TreeOptionsGuard options;
    const long savedSize = ZELMiningParameters::cvMemorySize;
    const double savedPurity = ZELTreeClassifParameters::cvPurity;
    struct Case {
        long size;
        int64_t limit;
    } cases[] = {{0, 67108864}, {100, 104857600}, {2048, int64_t{2147483648}}, {5000, int64_t{5000} << 20}};
    for (const Case& c : cases) {
        ZELMiningParameters::cvMemorySize = c.size;
        applyMiningParameters();
        EXPECT_EQ(c.limit, treeSettings().memory.memoryLimit.load()) << c.size;
    }
    ZELTreeClassifParameters::cvPurity = 80;
    applyMiningParameters();
    EXPECT_FLOAT_EQ(0.8f, treeSettings().growthPurity);
    ZELMiningParameters::cvMemorySize = savedSize;
    ZELTreeClassifParameters::cvPurity = savedPurity;
}

TEST(TreeKernelParameters, AttributeWeightsFollowTheInputFieldNames) {
    TrainingRun run;
    ASSERT_EQ(0, run.read(run.flatSource(irisFile(), irisFields) + treeTail(0, 0, "4 1 0.5 2 1")));
    ASSERT_EQ(0, run.construct());
    const auto& attributes = run.classifier->attributes;
    EXPECT_FLOAT_EQ(0.5f, attributes[1]->weight);
    EXPECT_STREQ("sepal_width", attributes[1]->name.c_str());
    EXPECT_FLOAT_EQ(2.0f, attributes[2]->weight);
    EXPECT_FLOAT_EQ(1.0f, attributes[0]->weight);
    for (const char* name : {"sepal_length", "sepal_width", "petal_length", "petal_width"}) setFeatureWeight(name, 1.0f);
}


TEST(TreeTrainingRun, FailedGrowthStepIsReportedAndNotASuccess) {
    // A list that lost entries ends before its node's record count: the scan
    // writes its text, the tree stays as grown, and the run reports 8670
    // naming the step with status 1.
    TrainingRun run;
    ASSERT_EQ(0, run.read(run.flatSource(irisFile(), irisFields) + treeTail(3)));
    ASSERT_EQ(0, run.construct());
    SPRINTClassifier& tree = *run.classifier;
    short built = 0;
    const char* args[] = {"sliq", "run.par", nullptr};
    EXPECT_EQ(1, stopStatusOf([&] {
                  (void)tree.prepareTraining();
                  tree.attributeLists[1]->truncate(5);
                  built = tree.buildTree(2, args);
              }));
    EXPECT_EQ(1, built);
    EXPECT_EQ(8670, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("scanAttribute", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_EQ("scanAttribute", tree.run().growthFailure);
    ASSERT_TRUE(tree.root->hasChildren());
    EXPECT_EQ(150, tree.root->records);
}


TEST(TreeTrainingRun, NumericClassFieldGrowsARegressionTree) {
    // Petal width from the other measurements and the species; the root
    // holds all 150 records and their sum (179.8 cm in the repository's
    // copy); every split divides the sum among its children.
    const std::vector<FlatField> fields = {{"sepal_length", "cont", 1, 3},
                                           {"sepal_width", "cont", 5, 7},
                                           {"petal_length", "cont", 9, 11},
                                           {"species", "cat", 17, 31},
                                           {"petal_width", "cont", 13, 15}};
    TrainingRun run;
    ASSERT_EQ(0, run.run(run.flatSource(irisFile(), fields) + treeTail(3)));
    const SPRINTClassifier& tree = *run.classifier;
    EXPECT_FALSE(tree.classificationTree);
    EXPECT_EQ(1, tree.classCount);
    const TreeNode* root = tree.root.get();
    EXPECT_EQ(150, root->records);
    EXPECT_NEAR(179.8, root->sum, 1e-3);
    ASSERT_TRUE(root->hasChildren());
    EXPECT_EQ(150, root->child(0)->records + root->child(1)->records);
    EXPECT_NEAR(root->sum, root->child(0)->sum + root->child(1)->sum, 1e-3);
    EXPECT_NEAR(root->sum / 150.0, root->label, 1e-4);
    // Unified, depth-first growth on shared lists gives the same tree.
    const std::string grown = run.tree();
    TrainingRun other;
    treeSettings().unified = true;
    treeSettings().depthFirst = true;
    treeSettings().onDisk = true;
    ASSERT_EQ(0, other.run(other.flatSource(irisFile(), fields) + treeTail(3)));
    EXPECT_EQ(grown, other.tree());
}


TEST(TreeTrainingRun, SetUpFailuresOfTheParameterRunStopIt) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        long message;
    } cases[] = {
        {"class field not in the source", "class-field species", "class-field colour", 8450},
        {"test run without a tree section", "use-mode training", "use-mode test", 8403},
        {"application without a tree section", "use-mode training", "use-mode application", 8403},
    };
    for (const Case& c : cases) {
        TrainingRun run;
        run.writeData("run.res", "ZELSLIQLABEL___ tree-stats\r\n");
        std::string text = replaceEvery(run.flatSource(irisFile(), irisFields) + treeTail(), c.from, c.to);
        if (std::string(c.to) == "use-mode application") text = replaceEvery(text, "class-field species\n", "");
        ASSERT_EQ(0, run.read(text)) << c.name;
        EXPECT_EQ(-2, run.construct()) << c.name;
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber()) << c.name;
        if (c.message == 8403) {
            EXPECT_STREQ("ZELSLIQLABEL___ unpruned.tree", ZELMsg::getLastMessageArg1().c_str()) << c.name;
            EXPECT_EQ(run.dir() + "/run.res", ZELMsg::getLastMessageArg2().c_str()) << c.name;
        }
    }
    // A tree type outside 0 and 1 (the reader gives only those).
    TrainingRun run;
    ASSERT_EQ(0, run.read(run.flatSource(irisFile(), irisFields) + treeTail()));
    const ZEL_TreeType savedType = ZELTreeClassifParameters::cvTreeType;
    ZELTreeClassifParameters::cvTreeType = static_cast<ZEL_TreeType>(2);
    EXPECT_EQ(-2, run.construct());
    EXPECT_EQ(8409, ZELMsg::getLastMessageNumber());
    ZELTreeClassifParameters::cvTreeType = savedType;
}

TEST(TreeTrainingRun, TestRunFindsItsTreeSectionAndGrowsNothing) {
    TrainingRun run;
    run.writeData("run.res", "\r\nZELSLIQLABEL___ unpruned.tree\r\nCommand Line: sliq\r\n");
    ASSERT_EQ(0, run.read(replaceEvery(run.flatSource(irisFile(), irisFields) + treeTail(), "use-mode training",
                                       "use-mode test")));
    ASSERT_EQ(0, run.construct());
    TreeTrainingRun& set = run.classifier->run();
    EXPECT_TRUE(set.testMode);
    EXPECT_TRUE(set.applyMode);
    EXPECT_FALSE(set.training);
    EXPECT_EQ(5, run.classifier->attributes.size());
    EXPECT_EQ(FEATURE_CLASSIFICATION, run.classifier->attributes[4]->featureType);
    std::string next;
    std::getline(set.resultInput, next);
    EXPECT_EQ("Command Line: sliq\r", next);
    EXPECT_EQ(1, run.classifier->prepareTraining());
    EXPECT_EQ(nullptr, run.classifier->root);
}

TEST(TreeTrainingRun, ConsoleOutputOpensTheResultFileOfATrainingRunOnly) {
    // A test run reads its tree from the result file: opening it for output
    // there would empty it.
    const std::string old = "\r\nZELSLIQLABEL___ unpruned.tree\r\nCommand Line: sliq\r\n";
    const struct {
        const char* useMode;
        bool console;
        bool opened;
    } cases[] = {{"use-mode training", true, true}, {"use-mode training", false, false},
                 {"use-mode test", true, false}};
    TreeSettings& s = treeSettings();
    const bool saved = s.consoleOutput;
    for (const auto& c : cases) {
        TrainingRun run;
        s.consoleOutput = c.console;
        run.writeData("run.res", old);
        ASSERT_EQ(0, run.read(replaceEvery(run.flatSource(irisFile(), irisFields) + treeTail(), "use-mode training",
                                           c.useMode)));
        ASSERT_EQ(0, run.construct()) << c.useMode << c.console;
        TreeTrainingRun& set = run.classifier->run();
        EXPECT_EQ(c.opened, set.resultOutput != nullptr) << c.useMode << c.console;
        EXPECT_EQ(c.opened ? "" : old, readFile(run.dir() + "/run.res")) << c.useMode << c.console;
    }
    // A result file that cannot be made: 8402 (path, "2") and a stop.
    {
        TrainingRun run;
        s.consoleOutput = true;
        ASSERT_EQ(0, run.read(replaceEvery(run.flatSource(irisFile(), irisFields) + treeTail(),
                                           "result-file " + run.dir() + "/run.res",
                                           "result-file " + run.dir() + "/none/run.res")));
        EXPECT_EQ(-2, run.construct());
        EXPECT_EQ(8402, ZELMsg::getLastMessageNumber());
        EXPECT_EQ(run.dir() + "/none/run.res", ZELMsg::getLastMessageArg1().c_str());
        EXPECT_STREQ("2", ZELMsg::getLastMessageArg2().c_str());
    }
    s.consoleOutput = saved;
}

}  // namespace zel_tree_training_test
