// kernel/foundation/zel_dom.cc
#include "kernel/foundation/zel_dom.h"

#include <atomic>

#include <unicode/ustring.h>
#include <xercesc/dom/DOM.hpp>

#include "kernel/foundation/zel_dom_text.h"

namespace xml = XERCES_CPP_NAMESPACE;

// The UTF-8 constructor hands the XMLCh buffer to ICU as UChar through a reinterpret_cast, which
// needs units of equal size.
static_assert(sizeof(XMLCh) == sizeof(UChar), "Xerces-C and ICU must share UTF-16 units");

// ---------------------------------------------------------------- DOMString

DOMString::DOMString() : null(true) {}

DOMString::DOMString(const XMLCh* text) : null(text == nullptr) {
    if (text) units.assign(text);
}

DOMString::DOMString(const XMLCh* text, unsigned int length) : null(text == nullptr) {
    if (text) units.assign(text, length);
}

DOMString::DOMString(const char* utf8) : null(utf8 == nullptr) {
    // Empty text leaves units empty but null false, so it stays distinct from a null pointer.
    if (!utf8 || !*utf8) return;
    int32_t needed = 0;
    UErrorCode status = U_ZERO_ERROR;
    // First pass only measures: with no room it sets needed and reports an overflow in status. ICU
    // does nothing when it is called with a failed status, hence the reset before the second pass.
    u_strFromUTF8WithSub(nullptr, 0, &needed, utf8, -1, 0xFFFD, nullptr, &status);
    units.resize(static_cast<size_t>(needed));
    status = U_ZERO_ERROR;
    // The capacity counts the string's own terminating unit: for "Array" needed is 5, the string
    // gets 5 units and ICU may write 6, the last being the NUL.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), needed + 1, &needed, utf8, -1, 0xFFFD,
                         nullptr, &status);
    if (U_FAILURE(status)) units.clear();
}

bool DOMString::equals(const XMLCh* other) const {
    // A null pointer counts as empty text, so it equals both the null string and the empty one.
    if (!other) return units.empty();
    return units.compare(other) == 0;
}

DOMString& DOMString::appendData(const DOMString& other) {
    units += other.units;
    // The result stays null only if both sides were null; appending an empty, non-null string to a
    // null one gives an empty, non-null string.
    null = null && other.null;
    return *this;
}

// ----------------------------------------------------------------- DOM_Node

DOM_Node::DOM_Node(ZELDOMOwner owner, xml::DOMNode* node)
    : owner(node ? std::move(owner) : ZELDOMOwner()), node(node) {}

short DOM_Node::getNodeType() const {
    return node ? static_cast<short>(node->getNodeType()) : 0;
}

DOMString DOM_Node::getNodeName() const {
    return node ? DOMString(node->getNodeName()) : DOMString();
}

DOMString DOM_Node::getNodeValue() const {
    return node ? DOMString(node->getNodeValue()) : DOMString();
}

// The new handle takes its own share of the document. At the top of the tree the library gives a
// null parent, and the constructor then drops the share, so a null handle keeps no document alive.
DOM_Node DOM_Node::getParentNode() const {
    return node ? DOM_Node(owner, node->getParentNode()) : DOM_Node();
}

DOM_Node DOM_Node::getFirstChild() const {
    return node ? DOM_Node(owner, node->getFirstChild()) : DOM_Node();
}

DOM_Node DOM_Node::getLastChild() const {
    return node ? DOM_Node(owner, node->getLastChild()) : DOM_Node();
}

DOM_Node DOM_Node::getPreviousSibling() const {
    return node ? DOM_Node(owner, node->getPreviousSibling()) : DOM_Node();
}

DOM_Node DOM_Node::getNextSibling() const {
    return node ? DOM_Node(owner, node->getNextSibling()) : DOM_Node();
}

bool DOM_Node::hasChildNodes() const {
    return node && node->hasChildNodes();
}

DOM_NodeList DOM_Node::getChildNodes() const {
    return node ? DOM_NodeList(owner, node->getChildNodes()) : DOM_NodeList();
}

DOM_NamedNodeMap DOM_Node::getAttributes() const {
    return node ? DOM_NamedNodeMap(owner, node->getAttributes()) : DOM_NamedNodeMap();
}

DOM_Document DOM_Node::getOwnerDocument() const {
    // Built from the share and not from the library's getOwnerDocument, which is null for a
    // document node; here a document node answers with its own document.
    return node ? DOM_Document(owner) : DOM_Document();
}

// -------------------------------------------------------------- DOM_Element

namespace {
xml::DOMElement* asElement(xml::DOMNode* node) {
    // The kind is tested first because the static_cast down to DOMElement checks nothing.
    if (!node || node->getNodeType() != xml::DOMNode::ELEMENT_NODE) return nullptr;
    return static_cast<xml::DOMElement*>(node);
}
}  // namespace

DOM_Element::DOM_Element(const DOM_Node& other) {
    // For any other kind of node both members keep their null defaults, so the element holds no
    // share of the document either.
    if (asElement(other.getXercesNode())) {
        owner = other.getOwner();
        node = other.getXercesNode();
    }
}

DOMString DOM_Element::getTagName() const {
    xml::DOMElement* e = asElement(node);
    return e ? DOMString(e->getTagName()) : DOMString();
}

DOMString DOM_Element::getAttribute(const DOMString& name) const {
    xml::DOMElement* e = asElement(node);
    if (!e) return DOMString();
    const xml::DOMAttr* a = e->getAttributeNode(name.rawBuffer());
    // A missing attribute gives the empty string, not the null one; only a handle that is no
    // element gives the null string.
    return DOMString(a ? zelDOMAttrValue(a) : u"");
}

bool DOM_Element::hasAttribute(const DOMString& name) const {
    xml::DOMElement* e = asElement(node);
    return e && e->hasAttribute(name.rawBuffer());
}

DOM_NodeList DOM_Element::getElementsByTagName(const DOMString& name) const {
    xml::DOMElement* e = asElement(node);
    return e ? DOM_NodeList(owner, e->getElementsByTagName(name.rawBuffer())) : DOM_NodeList();
}

// ------------------------------------------------------------- DOM_Document

namespace {
std::atomic<long> gLiveDocuments{0};

void releaseDocument(xml::DOMDocument* document) {
    // The document goes before the count drops, so a thread that reads the lower count through
    // liveDocuments knows that the release is complete.
    document->release();
    gLiveDocuments.fetch_sub(1, std::memory_order_acq_rel);
}
}  // namespace

DOM_Document::DOM_Document(ZELDOMOwner owner) {
    // The pointer must be read before the move, which leaves owner empty.
    node = owner.get();
    this->owner = std::move(owner);
}

DOM_Document DOM_Document::adopt(xml::DOMDocument* document) {
    if (!document) return DOM_Document();
    // Counted before the owner exists: if creating the shared_ptr throws, it calls the deleter,
    // which takes one off again, so the count stays balanced.
    gLiveDocuments.fetch_add(1, std::memory_order_acq_rel);
    return DOM_Document(ZELDOMOwner(document, releaseDocument));
}

DOM_Document DOM_Document::adopt(xml::DOMDocument* document, std::shared_ptr<void> memory) {
    if (!document) return DOM_Document();
    gLiveDocuments.fetch_add(1, std::memory_order_acq_rel);
    // The deleter's copy of memory goes after the deleter has run.
    return DOM_Document(ZELDOMOwner(document, [memory = std::move(memory)](xml::DOMDocument* d) {
        releaseDocument(d);
    }));
}

long DOM_Document::liveDocuments() {
    return gLiveDocuments.load(std::memory_order_acquire);
}

xml::DOMDocument* DOM_Document::getXercesDocument() const {
    // The owner already has the document's type, so no downcast from node is needed.
    return node ? owner.get() : nullptr;
}

DOM_Element DOM_Document::getDocumentElement() const {
    xml::DOMDocument* d = getXercesDocument();
    // A document without a root element gives a null DOM_Node, which the conversion turns into a
    // null element.
    return d ? DOM_Element(DOM_Node(owner, d->getDocumentElement())) : DOM_Element();
}

DOM_NodeList DOM_Document::getElementsByTagName(const DOMString& name) const {
    xml::DOMDocument* d = getXercesDocument();
    return d ? DOM_NodeList(owner, d->getElementsByTagName(name.rawBuffer())) : DOM_NodeList();
}

// ------------------------------------------------------ lists and node maps

DOM_NodeList::DOM_NodeList(ZELDOMOwner owner, xml::DOMNodeList* list)
    : owner(list ? std::move(owner) : ZELDOMOwner()), list(list) {}

unsigned int DOM_NodeList::getLength() const {
    return list ? static_cast<unsigned int>(list->getLength()) : 0;
}

DOM_Node DOM_NodeList::item(unsigned int index) const {
    // An index at or past the length makes the library return null, which becomes a null handle
    // without a share.
    return list ? DOM_Node(owner, list->item(index)) : DOM_Node();
}

DOM_NamedNodeMap::DOM_NamedNodeMap(ZELDOMOwner owner, xml::DOMNamedNodeMap* map)
    : owner(map ? std::move(owner) : ZELDOMOwner()), map(map) {}

unsigned int DOM_NamedNodeMap::getLength() const {
    return map ? static_cast<unsigned int>(map->getLength()) : 0;
}

DOM_Node DOM_NamedNodeMap::item(unsigned int index) const {
    return map ? DOM_Node(owner, map->item(index)) : DOM_Node();
}

DOM_Node DOM_NamedNodeMap::getNamedItem(const DOMString& name) const {
    return map ? DOM_Node(owner, map->getNamedItem(name.rawBuffer())) : DOM_Node();
}
