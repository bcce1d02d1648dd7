// engines/tree/zel_tree_pmml.cc
// Reading a PMML TreeModel into a classifier from the DOM.
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_model_reader.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_result.h"

namespace {

// Builds a classifier from a PMML TreeModel held as a DOM. readPMML wraps the document in a
// TreeDOMSource, through which the generic TreeModelReader walks the elements, first for the
// schema and then for the nodes. In predicate mode 1 the nodes' predicates are afterwards checked
// and compiled into programs for the evaluator. The order is fixed, because node sizes, the name
// list and the class dictionary rest on the attributes and counts known by then.
// releasePredicateElements later drops the DOM handles that the nodes keep.
short refuse(long number, const char* arg1 = nullptr, const char* arg2 = nullptr, const char* arg3 = nullptr) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, arg1, arg2, arg3);
    return -2;
}

// The strings are built once, at the first call. The tag's numeric value is the index, so the
// entries must stand in the order of TreeTag, and a new tag needs its entry here.
const DOMString& tagString(TreeTag tag) {
    static const DOMString tags[] = {
        DOMString(treeTagText(TreeTag::Application)),      DOMString(treeTagText(TreeTag::DataField)),
        DOMString(treeTagText(TreeTag::MiningField)),      DOMString(treeTagText(TreeTag::TreeModel)),
        DOMString(treeTagText(TreeTag::Node)),             DOMString(treeTagText(TreeTag::ScoreDistribution)),
        DOMString(treeTagText(TreeTag::CompoundPredicate)), DOMString(treeTagText(TreeTag::Predicate)),
        DOMString(treeTagText(TreeTag::True)),              DOMString(treeTagText(TreeTag::False)),
        DOMString(treeTagText(TreeTag::Extension)),         DOMString(treeTagText(TreeTag::Other))};
    return tags[static_cast<int>(tag)];
}

// The model reader's source over the DOM: reports every refusal.
class TreeDOMSource {
public:
    using Element = DOM_Element;

    // Keeps only a reference, so the document must outlive the source.
    explicit TreeDOMSource(const ZELDOMDocument& document) : document(document) {}

    bool isNull(const Element& element) const { return element.isNull(); }
    Element root() const { return document.getDOMDocumentElement(); }
    Element child(const Element& parent, TreeTag tag) const { return findChildElement(parent, tagString(tag)); }
    Element next(const Element& element) const { return findNextSibling(element); }
    ZELString text(const Element& element, TreeName name) const {
        return domToString(getAttributeText(element, treeNameText(name)), document);
    }
    bool equals(const Element& element, TreeName name, const char16_t* value) const {
        return getAttributeText(element, treeNameText(name)).equals(DOMString(value));
    }
    template <class F>
    void forEach(TreeTag tag, F f) const {
        // Starts from the whole document, not from a parent element.
        for (const DOM_Element& element : elementsNamed(document.getDOMDocument(), tagString(tag))) f(element);
    }
    short refuse(long number, const char* arg1, const char* arg2, const char* arg3) const {
        // The leading :: selects the free function; without it the member would call itself
        // without end.
        return ::refuse(number, arg1, arg2, arg3);
    }
    short storePredicate(TreeNode& node, const Element& childElement) const {
        return node.storePredicate(childElement);
    }
    // Tells apart only the five tags listed; an element of another name, a Node for instance,
    // gives Other.
    TreeTag tagOf(const Element& element) const {
        for (TreeTag tag : {TreeTag::Predicate, TreeTag::CompoundPredicate, TreeTag::True, TreeTag::False,
                            TreeTag::Extension})
            if (element.getNodeName().equals(tagString(tag))) return tag;
        return TreeTag::Other;
    }
    Element firstElement(const Element& parent) const { return elementFrom(parent.getFirstChild()); }
    Element nextElement(const Element& element) const { return elementFrom(element.getNextSibling()); }

private:
    // Skips text and comment nodes, so white space between tags is not taken for an element. When
    // the siblings run out, the result is a null element, which isNull reports.
    static Element elementFrom(DOM_Node node) {
        while (!node.isNull() && node.getNodeType() != DOM_Node::ELEMENT_NODE) node = node.getNextSibling();
        return DOM_Element(node);
    }

    const ZELDOMDocument& document;
};

}  // namespace

// Walks with its own stack instead of recursion, so a deep tree cannot exhaust the call stack;
// null children are pushed and skipped when popped. The pointer to the caller's document that
// readPMML stored is cleared too, while the compiled programs stay.
void TreeClassifier::releasePredicateElements() {
    std::vector<TreeNode*> pending{root.get()};
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        node->predicate = DOM_Element();
        for (int i = 0; i < 2; ++i) pending.push_back(node->child(i));
    }
    predicateModel.document = nullptr;
}

short TreeClassifier::initCostMatrix() {
    // At least one row and column, even when no class count is set.
    int n = classCount > 0 ? classCount : 1;
    costMatrix = std::make_unique<Matrix>(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) costMatrix->element(j, i) = i == j ? 0.0 : 1.0;
    return 0;
}

// Needs the schema to have been read, as the class attribute is looked up at index featureCount.
// The context points into this classifier and is of no use beyond its life.
TreeReadContext TreeClassifier::readContext(int32_t* confidenceFlag) {
    TreeReadContext context;
    context.attributes = &attributes;
    context.predicateMode = predicateMode;
    context.confidenceFlag = confidenceFlag;
    context.classes = classificationTree ? valueDictionaryOf(attributes[featureCount]) : nullptr;
    return context;
}

short TreeClassifier::readPMML(const ZELDOMDocument& document, int32_t* confidenceFlag) {
    TreeDOMSource source(document);
    TreeModelReader<TreeDOMSource> reader(source, *this);
    // attributeNames is looked up only when the lambda runs, so it may be defined here but must
    // not be called before the name list is built below.
    auto fieldPosition = [this](const DOM_Element& predicate) {
        return attributeNames->indexOf(getAttributeText(predicate, u"field"));
    };
    reader.readApplication();
    short status = reader.readSchema();
    if (status == 0 && predicateMode == 1) {
        // Names go in by attribute order, because the position found for a predicate's field is
        // used as its attribute position.
        attributeNames = std::make_unique<NameList>(DOMString(""), attributes.size());
        for (int i = 0; i < attributes.size(); ++i)
            attributeNames->add(stringToDom(attributes[i]->name, document));
        status = reader.readPredicateValues(fieldPosition);
    }
    if (status == 0) reader.readClassLabels();
    // Runs before the status is tested, so a refused schema leaves a cost matrix as well. It comes
    // after the class labels because its size is the class count.
    initCostMatrix();
    if (status != 0) return status;

    root = std::make_unique<TreeNode>(classCount, featureCount);
    if (reader.readNodes(readContext(confidenceFlag)) != 0) return refuse(8660);

    if (predicateMode == 1) {
        predicateModel.attributes = &attributes;
        predicateModel.names = attributeNames.get();
        predicateModel.document = &document;
        // First pass: every predicate is checked before one is compiled, so a bad one is refused
        // with no program added. Nodes without a predicate are left out of the list.
        std::vector<TreeNode*> nodes;
        std::vector<TreeNode*> pending{root.get()};
        while (!pending.empty()) {
            TreeNode* node = pending.back();
            pending.pop_back();
            if (!node->predicate.isNull() && checkPredicate(node->predicate, predicateModel) != 0) return refuse(8660);
            if (!node->predicate.isNull()) nodes.push_back(node);
            for (int i = 0; i < 2; ++i)
                if (node->child(i) != nullptr) pending.push_back(node->child(i));
        }
        // Checked, so every predicate compiles.
        for (TreeNode* node : nodes) {
            // Keeps where the node's program starts within the shared predicates; a negative value
            // means that it was not compiled.
            node->predicateStart = predicates.add(source, node->predicate, attributes, fieldPosition);
            if (node->predicateStart < 0) return refuse(8660);
        }
        // Set only after all programs are in. evaluatorData points to a member of this classifier,
        // so it would dangle if the object were moved or copied and the source destroyed.
        evaluator = evaluateProgramPredicate;
        evaluatorData = &predicates;
    }
    // Comes last, when the tree and the evaluator are in place.
    prepareScoring();
    return 0;
}
