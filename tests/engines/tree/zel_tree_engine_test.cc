/*
 * Opens PMML models, scores XML rows and checks labels, confidences, messages and memory. Many
 * tests edit the text of one credit model to reach a single case. The application name in the
 * header picks one of two modes: the kernel's own name gives split mode (predicateMode 0), where a
 * missing value follows both children, while another name or none gives generic mode (1), where
 * predicates are evaluated and a node with an undecided test answers itself. The fixture compares
 * the memory in use before and after each test, so handles must be freed inside the test.
 */
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_engine_test {

const char* kOwnName = "<Application name=\"zel scoring kernel\" version=\"1.0\"/>";

// Each test must end with the memory account where it began. The log is constructed before SetUp
// and destroyed after TearDown, so it exists at both measurements. Models opened in a test body
// are locals and gone by the time TearDown compares.
class TreeEngineTest : public ::testing::Test {
protected:
    void SetUp() override { base = memoryInUse(); }
    void TearDown() override { EXPECT_EQ(base, memoryInUse()); }
    int64_t base = 0;
    MessageLog log;
};

std::string credit() { return readFixture("credit_tree.pmml"); }

std::string otherApplication() {
    return edited(credit(), {{kOwnName, "<Application name=\"Other Tool\" version=\"2\"/>"}});
}

std::string withoutHeader() {
    std::string text = credit();
    size_t from = text.find("<Header");
    size_t to = text.find("</Header>") + std::string("</Header>").size();
    return text.erase(from, to - from);
}

// Runs the call on a thread of its own with a stack of the given size.
void onSmallStack(size_t bytes, const std::function<void()>& call) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // The call is copied to the heap and the new thread deletes it. The lambda captures nothing,
    // which lets it convert to the plain function pointer that pthread_create takes.
    auto* task = new std::function<void()>(call);
    auto run = [](void* p) -> void* {
        auto* f = static_cast<std::function<void()>*>(p);
        (*f)();
        delete f;
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attributes, run, task));
    // Waiting here keeps the caller's locals alive while the thread uses them by reference, and
    // makes its results ready on return.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(TreeEngineTest, OwnOtherAndNoApplicationGiveTheSameLabelsForCompleteRows) {
    const std::string rows[] = {
        row({{"AGE", "25"}, {"COLOR", "red"}}),   row({{"AGE", "25"}, {"COLOR", "blue"}}),
        row({{"AGE", "25"}, {"COLOR", "green"}}), row({{"AGE", "29.9"}, {"COLOR", "pink"}}),
        row({{"AGE", "30"}, {"COLOR", "red"}}),   row({{"AGE", "70"}, {"COLOR", "blue"}}),
    };
    // The rows have no missing value, so both modes must agree. For example, AGE 29.9 is below 30
    // and goes on to the colour test, where pink is neither red nor blue and ends at good; AGE 30
    // is not below 30 and is good at once.
    struct Case { std::string pmml; int mode; } cases[] = {{credit(), 0}, {otherApplication(), 1}, {withoutHeader(), 1}};
    std::vector<std::string> expected = {"bad", "bad", "good", "good", "good", "good"};
    for (const auto& c : cases) {
        OpenModel model(c.pmml);
        ASSERT_EQ(0, model.status);
        EXPECT_EQ(c.mode, model.handle->classifier->predicateMode);
        for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(expected[i], model.fetch(rows[i]).label) << rows[i];
    }
}

// No handle keeps the document once it has opened: split conditions and
// compiled predicates hold all that rows need, whichever road read them (a
// DOCTYPE with an internal subset sends a document through the DOM; a bare
// one the stream reads).
TEST_F(TreeEngineTest, NoHandleKeepsTheDocumentAfterOpen) {
    const std::string doctype = "<!DOCTYPE PMML [<!ENTITY unused \"x\">]>";
    std::string generic = otherApplication();
    std::string throughTheDOM = generic.substr(0, generic.find("<PMML")) + doctype + generic.substr(generic.find("<PMML"));
    for (const std::string& pmml : {credit(), generic, throughTheDOM}) {
        // The count is taken before the open and compared while the handle is alive, so an equal
        // number means that the open released its document and did not leave that to the free.
        long before = DOM_Document::liveDocuments();
        OpenModel model(pmml);
        ASSERT_EQ(0, model.status);
        EXPECT_TRUE(model.handle->document.getDOMDocument().isNull());
        EXPECT_EQ(before, DOM_Document::liveDocuments());
        EXPECT_EQ("bad", model.fetch(row({{"AGE", "25"}, {"COLOR", "red"}})).label);
    }
}

TEST_F(TreeEngineTest, ScoresTheRowsOfTheScoringTable) {
    OpenModel model(credit());
    ASSERT_EQ(0, model.status);
    // The confidence is the winning class's share of the records reached. Red or blue under 30
    // holds 25 bad and 2 good, the other colours 5 bad and 8 good, and 30 or over 50 good and 10
    // bad. With AGE missing and COLOR red the first and last are added: 52 good of 87. With a
    // blank COLOR at AGE 25 the first two are added: 30 bad of 40.
    struct Case { const char* age; const char* color; const char* label; double confidence; } cases[] = {
        {"25", "red", "bad", 25.0 / 27},
        {"25", "purple", "good", 8.0 / 13},          // a new category takes the second child
        {"40", nullptr, "good", 50.0 / 60},           // missing category, not on the path
        {nullptr, "red", "good", 52.0 / 87},          // missing number: both children of the root
        {"abc", "blue", "good", 52.0 / 87},           // unparsable number: missing
        {"25", "   ", "bad", 30.0 / 40},              // blank category without "" in the model: both
    };
    for (const auto& c : cases) {
        auto scored = model.fetch(row({{"AGE", c.age}, {"COLOR", c.color}}));
        EXPECT_GE(scored.status, 0);
        EXPECT_EQ(c.label, scored.label) << (c.age ? c.age : "null") << " " << (c.color ? c.color : "null");
        EXPECT_FLOAT_EQ(static_cast<float>(c.confidence), static_cast<float>(scored.confidence));
        EXPECT_EQ(1, scored.labelSet);
        EXPECT_EQ(1, scored.confidenceSet);
    }
}

TEST_F(TreeEngineTest, ReaderBuildsAttributesClassesAndCosts) {
    // AGE moves behind the class field and loses its usageType, to show that inputs are numbered
    // in schema order without the class: COLOR 0, AGE 1. The class attribute then takes the place
    // after them, index 2.
    OpenModel model(edited(credit(), {{"<MiningField name=\"AGE\" usageType=\"active\"/>", ""},
                                      {"</MiningSchema>", "<MiningField name=\"AGE\"/></MiningSchema>"},
                                      {"name=\"RISK\" optype=\"categorical\"", "name=\"RISK\" optype=\"ordinal\""}}));
    ASSERT_EQ(0, model.status);
    const TreeClassifier& c = *model.handle->classifier;
    EXPECT_EQ(2, c.featureCount);
    EXPECT_EQ("COLOR", c.attributes[0]->name);
    EXPECT_EQ("AGE", c.attributes[1]->name);  // after the class field, still an input
    EXPECT_EQ(1, c.attributes[1]->index);
    EXPECT_EQ(FEATURE_CLASSIFICATION, c.attributes[2]->featureType);
    EXPECT_EQ(3, c.classCount);
    const ValueDictionary& classes = *valueDictionaryOf(c.attributes[2]);
    EXPECT_EQ(0, classes.find("good"));
    EXPECT_EQ(1, classes.find("bad"));
    EXPECT_EQ(2, classes.find("maybe"));  // only in a ScoreDistribution: after the scores
    EXPECT_EQ(1.0, c.costMatrix->element(2, 0));
    EXPECT_EQ(0.0, c.costMatrix->element(1, 1));

    OpenModel numeric(readFixture("regression_tree.pmml"));
    ASSERT_EQ(0, numeric.status);
    EXPECT_EQ(1, numeric.handle->classifier->classCount);
    EXPECT_EQ(1, numeric.handle->classifier->costMatrix->rows());
    EXPECT_EQ(0.0, numeric.handle->classifier->costMatrix->element(0, 0));
    auto scored = numeric.fetch(row({{"X", "1"}}));
    EXPECT_EQ(0, scored.status);
    EXPECT_EQ("(null)", scored.label);
    EXPECT_EQ(0, scored.labelSet);
    EXPECT_EQ(0, scored.confidenceSet);
}

TEST_F(TreeEngineTest, RefusedDocumentsReportTheirMessages) {
    const std::string predicted = "<MiningField name=\"RISK\" usageType=\"predicted\"/>";
    // Numbers are listed in the order they are sent, with the cause before the failures that
    // follow from it: 8663 for the value, then 8662 and 8660. Two 8664 mean that reading goes on
    // after the first field without a data field and reports the second too. Split mode is
    // stricter than generic mode: it refuses lessOrEqual and a compound of and, which predicate
    // evaluation knows.
    struct Case { const char* name; std::string pmml; std::vector<long> messages; } cases[] = {
        {"optype", edited(credit(), {{"name=\"UNUSED\" optype=\"continuous\"", "name=\"UNUSED\" optype=\"text\""}}), {8657}},
        {"two predicted", edited(credit(), {{predicted, predicted + "<MiningField name=\"AGE\" usageType=\"predicted\"/>"}}), {8652}},
        {"fields without data field", edited(credit(), {{predicted, "<MiningField name=\"X1\"/>" + predicted + "<MiningField name=\"X2\"/>"}}), {8664, 8664}},
        {"no predicted", edited(credit(), {{predicted, ""}}), {8659}},
        {"predicate field outside the schema", edited(otherApplication(), {{"field=\"COLOR\" operator=\"equal\" value=\"green\"", "field=\"UNUSED\" operator=\"equal\" value=\"green\""}}), {8665}},
        {"no TreeModel", edited(credit(), {{"<TreeModel modelName=\"credit\">", "<OtherModel>"}, {"</TreeModel>", "</OtherModel>"}}), {8654, 8660}},
        {"one child", edited(credit(), {{"<Node score=\"good\" recordCount=\"60\">", "<Other>"}, {"</Node>\n    </Node>\n  </TreeModel>", "</Other>\n    </Node>\n  </TreeModel>"}}), {8656, 8660}},
        {"distribution without value", edited(credit(), {{"value=\"bad\" recordCount=\"30\"", "recordCount=\"30\""}}), {8668, 8660}},
        {"recordCount overflow", edited(credit(), {{"recordCount=\"30\"", "recordCount=\"99999999999\""}}), {8668, 8660}},
        {"negative recordCount", edited(credit(), {{"recordCount=\"30\"", "recordCount=\"-3\""}}), {8668, 8660}},
        {"split on the class field", edited(credit(), {{"field=\"AGE\" operator=\"lessThan\"", "field=\"RISK\" operator=\"lessThan\""}}), {8662, 8660}},
        {"split mode and", edited(credit(), {{"booleanOperator=\"or\"", "booleanOperator=\"and\""}}), {8644, 8660}},
        {"split mode operator", edited(credit(), {{"operator=\"lessThan\"", "operator=\"lessOrEqual\""}}), {8647, 8660}},
        {"split mode value", edited(credit(), {{"value=\"30\"", "value=\"thirty\""}}), {8648, 8660}},
        {"split mode unknown field", edited(credit(), {{"field=\"AGE\" operator=\"lessThan\"", "field=\"UNUSED\" operator=\"lessThan\""}}), {8405, 8660}},
        {"split mode two fields", edited(credit(), {{"value=\"blue\"", "value=\"blue\"/><Predicate field=\"AGE\" operator=\"equal\" value=\"1\""}}), {8649, 8660}},
        {"generic operator", edited(otherApplication(), {{"operator=\"lessThan\"", "operator=\"below\""}}), {8647, 8660}},
        {"generic categorical operator", edited(otherApplication(), {{"operator=\"equal\" value=\"red\"", "operator=\"lessThan\" value=\"red\""}}), {8650, 8660}},
        {"generic value", edited(otherApplication(), {{"value=\"30\"", "value=\"3,0\""}}), {8663, 8662, 8660}},
        {"generic class field", edited(otherApplication(), {{"<True/>\n      <ScoreDistribution value=\"good\" recordCount=\"60\"/>", "<True/><ScoreDistribution value=\"good\" recordCount=\"60\"/>"},
                                                             {"field=\"AGE\" operator=\"lessThan\" value=\"30\"", "field=\"RISK\" operator=\"equal\" value=\"good\""}}), {8662, 8660}},
        {"generic boolean operator", edited(otherApplication(), {{"booleanOperator=\"or\"", "booleanOperator=\"nand\""}}), {8644, 8660}},
        {"generic compound child", edited(otherApplication(), {{"<Predicate field=\"COLOR\" operator=\"equal\" value=\"blue\"/>", "<SimpleSetPredicate/>"}}), {8645, 8660}},
        {"no predicate", edited(otherApplication(), {{"<Predicate field=\"AGE\" operator=\"lessThan\" value=\"30\"/>", ""}}), {8645, 8660}},
        {"not XML", std::string("this is not PMML"), {2497}},
    };
    for (const auto& c : cases) {
        log.take();
        {
            OpenModel model(c.pmml);
            EXPECT_EQ(-2, model.status) << c.name;
            // A failed open still hands out a handle, which must be freed; the block ends before
            // the memory check so that this has happened.
            EXPECT_NE(nullptr, model.handle) << c.name;
        }
        EXPECT_EQ(c.messages, log.takeNumbers()) << c.name;
        EXPECT_EQ(base, memoryInUse()) << c.name;
    }
}

TEST_F(TreeEngineTest, GenericModeEvaluatesPredicatesAndSkipsExtensions) {
    std::string pmml = edited(otherApplication(), {
        {"<Predicate field=\"COLOR\" operator=\"equal\" value=\"blue\"/>",
         "<Extension name=\"x\"/><Predicate field=\"COLOR\" operator=\"equal\" value=\"Blue\"/>"},
        {"booleanOperator=\"or\"", "booleanOperator=\"or\""}});
    OpenModel model(pmml);
    ASSERT_EQ(0, model.status);
    EXPECT_EQ("bad", model.fetch(row({{"AGE", "25"}, {"COLOR", "red"}})).label);
    EXPECT_EQ("good", model.fetch(row({{"AGE", "25"}, {"COLOR", "blue"}})).label);  // case differs
    EXPECT_EQ("bad", model.fetch(row({{"AGE", "25"}, {"COLOR", "Blue"}})).label);
    // A missing value at the root's test: the root's own distribution decides.
    auto missing = model.fetch(row({{"COLOR", "red"}}));
    EXPECT_EQ("good", missing.label);
    // The root holds 60 good of 100. Adding up the children as split mode does would give 52 of
    // 87, about 0.598, which the float comparison tells apart.
    EXPECT_FLOAT_EQ(0.6f, static_cast<float>(missing.confidence));
    EXPECT_TRUE(log.takeNumbers().empty());  // scoring reports nothing
}

TEST_F(TreeEngineTest, ComparisonsOfContinuousAndCategoricalPredicates) {
    // The comparison replaces the AGE test of the root's first child and the row is red, so bad
    // means that the test held and good that it did not.
    struct Case { const char* op; const char* value; const char* age; const char* label; } cases[] = {
        {"lessOrEqual", "2.5", "2.5", "bad"},
        {"equal", "0.1", "0.1", "good"},     // 0.1 as a float is not the double 0.1
        {"equal", "0.5", "0.5", "bad"},
        {"notEqual", "3", "3", "good"},
        {"greaterThan", "3", "4", "bad"},
        {"greaterOrEqual", "3", "3", "bad"},
        {"lessThan", "3", "3", "good"},
    };
    for (const auto& c : cases) {
        OpenModel model(edited(otherApplication(), {{"operator=\"lessThan\" value=\"30\"",
                                                     std::string("operator=\"") + c.op + "\" value=\"" + c.value + "\""}}));
        ASSERT_EQ(0, model.status) << c.op;
        EXPECT_EQ(c.label, model.fetch(row({{"AGE", c.age}, {"COLOR", "red"}})).label) << c.op << " " << c.value;
    }
}

TEST_F(TreeEngineTest, CompoundOperatorsWithUndecidedChildren) {
    // Predicates on AGE (missing in the row: undecided), and True / False.
    const char* undecided = "<Predicate field=\"AGE\" operator=\"lessThan\" value=\"1\"/>";
    // Results are 0 for false, 1 for true and 2 for undecided. A decisive child wins over an
    // undecided one: True settles or, False settles and. For xor one undecided child leaves the
    // result open, since it could still turn it either way. A cascade takes its first decided
    // child. With no children, and is true and cascade undecided.
    struct Case { const char* op; std::string children; int expected; } cases[] = {
        {"or", std::string("<False/>") + undecided, 2},
        {"or", std::string(undecided) + "<True/>", 1},
        {"and", std::string("<True/>") + undecided, 2},
        {"and", std::string(undecided) + "<False/>", 0},
        {"xor", "<True/><True/>", 0},
        {"xor", std::string("<True/>") + undecided, 2},
        {"xor", "<True/><False/>", 1},
        {"cascade", std::string(undecided) + "<False/>", 0},
        {"cascade", std::string(undecided) + undecided, 2},
        {"and", "", 1},
        {"cascade", "", 2},
    };
    for (const auto& c : cases) {
        std::string xml = std::string("<CompoundPredicate booleanOperator=\"") + c.op + "\">" + c.children +
                          "</CompoundPredicate>";
        ZELDMemData data{xml.data(), static_cast<unsigned>(xml.size()), nullptr};
        ZELDOMDocument document;
        ASSERT_EQ(0, ZELDOMDocument::parseDocument(data, 0, nullptr, document));
        TreeAttribute age("AGE", FEATURE_CONTINUOUS);
        BoundedArray<TreeAttribute*> attributes(1, nullptr);
        attributes.append(&age);
        // Names and attributes must list the fields in the same order, because the position found
        // for AGE also selects its attribute, its record value and its known flag; a flag of 0
        // marks the value as missing.
        NameList names(DOMString(""), 1);
        names.add(DOMString("AGE"));
        TreePredicateModel model{&attributes, &names, &document};
        float record[] = {0.0f};
        int known[] = {0};
        EXPECT_EQ(c.expected, evaluatePredicate(document.getDOMDocumentElement(), record, known, model))
            << c.op << " " << c.children;
    }
}

TEST_F(TreeEngineTest, NAryNodesBecomeChainsAndOneChildIsRefused) {
    std::string pmml = edited(credit(), {
        {"<Node score=\"good\" recordCount=\"60\">",
         "<Node score=\"maybe\" recordCount=\"5\"><Predicate field=\"AGE\" operator=\"lessThan\" value=\"50\"/>"
         "<ScoreDistribution value=\"maybe\" recordCount=\"5\"/></Node><Node score=\"good\" recordCount=\"55\">"}});
    // Root children: A (AGE < 30), B (AGE < 50), C: a row failing A and B reaches C.
    for (const std::string& text : {pmml, edited(pmml, {{kOwnName, "<Application name=\"x\"/>"}})}) {
        // Runs once in split mode and once, with a foreign application name, in generic mode. AGE
        // 40 fails the test for 30 and passes the one for 50, so it lands in the node that was
        // added; 60 fails both and takes the last.
        OpenModel model(text);
        ASSERT_EQ(0, model.status);
        EXPECT_EQ("maybe", model.fetch(row({{"AGE", "40"}, {"COLOR", "red"}})).label);
        EXPECT_EQ("good", model.fetch(row({{"AGE", "60"}, {"COLOR", "red"}})).label);
        EXPECT_EQ("bad", model.fetch(row({{"AGE", "20"}, {"COLOR", "red"}})).label);
    }
    OpenModel model(pmml, OpenModel::KeepNodeTree{});
    // The chain node's distribution is the root's less its first child's.
    const TreeNode* chain = model.handle->classifier->root->child(1);
    // The root counts 60 good and 40 bad, its first child 10 and 30, so the chain node gets 60 -
    // 10 = 50 and 40 - 30 = 10. The records of maybe in the added node do not enter into it.
    EXPECT_EQ(50, chain->distribution[0]);
    EXPECT_EQ(10, chain->distribution[1]);
}

TEST_F(TreeEngineTest, LeafWithoutDistributionClearsTheConfidenceFlag) {
    // Takes the distribution away from the leaf for AGE 30 and over only. AGE 20 ends in another
    // leaf that still has one, and its flag is 0 as well, so a single bare leaf switches
    // confidence off for the whole model. Labels are still set.
    OpenModel model(edited(credit(), {{"<ScoreDistribution value=\"good\" recordCount=\"50\"/>\n"
                                       "        <ScoreDistribution value=\"bad\" recordCount=\"10\"/>", ""}}));
    ASSERT_EQ(0, model.status);
    for (const char* age : {"70", "20"}) {
        auto scored = model.fetch(row({{"AGE", age}, {"COLOR", "red"}}));
        EXPECT_EQ(1, scored.labelSet);
        EXPECT_EQ(0, scored.confidenceSet);
    }
    EXPECT_EQ("good", model.fetch(row({{"AGE", "70"}})).label);
}

TEST_F(TreeEngineTest, FailedFetchesAndOpens) {
    {
        OpenModel model(credit());
        auto scored = model.fetch("");
        EXPECT_EQ(-2, scored.status);
        EXPECT_EQ("(null)", scored.label);
        EXPECT_EQ(-1.0, scored.confidence);
        auto numbers = log.takeNumbers();
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(8651, numbers.back());
    }
    {
        OpenModel broken("<<not xml");
        EXPECT_EQ(-2, broken.status);
        ZELModelPredictedClass* result = nullptr;
        // Fetching from a handle whose open failed is allowed: it returns -2 and still points
        // result at a structure with a null label.
        EXPECT_EQ(-2, zelTreeClassifModelFetch(broken.handle, "<row></row>", &result));
        EXPECT_EQ(nullptr, result->classLabel);
    }
    EXPECT_EQ(-2, zelTreeClassifModelOpen(nullptr, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, zelTreeClassifModelFree(nullptr));
}

TEST_F(TreeEngineTest, Utf16BigEndianModelText) {
    std::string text = credit();
    std::string be;
    for (unsigned char ch : text) {
        // A zero byte in front of each character makes big-endian UTF-16 only while the text is
        // plain ASCII. The length handed to the open is in bytes, twice the number of characters,
        // and the row stays in single bytes.
        be.push_back('\0');
        be.push_back(static_cast<char>(ch));
    }
    ZELLangContext context;
    context.isUTF16BE = 1;
    TreeScoringHandle* handle = nullptr;
    ASSERT_EQ(0, zelTreeClassifModelOpen(be.data(), static_cast<long>(be.size()), 0, nullptr, &context, &handle));
    ZELModelPredictedClass* result = nullptr;
    EXPECT_EQ(0, zelTreeClassifModelFetch(handle, row({{"AGE", "25"}, {"COLOR", "red"}}).c_str(), &result));
    EXPECT_STREQ("bad", result->classLabel);
    (void)zelTreeClassifModelFree(handle);
}

TEST_F(TreeEngineTest, MissingValueEnvironmentLeavesResultsUnchanged) {
    OpenModel model(credit());
    std::vector<std::string> rows = {row({{"COLOR", "red"}}), row({{"AGE", "25"}})};
    std::vector<std::string> before;
    for (const auto& r : rows) before.push_back(model.fetch(r).label);
    // The variable is set after the first open, so the fetches below test it on an existing handle
    // and the second open tests a model read with it. It is unset at the end because the
    // environment is shared by the whole process.
    setenv("ZEL_MISS_VAL_X_ROW", "1", 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto scored = model.fetch(rows[i]);
        EXPECT_EQ(before[i], scored.label);
    }
    OpenModel again(credit());
    EXPECT_EQ(before[0], again.fetch(rows[0]).label);
    unsetenv("ZEL_MISS_VAL_X_ROW");
}

TEST_F(TreeEngineTest, LoweredMemoryLimitFailsTheOpenAndRestoresTheAccount) {
    MemorySettingsGuard guard;
    // A limit of 200 over the present use lets the open begin and then run out on the way. What it
    // had allocated must be given back, which the fixture checks at the end.
    treeSettings().memory.memoryLimit = memoryInUse() + 200;
    treeSettings().memory.relaxation = 1.0f;
    {
        OpenModel model(credit());
        EXPECT_EQ(-2, model.status);
    }
    auto numbers = log.takeNumbers();
    EXPECT_NE(numbers.end(), std::find(numbers.begin(), numbers.end(), 8505));
}

TEST_F(TreeEngineTest, ThreadsWithTheirOwnHandlesMatchOneThread) {
    const std::string models[] = {credit(), otherApplication(), readFixture("regression_tree.pmml")};
    const std::string rows[] = {row({{"AGE", "25"}, {"COLOR", "red"}}), row({{"AGE", "25"}, {"COLOR", "green"}}),
                                row({{"COLOR", "blue"}}), row({{"AGE", "80"}, {"X", "7"}}), row({{"X", "2"}})};
    // Message state is set up and torn down around each run, since a run may be on a new thread;
    // the inner block closes the model before exit.
    auto score = [&](int m) {
        std::vector<std::string> out;
        ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        {
            OpenModel model(models[m]);
            for (int repeat = 0; repeat < 300; ++repeat)
                for (const auto& r : rows) {
                    auto s = model.fetch(r);
                    if (repeat == 0) out.push_back(s.label + " " + std::to_string(s.confidence));
                }
        }
        ZELMsg::exit();
        return out;
    };
    std::vector<std::vector<std::string>> expected;
    for (int m = 0; m < 3; ++m) expected.push_back(score(m));
    // Sized before the threads start, so each writes its own element and nothing moves under the
    // others. Thread t uses model t % 3: threads 0, 3 and 6 share a text but not a handle.
    std::vector<std::vector<std::string>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[t] = score(t % 3); });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(expected[t % 3], got[t]) << t;
}

TEST_F(TreeEngineTest, MutatedDocumentsOpenOrFailCleanly) {
    const std::string original = credit();
    // The fixed seed gives the same 2000 documents in each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    const char* inserts[] = {"<", ">", "\"", "Node", "<Node score=\"x\">", "</Node>", "-1", "99999999999", " ", "&amp;",
                             "<Predicate field=\"AGE\" operator=\"equal\" value=\"1\"/>"};
    int opened = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string text = original;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The text cannot become empty, which would divide by zero here: at most four edits
            // take at most 20 characters each out of a far longer model.
            size_t at = random() % text.size();
            switch (random() % 3) {
                case 0: text.erase(at, 1 + random() % 20); break;
                case 1: text.insert(at, inserts[random() % std::size(inserts)]); break;
                default: text[at] = static_cast<char>(random() % 128); break;
            }
        }
        OpenModel model(text);
        EXPECT_TRUE(model.status == 0 || model.status == 1 || model.status == -2) << model.status;
        if (model.status == 0) {
            ++opened;
            model.fetch(row({{"AGE", "25"}, {"COLOR", "red"}}));
            model.fetch(row({{"COLOR", "red"}}));
        }
        ASSERT_NE(nullptr, model.handle);
    }
    // At least one edited document has to open, or the fetches above would never have run.
    EXPECT_GT(opened, 0);
    log.take();
}

// A chain of Nodes nested `levels` deep (each with a second, leaf child).
std::string nestedTree(int levels) {
    // The own application name: split mode, where a missing value takes
    // both children at every level.
    std::string head =
        "<PMML version=\"1.1\"><Header><Application name=\"zel scoring kernel\"/></Header><DataDictionary><DataField name=\"X\" optype=\"continuous\"/>"
        "<DataField name=\"C\" optype=\"categorical\"/></DataDictionary><TreeModel><MiningSchema>"
        "<MiningField name=\"X\"/><MiningField name=\"C\" usageType=\"predicted\"/></MiningSchema>";
    std::string text = head;
    text.reserve(static_cast<size_t>(levels) * 200);
    const char* node = "<Node score=\"a\"><Predicate field=\"X\" operator=\"lessThan\" value=\"5\"/>"
                       "<ScoreDistribution value=\"a\" recordCount=\"3\"/><ScoreDistribution value=\"b\" recordCount=\"1\"/>";
    text += "<Node score=\"a\"><True/>";
    // Opens levels - 1 nodes inside the root without closing them. The next loop closes one at a
    // time and puts a leaf beside it, so each node of the chain except the deepest has two
    // children. With 1000 levels the deepest sits on level 1000, counting the root as 1.
    for (int i = 1; i < levels; ++i) text += node;
    for (int i = 1; i < levels; ++i) {
        text += "</Node>";
        text += "<Node score=\"b\"><True/><ScoreDistribution value=\"b\" recordCount=\"2\"/></Node>";
    }
    return text + "</Node></TreeModel></PMML>";
}

// One Node with `children` leaf children.
std::string wideTree(int children) {
    std::string text =
        "<PMML version=\"1.1\"><DataDictionary><DataField name=\"X\" optype=\"continuous\"/>"
        "<DataField name=\"C\" optype=\"categorical\"/></DataDictionary><TreeModel><MiningSchema>"
        "<MiningField name=\"X\"/><MiningField name=\"C\" usageType=\"predicted\"/></MiningSchema>"
        "<Node score=\"a\"><True/>";
    // Children beyond two are turned into a chain, so 5000 of them build a tree thousands of
    // levels deep from a document that is flat. The level limit therefore has to hold for width as
    // well as for nesting.
    for (int i = 0; i < children; ++i)
        text += "<Node score=\"b\"><Predicate field=\"X\" operator=\"lessThan\" value=\"" + std::to_string(i) +
                "\"/></Node>";
    return text + "</Node></TreeModel></PMML>";
}

TEST_F(TreeEngineTest, TreeDepthIsBoundedAtOpen) {
    struct Case { const char* name; std::string pmml; short status; } cases[] = {
        {"5000 nested", nestedTree(5000), -2},
        {"5000 children", wideTree(5000), -2},
        {"1001 levels", nestedTree(1001), -2},
        {"1000 levels", nestedTree(1000), 0},
    };
    for (const auto& c : cases) {
        short status = 99;
        std::vector<std::string> labels;
        // A stack of 1 MiB makes unbounded recursion show: 5000 levels must be refused, and 1000
        // levels must open, score and be freed within it.
        onSmallStack(1 << 20, [&] {
            ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
            {
                OpenModel model(c.pmml, OpenModel::KeepNodeTree{});
                status = model.status;
                if (status == 0) {
                    // The value 1 passes each test down to the deepest node: a. The missing value
                    // goes both ways at each level and gathers 3 a and 1 b there plus 2 b from
                    // each of 999 leaves, 1999 b in total: b. The value 9 fails the first test and
                    // takes the leaf beside it: b.
                    for (const char* x : std::vector<const char*>{"1", nullptr, "9"}) labels.push_back(model.fetch(row({{"X", x}})).label);
                    EXPECT_EQ(1000, model.handle->classifier->root->depthOfSubtree());
                }
            }
            ZELMsg::exit();
        });
        EXPECT_EQ(c.status, status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ((std::vector<std::string>{"a", "b", "b"}), labels);
        }
    }
}

}  // namespace zel_tree_engine_test
