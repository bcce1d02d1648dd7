// engines/tree/zel_tree_stream_reader.cc
#include "engines/tree/zel_tree_stream_reader.h"

#include <string>
#include <vector>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "engines/tree/zel_tree_model_reader.h"
#include "kernel/foundation/zel_dom_parser.h"
#include "kernel/foundation/zel_dom_text.h"
#include "kernel/foundation/zel_sax_parser.h"

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

template <class Names>
Names lookup(const XMLCh* text, Names last, const char16_t* (*spell)(Names)) {
    for (int i = 0; i < static_cast<int>(last); ++i) {
        const char16_t* s = spell(static_cast<Names>(i));
        const XMLCh* t = text;
        while (*s != 0 && *s == *t) {
            ++s;
            ++t;
        }
        if (*s == 0 && *t == 0) return static_cast<Names>(i);
    }
    return last;
}

}  // namespace

// The elements that the model reader may look at, in document order. The
// document element, every element of a tag the reader knows and every child
// of a compound predicate (without attributes when of another tag) are kept; an
// element is linked into its parent's list of children when the parent is
// kept, so that an element inside one of another tag is seen only by forEach,
// as in the DOM.
class TreeStreamDocument : public xml::DefaultHandler {
public:
    struct Element {
        TreeTag tag;
        int32_t firstChild = -1;
        int32_t lastChild = -1;
        int32_t nextSibling = -1;
        uint32_t attributeBegin = 0;
        uint32_t attributeEnd = 0;
    };
    struct Attribute {
        TreeName name;
        uint32_t begin;
        uint32_t length;
    };

    std::vector<Element> elements;
    std::vector<Attribute> attributes;
    std::u16string units;
    std::vector<int32_t> open;   // kept index of each open element, or -1
    bool declined = false;
    UConverter* converter = nullptr;

    void startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const xml::Attributes& attrs) override {
        TreeTag tag = lookup(qname, TreeTag::Other, treeTagText);
        const int32_t parent = open.empty() ? -1 : open.back();
        // Any element inside a compound predicate counts: one that is no
        // predicate makes the compound refused.
        if (!open.empty() && tag == TreeTag::Other &&
            (parent < 0 || elements[parent].tag != TreeTag::CompoundPredicate)) {
            open.push_back(-1);
            return;
        }
        int32_t index = static_cast<int32_t>(elements.size());
        Element element;
        element.tag = tag;
        element.attributeBegin = static_cast<uint32_t>(attributes.size());
        for (XMLSize_t i = 0, n = tag == TreeTag::Other ? 0 : attrs.getLength(); i < n; ++i) {
            TreeName name = lookup(attrs.getQName(i), TreeName::Other, treeNameText);
            if (name == TreeName::Other) continue;
            const XMLCh* value = attrs.getValue(i);
            size_t length = std::char_traits<char16_t>::length(value);
            attributes.push_back({name, static_cast<uint32_t>(units.size()), static_cast<uint32_t>(length)});
            units.append(value, length);
        }
        element.attributeEnd = static_cast<uint32_t>(attributes.size());
        elements.push_back(element);
        if (parent >= 0) {
            Element& p = elements[parent];
            if (p.lastChild < 0) p.firstChild = index;
            else elements[p.lastChild].nextSibling = index;
            p.lastChild = index;
        }
        open.push_back(index);
    }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { open.pop_back(); }

    // A DTD may add attributes and define entities: the DOM road reads it.
    // A bare DOCTYPE announces no DTD here, and the stream reads it.
    void startDTD(const XMLCh*, const XMLCh*, const XMLCh*) override { declined = true; }
    void startEntity(const XMLCh*) override { declined = true; }
};

namespace {

// The model reader's source over the kept elements: refuses without a
// report, and marks the reading declined.
class TreeStreamSource {
public:
    using Element = int32_t;

    TreeStreamSource(const TreeStreamDocument& document, UConverter& converter)
        : d(document), converter(converter) {}

    // Generic predicate mode: the classifier whose program takes the nodes'
    // predicates, and its attribute names in UTF-16 (all different).
    void compileInto(TreeClassifier& into, std::vector<std::u16string> attributeNames) {
        classifier = &into;
        names = std::move(attributeNames);
    }
    // The position of the Predicate's field among the attributes, or -1.
    int position(Element predicate) const {
        std::u16string_view field = units(predicate, TreeName::field);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == field) return static_cast<int>(i);
        return -1;
    }

    bool isNull(Element element) const { return element < 0; }
    Element root() const { return d.elements.empty() ? -1 : 0; }
    Element child(Element parent, TreeTag tag) const {
        if (parent < 0) return -1;
        return from(d.elements[parent].firstChild, tag);
    }
    Element next(Element element) const {
        if (element < 0) return -1;
        return from(d.elements[element].nextSibling, d.elements[element].tag);
    }
    ZELString text(Element element, TreeName name) const {
        const TreeStreamDocument::Attribute* a = find(element, name);
        if (a == nullptr) return ZELString();
        return zelDOMNarrow(d.units.data() + a->begin, a->length, converter);
    }
    bool equals(Element element, TreeName name, const char16_t* value) const {
        return units(element, name) == std::u16string_view(value);
    }
    template <class F>
    void forEach(TreeTag tag, F f) const {
        for (size_t i = 0; i < d.elements.size(); ++i)
            if (d.elements[i].tag == tag) f(static_cast<Element>(i));
    }
    short refuse(long, const char*, const char*, const char*) const {
        declined = true;
        return -2;
    }
    short storePredicate(TreeNode& node, Element childElement) const {
        if (classifier == nullptr) return refuse(0, nullptr, nullptr, nullptr);
        for (TreeTag kind : {TreeTag::CompoundPredicate, TreeTag::Predicate, TreeTag::True, TreeTag::False}) {
            Element found = child(childElement, kind);
            if (found < 0) continue;
            node.predicateStart = classifier->predicates.add(
                *this, found, classifier->attributes, [this](Element e) { return position(e); });
            return node.predicateStart < 0 ? refuse(0, nullptr, nullptr, nullptr) : 0;
        }
        return refuse(0, nullptr, nullptr, nullptr);
    }
    TreeTag tagOf(Element element) const { return element < 0 ? TreeTag::Other : d.elements[element].tag; }
    Element firstElement(Element parent) const { return parent < 0 ? -1 : d.elements[parent].firstChild; }
    Element nextElement(Element element) const { return element < 0 ? -1 : d.elements[element].nextSibling; }

    mutable bool declined = false;

private:
    Element from(Element at, TreeTag tag) const {
        for (; at >= 0; at = d.elements[at].nextSibling)
            if (d.elements[at].tag == tag) return at;
        return -1;
    }
    const TreeStreamDocument::Attribute* find(Element element, TreeName name) const {
        if (element < 0) return nullptr;
        const TreeStreamDocument::Element& e = d.elements[element];
        for (uint32_t i = e.attributeBegin; i < e.attributeEnd; ++i)
            if (d.attributes[i].name == name) return &d.attributes[i];
        return nullptr;
    }

    std::u16string_view units(Element element, TreeName name) const {
        const TreeStreamDocument::Attribute* a = find(element, name);
        return a ? std::u16string_view(d.units.data() + a->begin, a->length) : std::u16string_view();
    }

    const TreeStreamDocument& d;
    UConverter& converter;
    TreeClassifier* classifier = nullptr;
    std::vector<std::u16string> names;
};

}  // namespace

TreeStreamModel::TreeStreamModel() = default;
TreeStreamModel::~TreeStreamModel() = default;

long TreeStreamModel::elementCount() const { return document ? static_cast<long>(document->elements.size()) : 0; }

bool TreeStreamModel::parse(const ZELDMemData& data, const ZELLangContext& context) {
    document = std::make_unique<TreeStreamDocument>();
    document->converter = &zelXMLConverter(context);
    ZELSAXHandlers handlers;
    handlers.content = document.get();
    handlers.lexical = document.get();
    handlers.stop = &document->declined;
    ZELString encoding;
    short status = zelXMLParseSAX(data, 0, context, false, handlers, encoding);
    if (status != 0 || document->declined || document->elements.empty()) {
        document.reset();
        return false;
    }
    // The kept elements live on while the tree is read from them: without
    // the room their growth left.
    document->open.clear();
    document->open.shrink_to_fit();
    document->elements.shrink_to_fit();
    document->attributes.shrink_to_fit();
    document->units.shrink_to_fit();
    return true;
}

bool TreeStreamModel::read(TreeClassifier& classifier, int32_t* confidenceFlag) {
    if (!document) return false;
    TreeStreamSource source(*document, *document->converter);
    TreeModelReader<TreeStreamSource> reader(source, classifier);
    reader.readApplication();
    bool read = reader.readSchema() == 0;
    if (read && classifier.predicateMode == 1) {
        // Names that repeat are found by the DOM road's name list, whose
        // answer depends on the lookups before: that road reads them.
        std::vector<std::u16string> names;
        for (int i = 0; i < classifier.attributes.size() && read; ++i) {
            names.push_back(zelDOMUnitsOf(classifier.attributes[i]->name, *document->converter));
            for (size_t k = 0; k + 1 < names.size() && read; ++k) read = names[k] != names.back();
        }
        source.compileInto(classifier, std::move(names));
        read = read && reader.readPredicateValues([&](int32_t e) { return source.position(e); }) == 0;
    }
    if (read) {
        reader.readClassLabels();
        classifier.initCostMatrix();
        classifier.root = std::make_unique<TreeNode>(classifier.classCount, classifier.featureCount);
        read = reader.readNodes(classifier.readContext(confidenceFlag)) == 0 && !source.declined;
    }
    document.reset();
    if (!read) return false;
    if (classifier.predicateMode == 1) {
        classifier.evaluator = evaluateProgramPredicate;
        classifier.evaluatorData = &classifier.predicates;
    }
    classifier.prepareScoring();
    return true;
}
