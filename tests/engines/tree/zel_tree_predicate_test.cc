// The compiled predicates of generic predicate mode against the reference
// evaluation of the document's elements: random records and rows over the
// fixture models, missing values and categories the model does not know
// included.
#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_predicate.h"
#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/engines/tree/zel_tree_small_stack.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_predicate_test {

// Every test must give back all the memory it took: the amount in use is recorded before the body
// and compared after it. Objects that live on past a test body, such as static ones, therefore
// count against it if they grow.
class TreePredicateTest : public ::testing::Test {
protected:
    void SetUp() override { base = memoryInUse(); }
    void TearDown() override { EXPECT_EQ(base, memoryInUse()); }
    int64_t base = 0;
    // Built before SetUp reads the base amount, so its own memory is already part of it.
    MessageLog log;
};

// A file that cannot be opened gives an empty string and no error here; the open of the model then
// fails the status check, with the fixture's name.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every operator and compound form the walk meets: comparisons on the
// float-versus-double edge (0.1), categorical equal and notEqual, nested
// and empty compounds, True, False and Extension children.
const char* kEveryForm = R"(<?xml version="1.0"?>
<PMML version="1.1"><Header><Application name="Other Tool" version="2"/></Header>
<DataDictionary>
  <DataField name="X" optype="continuous"/><DataField name="Y" optype="continuous"/>
  <DataField name="C" optype="categorical"/><DataField name="D" optype="categorical"/>
  <DataField name="CLASS" optype="categorical"/>
</DataDictionary>
<TreeModel><MiningSchema>
  <MiningField name="X"/><MiningField name="Y"/><MiningField name="C"/><MiningField name="D"/>
  <MiningField name="CLASS" usageType="predicted"/>
</MiningSchema>
<Node score="a"><True/><ScoreDistribution value="a" recordCount="5"/><ScoreDistribution value="b" recordCount="3"/>
  <Node score="b"><Predicate field="X" operator="equal" value="0.1"/><ScoreDistribution value="b" recordCount="2"/></Node>
  <Node score="a"><Predicate field="X" operator="notEqual" value="2.5"/>
    <ScoreDistribution value="a" recordCount="4"/><ScoreDistribution value="b" recordCount="1"/>
    <Node score="b"><Predicate field="Y" operator="lessThan" value="-1e3"/><ScoreDistribution value="b" recordCount="1"/></Node>
    <Node score="a"><Predicate field="Y" operator="lessOrEqual" value="7"/>
      <ScoreDistribution value="a" recordCount="3"/><ScoreDistribution value="b" recordCount="1"/>
      <Node score="b"><CompoundPredicate booleanOperator="xor">
          <Predicate field="C" operator="equal" value="red"/>
          <Extension/>
          <CompoundPredicate booleanOperator="cascade">
            <Predicate field="D" operator="notEqual" value="up"/>
            <CompoundPredicate booleanOperator="and"><True/><Predicate field="X" operator="greaterThan" value="1"/></CompoundPredicate>
            <False/>
          </CompoundPredicate>
        </CompoundPredicate><ScoreDistribution value="b" recordCount="1"/></Node>
      <Node score="a"><CompoundPredicate booleanOperator="or">
          <CompoundPredicate booleanOperator="and"/>
          <Predicate field="C" operator="notEqual" value="green"/>
          <Predicate field="Y" operator="greaterOrEqual" value="0.1"/>
          <CompoundPredicate booleanOperator="cascade"/>
        </CompoundPredicate><ScoreDistribution value="a" recordCount="2"/></Node>
    </Node>
    <Node score="b"><CompoundPredicate booleanOperator="and">
        <Predicate field="D" operator="equal" value="down"/><Predicate field="C" operator="equal" value="blue"/>
      </CompoundPredicate><ScoreDistribution value="b" recordCount="1"/></Node>
  </Node>
</Node>
</TreeModel></PMML>)";

// A model text with the name that failure messages show for it.
struct Fixture {
    const char* name;
    std::string pmml;
};

std::vector<Fixture> fixtures() {
    // Replaces the application name with that of another tool, the same as in the every-form
    // model, before the text reaches any open.
    std::string credit = edited(readFixture("credit_tree.pmml"),
                                {{"<Application name=\"zel scoring kernel\" version=\"1.0\"/>",
                                  "<Application name=\"Other Tool\" version=\"2\"/>"}});
    return {{"credit", credit},
            {"iris", readFile(std::string(ZEL_TEST_DATA_DIR) + "/../../examples/iris/iris_tree.pmml")},
            {"every form", kEveryForm}};
}

// Numbers a row may hold: every number of the model, its float neighbours,
// and values far from all of them (infinities and NaN included).
std::vector<float> numbersOf(const std::string& pmml) {
    // Both signs of zero are listed because they compare equal although their bits differ, and NaN
    // because each ordered comparison with it is false.
    std::vector<float> out = {0.0f, -0.0f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    // Accepts only values that start with a digit or a minus sign, so categories such as red are
    // passed over. Static, so the pattern is compiled once.
    static const std::regex number("value=\"(-?[0-9][0-9.eE+-]*)\"");
    for (std::sregex_iterator it(pmml.begin(), pmml.end(), number), end; it != end; ++it) {
        float v = std::stof((*it)[1].str());
        // The neighbours probe the edge between float and double. As a float, 0.1 is about
        // 0.1000000015, slightly above the double 0.1, while the next float down lies below it. An
        // evaluator that narrows the model's number to float would answer differently here.
        out.insert(out.end(), {v, std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)});
    }
    return out;
}

// Reads the model through the DOM into the handle's classifier as the open
// does, but keeps the nodes' predicate elements (and the document) for the
// reference evaluation.
void readKeepingElements(TreeScoringHandle& handle, const std::string& pmml) {
    // Only points into the caller's text, which has to stay alive while it is parsed.
    ZELDMemData data{pmml.data(), static_cast<unsigned>(pmml.size()), nullptr};
    ASSERT_EQ(0, ZELDOMDocument::parseDocument(data, 0, nullptr, handle.document));
    // Replaces the classifier that the open built and destroys its tree, so node pointers must be
    // collected after this call.
    handle.classifier = std::make_unique<SPRINTClassifier>(true);
    int32_t flag = 1;
    ASSERT_EQ(0, handle.classifier->readPMML(handle.document, &flag));
}

// Walks the binary tree with its own stack and gathers the nodes that still have a predicate
// element. An empty tree gives an empty list, which the caller treats as a failure. The order does
// not matter, as each node is evaluated by itself.
std::vector<const TreeNode*> nodesWithPredicates(const TreeClassifier& classifier) {
    std::vector<const TreeNode*> out;
    std::vector<const TreeNode*> pending{classifier.root.get()};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        // Children are pushed unchecked, so missing ones, and a missing root, are dropped here.
        if (node == nullptr) continue;
        if (!node->predicate.isNull()) out.push_back(node);
        for (int i = 0; i < 2; ++i) pending.push_back(node->child(i));
    }
    return out;
}

TEST_F(TreePredicateTest, CompiledAgreesWithTheReferenceOnRandomRecords) {
    // A fixed seed makes a failing row come back on the next run.
    std::mt19937 random(19);
    for (const Fixture& f : fixtures()) {
        OpenModel model(f.pmml);
        ASSERT_EQ(0, model.status) << f.name;
        readKeepingElements(*model.handle, f.pmml);
        TreeClassifier& classifier = *model.handle->classifier;
        std::vector<const TreeNode*> nodes = nodesWithPredicates(classifier);
        ASSERT_FALSE(nodes.empty()) << f.name;
        // Each node must have both forms, the element for the reference and a start position in
        // the compiled steps, or there would be nothing to compare.
        for (const TreeNode* node : nodes) ASSERT_GE(node->predicateStart, 0) << f.name;
        std::vector<float> numbers = numbersOf(f.pmml);
        int n = classifier.featureCount;
        std::vector<float> record(static_cast<size_t>(n) + 1);
        std::vector<int> known(static_cast<size_t>(n) + 1);
        for (int row = 0; row < 3000; ++row) {
            for (int i = 0; i < n; ++i) {
                const TreeAttribute* attribute = classifier.attributes[i];
                if (attribute->featureType == FEATURE_CATEGORICAL) {
                    // Codes of the dictionary, and before and after it (unknown).
                    int count = valueDictionaryOf(attribute)->entryCount();
                    // With three categories the remainder runs from 0 to 5 and the code from -1 to
                    // 4: 0 to 2 are known, while -1, 3 and 4 are not. The cast to int comes before
                    // the subtraction because the generator is unsigned and 0 - 1 would wrap.
                    record[i] = static_cast<float>(static_cast<int>(random() % (count + 3)) - 1);
                } else {
                    record[i] = numbers[random() % numbers.size()];
                }
                // About one value in four is marked missing. Its slot in the record still holds a
                // number, so an evaluator that overlooks the flag is caught using it.
                known[i] = random() % 4 != 0;
            }
            // All predicates are evaluated on all rows, including those of nodes that scoring
            // would not reach for that row. A difference deep in the tree is thus not hidden by a
            // split above it.
            for (const TreeNode* node : nodes) {
                int expected = evaluatePredicate(node->predicate, record.data(), known.data(), classifier.predicateModel);
                ASSERT_EQ(expected, classifier.predicates.evaluate(node->predicateStart, record.data(), known.data()))
                    << f.name << " row " << row;
            }
        }
    }
    // Neither evaluation may report a message, even for unknown categories or NaN.
    EXPECT_TRUE(log.takeNumbers().empty());
}

// Cell texts a row may hold for an attribute: the model's numbers written
// out, or its categories and categories it has never seen.
std::vector<std::string> cellsOf(const TreeAttribute& attribute, const std::vector<float>& numbers) {
    std::vector<std::string> out;
    if (attribute.featureType == FEATURE_CATEGORICAL) {
        const ValueDictionary& values = *valueDictionaryOf(&attribute);
        // The names come in the order of their codes, so entryCount bounds the loop.
        auto names = values.namesByIndex();
        for (int i = 0; i < values.entryCount(); ++i) out.push_back(names[i]);
        out.insert(out.end(), {"never-seen", "other"});
        return out;
    }
    for (float v : numbers) {
        // Rows are text here, so infinities and NaN are left to the test that fills records
        // directly.
        if (!std::isfinite(v)) continue;
        char text[40];
        // Nine significant digits are enough to read back the same float, so the neighbours of a
        // model number remain distinct values after the trip through text.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
        out.push_back(text);
    }
    return out;
}

TEST_F(TreePredicateTest, ScoresAsTheReferenceEvaluationDoes) {
    std::mt19937 random(7);
    for (const Fixture& f : fixtures()) {
        // Two separate opens of the same text: one scores with the compiled steps, the other is
        // rebuilt below to use the elements.
        OpenModel compiled(f.pmml);
        OpenModel reference(f.pmml);
        ASSERT_EQ(0, compiled.status) << f.name;
        ASSERT_EQ(0, reference.status) << f.name;
        // The open drops the document once the predicates are compiled, which is why the reference
        // has to read the model again.
        EXPECT_TRUE(compiled.handle->document.getDOMDocument().isNull()) << f.name;
        readKeepingElements(*reference.handle, f.pmml);
        TreeClassifier& r = *reference.handle->classifier;
        // Installs the element-based evaluator, with the classifier's own predicateModel as its
        // data, before scoring is prepared and the first row fetched.
        r.evaluator = evaluateStoredPredicate;
        r.evaluatorData = &r.predicateModel;
        r.prepareScoring();
        std::vector<float> numbers = numbersOf(f.pmml);
        std::vector<std::vector<std::string>> cells;
        // Indexed in step with the attributes: cells[i] holds the choices for attribute i.
        for (int i = 0; i < r.featureCount; ++i) cells.push_back(cellsOf(*r.attributes[i], numbers));
        for (int row = 0; row < 2000; ++row) {
            std::string text = "<row>";
            for (int i = 0; i < r.featureCount; ++i) {
                // One column in five is left out of the row altogether, which is how a row
                // expresses a missing value.
                if (random() % 5 == 0) continue;   // missing
                const auto& choices = cells[static_cast<size_t>(i)];
                // Names and cells go into the XML unescaped, so a fixture must not use & or < in
                // them.
                text += "<column name=\"" + std::string(r.attributes[i]->name.c_str()) + "\">" +
                        choices[random() % choices.size()] + "</column>";
            }
            text += "</row>";
            OpenModel::Scored a = compiled.fetch(text);
            OpenModel::Scored b = reference.fetch(text);
            ASSERT_EQ(b.status, a.status) << f.name << " " << text;
            ASSERT_EQ(b.label, a.label) << f.name << " " << text;
            // Compared exactly, without a tolerance: if both reach the same node, the same
            // arithmetic gives the same confidence. The row text in the message is enough to
            // repeat a failure.
            ASSERT_EQ(b.confidence, a.confidence) << f.name << " " << text;
        }
    }
}


// A node whose predicate nests `levels` compounds around X < 5, each
// "and" but the innermost, which is an "or" with a False.
std::string nestedPredicateModel(int levels) {
    // The constants are neutral, true inside an "and" and false inside an "or", so the whole nest
    // has the value of X < 5 at any depth. Two levels give and(True, or(False, X < 5)).
    std::string predicate = "<Predicate field=\"X\" operator=\"lessThan\" value=\"5\"/>";
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        // The loop runs from the outside in, so i + 1 == levels marks the innermost compound.
        open += i + 1 == levels ? "<CompoundPredicate booleanOperator=\"or\"><False/>"
                                : "<CompoundPredicate booleanOperator=\"and\"><True/>";
        close += "</CompoundPredicate>";
    }
    return "<PMML version=\"1.1\"><Header><Application name=\"Other Tool\"/></Header><DataDictionary>"
           "<DataField name=\"X\" optype=\"continuous\"/><DataField name=\"C\" optype=\"categorical\"/>"
           "</DataDictionary><TreeModel><MiningSchema><MiningField name=\"X\"/>"
           "<MiningField name=\"C\" usageType=\"predicted\"/></MiningSchema><Node score=\"a\"><True/>"
           "<Node score=\"a\">" + open + predicate + close +
           "<ScoreDistribution value=\"a\" recordCount=\"3\"/></Node>"
           "<Node score=\"b\"><True/><ScoreDistribution value=\"b\" recordCount=\"2\"/></Node>"
           "</Node></TreeModel></PMML>";
}

// The deepest nesting a model may have is evaluated on a stack of 64 KB, far
// less than a database thread has: one frame per level would overflow it.
TEST_F(TreePredicateTest, DeepestNestingIsEvaluatedOnASmallStack) {
    const int levels = maxTreeLevels - 1;   // with the Predicate inside: the limit
    // The nodes are searched below, so this open is asked to keep the tree.
    OpenModel model(nestedPredicateModel(levels), OpenModel::KeepNodeTree{});
    ASSERT_EQ(0, model.status);
    const TreeClassifier& classifier = *model.handle->classifier;
    // The node of the nested predicate: each level a compound and its
    // constant, then the comparison.
    const TreeNode* node = nullptr;
    // The number of steps identifies the node: two for each level and one for the comparison, so 2
    // levels would give 5. The other nodes hold a plain True and cannot match.
    for (const TreeNode* n : {classifier.root.get(), classifier.root->child(0), classifier.root->child(1)}) {
        if (n != nullptr && classifier.predicates.stepsOf(n->predicateStart).size() == static_cast<size_t>(2 * levels + 1))
            node = n;
    }
    ASSERT_NE(nullptr, node);
    // 1 < 5 gives 1 and 9 < 5 gives 0. With X unknown the result is 2, since neither neutral
    // constant settles its compound and the unknown passes up through all levels.
    struct Case { float x; int known; int result; } cases[] = {{1.0f, 1, 1}, {9.0f, 1, 0}, {1.0f, 0, 2}};
    std::vector<int> results;
    // Results are only collected inside; the comparison happens afterwards on the normal stack, so
    // that the small one carries little besides the evaluation.
    runOnSmallStack([&] {
        for (const Case& c : cases) {
            float record[2] = {c.x, 0.0f};
            int known[2] = {c.known, 1};
            results.push_back(classifier.predicates.evaluate(node->predicateStart, record, known));
        }
    }, 64 << 10);
    EXPECT_EQ((std::vector<int>{1, 0, 2}), results);
    // One compound more puts the inner comparison past the limit, and the model is refused when it
    // is opened, not when it is scored.
    OpenModel tooDeep(nestedPredicateModel(maxTreeLevels));
    EXPECT_EQ(-2, tooDeep.status);
    // Takes the messages of the refused model out of the log before TearDown compares the memory
    // in use.
    log.take();
}

}  // namespace zel_tree_predicate_test
