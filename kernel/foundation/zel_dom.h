// kernel/foundation/zel_dom.h
// Value handles on a parsed XML document: DOMString, DOM_Node, DOM_Element,
// DOM_Document, DOM_NodeList and DOM_NamedNodeMap.
//
// Ownership. A document made by the XML reader (ZELDOMDocument::parseDocument,
// kernel/foundation/zel_dom_document.h) is owned jointly by every handle that
// refers to it or to anything in it: each DOM_Node, DOM_Element, DOM_Document,
// DOM_NodeList and DOM_NamedNodeMap holds a share of the document, so a node
// handle stays valid after the ZELDOMDocument it came from is gone, and the
// document is released with its last handle. Copying a handle copies one
// pointer and one share (an atomic count); it never copies the tree.
// DOMString is a plain value: it owns its own copy of the UTF-16 text.
//
// A default-constructed handle is null: isNull() answers true, every getter
// answers a null handle, a null or empty string, 0 or false, and nothing
// crashes.
//
// Threads: a document and the handles into it are used by one thread at a
// time; handles may be destroyed on any thread.
//
// Typical use, with a ZELDOMDocument doc:
//   DOM_Element model = doc.getUniqueElementByTagName("ClusteringModel");
//   DOM_NodeList clusters = model.getElementsByTagName("Cluster");
//   for (unsigned int i = 0; i < clusters.getLength(); ++i) {
//       DOM_Element cluster(clusters.item(i));        // null unless an element
//       ZELString name = doc.DOMStringToZELString(cluster.getAttribute("name"));
//   }
// DOMString("name") takes UTF-8 (ASCII) text; text in a database code page
// goes through ZELDOMDocument::ZELStringToDOMString.
//
// The Xerces-C types behind the handles (xercesc::DOMNode and friends) are
// reachable through getXercesNode() and the like for kernel code that calls
// the library directly; such a pointer is valid while a handle of its
// document lives. These names are global and do not clash with Xerces-C's
// own, which live in its namespace.
#ifndef ZEL_DOM_H
#define ZEL_DOM_H

#include <cstddef>
#include <memory>
#include <string>

#include <xercesc/util/XercesDefs.hpp>
#include "kernel/foundation/zel_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
class DOMNodeList;
class DOMNamedNodeMap;
XERCES_CPP_NAMESPACE_END

class DOM_Document;
class DOM_NodeList;
class DOM_NamedNodeMap;

// The share of a document that every handle holds.
using ZELDOMOwner = std::shared_ptr<XERCES_CPP_NAMESPACE::DOMDocument>;

// UTF-16 text as the DOM gives it. The null string (no value, for example the
// value of an element node) is told apart from the empty string by isNull();
// otherwise both compare equal and have length 0.
class ZEL_EXPORT DOMString {
public:
    DOMString();                                      // the null string
    DOMString(const XMLCh* text);                     // up to the NUL unit; null gives the null string
    DOMString(const XMLCh* text, unsigned int length);
    // From UTF-8 bytes (plain ASCII names such as "Array" are UTF-8 too).
    // A null pointer gives the null string; bytes that are not UTF-8 become
    // U+FFFD. Texts in a database code page go through
    // ZELDOMDocument::ZELStringToDOMString instead.
    DOMString(const char* utf8);

    bool isNull() const { return null; }
    unsigned int length() const { return static_cast<unsigned int>(units.size()); }
    // The units followed by one NUL unit; "" for the null string. Valid until
    // the string changes or goes.
    const XMLCh* rawBuffer() const { return units.c_str(); }
    XMLCh charAt(unsigned int index) const { return index < units.size() ? units[index] : 0; }

    // Same units (the null string equals the empty one).
    bool equals(const DOMString& other) const { return units == other.units; }
    bool equals(const XMLCh* other) const;
    bool operator==(const DOMString& other) const { return equals(other); }
    bool operator!=(const DOMString& other) const { return !equals(other); }
    bool operator==(std::nullptr_t) const { return null; }
    bool operator!=(std::nullptr_t) const { return !null; }

    DOMString& appendData(const DOMString& other);
    DOMString& operator+=(const DOMString& other) { return appendData(other); }

private:
    std::u16string units;
    bool null;
};

class ZEL_EXPORT DOM_Node {
public:
    // Node kinds, as getNodeType answers them (0 for a null node).
    enum NodeType {
        ELEMENT_NODE = 1,
        ATTRIBUTE_NODE = 2,
        TEXT_NODE = 3,
        CDATA_SECTION_NODE = 4,
        ENTITY_REFERENCE_NODE = 5,
        ENTITY_NODE = 6,
        PROCESSING_INSTRUCTION_NODE = 7,
        COMMENT_NODE = 8,
        DOCUMENT_NODE = 9,
        DOCUMENT_TYPE_NODE = 10,
        DOCUMENT_FRAGMENT_NODE = 11,
        NOTATION_NODE = 12,
    };

    DOM_Node() : node(nullptr) {}
    // A handle on a node of the document that owner shares; kernel use.
    DOM_Node(ZELDOMOwner owner, XERCES_CPP_NAMESPACE::DOMNode* node);

    bool isNull() const { return node == nullptr; }
    short getNodeType() const;
    DOMString getNodeName() const;
    DOMString getNodeValue() const;     // null for elements and documents

    DOM_Node getParentNode() const;
    DOM_Node getFirstChild() const;
    DOM_Node getLastChild() const;
    DOM_Node getPreviousSibling() const;
    DOM_Node getNextSibling() const;
    bool hasChildNodes() const;
    DOM_NodeList getChildNodes() const;
    DOM_NamedNodeMap getAttributes() const;   // null unless the node is an element
    DOM_Document getOwnerDocument() const;

    // Handles are equal when they refer to the same node (two null handles
    // are equal); `node == 0` tests for the null handle.
    bool operator==(const DOM_Node& other) const { return node == other.node; }
    bool operator!=(const DOM_Node& other) const { return node != other.node; }
    bool operator==(std::nullptr_t) const { return node == nullptr; }
    bool operator!=(std::nullptr_t) const { return node != nullptr; }

    XERCES_CPP_NAMESPACE::DOMNode* getXercesNode() const { return node; }
    const ZELDOMOwner& getOwner() const { return owner; }

protected:
    ZELDOMOwner owner;
    XERCES_CPP_NAMESPACE::DOMNode* node;
};

class ZEL_EXPORT DOM_Element : public DOM_Node {
public:
    DOM_Element() = default;
    // The node seen as an element: a null element when the node is null or
    // of another kind.
    explicit DOM_Element(const DOM_Node& node);

    DOMString getTagName() const;
    // The attribute's value; the empty string when the element has no such
    // attribute (hasAttribute tells the two apart).
    DOMString getAttribute(const DOMString& name) const;
    bool hasAttribute(const DOMString& name) const;
    // The descendant elements with that tag name ("*": all), in document order.
    DOM_NodeList getElementsByTagName(const DOMString& name) const;
};

class ZEL_EXPORT DOM_Document : public DOM_Node {
public:
    DOM_Document() = default;
    // Takes ownership of a document that nothing else owns; it is released
    // with the last handle. A null pointer gives a null handle.
    static DOM_Document adopt(XERCES_CPP_NAMESPACE::DOMDocument* document);
    // The same for a document whose memory comes from memory, which is kept
    // until the document is released.
    static DOM_Document adopt(XERCES_CPP_NAMESPACE::DOMDocument* document, std::shared_ptr<void> memory);

    DOM_Element getDocumentElement() const;
    // The document's elements with that tag name ("*": all), in document order.
    DOM_NodeList getElementsByTagName(const DOMString& name) const;

    XERCES_CPP_NAMESPACE::DOMDocument* getXercesDocument() const;

    // Number of documents made by adopt that are not yet released, in the
    // whole process.
    static long liveDocuments();

private:
    friend class DOM_Node;
    explicit DOM_Document(ZELDOMOwner owner);
};

// An ordered list of nodes (children of a node, or the result of a search by
// tag name; the list follows later changes of the tree).
class ZEL_EXPORT DOM_NodeList {
public:
    DOM_NodeList() : list(nullptr) {}
    DOM_NodeList(ZELDOMOwner owner, XERCES_CPP_NAMESPACE::DOMNodeList* list);

    bool isNull() const { return list == nullptr; }
    unsigned int getLength() const;             // 0 for a null list
    DOM_Node item(unsigned int index) const;    // a null node beyond the end

    bool operator==(std::nullptr_t) const { return list == nullptr; }
    bool operator!=(std::nullptr_t) const { return list != nullptr; }

private:
    ZELDOMOwner owner;
    XERCES_CPP_NAMESPACE::DOMNodeList* list;
};

// The attributes of an element, in no particular order.
class ZEL_EXPORT DOM_NamedNodeMap {
public:
    DOM_NamedNodeMap() : map(nullptr) {}
    DOM_NamedNodeMap(ZELDOMOwner owner, XERCES_CPP_NAMESPACE::DOMNamedNodeMap* map);

    bool isNull() const { return map == nullptr; }
    unsigned int getLength() const;
    DOM_Node item(unsigned int index) const;                // a null node beyond the end
    DOM_Node getNamedItem(const DOMString& name) const;     // a null node when absent

    bool operator==(std::nullptr_t) const { return map == nullptr; }
    bool operator!=(std::nullptr_t) const { return map != nullptr; }

private:
    ZELDOMOwner owner;
    XERCES_CPP_NAMESPACE::DOMNamedNodeMap* map;
};

#endif
