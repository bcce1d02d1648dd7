// tests/engines/tree/zel_tree_stream_reader_test.cc
// The streaming open builds exactly the model that the DOM road builds, or
// declines without a word: every fixture, random trees of several shapes and
// mutated documents are opened both ways and compared node by node and row
// by row.
#include "engines/tree/zel_tree_stream_reader.h"

#include <gtest/gtest.h>

#include <unicode/ustring.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_engine.h"
#include "kernel/results/zel_result.h"
#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_tree_stream_reader_test {

// A handle opened one way, finished as the engine finishes an open.
struct Opened {
    // This value stays when the DOM parser refuses the text. It has to match what the engine
    // returns for the same text, since openBothWays compares the two.
    short status = -2;
    std::unique_ptr<TreeScoringHandle> handle = std::make_unique<TreeScoringHandle>();
};

// The steps depend on each other: the classifier creates the input fields, and the feeder is then
// given a plain pointer to them. A failed ASSERT leaves this function only, not the test that
// called it.
void finish(TreeScoringHandle& handle) {
    handle.classifier->prepareFlatWalk();
    handle.classifier->createInputFields(handle);
    handle.feeder = std::make_unique<ZELDSingleRecordFeeder>();
    ASSERT_EQ(0, handle.feeder->setFields(handle.inputFields.get()));
    handle.feeder->allValuesAreValid(0);
}

// Both roads start from the same result flags and the same kind of classifier, so a difference
// found later comes from the reading and not from the setup.
void start(TreeScoringHandle& handle) {
    handle.result.classLabel = nullptr;
    handle.result.classLabelSet = 1;
    handle.result.confidenceSet = 1;
    handle.classifier = std::make_unique<SPRINTClassifier>(true);
}

// The DOM road as the engine runs it.
Opened viaDOM(const std::string& text, const ZELLangContext& context) {
    Opened o;
    start(*o.handle);
    // The data block points into the caller's string and copies nothing, so the text must stay
    // alive while it is parsed.
    ZELDMemData data{text.data(), static_cast<unsigned int>(text.size()), nullptr};
    ZELDOMDocument document;
    // On this way out the handle has no input fields and no feeder, so callers must look at the
    // status before they compare or score it.
    if (ZELDOMDocument::parseDocument(data, 0, &context, document) != 0) return o;
    o.status = o.handle->classifier->readPMML(document, &o.handle->result.confidenceSet);
    // The document is local and ends with this function, so the nodes must let go of its elements
    // first. compareNodes later checks that no node still holds one.
    o.handle->classifier->releasePredicateElements();
    // The value that the reading settled on is stored a second time as the model's own, and
    // compareModels checks both.
    o.handle->modelConfidenceSet = o.handle->result.confidenceSet;
    if (o.status == 0) finish(*o.handle);
    return o;
}

// The streaming road alone: 0 read, 1 declined. Never reports.
Opened viaStream(const std::string& text, const ZELLangContext& context) {
    Opened o;
    start(*o.handle);
    zeltest::CapturedMessages messages;
    ZELDMemData data{text.data(), static_cast<unsigned int>(text.size()), nullptr};
    TreeStreamModel stream;
    // The reader writes to a local flag, and the handle receives it only after success, so a
    // declined reading does not change the result flags.
    int32_t confidenceSet = 1;
    bool read = stream.parse(data, context) && stream.read(*o.handle->classifier, &confidenceSet);
    // Checked before the outcome is looked at: declining has to be as silent as reading, because
    // the other road will report on the same text.
    EXPECT_EQ("", messages.text());
    if (!read) {
        // A value of this helper, distinct from 0 for read and from the initial -2.
        o.status = 1;
        return o;
    }
    o.status = 0;
    o.handle->result.confidenceSet = confidenceSet;
    o.handle->modelConfidenceSet = confidenceSet;
    finish(*o.handle);
    return o;
}

// Compares the stored bytes instead of the values: 0 and -0 count as different, and two NaNs with
// the same bits as equal. An ordinary == would get both of these the other way round.
template <class T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Codes are positions, so the names must agree index by index; the same names in another order
// would send values to other branches. The capacity must match too.
void compareDictionaries(const ValueDictionary* a, const ValueDictionary* b, const std::string& where) {
    ASSERT_EQ(a == nullptr, b == nullptr) << where;
    if (a == nullptr) return;
    ASSERT_EQ(a->entryCount(), b->entryCount()) << where;
    EXPECT_EQ(a->capacity(), b->capacity()) << where;
    auto na = a->namesByIndex(), nb = b->namesByIndex();
    for (int i = 0; i < a->entryCount(); ++i) EXPECT_EQ(na[i], nb[i]) << where << " code " << i;
}

// A start is a position in its own classifier's program, so the two numbers may differ between the
// models. Their signs must agree, and the steps they lead to must be equal one by one.
void comparePredicates(const TreePredicateProgram& pa, int32_t a, const TreePredicateProgram& pb, int32_t b,
                       const std::string& path) {
    ASSERT_EQ(a < 0, b < 0) << path;
    std::vector<TreePredicateProgram::Step> sa = pa.stepsOf(a), sb = pb.stepsOf(b);
    ASSERT_EQ(sa.size(), sb.size()) << path;
    for (size_t i = 0; i < sa.size(); ++i) {
        EXPECT_EQ(sa[i].kind, sb[i].kind) << path << " step " << i;
        EXPECT_EQ(sa[i].op, sb[i].op) << path << " step " << i;
        EXPECT_EQ(sa[i].position, sb[i].position) << path << " step " << i;
        EXPECT_EQ(sa[i].category, sb[i].category) << path << " step " << i;
        EXPECT_TRUE(sameBits(sa[i].value, sb[i].value)) << path << " step " << i;
    }
}

// Walks both trees in step. The path grows by "/0" or "/1" per level, so a message ending in
// "root/0/1" names the second child of the root's first child. A failed ASSERT ends the walk for
// this subtree only; the callers go on with the other branches.
void compareNodes(const TreeNode* a, const TreeNode* b, const TreeClassifier& ca, const TreeClassifier& cb,
                  const std::string& path) {
    // Each side keeps its own attribute array, since pointers from one model mean nothing in the
    // other.
    const BoundedArray<TreeAttribute*>& attrsA = ca.attributes;
    const BoundedArray<TreeAttribute*>& attrsB = cb.attributes;
    ASSERT_EQ(a == nullptr, b == nullptr) << path;
    if (a == nullptr) return;
    EXPECT_EQ(a->childCount, b->childCount) << path;
    EXPECT_TRUE(sameBits(a->label, b->label)) << path << " " << a->label << " " << b->label;
    EXPECT_EQ(a->records, b->records) << path;
    EXPECT_EQ(a->depth, b->depth) << path;
    ASSERT_EQ(a->classCount, b->classCount) << path;
    EXPECT_EQ(a->classPosition, b->classPosition) << path;
    EXPECT_TRUE(sameBits(a->sum, b->sum)) << path;
    EXPECT_TRUE(sameBits(a->sumOfSquares, b->sumOfSquares)) << path;
    for (int i = 0; i < a->classCount; ++i) {
        EXPECT_EQ(a->counts[i], b->counts[i]) << path << " class " << i;
        EXPECT_EQ(a->distribution[i], b->distribution[i]) << path << " class " << i;
        EXPECT_EQ(a->seen[i], b->seen[i]) << path << " class " << i;
    }
    EXPECT_TRUE(a->predicate.isNull() && b->predicate.isNull()) << path;
    comparePredicates(ca.predicates, a->predicateStart, cb.predicates, b->predicateStart, path);
    ASSERT_EQ(a->split == nullptr, b->split == nullptr) << path;
    if (a->split) {
        EXPECT_EQ(a->split->getAttribute()->index, b->split->getAttribute()->index) << path;
        // Compares pointers, not contents: the attribute of a split must be the very object that
        // its own classifier lists under that index. A split that held a copy, or an object of
        // another model, would fail here.
        EXPECT_EQ(attrsA[a->split->getAttribute()->index], a->split->getAttribute()) << path;
        EXPECT_EQ(attrsB[b->split->getAttribute()->index], b->split->getAttribute()) << path;
        EXPECT_TRUE(sameBits(a->split->getThreshold(), b->split->getThreshold())) << path;
        EXPECT_TRUE(sameBits(a->split->indexValue, b->split->indexValue)) << path;
        const Set* sa = a->split->getSet();
        const Set* sb = b->split->getSet();
        ASSERT_EQ(sa == nullptr, sb == nullptr) << path;
        if (sa) {
            ASSERT_EQ(sa->size(), sb->size()) << path;
            // Elements are compared in order, which is stricter than Set::equals with its test of
            // membership.
            for (int i = 0; i < sa->size(); ++i) EXPECT_EQ((*sa)[i], (*sb)[i]) << path;
        }
    }
    for (int i = 0; i < 2; ++i)
        compareNodes(a->child(i), b->child(i), ca, cb, path + "/" + std::to_string(i));
}

// Both handles must have gone through finish or a full open, because the input fields are read
// without a null check. Attributes and fields are compared before the nodes, so a mismatch there
// is reported ahead of the differences it causes in the tree.
void compareModels(const TreeScoringHandle& a, const TreeScoringHandle& b, const std::string& what) {
    const TreeClassifier& ca = *a.classifier;
    const TreeClassifier& cb = *b.classifier;
    EXPECT_EQ(ca.predicateMode, cb.predicateMode) << what;
    EXPECT_EQ(ca.classificationTree, cb.classificationTree) << what;
    EXPECT_EQ(ca.featureCount, cb.featureCount) << what;
    EXPECT_EQ(ca.classCount, cb.classCount) << what;
    EXPECT_EQ(a.modelConfidenceSet, b.modelConfidenceSet) << what;
    EXPECT_EQ(a.result.confidenceSet, b.result.confidenceSet) << what;
    ASSERT_EQ(ca.attributes.size(), cb.attributes.size()) << what;
    for (int i = 0; i < ca.attributes.size(); ++i) {
        const TreeAttribute* x = ca.attributes[i];
        const TreeAttribute* y = cb.attributes[i];
        std::string where = what + " attribute " + std::to_string(i);
        EXPECT_TRUE(x->name == y->name) << where;
        EXPECT_EQ(x->featureType, y->featureType) << where;
        EXPECT_EQ(x->index, y->index) << where;
        EXPECT_EQ(x->column, y->column) << where;
        EXPECT_TRUE(sameBits(x->weight, y->weight)) << where;
        compareDictionaries(valueDictionaryOf(x), valueDictionaryOf(y), where);
    }
    // Only the presence of a cost matrix is compared, not what it holds.
    ASSERT_EQ(ca.costMatrix == nullptr, cb.costMatrix == nullptr) << what;
    ASSERT_EQ(a.inputFields->size(), b.inputFields->size()) << what;
    for (int i = 0; i < a.inputFields->size(); ++i) {
        EXPECT_STREQ((*a.inputFields)[i]->name, (*b.inputFields)[i]->name) << what;
        EXPECT_EQ((*a.inputFields)[i]->type, (*b.inputFields)[i]->type) << what;
    }
    compareNodes(ca.root.get(), cb.root.get(), ca, cb, what + " root");
}

// Row strings over the model's features: numbers near and far, every known
// category, unknown ones, empty and missing columns.
std::vector<std::string> randomRows(const TreeClassifier& classifier, unsigned seed, int count) {
    // The standard fixes the sequence of this generator, so a seed gives the same raw numbers in
    // every run and a failing row can be produced again.
    std::mt19937 random(seed);
    std::vector<std::string> rows;
    for (int r = 0; r < count; ++r) {
        std::string row = "<row>";
        for (int i = 0; i < classifier.featureCount; ++i) {
            const TreeAttribute* attribute = classifier.attributes[i];
            // About one column in eight is left out altogether, which is a different case from a
            // column that is there but empty.
            if (random() % 8 == 0) continue;
            std::string value;
            if (attribute->featureType == FEATURE_CONTINUOUS) {
                // One value in ten is empty and one is not a number. The rest run from -50 to
                // 149.95 in steps of 0.05, around the thresholds TreeWriter draws, and can hit one
                // exactly: 2000 / 20 - 50 = 50.
                int kind = static_cast<int>(random() % 10);
                if (kind == 0) value = "";
                else if (kind == 1) value = "abc";
                else value = std::to_string(static_cast<double>(static_cast<int>(random() % 4000)) / 20.0 - 50.0);
            } else {
                const ValueDictionary* values = valueDictionaryOf(attribute);
                int n = values ? values->entryCount() : 0;
                // The test for n comes first, as it keeps the modulo below from dividing by zero
                // when the attribute has no categories. Otherwise four in five values are known
                // ones.
                if (n > 0 && random() % 5 != 0) value = values->namesByIndex()[random() % n];
                else value = random() % 2 ? "unseen" : "";
            }
            row += std::string("<column name=\"") + attribute->name.c_str() + "\">" + value + "</column>";
        }
        rows.push_back(row + "</row>");
    }
    return rows;
}

// Puts everything a fetch returns into one string, so two handles can be compared with a single
// check that also prints the whole result. The label is copied here, so nothing relies on the
// result after the next fetch.
std::string scored(TreeScoringHandle& handle, const std::string& row) {
    ZELModelPredictedClass* result = nullptr;
    short status = zelTreeClassifModelFetch(&handle, row.c_str(), &result);
    char confidence[64];
    // The hexadecimal form shows a confidence exactly, so even a difference in the last bit makes
    // the strings differ.
    std::snprintf(confidence, sizeof confidence, "%a", result->confidence);
    return std::to_string(status) + " " + (result->classLabel ? result->classLabel : "(null)") + " " + confidence +
           " " + std::to_string(result->classLabelSet) + std::to_string(result->confidenceSet);
}

// Opens the document both ways (and through the engine). Returns whether the
// streaming road took it; where it did, everything must agree.
bool openBothWays(const std::string& text, const std::string& what, const ZELLangContext& context = {}) {
    std::string domMessages, engineMessages;
    Opened dom;
    {
        // Each capture lives in a block of its own and ends before the next one starts, which
        // keeps the messages of the roads apart.
        zeltest::CapturedMessages messages;
        dom = viaDOM(text, context);
        domMessages = messages.entries();
    }
    Opened stream = viaStream(text, context);
    TreeScoringHandle* engine = nullptr;
    short engineStatus = 0;
    {
        zeltest::CapturedMessages messages;
        // The open takes a pointer to a context that is not const, so it gets a copy and the
        // caller's stays as it was.
        ZELLangContext engineContext = context;
        engineStatus = zelTreeClassifModelOpen(text.data(), static_cast<long>(text.size()), 0, nullptr,
                                               &engineContext, &engine);
        engineMessages = messages.entries();
    }
    // The engine reports what the DOM road reports, whichever road it took.
    EXPECT_EQ(dom.status, engineStatus) << what;
    EXPECT_EQ(domMessages, engineMessages) << what;
    bool taken = stream.status == 0;
    if (taken) {
        // The rule goes one way: whatever the streaming road takes, the DOM road must accept. A
        // document that only the DOM road opens is no failure.
        EXPECT_EQ(0, dom.status) << what;
    }
    if (taken && dom.status == 0) {
        compareModels(*dom.handle, *stream.handle, what);
        if (engine != nullptr && engineStatus == 0) {
            // The engine scores through the flat walk and releases the nodes:
            // an open that keeps them shows what it built.
            TreeScoringHandle* kept = nullptr;
            {
                zeltest::CapturedMessages messages;
                ZELLangContext keptContext = context;
                EXPECT_EQ(0, openTreeModel(text.data(), static_cast<long>(text.size()), &keptContext, &kept, true))
                    << what;
            }
            if (kept != nullptr) compareModels(*dom.handle, *kept, what + " (engine)");
            (void)zelTreeClassifModelFree(kept);
            // The reference for the next check is the DOM model: the engine may have dropped its
            // root only for a classification tree with predicate mode 0, and must still have it
            // for any other tree.
            const TreeClassifier& read = *dom.handle->classifier;
            EXPECT_EQ(read.classificationTree && read.predicateMode == 0, engine->classifier->root == nullptr) << what;
            EXPECT_TRUE(engine->document.getDOMDocument().isNull()) << what;
            zeltest::CapturedMessages rowMessages;   // the rows' warnings
            // The rows are drawn from the DOM model's features with a fixed seed. The DOM handle's
            // answer is the expected one for both other handles.
            for (const std::string& row : randomRows(*dom.handle->classifier, 7, 300)) {
                std::string expected = scored(*dom.handle, row);
                EXPECT_EQ(expected, scored(*stream.handle, row)) << what << " " << row;
                EXPECT_EQ(expected, scored(*engine, row)) << what << " " << row;
            }
        }
    }
    (void)zelTreeClassifModelFree(engine);
    return taken;
}

std::vector<std::pair<std::string, std::string>> fixtures() {
    // The directory is a macro supplied by the build. The last entry of the list climbs out of it
    // to reach the examples.
    const std::string data = ZEL_TEST_DATA_DIR;
    std::vector<std::pair<std::string, std::string>> all;
    for (const char* name : {"/tree/credit_tree.pmml", "/tree/regression_tree.pmml", "/tree/convert/classification.xml",
                             "/tree/convert/roundtrip.pmml", "/tree/convert/root_only.xml",
                             "/results/model_road.pmml", "/results/fuzz/incomplete_without_counts.pmml",
                             "/results/fuzz/more_frequencies_than_values.pmml",
                             "/../../examples/iris/iris_tree.pmml"})
        all.emplace_back(name, zeltest::readFile(data + name));
    return all;
}

TEST(TreeStreamOpen, EveryFixtureOpensAsThroughTheDOM) {
    int taken = 0;
    for (const auto& [name, text] : fixtures()) {
        // Without this an empty text would be refused by both roads alike and look like agreement.
        ASSERT_FALSE(text.empty()) << name;
        if (openBothWays(text, name)) ++taken;
    }
    // Agreement alone would also hold if the streaming road declined everything, so some of the
    // nine fixtures have to be taken.
    EXPECT_GE(taken, 4);   // credit, regression, iris, the converted trees
}

// ------------------------------------------------------------- random trees

struct Shape {
    // The root counts as depth 0 and nodes at this depth get no children, so a value of 6 allows
    // up to seven levels.
    int maxDepth;
    int continuous;       // continuous features
    int categorical;      // categorical features
    bool regression;
    int naryPercent;      // nodes with three or four children
    // Looked at for classification only; a regression shape writes no ScoreDistribution whatever
    // this says.
    int noDistributionPercent;
    bool extras;          // extensions, comments, texts, escapes, non-ASCII values
    bool everyForm = false;   // generic predicate mode: every predicate form, nested
};

// Writes a random document for a shape. One generator, seeded in the constructor, feeds every
// choice, so one more draw anywhere shifts all that follow and changes the document of every seed,
// and with it the counts that the tests below expect. Calling document twice on one object gives
// two different trees.
class TreeWriter {
public:
    // Names are held as they stand in XML, with &amp; and &lt; already escaped, because they are
    // pasted into attribute values without further treatment. The category "zz", which
    // anyPredicate uses as an unknown value, must not be added here.
    TreeWriter(const Shape& shape, unsigned seed) : s(shape), random(seed) {
        for (int i = 0; i < 4; ++i) labels.push_back(i == 3 && s.extras ? "r\xc3\xa9sum\xc3\xa9 &amp; co" : "L" + std::to_string(i));
        categories = {"a", "b", "c", "d", "e", "f"};
        if (s.extras) categories.push_back("\xc3\xbc&lt;x");
    }

    std::string document(const char* application) {
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"1.1\">";
        doc += std::string("<Header copyright=\"x\"><Application name=\"") + application + "\" version=\"1\"/></Header>";
        doc += "<DataDictionary>";
        for (int i = 0; i < s.continuous; ++i) doc += "<DataField name=\"X" + std::to_string(i) + "\" optype=\"continuous\"/>";
        for (int i = 0; i < s.categorical; ++i)
            doc += "<DataField name=\"C" + std::to_string(i) + "\" optype=\"" + (i % 2 ? "ordinal" : "categorical") + "\"/>";
        doc += std::string("<DataField name=\"Y\" optype=\"") + (s.regression ? "continuous" : "categorical") + "\"/>";
        doc += "</DataDictionary>";
        // A decoy outside the TreeModel: a reader that picked up every Node it meets would take
        // the one scored "hidden" as part of the tree.
        if (s.extras) doc += "<Extension name=\"e\"><Node score=\"hidden\"/><!-- a comment --></Extension>";
        doc += "<TreeModel modelName=\"m\"><MiningSchema>";
        for (int i = 0; i < s.continuous; ++i) doc += "<MiningField name=\"X" + std::to_string(i) + "\"/>";
        // Y stands between the continuous and the categorical fields here but last in the
        // DataDictionary. Field order thus differs between the two lists, and a reader that
        // confused them would give features the wrong index.
        doc += "<MiningField name=\"Y\" usageType=\"predicted\"/>";
        for (int i = 0; i < s.categorical; ++i) doc += "<MiningField name=\"C" + std::to_string(i) + "\" usageType=\"active\"/>";
        doc += "</MiningSchema>\n";
        node(doc, 0, "<True/>");
        return doc + "</TreeModel></PMML>\n";
    }

private:
    std::string score() {
        // Eighths from 0 to 124.875 need three decimals, so the six that std::to_string writes
        // lose nothing.
        if (s.regression) return std::to_string(static_cast<double>(random() % 1000) / 8.0);
        return labels[random() % labels.size()];
    }
    // A predicate of any form of generic predicate mode: the six
    // comparisons, categorical equal and notEqual (with categories the model
    // does not name), True, False, and compounds of every operator nested up
    // to three levels, empty ones and Extension children included.
    std::string anyPredicate(int depth) {
        static const char* const compounds[] = {"or", "and", "xor", "cascade"};
        static const char* const comparisons[] = {"equal", "notEqual", "lessThan", "lessOrEqual", "greaterThan",
                                                  "greaterOrEqual"};
        int kind = static_cast<int>(random() % 10);
        // At depth 3 the kinds that would nest fall through to a plain comparison, which ends the
        // recursion.
        if (depth < 3 && kind < 3) {
            std::string out = std::string("<CompoundPredicate booleanOperator=\"") + compounds[random() % 4] + "\">";
            // Zero to three members, so an empty compound turns up as well.
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                if (random() % 6 == 0) out += "<Extension><Predicate field=\"X0\"/></Extension>";
                out += anyPredicate(depth + 1);
            }
            return out + "</CompoundPredicate>";
        }
        if (kind == 3) return "<True/>";
        if (kind == 4) return "<False/>";
        // The modulo needs at least one feature; a shape with none would divide by zero.
        int f = static_cast<int>(random() % static_cast<unsigned>(s.continuous + s.categorical));
        if (f < s.continuous) {
            std::string value = std::to_string(static_cast<int>(random() % 200) - 50) + (random() % 2 ? ".25" : "");
            return "<Predicate field=\"X" + std::to_string(f) + "\" operator=\"" + comparisons[random() % 6] +
                   "\" value=\"" + value + "\"/>";
        }
        std::string value = random() % 8 == 0 ? "zz" : categories[random() % categories.size()];
        // Only the first two operators, equal and notEqual, are drawn for a categorical field.
        return "<Predicate field=\"C" + std::to_string(f - s.continuous) + "\" operator=\"" +
               comparisons[random() % 2] + "\" value=\"" + value + "\"/>";
    }
    // In split mode the first child tests lessThan and its siblings greaterOrEqual. Field and
    // value are drawn anew for each child, so siblings need not complement each other, and a row
    // may match several of them or none.
    std::string predicate(bool first) {
        if (s.everyForm) return anyPredicate(0);
        int features = s.continuous + s.categorical;
        int f = static_cast<int>(random() % static_cast<unsigned>(features));
        if (f < s.continuous) {
            std::string field = "X" + std::to_string(f);
            std::string value = std::to_string(static_cast<int>(random() % 200) - 50);
            if (random() % 3 == 0) value += ".25";
            return "<Predicate field=\"" + field + "\" operator=\"" + (first ? "lessThan" : "greaterOrEqual") +
                   "\" value=\"" + value + "\"/>";
        }
        std::string field = "C" + std::to_string(f - s.continuous);
        // One to three equal tests on one field, possibly naming the same category twice. Half the
        // time they are wrapped in an "or" compound, otherwise they stand in a bare row inside the
        // Node, and both forms have to be read.
        int n = 1 + static_cast<int>(random() % 3);
        std::string equals;
        for (int i = 0; i < n; ++i)
            equals += "<Predicate field=\"" + field + "\" operator=\"equal\" value=\"" +
                      categories[random() % categories.size()] + "\"/>";
        if (random() % 2) return "<CompoundPredicate booleanOperator=\"or\">" + equals + "</CompoundPredicate>";
        return equals;
    }
    // Writes one Node and, by recursion, its subtree, in the order start tag, predicate,
    // distributions, children. The random draw for a distribution is skipped for regression, so
    // the same seed gives unrelated documents for the two kinds of tree.
    void node(std::string& out, int depth, const std::string& test) {
        out += "<Node score=\"" + score() + "\" recordCount=\"" + std::to_string(random() % 500) + "\">";
        // (Every Predicate must name a field in generic mode.)
        if (s.extras && random() % 4 == 0)
            out += std::string("<Extension><Node score=\"inner\"/><Predicate field=\"") + (s.everyForm ? "X0" : "Q") +
                   "\"/></Extension>\n  ";
        out += test;
        if (!s.regression && static_cast<int>(random() % 100) >= s.noDistributionPercent) {
            // Each label is missing about one time in four, so many distributions are incomplete.
            for (const std::string& label : labels)
                if (random() % 4 != 0) out += "<ScoreDistribution value=\"" + label + "\" recordCount=\"" + std::to_string(random() % 50) + "\"/>";
            // Often repeats a label that was just written, so both roads must settle a duplicate
            // ScoreDistribution the same way.
            if (random() % 2) out += "<ScoreDistribution value=\"" + labels[0] + "\" recordCount=\"7\"/>";
        }
        if (s.extras && random() % 3 == 0) out += "\n<!-- c -->";
        // Nodes at depth 0 and 1 have children whenever maxDepth allows it. Further down one in
        // five stops early, which makes the trees uneven.
        if (depth < s.maxDepth && (depth < 2 || random() % 5 != 0)) {
            int children = static_cast<int>(random() % 100) < s.naryPercent ? 3 + static_cast<int>(random() % 2) : 2;
            for (int i = 0; i < children; ++i) node(out, depth + 1, predicate(i == 0));
        }
        out += "</Node>";
    }

    Shape s;
    std::mt19937 random;
    std::vector<std::string> labels;
    std::vector<std::string> categories;
};

// Other tests pick entries by position, 0 for a plain tree and 2 for one with escapes and
// non-ASCII names, so new shapes belong at the end.
const Shape kShapes[] = {
    {6, 2, 2, false, 0, 0, false},   // binary, every node with a distribution
    {8, 3, 0, false, 0, 30, false},  // continuous only, some nodes without a distribution
    {5, 0, 3, false, 30, 10, true},  // sets only, n-ary nodes, extensions and escapes
    {7, 2, 2, true, 20, 0, true},    // regression
    {4, 1, 4, false, 50, 50, true},
};

// Trees of other producers (generic predicate mode).
const Shape kGenericShapes[] = {
    {6, 2, 2, false, 0, 0, false, true},
    {5, 3, 2, false, 30, 30, true, true},
    {6, 2, 3, true, 20, 0, true, true},
};
// A document is read in split mode only under pmmlApplicationName; a different name such as this
// one leads to generic predicate mode.
const char* const kOtherProducer = "another producer";

// A shape of either list: split mode first, then generic mode.
const Shape& shapeAt(size_t i, const char*& application) {
    // Indexes 0 to 4 are split shapes and 5 to 7 generic ones. The application name is handed back
    // through the reference, as the shape and the name must go together: split mode declines many
    // of the forms a generic shape writes.
    application = i < std::size(kShapes) ? pmmlApplicationName : kOtherProducer;
    return i < std::size(kShapes) ? kShapes[i] : kGenericShapes[i - std::size(kShapes)];
}
constexpr size_t kShapeCount = std::size(kShapes) + std::size(kGenericShapes);

TEST(TreeStreamOpen, RandomTreesOpenAsThroughTheDOM) {
    int taken = 0, count = 0, generic = 0;
    for (size_t shape = 0; shape < kShapeCount; ++shape) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            const char* application = nullptr;
            const Shape& s = shapeAt(shape, application);
            // The factor 131 exceeds the number of shapes, so no two of the 48 documents share a
            // seed: they run from 131 for seed 1, shape 0 to 793 for seed 6, shape 7.
            std::string doc = TreeWriter(s, seed * 131 + static_cast<unsigned>(shape)).document(application);
            ++count;
            if (openBothWays(doc, "shape " + std::to_string(shape) + " seed " + std::to_string(seed))) {
                ++taken;
                if (s.everyForm) ++generic;
            }
        }
    }
    // Three generic shapes with six seeds make 18 documents, of which two thirds must be taken.
    // Without this bound the split shapes alone could satisfy the total below.
    EXPECT_GE(generic, 12);
    // Only documents that the DOM road refuses (a set on a field missing
    // from a categorical test's dictionary is fine; a ScoreDistribution of
    // a label no Node scores is not) may be declined.
    EXPECT_GT(taken, count / 2);
}

TEST(TreeStreamOpen, DeclinesWhatItDoesNotReadAsTheDOMDoes) {
    const std::string good = TreeWriter(kShapes[0], 5).document(pmmlApplicationName);
    // The unedited document has to be taken first; otherwise the refusals below would not show
    // that the edit caused them.
    ASSERT_TRUE(openBothWays(good, "good"));
    ZELLangContext context;
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a repeated attribute name in generic mode",
         edited(TreeWriter(kShapes[0], 5).document(kOtherProducer),
                {{"<MiningField name=\"X1\"/>", "<MiningField name=\"X1\"/><MiningField name=\"X1\"/>"}})},
        {"an unknown operator in generic mode",
         edited(TreeWriter(kShapes[0], 5).document(kOtherProducer), {{"operator=\"lessThan\"", "operator=\"below\""}})},
        {"an unknown compound in generic mode",
         edited(TreeWriter(kShapes[0], 5).document(kOtherProducer), {{"booleanOperator=\"or\"", "booleanOperator=\"nor\""}})},
        {"an unknown field in generic mode",
         edited(TreeWriter(kShapes[0], 5).document(kOtherProducer), {{"field=\"X0\"", "field=\"W\""}})},
        {"a Node inside a compound in generic mode",
         edited(TreeWriter(kShapes[0], 5).document(kOtherProducer),
                {{"<CompoundPredicate booleanOperator=\"or\">", "<CompoundPredicate booleanOperator=\"or\"><Node/>"}})},
        {"a DOCTYPE", "<!DOCTYPE PMML [<!ATTLIST Node score CDATA \"d\">]>" + good.substr(good.find("<PMML"))},
        {"not well formed", good.substr(0, good.size() - 10)},
        {"an unknown optype", edited(good, {{"optype=\"continuous\"", "optype=\"cyclic\""}})},
        {"a Node without score", edited(good, {{"<Node score=\"L", "<Node scor=\"L"}})},
        {"a second predicted field", edited(good, {{"<MiningField name=\"X0\"/>", "<MiningField name=\"X0\" usageType=\"predicted\"/>"}})},
        {"an operator of generic mode", edited(good, {{"operator=\"lessThan\"", "operator=\"lessOrEqual\""}})},
        {"a zero character", std::string(good).replace(good.find("<Tree"), 1, std::string(1, '\0'))},
    };
    for (const Case& c : cases) {
        // An edit that found nothing to replace would leave a case equal to the good document;
        // this names it as a broken case.
        EXPECT_NE(good, c.text) << c.what;
        // More than a refusal is checked: openBothWays still compares the engine's status and
        // messages with those of the DOM road, so what happens after the streaming road declines
        // is covered too.
        EXPECT_FALSE(openBothWays(c.text, c.what)) << c.what;
    }
    // The mode comes from the first Application wherever it stands.
    for (const char* application : {pmmlApplicationName, kOtherProducer}) {
        // The Header is cut from its usual place and a new one is put in just before the end tag,
        // so the application name becomes known only after all Nodes have gone by.
        std::string late = TreeWriter(kShapes[0], 5).document(application);
        late = edited(late, {{"<Header copyright=\"x\"><Application name=\"" + std::string(application) +
                                  "\" version=\"1\"/></Header>",
                              ""},
                             {"</PMML>", "<Header><Application name=\"" + std::string(application) + "\"/></Header></PMML>"}});
        EXPECT_TRUE(openBothWays(late, std::string("the Application after the model: ") + application));
    }
}

std::u16string utf16Of(const std::string& utf8) {
    // UTF-16 needs no more units than UTF-8 has bytes, so this buffer is large enough; it is cut
    // to the true length afterwards.
    std::u16string units(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &error);
    // A failed conversion gives an empty string, which the caller's check then refuses.
    units.resize(U_SUCCESS(error) ? static_cast<size_t>(length) : 0);
    return units;
}

TEST(TreeStreamOpen, ReadsEveryEncodingAndConverterAsTheDOM) {
    for (const char* application : {pmmlApplicationName, kOtherProducer}) {
        // Comparing pointers is enough, since the loop hands out these very pointers. Both shapes
        // have extras switched on, which brings in the non-ASCII names this test is about.
        const Shape& shape = application == kOtherProducer ? kGenericShapes[1] : kShapes[2];
        std::string doc = TreeWriter(shape, 3).document(application);
        // Guards the purpose of the test: a document of pure ASCII would pass in nearly any
        // encoding and prove little.
        ASSERT_NE(std::string::npos, doc.find("\xc3\xa9"));
        // UTF-16BE named by the context over a UTF-8 declaration.
        ZELLangContext utf16;
        // The flag tells both roads to read the bytes as UTF-16BE, whatever the declaration at the
        // top of the text says.
        utf16.isUTF16BE = 1;
        EXPECT_TRUE(openBothWays(zeltest::utf16Bytes(utf16Of(doc), true), "UTF-16BE", utf16));
        // Narrow texts in Latin-1 and in EBCDIC: the class and category names
        // are converted alike (in EBCDIC no optype matches, so both refuse).
        for (int ccsid : {819, 37}) {
            ZELLangContext narrow;
            narrow.converter = ZELString::createConverter(ccsid);
            ASSERT_NE(nullptr, narrow.converter);
            // Expects Latin-1 to be taken and EBCDIC to be declined. In the second case the DOM
            // road refuses as well, and the engine has to report just what it reports.
            EXPECT_EQ(ccsid == 819, openBothWays(doc, "converter " + std::to_string(ccsid), narrow));
            // openBothWays copies the context, and the copies share this converter, so it may go
            // only after the call has returned.
            ZELString::deleteConverter(narrow.converter);
        }
    }
}

// ------------------------------------------------------------------ mutants

// A random position in the text where `what` starts, or npos.
size_t anyOf(const std::string& text, const std::string& what, std::mt19937& random) {
    // Starts at a random place and, if nothing follows, falls back to the first match in the text.
    // The choice is not even: a match after a long gap is hit more often. The text must not be
    // empty, because of the modulo.
    size_t at = text.find(what, random() % text.size());
    return at != std::string::npos ? at : text.find(what);
}

// Random edits of good documents, mostly keeping them well formed (whole
// elements inserted, removed or doubled, attribute values replaced): the
// streaming road either builds the DOM road's model or declines.
TEST(TreeStreamOpen, MutatedDocumentsOpenAlikeOrAreDeclined) {
    // One generator runs through all rounds, so a given mutant depends on the draws before it. To
    // repeat round 150 the loop has to run from the start.
    std::mt19937 random(2024);
    const char* const elements[] = {"<Node score=\"L1\"/>", "<Node score=\"\"></Node>",
                                    "<ScoreDistribution value=\"L0\" recordCount=\"1\"/>",
                                    "<ScoreDistribution value=\"L9\" recordCount=\"1\"/>",
                                    "<Predicate field=\"C0\" operator=\"equal\" value=\"zz\"/>",
                                    "<Predicate field=\"X0\" operator=\"lessThan\" value=\"3\"/>",
                                    "<CompoundPredicate booleanOperator=\"or\"/>", "<!-- -->", "<True/>",
                                    "<DataField name=\"X0\" optype=\"categorical\"/>", "<MiningField name=\"C0\"/>",
                                    "<Application name=\"other\"/>", "<Extension><Node score=\"L3\"/></Extension>",
                                    "&amp;", "\xc3\xa9", "<![CDATA[x]]>"};
    const char* const values[] = {"L1", "L9", "", "-3", "0", " 12", "12.5", "abc", "X0", "C0", "Y", "Q",
                                  "lessThan", "equal", "or", "and", "predicted", "continuous", "ordinal",
                                  "a", "\xc3\xa9", "1e40", "&lt;"};
    int taken = 0, declined = 0;
    for (int round = 0; round < 200; ++round) {
        const char* application = nullptr;
        // The rounds go through the eight shapes in turn, 25 documents each, so both modes are
        // mutated equally often.
        const Shape& shape = shapeAt(static_cast<size_t>(round) % kShapeCount, application);
        // Seeds start at 900, above the 793 reached by the random tree test, so the two tests work
        // on different documents.
        std::string doc = TreeWriter(shape, static_cast<unsigned>(round) + 900).document(application);
        int edits = 1 + static_cast<int>(random() % 2);
        for (int e = 0; e < edits; ++e) {
            // Of nine equal chances two insert an element, three replace an attribute value, three
            // remove or double an element, and one cuts characters out.
            switch (random() % 9) {
                case 0:
                case 1: {
                    size_t at = anyOf(doc, "<", random);
                    // Inserts in front of a tag, which may also be an end tag; the element then
                    // becomes the last child. Places up to the PMML tag are passed over, so the
                    // edit is not spent on the prolog.
                    if (at > doc.find("<PMML")) doc.insert(at, elements[random() % std::size(elements)]);
                    break;
                }
                case 2:
                case 3:
                case 4: {
                    // The match covers the equals sign and the opening quote, so the value starts
                    // two characters on. In score="L1" exactly the L1 is replaced and both quotes
                    // stay.
                    size_t at = anyOf(doc, "=\"", random);
                    size_t end = doc.find('"', at + 2);
                    if (end != std::string::npos) doc.replace(at + 2, end - at - 2, values[random() % std::size(values)]);
                    break;
                }
                case 5:
                case 6:
                case 7: {
                    size_t end = anyOf(doc, "/>", random);
                    // Going back from "/>" to the nearest "<" finds the whole of an empty element
                    // such as <True/>. The length end + 2 - at includes the closing two
                    // characters.
                    size_t at = doc.rfind('<', end);
                    if (at == std::string::npos) break;
                    if (random() % 2) doc.erase(at, end + 2 - at);
                    else doc.insert(at, doc.substr(at, end + 2 - at));
                    break;
                }
                // Removes up to 19 characters anywhere, the edit most likely to leave the text
                // malformed.
                default: doc.erase(random() % doc.size(), random() % 20);
            }
        }
        if (openBothWays(doc, "mutant " + std::to_string(round))) ++taken;
        else ++declined;
        // Stops at the first bad mutant, so its messages are not buried under those of later
        // rounds.
        if (HasFailure()) break;
    }
    // Both outcomes must be frequent: too few taken would mean the models are hardly compared, too
    // few declined that the edits hardly matter.
    EXPECT_GT(taken, 40);
    EXPECT_GT(declined, 40);
}

TEST(TreeStreamOpen, KeepsOnlyWhatTheReaderLooksAt) {
    // Shape 0 writes no Extension elements and no comments, which keeps the count below simple.
    std::string doc = TreeWriter(kShapes[0], 9).document(pmmlApplicationName);
    TreeStreamModel stream;
    ZELLangContext context;
    ZELDMemData data{doc.data(), static_cast<unsigned int>(doc.size()), nullptr};
    ASSERT_TRUE(stream.parse(data, context));
    // Counts start tags by the character after "<", leaving out end tags, the XML declaration and
    // comments. Three is then subtracted for the containers alone, so their children, such as
    // Application and the MiningField elements, are expected among the kept elements.
    long elements = 0;
    for (size_t at = doc.find('<'); at != std::string::npos; at = doc.find('<', at + 1))
        if (doc[at + 1] != '/' && doc[at + 1] != '?' && doc[at + 1] != '!') ++elements;
    // Header, DataDictionary and MiningSchema are left out.
    EXPECT_EQ(elements - 3, stream.elementCount());
    SPRINTClassifier classifier(true);
    int32_t flag = 1;
    EXPECT_TRUE(stream.read(classifier, &flag));
    EXPECT_FALSE(stream.read(classifier, &flag));   // the kept elements go with the reading
}

}  // namespace zel_tree_stream_reader_test
