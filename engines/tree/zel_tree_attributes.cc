// engines/tree/zel_tree_attributes.cc
#include "engines/tree/zel_tree_attributes.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLString.hpp>

#include "engines/tree/zel_tree_options.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_dom_text.h"

// Judges whether a text counts as a usable value, keeps the statistics, missing-value markers and
// value dictionaries of attributes, and reads model documents. setMissingMarkers fills the markers
// that isValidValue searches for; isValidText gives the same answer and avoids the text copy where
// it can. The name list answers a repeated lookup from its last hit before it scans. The document
// helpers step over raw Xerces nodes and wrap only the node they return in a handle.
ZELString featureTypeName(int featureType) {
    switch (featureType) {
        case FEATURE_CONTINUOUS: return ZELString("Continuous");
        case FEATURE_CATEGORICAL: return ZELString("Categorical");
        case FEATURE_CLASSIFICATION: return ZELString("Classification");
        case FEATURE_REGRESSION: return ZELString("Regression");
        default: return ZELString("Unknown feature type");
    }
}

TreeAttribute::TreeAttribute(const ZELString& name, int featureType)
    : featureType(featureType), name(name) {}

namespace {

// Only the range flag decides. The converted number is dropped, so a caller that needs it must
// read it again.
bool convertsInRange(const char* text) {
    bool outOfRange = false;
    zelStrtodC(text, nullptr, &outOfRange);
    return !outOfRange;
}

}  // namespace

bool TreeAttribute::isValidValue(ZELString text) const {
    // Only continuous attributes are judged by number; a regression target takes the text tests
    // below.
    if (featureType == FEATURE_CONTINUOUS) return convertsInRange(text.c_str());
    text.stripTrailingBlanks();
    if (text.empty()) return false;
    for (int i = 0; i < markerCount; ++i) {
        text.stripBlanks();
        if (text.find(markers[i]) != ZELString::npos) return false;
    }
    return true;
}

namespace {

// The ASCII part of what u_isWhitespace accepts, so trimming in place and trimming through
// ZELString agree.
bool isAsciiBlank(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

}  // namespace

size_t trimmedLength(const char* text, size_t length) {
    while (length > 0 && isAsciiBlank(static_cast<unsigned char>(text[length - 1]))) --length;
    // "red" followed by two blanks goes from 5 to 3 and returns here; a text of blanks gives 0. A
    // last byte of 0x80 or more may belong to a non-ASCII blank, which only stripTrailingBlanks
    // can judge, so just those texts pay for a copy.
    if (length == 0 || static_cast<unsigned char>(text[length - 1]) < 0x80) return length;
    ZELString copy(text, static_cast<unsigned>(length));
    copy.stripTrailingBlanks();
    return copy.length();
}


bool TreeAttribute::isValidText(const char* text, size_t length) const {
    if (featureType == FEATURE_CONTINUOUS) return convertsInRange(text);
    if (markerCount > 0) return isValidValue(ZELString(text, static_cast<unsigned>(length)));
    // Without markers the search loop of isValidValue would run zero times, so a non-blank text is
    // the whole test.
    return trimmedLength(text, length) > 0;
}

void TreeAttribute::setMissingMarkers(const ZELString& text) {
    markers.clear();
    markerCount = 0;
    std::string_view all(text.c_str(), text.length());
    // Words are numbered from 1. An empty marker would be found in every text and make each value
    // missing, so the first empty word ends the list. The text NA ? "not known" gives three
    // markers.
    for (int n = 1; markerCount < 256; ++n) {
        bool more = true;
        std::string word = optionWord(all, n, more);
        if (word.empty()) break;
        markers.emplace_back(word.c_str(), static_cast<unsigned>(word.size()));
        ++markerCount;
    }
}

void TreeAttribute::updateStatistics(float value) {
    if (value > maximum) maximum = value;
    // Not an else branch: the first value must set both limits, since they start at opposite
    // extremes. A first value of 5 makes maximum and minimum 5.
    if (value < minimum) minimum = value;
    sum += value;
    ++count;
}

void TreeAttribute::print(std::ostream& out) const {
    out << name.c_str() << '\n' << featureType << ' ';
}

CategoricalTreeAttribute::CategoricalTreeAttribute(const ZELString& name, int featureType)
    : TreeAttribute(name, featureType), dictionary(std::make_unique<ValueDictionary>(50, 0.8f)) {
    // A borrowed pointer to the dictionary owned here. It stays valid because attributes cannot be
    // copied and the dictionary is not replaced.
    categoryValues = dictionary.get();
}

void CategoricalTreeAttribute::print(std::ostream& out) const {
    TreeAttribute::print(out);
    dictionary->print(out);
}

ValueDictionary* valueDictionaryOf(TreeAttribute* attribute) {
    return attribute != nullptr ? attribute->categoryValues : nullptr;
}

const ValueDictionary* valueDictionaryOf(const TreeAttribute* attribute) {
    return attribute != nullptr ? attribute->categoryValues : nullptr;
}

void addAttributeValues(ValueDictionary& dictionary, const ZELDOMDocument& document,
                        const char* tagName, const char* attributeName) {
    DOMString attribute(attributeName);
    for (const DOM_Element& element : elementsNamed(document.getDOMDocument(), DOMString(tagName))) {
        ZELString value = domToString(getAttributeText(element, attribute.rawBuffer()), document);
        if (!value.empty()) dictionary.lookupOrAdd(std::string_view(value.c_str(), value.length()), false);
    }
}

void NameList::add(const DOMString& text) {
    lastText = text;
    // Taken before the append, when the size is still the new entry's position: the third name
    // gets 2.
    lastIndex = names.size();
    names.append(text);
}

int NameList::indexOf(const DOMString& text) {
    // lastText is null until the first add or hit, so the null test keeps an unused cache from
    // answering. A miss scans the whole list and leaves the cache as it was.
    if (!lastText.isNull() && lastText.equals(text)) return lastIndex;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].equals(text)) {
            lastText = text;
            lastIndex = i;
            return i;
        }
    }
    return -1;
}

short findAttributeByName(const BoundedArray<TreeAttribute*>& attributes, const ZELString& name,
                          int& position) {
    for (int i = 0; i < attributes.size(); ++i) {
        const TreeAttribute* attribute = attributes[i];
        // Slots may hold null, so the pointer is tested before the name is read.
        if (attribute != nullptr && attribute->name == name) {
            position = i;
            return 0;
        }
    }
    position = -1;
    return -2;
}

namespace {

namespace xml = XERCES_CPP_NAMESPACE;

bool isElementTagged(const xml::DOMNode* node, const XMLCh* tag) {
    return node->getNodeType() == xml::DOMNode::ELEMENT_NODE && xml::XMLString::equals(node->getNodeName(), tag);
}

// The first element from `node` on (itself included) among its siblings with that tag.
DOM_Element elementFrom(const DOM_Node& handle, xml::DOMNode* node, const XMLCh* tag) {
    for (; node != nullptr; node = node->getNextSibling())
        if (isElementTagged(node, tag)) return DOM_Element(DOM_Node(handle.getOwner(), node));
    return DOM_Element();
}

}  // namespace

// These walk the Xerces nodes by sibling and parent pointers: no handle, no
// string and no node list per step.
DOM_Element findChildElement(const DOM_Node& parent, const DOMString& tagName) {
    xml::DOMNode* node = parent.getXercesNode();
    // Only elements are searched, and only their direct children. A document node gives an empty
    // handle, so callers start from an element.
    if (node == nullptr || node->getNodeType() != xml::DOMNode::ELEMENT_NODE) return DOM_Element();
    return elementFrom(parent, node->getFirstChild(), tagName.rawBuffer());
}

// Goes down one level of nested elements with the same tag; findNextSibling moves along that
// level.
DOM_Element findChildLikeSelf(const DOM_Node& node) { return findChildElement(node, node.getNodeName()); }

DOM_Element findNextSibling(const DOM_Node& node) {
    xml::DOMNode* self = node.getXercesNode();
    if (self == nullptr || self->getNodeType() != xml::DOMNode::ELEMENT_NODE) return DOM_Element();
    return elementFrom(node, self->getNextSibling(), self->getNodeName());
}

std::vector<DOM_Element> elementsNamed(const DOM_Node& root, const DOMString& tagName) {
    return zelElementsNamed(root, tagName.rawBuffer());
}

DOMString getAttributeText(const DOM_Node& node, const XMLCh* attributeName) {
    xml::DOMNode* self = node.getXercesNode();
    if (self == nullptr || self->getNodeType() != xml::DOMNode::ELEMENT_NODE) return DOMString();
    // The node type test above is what makes this cast valid.
    const xml::DOMAttr* attribute = static_cast<xml::DOMElement*>(self)->getAttributeNode(attributeName);
    return DOMString(attribute != nullptr ? zelDOMAttrValue(attribute) : u"");
}

DOMString getAttributeText(const DOM_Node& node, const DOMString& attributeName) {
    return getAttributeText(node, attributeName.rawBuffer());
}

ZELString domToString(const DOMString& text, const ZELDOMDocument& document) {
    return document.DOMStringToZELString(text);
}

DOMString stringToDom(const ZELString& text, const ZELDOMDocument& document) {
    return document.ZELStringToDOMString(text);
}
