// kernel/foundation/zel_dom_document.h
// The XML document reader: parses a document held in memory into a DOM and
// reads typed values, navigates between elements and turns PMML "Array"
// contents into kernel arrays.
//
// Every parse is hardened: nothing outside the block is ever read, no file is
// opened and no connection made for it. Without validation, the external DTD
// that a DOCTYPE names is skipped and every external entity is empty text.
// With validation, which would need them, an external DTD or entity fails
// the parse (message 2497); a document is validated against its internal DTD
// subset only. Entity expansion is limited (a document that exceeds the
// limit fails to parse); schemas and XInclude are off.
//
// Statuses: getters answer 0 or -2; parses 0, 1 (non-fatal parse errors, the
// document is usable) or -2. Parse errors become messages through the
// calling thread's message object (kernel/foundation/zel_msg.h); no
// exception of the XML library leaves this reader.
//
// Text conversions between the DOM (UTF-16) and ZELString use the converter
// of the document's language context, or the thread's default converter when
// the context names none.
//
// Ownership: a ZELDOMDocument shares its DOM document with its copies and
// with every DOM_* handle taken from it (kernel/foundation/zel_dom.h); the
// DOM document is released with the last of them. Threads: a document and its
// handles are used by one thread at a time; parses on different threads run
// concurrently.
#ifndef ZEL_DOM_DOCUMENT_H
#define ZEL_DOM_DOCUMENT_H

#include <cstdint>
#include <vector>

#include <unicode/ucnv.h>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_export.h"

// A block of bytes for the parser. The caller owns the structure and the
// bytes. bufferId names the block in parse messages (null: "0").
struct ZEL_EXPORT ZELDMemData {
    const char* buffer;
    unsigned int length;   // bytes
    const char* bufferId;
};

// A statement's language context. Copies share encodingName; the converter
// is never owned (a null converter stands for the thread's default one).
struct ZEL_EXPORT ZELLangContext {
    UConverter* converter;
    int isUTF16BE;             // nonzero: the input is big-endian UTF-16, whatever it declares
    ZELString encodingName;    // when not empty (and isUTF16BE is 0): the input's encoding

    ZELLangContext() : converter(nullptr), isUTF16BE(0) {}
};

class ZEL_EXPORT ZELDOMDocument {
public:
    // A null document with an empty context; parseDocument fills it.
    ZELDOMDocument();
    ZELDOMDocument(const ZELDOMDocument& other);              // shares the DOM document
    ZELDOMDocument& operator=(const ZELDOMDocument& other);
    ~ZELDOMDocument();

    // Parses the block; validation on when validate is nonzero. The input's
    // encoding: UTF-16BE when context->isUTF16BE, else context->encodingName
    // when not empty, else what the bytes and the XML declaration say.
    // On 0 or 1 sets document (DOM, a copy of *context, declared encoding);
    // on -2 leaves it as it was. Messages: 2496 (the XML library cannot be
    // initialised), 2497 with severity 1 per non-fatal error and -2 for a
    // fatal one (arguments: bufferId or "0", line, column, text), 2497 with
    // severity -2 and the library's text when the library fails otherwise.
    // A null context counts as an empty one.
    static short parseDocument(const ZELDMemData& data, int validate,
                               const ZELLangContext* context, ZELDOMDocument& document);

    // parseDocument, then writes the parsed document into a new buffer of
    // big-endian UTF-16 text starting with the declaration
    // <?xml version="1.0" encoding="UTF-16BE"?> and CR LF. out.buffer is new
    // (the caller frees it with delete[]), out.length its bytes (even, no
    // terminating zero), out.bufferId = in.bufferId. On -2 nothing is set.
    static short saveAsUTF16BE(const ZELDMemData& in, int validate, const ZELLangContext* context,
                               ZELDMemData& out, ZELDOMDocument& document);

    // The encoding named by the document's XML declaration; empty without
    // one. Converted with the thread's default converter.
    ZELString* getEncodingStr() { return &encodingStr; }
    const ZELString* getEncodingStr() const { return &encodingStr; }
    const DOM_Document& getDOMDocument() const { return domDocument; }
    const ZELLangContext& getLangContext() const { return langContext; }
    DOM_Element getDOMDocumentElement() const;
    // The node as an element; a null element when it is null or of another
    // kind. Returned by value (bind it to a const reference or a copy).
    DOM_Element castElement(const DOM_Node& node) const;

    DOMString ZELStringToDOMString(const ZELString& text) const;
    ZELString DOMStringToZELString(const DOMString& text) const;

    // ---- typed values (0, or -2 leaving the target unchanged, except where said)

    // The value of a text node (not an element, not a CDATA section). long:
    // ZELString::asInteger. double: ZELString::asRealC, whose result is
    // stored also when it rejects the text (answer -2 then).
    short getContent(const DOM_Node& node, long& value) const;
    short getContent(const DOM_Node& node, double& value) const;
    short getContent(const DOM_Node& node, ZELString& value) const;

    // The items of an array element (PMML "Array") into a new array that the
    // caller owns (char* items are new[] texts the caller frees too). The
    // element's attribute "n", when it is a number, is the item count: "0"
    // gives an empty array whatever the content; another count that the items
    // do not match deletes the array, sets the target to null and answers -2.
    // The content is the element's first child, split at blanks. Numbers:
    // a word that is not one deletes the array, target null, -2.
    // Strings: "..." quotes an item (blanks kept, "" an empty item); \" is a
    // double quote (a run of backslashes directly before a double quote is
    // dropped entirely); the blank before an opening quote separates it from
    // the item before (any other character there stays with that item).
    // A quote without its closing quote reports 2497 (severity -2, argument:
    // the rest of the text) and answers -2; the items read so far stay in the
    // array, which then belongs to the caller.
    // An element without content, with empty content, or a null node or
    // non-element answers -2 and leaves the target alone.
    short getContentArray(const DOM_Node& node, ZELArray<long>*& array) const;
    short getContentArray(const DOM_Node& node, ZELArray<double>*& array) const;
    short getContentArray(const DOM_Node& node, ZELArray<ZELString>*& array) const;
    short getContentArray(const DOM_Node& node, ZELArray<char*>*& array) const;

    // The element's attribute of that name. An absent attribute (or a null
    // node or non-element) answers -2. long changes only on success; double
    // takes the parser's result also when it rejects the text; ZELString
    // takes the value (an empty value is ""); char* receives a new[] copy
    // that the caller frees ("" for an empty value).
    short getAttributeValue(const DOM_Node& node, const ZELString& name, long& value) const;
    short getAttributeValue(const DOM_Node& node, const ZELString& name, double& value) const;
    short getAttributeValue(const DOM_Node& node, const ZELString& name, ZELString& value) const;
    short getAttributeValue(const DOM_Node& node, const ZELString& name, char*& value) const;

    // ---- navigation (names compared exactly, after conversion)

    int elementHasTagName(DOM_Element element, const ZELString& name) const;   // 1 or 0
    // The first child element (with / without the name); the following
    // sibling element (with the name). None, or node not an element: out
    // becomes a null node and the answer is -2.
    short getFirstElementChild(const DOM_Node& node, DOM_Node& child) const;
    short getFirstElementChildWithName(const DOM_Node& node, const ZELString& name,
                                       DOM_Node& child) const;
    short getFirstElementChildWithoutName(const DOM_Node& node, const ZELString& name,
                                          DOM_Node& child) const;
    short getNextElementSibling(const DOM_Node& node, DOM_Node& sibling) const;
    short getNextElementSiblingWithName(const DOM_Node& node, const ZELString& name,
                                        DOM_Node& sibling) const;
    // The one element of the document with that tag name; a null element when
    // there is none; with more than one, message 2498 (severity -2, argument:
    // the name) and the first in document order.
    DOM_Element getUniqueElementByTagName(const ZELString& name) const;
    // The element's descendants with that tag name, in document order; -2
    // (list untouched) when node is not an element.
    short getElementsByTagName(const DOM_Node& node, const ZELString& name,
                               DOM_NodeList& list) const;

    // Reads a PMML Matrix element into m, which has its dimensions already
    // (M::loadXML(const ZELDOMDocument&, const DOM_Node&) does the work).
    template <class M>
    short getContentMatrix(const DOM_Node& node, M*& m) const {
        return m ? m->loadXML(*this, node) : short(-2);
    }

private:
    ZELDOMDocument(DOM_Document document, const ZELLangContext* context);
    void setEncodingStr(const ZELString* encoding);
    UConverter& converter() const;
    std::u16string unitsOf(const ZELString& text) const;
    ZELString narrow(const XMLCh* units, size_t n) const;
    short nextElement(const DOM_Node& from, bool first, const ZELString* name, bool withName,
                      DOM_Node& out) const;

    DOM_Document domDocument;
    ZELLangContext langContext;
    ZELString encodingStr;
};

// The elements below root (a document: its document element too) with that
// tag, in document order as getElementsByTagName lists them, at most limit
// of them. One walk by child and sibling pointers: far cheaper than a node
// list, whose every step (and every getLength) climbs by parent pointers.
ZEL_EXPORT std::vector<DOM_Element> zelElementsNamed(const DOM_Node& root, const XMLCh* tag,
                                                     size_t limit = SIZE_MAX);

#endif
