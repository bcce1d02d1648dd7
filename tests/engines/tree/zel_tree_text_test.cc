
/*
 * Checks the text form of decision trees in both directions: nodes written as blocks or rules,
 * blocks parsed back into nodes, and the complete tree section with its header. Most tests build a
 * small tree from a TestModel, turn it into a string through blockOf or rulesOf, and either
 * compare the exact bytes or pass the string to readBlocks and inspect the copy. Malformed text
 * must end in a TreeStop with status -2 and a specific message number. The fixture compares the
 * tree memory account before and after each test, so nodes left behind by a stopped read also
 * count as a failure.
 */
#include <functional>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_section.h"
#include "engines/tree/zel_tree_text.h"
#include "kernel/results/zel_result.h"
#include "tests/engines/tree/zel_tree_test_model.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/engines/tree/zel_tree_small_stack.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_text_test {

class TreeTextTest : public ::testing::Test {
protected:
    void SetUp() override { base = memoryInUse(); }
    void TearDown() override { EXPECT_EQ(base, memoryInUse()); }
    int64_t base = 0;
};

// The mode reaches the writer unchanged: 0 writes the per-class distribution, 2 leaves it out. A
// text must be read back with the mode it was written in, because the reader expects the same
// fields.
std::string blockOf(const TestModel& model, const TreeNode& node, int mode) {
    std::ostringstream out;
    node.writeTree(model.classifier->attributes, mode, out);
    return out.str();
}

std::string rulesOf(const TestModel& model, const TreeNode& node) {
    std::ostringstream out;
    node.writeRules(model.classifier->attributes, out);
    return out.str();
}

// The root starts as an empty node and readText fills it and its descendants. If the text is
// malformed, readText throws TreeStop, and unwinding frees the partly built tree through the
// unique_ptr.
std::unique_ptr<TreeNode> readBlocks(const TestModel& model, const std::string& text, int mode, bool apply) {
    auto root = std::make_unique<TreeNode>(model.classifier->classCount, 2);
    std::istringstream in(text);
    root->readText(in, model.classifier->attributes, mode, apply);
    return root;
}

// A tree with both split kinds: AGE < 40 first, then COLOR in { red }.
std::unique_ptr<TreeNode> mixedTree(const TestModel& model, float threshold = 40.0f) {
    auto root = model.byAge(threshold, model.leaf({5, 1, 0}, 0.0f),
                            model.byColor({0, 2}, model.leaf({0, 4, 0}, 1.0f), model.leaf({1, 0, 2}, 2.0f)));
    // The writer prints counts, while the leaf values were given as distribution, so they are
    // copied over. The two inner nodes get their real counts further down.
    for (TreeNode* node : {root.get(), root->child(0), root->child(1), root->child(1)->child(0),
                           root->child(1)->child(1)}) {
        node->records = 0;
        for (int i = 0; i < 3; ++i) node->counts[i] = node->distribution[i];
    }
    // Records must agree with the class counts: 5+1+0 = 6, 0+4+0 = 4 and 1+0+2 = 3. The inner
    // nodes then hold 4+3 = 7 and 6+7 = 13.
    root->child(0)->records = 6;
    root->child(1)->child(0)->records = 4;
    root->child(1)->child(1)->records = 3;
    root->child(1)->records = 7;
    root->records = 13;
    for (int i = 0; i < 3; ++i) {
        // The inner child must be summed before the root, which reads its result: [0,4,0] +
        // [1,0,2] = [1,4,2], then [5,1,0] + [1,4,2] = [6,5,2].
        root->child(1)->counts[i] = root->child(1)->child(0)->counts[i] + root->child(1)->child(1)->counts[i];
        root->counts[i] = root->child(0)->counts[i] + root->child(1)->counts[i];
    }
    return root;
}

// A locale whose numbers group digits and use a comma, to show that the
// writers use the classic locale whatever the stream carries.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3 means groups of three digits, so a number that followed this locale would
    // come out as 1.234,5 instead of 1234.5.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(TreeTextTest, NodeBlocksHaveTheirExactText) {
    TestModel regression(false);
    auto target = regression.leaf({4}, 2.5f);
    target->records = 4;
    target->sum = 10;
    target->sumOfSquares = 26;
    // 2.5² × 4 + 26 - 2 × 2.5 × 10 = 1
    EXPECT_EQ("2.5\r\npoints 4 error 1 sum 10 sqSum 26 children 0 \r\n", blockOf(regression, *target, 0));

    TestModel model;
    auto leaf = model.leaf({0, 0, 0}, 1.0f);
    // The error is the number of records outside the labelled class: label 1 is B with 3 of 5
    // records, which leaves 2.
    leaf->records = 5;
    leaf->counts[0] = 1;
    leaf->counts[1] = 3;
    leaf->counts[2] = 1;
    EXPECT_EQ("B\r\npoints 5 error 2 distribution 1 3 1  children 0 \r\n", blockOf(model, *leaf, 0));
    EXPECT_EQ("B\r\npoints 5 error 2 children 0 \r\n", blockOf(model, *leaf, 2));

    // Blocks come in preorder, each node before its first and then its second child. Both inner
    // nodes carry label A, so their errors are 13 - 6 = 7 and 7 - 1 = 6. The set split prints the
    // number of its values and then their names, here red and blue for codes 0 and 2.
    EXPECT_EQ("A\r\npoints 13 error 7 distribution 6 5 2  children 2 test \r\nAGE\r\n < 40\r\n"
              "A\r\npoints 6 error 1 distribution 5 1 0  children 0 \r\n"
              "A\r\npoints 7 error 6 distribution 1 4 2  children 2 test \r\nCOLOR\r\n in 2\r\nred\r\nblue\r\n"
              "B\r\npoints 4 error 0 distribution 0 4 0  children 0 \r\n"
              "C\r\npoints 3 error 1 distribution 1 0 2  children 0 \r\n",
              blockOf(model, *mixedTree(model), 0));
}

TEST_F(TreeTextTest, NumbersAreWrittenInTheClassicLocale) {
    TestModel model(false);
    auto node = model.byAge(1234.5f, model.leaf({1}, 1500.25f), model.leaf({1}, 2.0f));
    node->label = 1234.5f;
    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it with its last copy, so the plain new
    // needs no matching delete.
    std::locale comma(std::locale::classic(), new CommaNumbers);
    out.imbue(comma);
    node->writeTree(model.classifier->attributes, 0, out);
    // Position 0 means that the text starts with this block; both the label and the threshold
    // would show a grouped number.
    EXPECT_EQ(0u, out.str().find("1234.5\r\npoints 0 error 0 sum 0 sqSum 0 children 2 test \r\nAGE\r\n < 1234.5\r\n"))
        << out.str();
    EXPECT_EQ(comma, out.getloc());  // the stream's own locale is put back
}

TEST_F(TreeTextTest, PrunedMarkedSubtreesAreLeftOut) {
    TestModel model;
    auto root = mixedTree(model);
    // Only the four-record leaf is marked. Its sibling under the same split must still be written.
    root->child(1)->child(0)->pruneMark = 1;
    std::string text = blockOf(model, *root, 2);
    EXPECT_EQ(std::string::npos, text.find("B\r\npoints 4"));
    EXPECT_NE(std::string::npos, text.find("C\r\npoints 3"));
}

TEST_F(TreeTextTest, TreePrunedWithMarksAndThenWrittenReadsBackWhole) {
    // Pruning applies its marks (cuts the subtree, makes the node a leaf)
    // before a tree is written; the written tree then reads back whole.
    TestModel model;
    auto root = mixedTree(model);
    root->child(1)->child(1)->pruneMark = 1;
    // The children go first, then the node becomes a leaf. What remains is the root, its first
    // child and the former COLOR node, hence the 3 nodes expected below.
    root->child(1)->deleteChildren();
    root->child(1)->makeLeaf();
    std::string text = blockOf(model, *root, 0);
    auto copy = readBlocks(model, text, 0, false);
    EXPECT_EQ(3, copy->nodeCount());
    EXPECT_EQ(text, blockOf(model, *copy, 0));
}

TEST_F(TreeTextTest, BlocksReadBackIntoTheSameTree) {
    TestModel model;
    // This threshold needs eight significant digits. At a stream's default precision of six it
    // would be written as 1.23457e+06 and read back as 1234570.
    auto root = mixedTree(model, 1234567.5f);
    std::ostringstream out;
    out.precision(9);  // as after the statistics section
    root->writeTree(model.classifier->attributes, 0, out);
    auto copy = readBlocks(model, out.str(), 0, false);
    EXPECT_FLOAT_EQ(1234567.5f, copy->split->getThreshold());
    EXPECT_EQ(5, copy->nodeCount());
    EXPECT_EQ(7, copy->child(1)->records);
    // The block holds one list of class numbers, and a plain mode 0 read puts it into both counts
    // and distribution.
    EXPECT_EQ(4, copy->child(1)->child(0)->counts[1]);
    EXPECT_EQ(4, copy->child(1)->child(0)->distribution[1]);
    EXPECT_TRUE(copy->child(1)->split->getSet()->equals(Set(2, std::vector<int>{0, 2}.data())));
    EXPECT_EQ(0, copy->child(0)->childCount);
    std::ostringstream again;
    // The second stream needs the same precision as the first, or the texts could differ although
    // the trees are equal.
    again.precision(9);
    copy->writeTree(model.classifier->attributes, 0, again);
    EXPECT_EQ(out.str(), again.str());

    TestModel regression(false);
    // These values are exact in binary and short in decimal, so the default precision of blockOf
    // loses nothing.
    auto target = regression.byAge(20.5f, regression.leaf({2}, 0.125f), regression.leaf({3}, -7.0f));
    target->child(0)->sum = 0.25;
    target->child(1)->sumOfSquares = 147;
    std::string text = blockOf(regression, *target, 0);
    auto targetCopy = readBlocks(regression, text, 0, false);
    EXPECT_FLOAT_EQ(-7.0f, targetCopy->child(1)->label);
    EXPECT_EQ(147.0, targetCopy->child(1)->sumOfSquares);
    EXPECT_EQ(text, blockOf(regression, *targetCopy, 0));
}

TEST_F(TreeTextTest, ModeTwoAndTheApplyFlagDecideWhichCountsAreKept) {
    TestModel model;
    auto root = mixedTree(model);
    // Mode 2 text has no class numbers to restore: the record total survives, but counts and
    // distribution stay 0.
    auto modeTwo = readBlocks(model, blockOf(model, *root, 2), 2, false);
    EXPECT_EQ(6, modeTwo->child(0)->records);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, modeTwo->child(0)->counts[i]);
        EXPECT_EQ(0, modeTwo->child(0)->distribution[i]);
    }

    // With the apply flag the records and counts start at 0, while the numbers from the file
    // remain in distribution. seen[2] is 1 even though this leaf has no record of class C.
    auto applied = readBlocks(model, blockOf(model, *root, 0), 0, true);
    EXPECT_EQ(0, applied->records);
    EXPECT_EQ(0, applied->child(0)->records);
    EXPECT_EQ(0, applied->child(0)->counts[0]);
    EXPECT_EQ(5, applied->child(0)->distribution[0]);
    EXPECT_EQ(1, applied->child(0)->distribution[1]);
    EXPECT_EQ(1, applied->child(0)->seen[2]);

    TestModel regression(false);
    auto target = regression.leaf({4}, 2.5f);
    target->records = 4;
    target->sum = 10;
    // For a regression tree the label is what must survive an apply read; records and sum are
    // reset.
    auto appliedTarget = readBlocks(regression, blockOf(regression, *target, 0), 0, true);
    EXPECT_EQ(0, appliedTarget->records);
    EXPECT_EQ(0.0, appliedTarget->sum);
    EXPECT_FLOAT_EQ(2.5f, appliedTarget->label);
}

TEST_F(TreeTextTest, RulesListTheSplitsFromTheRootDown) {
    TestModel model;
    // Each leaf gives one rule that repeats the conditions on its path. The second child negates
    // the test, so < becomes >= and in becomes not in.
    auto root = model.byAge(40, model.leaf({1, 0, 0}, 0.0f),
                            model.byColor({0}, model.leaf({0, 1, 0}, 1.0f), model.leaf({0, 0, 1}, 2.0f)));
    EXPECT_EQ("\tIf ( AGE: < 40 )\r\n\tthen A\r\n\r\n"
              "\tIf ( AGE: >= 40 )\r\n\tand ( COLOR: in  [ red ] )\r\n\tthen B\r\n\r\n"
              "\tIf ( AGE: >= 40 )\r\n\tand ( COLOR: not in  [ red ] )\r\n\tthen C\r\n\r\n",
              rulesOf(model, *root));
    // A root without a split has no condition to list, so only its label is written.
    EXPECT_EQ("\tlabel = B\r\n\r\n", rulesOf(model, *model.leaf({0, 1, 0}, 1.0f)));
    TestModel regression(false);
    EXPECT_EQ("\tlabel = 2.5\r\n\r\n", rulesOf(regression, *regression.leaf({1}, 2.5f)));
}

TEST_F(TreeTextTest, TruncatedOrMalformedBlocksStopTheRead) {
    TestModel model;
    std::string full = blockOf(model, *mixedTree(model), 0);
    // Cuts the text just before the first occurrence of the marker, so the marked item is the
    // first one absent.
    auto upTo = [&](const char* marker) { return full.substr(0, full.find(marker)); };
    // The step is the part of a block where reading fails: 1 label, 2 points line, 3 attribute
    // name, 4 test, 5 set values. Cutting before the block of a child gives 1 again, since that
    // child's label is absent. The test must also suit the attribute, so a set test on AGE or a
    // threshold on COLOR fails at 4, as does 1e300, which exceeds a float. Strings with a zero
    // byte are given their length explicitly, because construction from a plain literal would end
    // at that byte.
    struct Case { std::string text; const char* step; } cases[] = {
        {"", "1"},
        {"A\r\n", "2"},
        {upTo("AGE\r\n"), "3"},
        {upTo(" < 40"), "4"},
        {upTo("blue"), "5"},
        {upTo("B\r\npoints 4"), "1"},
        {"A\r\npoints 13 error 7 distribution 6 4  children 0 \r\n", "2"},          // a count short
        {"A\r\npoints 13 error 7 distribution 6 4 3000000000  children 0 \r\n", "2"},  // beyond int
        {"A\r\npoints -1 error 7 distribution 6 4 3  children 0 \r\n", "2"},
        {"A\r\npoints 13 error 7 distribution 6 4 3 \r\n", "2"},                     // no children
        {"A\r\npoints 1 error 0 distribution 1 0 0  children 2 test \r\nAGE\r\n < x\r\n", "4"},
        {"A\r\npoints 1 error 0 distribution 1 0 0  children 2 test \r\nAGE\r\n < 1e300\r\n", "4"},
        {"A\r\npoints 1 error 0 distribution 1 0 0  children 2 test \r\nAGE\r\n in 1\r\nred\r\n", "4"},
        {"A\r\npoints 1 error 0 distribution 1 0 0  children 2 test \r\nCOLOR\r\n < 1\r\n", "4"},
        // A zero byte cannot be written back: the class would differ on a round trip.
        {std::string("A\0B\r\npoints 1 error 0 distribution 1 0 0  children 0 \r\n", 55), "1"},
        {std::string("A\r\npoints 1 error 0 distribution 1 0 0  children 2 test \r\nCOLOR\r\n in 1\r\nr\0d\r\n", 77), "5"},
    };
    for (const auto& c : cases) {
        MessageLog log;
        // stopStatusOf returns 1 when nothing is thrown, so a text that is wrongly accepted fails
        // here too.
        EXPECT_EQ(-2, stopStatusOf([&] { readBlocks(model, c.text, 0, false); })) << c.text;
        EXPECT_EQ((std::vector<long>{8404}), log.takeNumbers()) << c.text;
        EXPECT_EQ(ZELString(c.step), ZELMsg::getLastMessageArg1()) << c.text;
    }

    TestModel regression(false);
    MessageLog log;
    // 1e999 is beyond even a double, and the next text lacks the sqSum field. Both stops must
    // report 8404, so the log holds it twice.
    EXPECT_EQ(-2, stopStatusOf([&] { readBlocks(regression, "1e999\r\n", 0, false); }));
    EXPECT_EQ(-2, stopStatusOf([&] { readBlocks(regression, "1\r\npoints 1 error 0 sum 1 children 0 \r\n", 0, false); }));
    EXPECT_EQ((std::vector<long>{8404, 8404}), log.takeNumbers());
}

TEST_F(TreeTextTest, UnknownAttributeStopsWith8405) {
    TestModel model;
    MessageLog log;
    EXPECT_EQ(-2, stopStatusOf([&] {
                  // HEIGHT is not an attribute of the model. The block is well formed up to that
                  // name, so the stop has its own number instead of 8404.
                  readBlocks(model, "A\r\npoints 1 error 0 distribution 1 0 0  children 2 test \r\nHEIGHT\r\n < 1\r\n",
                             0, false);
              }));
    EXPECT_EQ((std::vector<long>{8405}), log.takeNumbers());
    EXPECT_EQ(ZELString("HEIGHT"), ZELMsg::getLastMessageArg1());
    EXPECT_EQ(ZELString("2"), ZELMsg::getLastMessageArg2());
}

TEST_F(TreeTextTest, DeepFileStopsAtTheLevelLimitOnASmallStack) {
    TestModel model;
    const int levels = 5000;
    std::string text;
    const std::string internal = "A\r\npoints 1 error 0 distribution 1 0 0  children 2 test \r\nAGE\r\n < 1\r\n";
    const std::string leaf = "A\r\npoints 1 error 0 distribution 1 0 0  children 0 \r\n";
    text.reserve((internal.size() + 2 * leaf.size()) * levels);
    for (int i = 0; i < levels; ++i) text += internal;
    // In preorder every inner node is the first child of the one before it, and the leaves follow.
    // A binary tree with 5000 inner nodes has 5001 leaves, hence the <=. The text is therefore
    // complete, and only its depth can stop the read.
    for (int i = 0; i <= levels; ++i) text += leaf;
    // 0 is neither the expected -2 nor the 1 of a call without a stop, so the check at the end
    // also fails if the call never ran.
    short status = 0;
    runOnSmallStack([&] {
        MessageLog log;
        status = stopStatusOf([&] { readBlocks(model, text, 0, false); });
        EXPECT_EQ((std::vector<long>{8667}), log.takeNumbers());
    });
    EXPECT_EQ(-2, status);
}

TEST_F(TreeTextTest, TreeSectionHasItsHeaderAndAttributeBlocks) {
    TestModel model;
    // The values 20 and 60 appear in the AGE line as maximum 60, minimum 20 and mean 40, after the
    // leading 0 of its kind.
    model.age->updateStatistics(20);
    model.age->updateStatistics(60);
    model.classifier->setRoot(model.byAge(40, model.leaf({1, 0, 0}, 0.0f), model.leaf({0, 1, 0}, 1.0f)));
    model.classifier->state().useMode = 0;
    const char* argv[] = {"sliq", "-par", "run.par"};
    std::ostringstream out;
    writeTreeSection(*model.classifier, 3, argv, prunedTreeLabel, out);
    std::string expected = std::string("\r\nZELSLIQLABEL___  pruned.tree\r\n") +
                           "Command Line: sliq -par run.par \r\nProgram Version: " + pmmlApplicationVersion +
                           "\r\nOutput File Version: 2.0\r\n\r\n"
                           "mode 0\r\nclasses 3 features 3\r\n"
                           "AGE\r\n0 60 20 40\r\n"
                           "COLOR\r\n1 3\r\nred\r\ngreen\r\nblue\r\n"
                           "CLASS\r\n2 3\r\nA\r\nB\r\nC\r\n"
                           "\r\n"
                           "A\r\npoints 0 error 0 distribution 0 0 0  children 2 test \r\nAGE\r\n < 40\r\n"
                           "A\r\npoints 0 error 0 distribution 0 0 0  children 0 \r\n"
                           "B\r\npoints 0 error 0 distribution 0 0 0  children 0 \r\n";
    EXPECT_EQ(expected, out.str());

    TestModel regression(false);
    regression.classifier->setRoot(regression.leaf({1}, 3.5f));
    std::ostringstream target;
    writeTreeSection(*regression.classifier, 0, nullptr, unprunedTreeLabel, target);
    // No values counted: the mean is written as 0.
    EXPECT_NE(std::string::npos,
              target.str().find("mode 2\r\nclasses 1 features 3\r\nAGE\r\n0 -1.79769e+308 1.79769e+308 0\r\n"))
        << target.str();
    // Without values the maximum still holds the lowest double and the minimum the highest, so
    // they look swapped. The numeric target has kind 3, where the class field above has 2.
    EXPECT_NE(std::string::npos, target.str().find("TARGET\r\n3 -1.79769e+308 1.79769e+308 0\r\n\r\n3.5\r\n"));
}

}  // namespace zel_tree_text_test
