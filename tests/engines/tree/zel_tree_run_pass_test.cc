/*
 * Checks the text form of a tree and the pass of a run over its records. sectionText() gives the
 * test model a fixed tree with counts and returns its section; the reading tests feed that text,
 * whole, damaged or against other attributes, to fresh classifiers. The pass tests call it for the
 * tree alone and then send rows held in memory through evaluateRecords(). A failure inside the
 * engine stops the run, so these tests check the stop status and the last message instead of a
 * return value.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_output.h"
#include "engines/tree/zel_tree_section.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/tree/zel_tree_test_model.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_tree_run_pass_test {

// Passed on by both sectionText() and rewritten(), so a difference between two sections does not
// come from the command line.
const char* const args[] = {"sliq", "-par", "run.par"};

class TreeRunPassTest : public TreeMessagingTest {
protected:
    // A new one is built for each test, before its body runs; the tests change the shared settings
    // and do not put them back themselves.
    TreeOptionsGuard options;
};

// The tree section of the two-level test tree: AGE < 40, then COLOR in
// {red, blue}.
std::string sectionText(const TestModel& model) {
    // Leaves AGE < 40 with label 0, red or blue with label 1 and the remaining colour with label
    // 2. The root stays in the caller's model, so a test can use the tree after this call.
    model.classifier->setRoot(model.byAge(
        40.0f, model.leaf({5, 1, 0}, 0.0f),
        model.byColor({0, 2}, model.leaf({0, 4, 0}, 1.0f), model.leaf({1, 0, 2}, 2.0f))));
    TreeNode* root = model.classifier->root.get();
    for (TreeNode* node : {root, root->child(0), root->child(1), root->child(1)->child(0), root->child(1)->child(1)}) {
        node->records = 0;
        // The leaf {5, 1, 0}, for example, ends with counts 5, 1, 0 and 6 records.
        for (int i = 0; i < 3; ++i) {
            node->counts[i] = node->distribution[i];
            node->records += node->counts[i];
        }
    }
    // Stays set after the return; a test that then runs records has to choose its own mode.
    model.classifier->state().useMode = 0;
    model.age->maximum = 80.0;
    model.age->minimum = 18.0;
    // A mean of 90 / 2 = 45, which the read-back test looks for.
    model.age->sum = 90.0;
    model.age->count = 2;
    std::ostringstream out;
    writeTreeSection(*model.classifier, 3, args, prunedTreeLabel, out);
    // The type line stands ahead of what writeTreeSection() gives. rewritten() leaves it off, so
    // its text can be compared only with another text of its own.
    return "ZEL-RESULT-TYPE 4\r\n" + out.str();
}

std::string rewritten(TreeClassifier& classifier) {
    std::ostringstream out;
    writeTreeSection(classifier, 3, args, prunedTreeLabel, out);
    return out.str();
}

TEST_F(TreeRunPassTest, TextTreeReadsBackAsWritten) {
    TestModel model;
    std::string text = sectionText(model);
    SPRINTClassifier read(true);
    std::istringstream in(text);
    ASSERT_EQ(0, read.readTextModel(prunedTreeLabel, in, false));
    EXPECT_EQ(3, read.classCount);
    EXPECT_EQ(2, read.featureCount);
    EXPECT_TRUE(read.classificationTree);
    // The same mode as the model has after sectionText(), so that both sections are written under
    // the same conditions.
    read.state().useMode = 0;
    EXPECT_EQ(rewritten(*model.classifier), rewritten(read));
    // Only the quotient is checked, not the sum and the count by themselves.
    EXPECT_EQ(45.0, read.attributes[0]->sum / read.attributes[0]->count);
}

TEST_F(TreeRunPassTest, BadSectionsStopTheRun) {
    TestModel model;
    const std::string good = sectionText(model);
    // Changes the first match in a copy of the good text. The searched text must occur in it:
    // otherwise find() gives npos and replace() throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // A damaged section with the message number and first message argument that reading it must
    // leave behind. Two cases change the number at the head of the line above "red", to 7 and to
    // -1; one drops the feature count, and the last ends the text just before "green".
    struct Case {
        std::string text;
        long message;
        const char* arg;
    } cases[] = {
        {"nothing here\r\n", 8404, "6"},
        {replaced("Output File Version: 2.0", "Output File Version: 3.0"), 8408, ""},
        {replaced("\r\n1 3\r\nred", "\r\n7 3\r\nred"), 8404, "7"},
        {replaced("\r\n1 3\r\nred", "\r\n-1 3\r\nred"), 8404, "7"},
        {replaced("classes 3 features 3", "classes 3 features"), 8404, "7"},
        {good.substr(0, good.find("green")), 8404, "7"},
    };
    for (const auto& c : cases) {
        // A fresh classifier for each case, so that a read broken off halfway leaves nothing to
        // the next.
        SPRINTClassifier read(true);
        std::istringstream in(c.text);
        EXPECT_EQ(-2, stopStatusOf([&] { read.readTextModel(prunedTreeLabel, in, false); }));
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber());
        EXPECT_STREQ(c.arg, ZELMsg::getLastMessageArg1().c_str());
    }
}

TEST_F(TreeRunPassTest, ApplyModeFindsTheRunsAttributes) {
    TestModel model;
    const std::string text = sectionText(model);
    // Set only after the section has been written, so it acts on the reads alone.
    treeSettings().applyMode = true;
    {
        // The run's features; the class attribute is appended from the file.
        SPRINTClassifier run(true);
        run.addAttribute(std::make_unique<TreeAttribute>("AGE", FEATURE_CONTINUOUS));
        run.addAttribute(std::make_unique<CategoricalTreeAttribute>("COLOR", FEATURE_CATEGORICAL));
        run.featureCount = 2;
        std::istringstream in(text);
        ASSERT_EQ(0, run.readTextModel(prunedTreeLabel, in, true));
        ASSERT_EQ(3, run.attributes.size());
        EXPECT_STREQ("CLASS", run.attributes[2]->name.c_str());
        EXPECT_EQ(0, run.root->records);   // an apply read counts afresh
    }
    {
        // The run lacks COLOR, which the tree in the text tests, so the read must stop and name
        // it.
        SPRINTClassifier run(true);
        run.addAttribute(std::make_unique<TreeAttribute>("AGE", FEATURE_CONTINUOUS));
        run.featureCount = 1;
        std::istringstream in(text);
        EXPECT_EQ(-2, stopStatusOf([&] { run.readTextModel(prunedTreeLabel, in, true); }));
        EXPECT_EQ(8405, ZELMsg::getLastMessageNumber());
        EXPECT_STREQ("COLOR", ZELMsg::getLastMessageArg1().c_str());
        EXPECT_STREQ("1", ZELMsg::getLastMessageArg2().c_str());
    }
    {
        // Same name but another kind: the message gives the kind in the text first, then the run's
        // own.
        SPRINTClassifier run(true);
        run.addAttribute(std::make_unique<CategoricalTreeAttribute>("AGE", FEATURE_CATEGORICAL));
        run.featureCount = 1;
        std::istringstream in(text);
        EXPECT_EQ(-2, stopStatusOf([&] { run.readTextModel(prunedTreeLabel, in, true); }));
        EXPECT_EQ(8406, ZELMsg::getLastMessageNumber());
        EXPECT_STREQ("Continuous", ZELMsg::getLastMessageArg1().c_str());
        EXPECT_STREQ("Categorical", ZELMsg::getLastMessageArg2().c_str());
    }
}

// A record input over rows of (age, colour, class) held in memory; an
// empty text is a missing value.
class RowsInput : public ZELDataInput {
public:
    struct Row {
        double age;
        const char* color;
        const char* label;
    };
    // The array gets the addresses of this object's own members, in the order of a row, so it must
    // not be used after the input is gone.
    explicit RowsInput(std::vector<Row> rows) : rows(std::move(rows)) {
        fields.addAsLast(&age);
        fields.addAsLast(&color);
        fields.addAsLast(&label);
    }
    ZEL_TableType getBaseTableType() override { return ZEL_TABLE_MATRIX; }
    ZELDataInput* getLowerLevelInput() override { return nullptr; }
    short open() override {
        state = ZEL_STATE_OPEN;
        next = 0;
        return 0;
    }
    long getInputSize() override { return static_cast<long>(rows.size()); }
    int getNextRecord() override {
        // At the end the fields keep the values of the last row; the return value 0 and the state
        // tell the caller to stop.
        if (next >= rows.size()) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        // Each call overwrites the same three fields, so a record's values last only until the
        // next call.
        const Row& row = rows[next++];
        age.value = row.age;
        age.validity = 1;
        color.setValue(row.color);
        label.setValue(row.label);
        // Comes after setValue(), so an empty label ends with validity 0 whatever that call has
        // left there.
        label.validity = *row.label != '\0';
        return 1;
    }
    int skipRecord(long) override { return 0; }
    ZEL_State getState() override { return state; }
    // Starts again at the first row, since open() sets the position to 0.
    short rewind() override { return open(); }
    void close() override { state = ZEL_STATE_CLOSED; }
    long getRecordNumber() const override { return static_cast<long>(next); }

    ZELNumericField age{"AGE", 8, ZEL_CONTINUOUS};
    ZELCategoricalField color{"COLOR", 8, ZEL_CATEGORICAL};
    ZELCategoricalField label{"CLASS", 8, ZEL_CATEGORICAL};
    ZELArray<ZELField*> fields{nullptr, 3};

private:
    std::vector<Row> rows;
    size_t next = 0;
    ZEL_State state = ZEL_STATE_CLOSED;
};

TEST_F(TreeRunPassTest, TestPassCountsTheConfusionTable) {
    TestModel model;
    // Called for the tree it puts into the model; the text is not needed. It also sets mode 0, so
    // the mode for the pass has to follow.
    sectionText(model);
    model.classifier->state().testRun = true;
    model.classifier->state().useMode = 1;
    // Ages 30 and 20 are below 40 and give A; at 50, red gives B and green gives C. Only the last
    // row, a B predicted as A, is wrong.
    RowsInput input({{30, "red", "A"}, {50, "red", "B"}, {50, "green", "C"}, {20, "blue", "B"}});
    ScratchDir dir;
    // Declared after the directory and so destroyed before it, while the place of its file is
    // still there.
    TreeRunOutput output(*model.classifier);
    ASSERT_EQ(0, output.createClassificationResult("run", dir.file("r.res").c_str(), 4, "CLASS"));
    // Predictions: A, B, C, A; one error in four.
    double cost = model.classifier->evaluateRecords(input, &input.fields, 3, true, &output);
    EXPECT_DOUBLE_EQ(0.25, cost);
    EXPECT_EQ(ZEL_STATE_CLOSED, input.getState());
    // The row of actual class B: its two records were predicted once as A and once as B.
    const ZELArray<long>* rowB = output.result()->getPredictions("B");
    ASSERT_NE(nullptr, rowB);
    EXPECT_EQ(1, (*rowB)[0]);
    EXPECT_EQ(1, (*rowB)[1]);
    // The root sees all four records, two of them of class B (index 1); nothing that sectionText()
    // stored there may remain in the totals.
    EXPECT_EQ(4, model.classifier->root->records);
    EXPECT_EQ(2, model.classifier->root->counts[1]);
}

TEST_F(TreeRunPassTest, PassWithEveryRecordRejectedStops) {
    TestModel model;
    sectionText(model);
    model.classifier->state().testRun = true;
    model.classifier->state().useMode = 1;
    // Both labels are empty and thus invalid, which leaves no record to compute a cost from.
    RowsInput input({{30, "red", ""}, {50, "red", ""}});
    EXPECT_EQ(-2, stopStatusOf([&] { model.classifier->evaluateRecords(input, &input.fields, 3, true, nullptr); }));
    EXPECT_EQ(8451, ZELMsg::getLastMessageNumber());
}

}  // namespace zel_tree_run_pass_test
