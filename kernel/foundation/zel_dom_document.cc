// kernel/foundation/zel_dom_document.cc
#include "kernel/foundation/zel_dom_document.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include <unicode/utf16.h>
#include <xercesc/dom/DOM.hpp>

#include "kernel/foundation/zel_dom_parser.h"
#include "kernel/foundation/zel_dom_text.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string_internal.h"

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

// 2497 is sent with the part of a string array that could not be read, 2498 with the tag name that
// was asked for.
const long kMsgParseError = 2497;
const long kMsgNotUnique = 2498;

// A span of UTF-16 units.
struct Units {
    // The range is half open and owns nothing: end need not point at a NUL, and the node or string
    // behind it must outlive the span.
    const XMLCh* begin;
    const XMLCh* end;
    size_t size() const { return static_cast<size_t>(end - begin); }
    bool empty() const { return begin == end; }
};

Units unitsOfNode(const xml::DOMNode* node) {
    const XMLCh* value = node ? node->getNodeValue() : nullptr;
    // A missing node or value gives an empty span of two null pointers, so callers need only test
    // empty().
    if (!value) return {nullptr, nullptr};
    return {value, value + xml::XMLString::stringLen(value)};
}

// Blanks: U+0020 and every code point that u_isWhitespace accepts, a
// surrogate pair tested as the one code point it encodes.
bool blankAt(const XMLCh* p, const XMLCh* end, int& width) {
    // The caller ensures p < end. width is set whether or not the code point is blank, because
    // forEachWord steps by it in both cases. A surrogate without its partner is tested alone, with
    // width 1.
    UChar32 c = *p;
    width = 1;
    if (U16_IS_LEAD(c) && p + 1 < end && U16_IS_TRAIL(p[1])) {
        c = U16_GET_SUPPLEMENTARY(c, p[1]);
        width = 2;
    }
    return zelstr::isBlank(c);
}

bool blankBefore(const XMLCh* begin, const XMLCh* p, int& width) {
    // Mirror of blankAt for the code point that ends just before p; the caller ensures p > begin.
    // The distance test keeps p[-2] inside the span.
    if (p - begin >= 2 && U16_IS_TRAIL(p[-1]) && U16_IS_LEAD(p[-2])) {
        width = 2;
        return zelstr::isBlank(U16_GET_SUPPLEMENTARY(p[-2], p[-1]));
    }
    width = 1;
    return zelstr::isBlank(p[-1]);
}

// Trims both ends and leaves inner blanks alone: "  a b " becomes "a b". Text of blanks only is
// used up by the first loop, so the second does not run.
Units strip(Units u) {
    int w = 0;
    while (!u.empty() && blankAt(u.begin, u.end, w)) u.begin += w;
    while (!u.empty() && blankBefore(u.begin, u.end, w)) u.end -= w;
    return u;
}

// Calls f(word) for each maximal run of non-blank code points.
template <class F>
bool forEachWord(Units u, F f) {
    // For " 3 4" f gets "3" and then "4". A false from f ends the walk and is returned; text
    // without words returns true without a call. blankAt sets w before either inner loop adds it
    // to p.
    const XMLCh* p = u.begin;
    int w = 0;
    while (p < u.end) {
        while (p < u.end && blankAt(p, u.end, w)) p += w;
        if (p >= u.end) break;
        const XMLCh* start = p;
        while (p < u.end && !blankAt(p, u.end, w)) p += w;
        if (!f(Units{start, p})) return false;
    }
    return true;
}

// Every backslash-double-quote becomes a double quote. Repeated until none
// is left, so a whole run of backslashes directly before a double quote
// disappears; done here in one pass with the same result.
std::u16string unescape(Units u) {
    std::u16string out;
    // Units are only dropped, so the result fits in the input's size.
    out.reserve(u.size());
    for (const XMLCh* p = u.begin; p < u.end;) {
        if (*p != u'\\') {
            out.push_back(*p++);
            continue;
        }
        // The unit after the run decides. In a\\"b both backslashes go and a"b is left; in a\b, or
        // when the run ends the text, they are kept. After a dropped run p stands on the quote,
        // which the next round copies as an ordinary unit.
        const XMLCh* run = p;
        while (p < u.end && *p == u'\\') ++p;
        if (p < u.end && *p == u'"') continue;   // the run goes, the quote follows
        out.append(run, p);
    }
    return out;
}

// The first double quote at or after from that no backslash directly precedes.
const XMLCh* findQuote(Units t, const XMLCh* from) {
    for (const XMLCh* p = from; p < t.end; ++p) {
        // One unit of look-back is enough, since unescape removes a whole run of backslashes
        // before a quote. At the start of the span nothing is looked back at, so no unit outside
        // it is read.
        if (*p == u'"' && (p == t.begin || p[-1] != u'\\')) return p;
    }
    return nullptr;
}

xml::DOMElement* asElement(const DOM_Node& node) {
    xml::DOMNode* n = node.getXercesNode();
    if (!n || n->getNodeType() != xml::DOMNode::ELEMENT_NODE) return nullptr;
    return static_cast<xml::DOMElement*>(n);
}

bool readLong(Units u, UConverter& cnv, long& value) {
    return zelDOMReadInteger(u.begin, u.size(), cnv, value);
}

bool readDouble(Units u, UConverter& cnv, double& value) {
    return zelDOMReadReal(u.begin, u.size(), cnv, value);
}

// A new[] copy of the text, NUL included, that the caller frees with delete[].
char* newCopy(const ZELString& text) {
    char* copy = new char[text.length() + 1];
    std::memcpy(copy, text.c_str(), text.length() + 1);
    return copy;
}

// Items of the arrays.
template <class T> struct Item;
// Numbers are read and may be refused, hence a bool; texts are made from whatever units are there,
// so the string forms below return the item itself.
template <> struct Item<long> {
    static bool read(Units u, UConverter& cnv, long& v) { return readLong(u, cnv, v); }
};
template <> struct Item<double> {
    static bool read(Units u, UConverter& cnv, double& v) { return readDouble(u, cnv, v); }
};
template <> struct Item<ZELString> {
    static ZELString make(const std::u16string& s, UConverter& cnv) {
        return zelDOMNarrow(s.data(), s.size(), cnv);
    }
};
template <> struct Item<char*> {
    static char* make(const std::u16string& s, UConverter& cnv) {
        return newCopy(zelDOMNarrow(s.data(), s.size(), cnv));
    }
};

// Deletes the array and the new[] texts of a char* array; the target becomes null.
template <class T>
void deleteArray(ZELArray<T>*& array) {
    // Only char* items own memory, allocated with new[] by newCopy; they must be freed while the
    // array can still hand them out. array must not be null.
    if constexpr (std::is_same_v<T, char*>) {
        for (long i = 0; i < array->size(); ++i) delete[] array->get(i);
    }
    delete array;
    array = nullptr;
}

}  // namespace

// ------------------------------------------------------------ construction

ZELDOMDocument::ZELDOMDocument() = default;
ZELDOMDocument::ZELDOMDocument(const ZELDOMDocument& other) = default;
ZELDOMDocument& ZELDOMDocument::operator=(const ZELDOMDocument& other) = default;
ZELDOMDocument::~ZELDOMDocument() = default;

ZELDOMDocument::ZELDOMDocument(DOM_Document document, const ZELLangContext* context)
    : domDocument(std::move(document)) {
    // Without a context langContext keeps its default value, and every conversion of this object
    // then uses that.
    if (context) langContext = *context;
}

void ZELDOMDocument::setEncodingStr(const ZELString* encoding) {
    encodingStr = encoding ? *encoding : ZELString();
}

UConverter& ZELDOMDocument::converter() const {
    return zelXMLConverter(langContext);
}

std::u16string ZELDOMDocument::unitsOf(const ZELString& text) const {
    return zelDOMUnitsOf(text, converter());
}



ZELString ZELDOMDocument::narrow(const XMLCh* units, size_t n) const {
    return zelDOMNarrow(units, n, converter());
}

// ----------------------------------------------------------------- parsing

short ZELDOMDocument::parseDocument(const ZELDMemData& data, int validate,
                                    const ZELLangContext* context, ZELDOMDocument& document) {
    // Stands in when the caller gives no context. It need only last for this call, because the
    // document's constructor copies what it is given.
    ZELLangContext empty;
    const ZELLangContext& ctx = context ? *context : empty;
    DOM_Document parsed;
    ZELString encoding;
    short status = zelXMLParse(data, validate, ctx, parsed, encoding);
    // A negative status leaves the caller's document as it was; any other status is passed on
    // together with the parsed document.
    if (status < 0) return status;
    document = ZELDOMDocument(parsed, &ctx);
    document.setEncodingStr(&encoding);
    return status;
}

// ----------------------------------------------------------------- access

DOM_Element ZELDOMDocument::getDOMDocumentElement() const {
    return domDocument.getDocumentElement();
}

DOM_Element ZELDOMDocument::castElement(const DOM_Node& node) const {
    return DOM_Element(node);
}

DOMString ZELDOMDocument::ZELStringToDOMString(const ZELString& text) const {
    std::u16string units = unitsOf(text);
    // data() is not null even for empty text, so an empty ZELString becomes the empty DOMString
    // and not the null one.
    return DOMString(units.data(), static_cast<unsigned int>(units.size()));
}

ZELString ZELDOMDocument::DOMStringToZELString(const DOMString& text) const {
    // The null string has length 0 and so converts just like the empty one.
    return narrow(text.rawBuffer(), text.length());
}

// ------------------------------------------------------------ text content

short ZELDOMDocument::getContent(const DOM_Node& node, long& value) const {
    // Only a text node is accepted. For an element the caller must pass its text child; a CDATA
    // section gets -2 as well.
    if (node.getNodeType() != DOM_Node::TEXT_NODE) return -2;
    return readLong(unitsOfNode(node.getXercesNode()), converter(), value) ? 0 : -2;
}

short ZELDOMDocument::getContent(const DOM_Node& node, double& value) const {
    if (node.getNodeType() != DOM_Node::TEXT_NODE) return -2;
    return readDouble(unitsOfNode(node.getXercesNode()), converter(), value) ? 0 : -2;
}

short ZELDOMDocument::getContent(const DOM_Node& node, ZELString& value) const {
    // On -2 value keeps its old content. An empty text node is a success here, and blanks are not
    // trimmed.
    if (node.getNodeType() != DOM_Node::TEXT_NODE) return -2;
    Units u = unitsOfNode(node.getXercesNode());
    value = narrow(u.begin, u.size());
    return 0;
}

// -------------------------------------------------------------- attributes

namespace {
// The attribute's value, or null when the node is no element or lacks it.
const XMLCh* attributeOf(const DOM_Node& node, const XMLCh* name) {
    xml::DOMElement* e = asElement(node);
    if (!e) return nullptr;
    xml::DOMAttr* a = e->getAttributeNode(name);
    return a ? zelDOMAttrValue(a) : nullptr;
}

// Has no null test of its own; its callers check the attribute's text first.
Units unitsOfText(const XMLCh* text) {
    return {text, text + xml::XMLString::stringLen(text)};
}
}  // namespace

short ZELDOMDocument::getAttributeValue(const DOM_Node& node, const ZELString& name, long& value) const {
    // The temporary ZELDOMName lives until the end of this statement, long enough for the lookup.
    // What is kept is a pointer to the attribute's value, not to the name.
    const XMLCh* text = attributeOf(node, ZELDOMName(name, converter()).units());
    if (!text) return -2;
    return readLong(unitsOfText(text), converter(), value) ? 0 : -2;
}

short ZELDOMDocument::getAttributeValue(const DOM_Node& node, const ZELString& name, double& value) const {
    const XMLCh* text = attributeOf(node, ZELDOMName(name, converter()).units());
    if (!text) return -2;
    return readDouble(unitsOfText(text), converter(), value) ? 0 : -2;
}

short ZELDOMDocument::getAttributeValue(const DOM_Node& node, const ZELString& name,
                                        ZELString& value) const {
    const XMLCh* text = attributeOf(node, ZELDOMName(name, converter()).units());
    if (!text) return -2;
    value = narrow(text, xml::XMLString::stringLen(text));
    return 0;
}

short ZELDOMDocument::getAttributeValue(const DOM_Node& node, const ZELString& name, char*& value) const {
    const XMLCh* text = attributeOf(node, ZELDOMName(name, converter()).units());
    if (!text) return -2;
    // The caller gets a new[] text to free with delete[]. The old pointer is overwritten without
    // being freed, and on -2 it is left alone.
    value = newCopy(narrow(text, xml::XMLString::stringLen(text)));
    return 0;
}

// ------------------------------------------------------------------ arrays

namespace {
// The count attribute "n": its value, or -1 when absent or not a number.
long arrayCount(const DOM_Node& node, UConverter& cnv) {
    const XMLCh* text = attributeOf(node, u"n");
    long n = -1;
    // Setting n again discards whatever a failed read may have left in it. A count written as -1
    // is treated like a missing one.
    if (text && !readLong(unitsOfText(text), cnv, n)) n = -1;
    return n;
}

// A capacity that the count asks for but the text can hold: every item
// takes at least one unit and one separator.
long initialCapacity(long n, Units text) {
    // Keeps a huge count from asking for huge memory: with n = 1000000 and the text "1 2 3", 5 / 2
    // + 1 = 3 caps the capacity at 3. The + 1 is for the last item, which needs no separator. An
    // unknown count of -1 ends at the lower bound of 2.
    long most = static_cast<long>(text.size() / 2 + 1);
    return std::max(2L, std::min(n, most));
}

// How the items of an array's text were read.
enum class Filled {
    all,        // every item: the count decides
    rejected,   // an item is not one: the array goes
    unclosed,   // a quote without its closing quote (reported): the array stays the caller's
};

// The steps every array shares: the element, its count, its text, the new
// array, its items (fill(text, array) adds them) and the check of the count.
template <class T, class Fill>
short readArray(const DOM_Node& node, UConverter& cnv, ZELArray<T>*& array, Fill fill) {
    // Up to the allocation further down, each -2 leaves array as the caller passed it. Once it is
    // assigned, the old pointer is overwritten without being freed.
    xml::DOMElement* e = asElement(node);
    if (!e) return -2;
    long n = arrayCount(node, cnv);
    // A count of 0 gives an empty array at once; any text in the element is not looked at.
    if (n == 0) {
        array = new ZELArray<T>(T(), 2);
        return 0;
    }
    // Only the first child supplies the text. If that is an element, its node value is null, the
    // span is empty and the result is -2.
    xml::DOMNode* child = e->getFirstChild();
    if (!child) return -2;
    Units text = strip(unitsOfNode(child));
    if (text.empty()) return -2;
    array = new ZELArray<T>(T(), initialCapacity(n, text));
    Filled filled = fill(text, *array);
    // Must come before the count test, which would find too few items and delete the array that is
    // meant to stay with the caller.
    if (filled == Filled::unclosed) return -2;
    // With n = 3 and the text "1 2" the size is 2, so the array is deleted, the pointer becomes
    // null and the result is -2. Without a count any number of items will do.
    if (filled == Filled::rejected || (n != -1 && array->size() != n)) {
        deleteArray(array);
        return -2;
    }
    return 0;
}

template <class T>
short readNumberArray(const DOM_Node& node, UConverter& cnv, ZELArray<T>*& array) {
    return readArray(node, cnv, array, [&cnv](Units text, ZELArray<T>& target) {
        bool ok = forEachWord(text, [&](Units word) {
            T v = T();
            // The first word that is no number stops the walk: "1 x 3" adds 1 and ends at x. The
            // half-filled array is then deleted by readArray.
            if (!Item<T>::read(word, cnv, v)) return false;
            target.addAsLast(v);
            return true;
        });
        return ok ? Filled::all : Filled::rejected;
    });
}

template <class T>
short readStringArray(const DOM_Node& node, UConverter& cnv, ZELArray<T>*& array) {
    return readArray(node, cnv, array, [&cnv](Units t, ZELArray<T>& target) {
        auto addWords = [&](Units text) {
            // Escapes are resolved before the split, so a\"b is one word, a"b. plain must live
            // through the walk, since the words point into it.
            std::u16string plain = unescape(text);
            forEachWord(Units{plain.data(), plain.data() + plain.size()}, [&](Units word) {
                target.addAsLast(Item<T>::make(std::u16string(word.begin, word.end), cnv));
                return true;
            });
        };
        // Each round takes the words before a quoted item, the item itself, and goes on behind it.
        // For ab "c d" e the quotes are found at 3 and 7: ab is added, then c d, then the rest e,
        // which has no quote and ends the loop.
        while (!t.empty()) {
            const XMLCh* open = findQuote(t, t.begin);
            if (!open) {
                addWords(t);
                break;
            }
            // Searched from the unit after the opening quote, so "" closes at once and gives an
            // empty item.
            const XMLCh* close = findQuote(t, open + 1);
            if (!close) {
                // The message carries everything still unread, including words before the opening
                // quote; those have not been added to the array.
                ZELString rest = zelDOMNarrow(t.begin, t.size(), cnv);
                ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgParseError, rest.c_str());
                return Filled::unclosed;
            }
            // The words before the opening quote; a blank directly before it only
            // separates, any other character stays with the word it ends.
            if (open > t.begin) addWords(strip(Units{t.begin, open}));
            // Text in quotes is one item with its blanks kept; it is neither stripped nor split.
            target.addAsLast(Item<T>::make(unescape(Units{open + 1, close}), cnv));
            // Stripping makes a rest of blanks only empty, which ends the loop.
            t = strip(Units{close + 1, t.end});
        }
        return Filled::all;
    });
}

}  // namespace

short ZELDOMDocument::getContentArray(const DOM_Node& node, ZELArray<long>*& array) const {
    return readNumberArray(node, converter(), array);
}

short ZELDOMDocument::getContentArray(const DOM_Node& node, ZELArray<double>*& array) const {
    return readNumberArray(node, converter(), array);
}

short ZELDOMDocument::getContentArray(const DOM_Node& node, ZELArray<ZELString>*& array) const {
    return readStringArray(node, converter(), array);
}

short ZELDOMDocument::getContentArray(const DOM_Node& node, ZELArray<char*>*& array) const {
    // The texts in the array are separate new[] copies: whoever frees the array must first
    // delete[] each item.
    return readStringArray(node, converter(), array);
}

// -------------------------------------------------------------- navigation

int ZELDOMDocument::elementHasTagName(DOM_Element element, const ZELString& name) const {
    xml::DOMElement* e = asElement(element);
    if (!e) return 0;
    // The comparison is exact, upper and lower case included, and covers the whole tag name with
    // any prefix.
    return xml::XMLString::equals(ZELDOMName(name, converter()).units(), e->getTagName()) ? 1 : 0;
}

// The first element among the children of from (first) or among its
// following siblings, whose name equals name (withName), differs from it
// (!withName), or any name (name null).
short ZELDOMDocument::nextElement(const DOM_Node& from, bool first, const ZELString* name,
                                  bool withName, DOM_Node& out) const {
    // Only an element can be the starting point; a document handle ends in -2 with out null, even
    // though it has a root element.
    xml::DOMElement* e = asElement(from);
    if (e) {
        ZELString none;
        ZELDOMName wantedName(name ? *name : none, converter());
        // A null wanted turns the name test off. ZELDOMName is built either way, from the empty
        // none if need be, because its units must stay alive through the loop.
        const XMLCh* wanted = name ? wantedName.units() : nullptr;
        for (xml::DOMNode* c = first ? e->getFirstChild() : e->getNextSibling(); c; c = c->getNextSibling()) {
            if (c->getNodeType() != xml::DOMNode::ELEMENT_NODE) continue;
            // With withName true this skips names that differ, with false names that are equal.
            if (wanted && xml::XMLString::equals(wanted, c->getNodeName()) != withName) continue;
            // from is last read while the new handle is built, so a caller may pass the same
            // handle as from and out to step along the siblings.
            out = DOM_Node(from.getOwner(), c);
            return 0;
        }
    }
    out = DOM_Node();
    return -2;
}

short ZELDOMDocument::getFirstElementChild(const DOM_Node& node, DOM_Node& child) const {
    return nextElement(node, true, nullptr, true, child);
}

short ZELDOMDocument::getFirstElementChildWithName(const DOM_Node& node, const ZELString& name,
                                                   DOM_Node& child) const {
    return nextElement(node, true, &name, true, child);
}

short ZELDOMDocument::getFirstElementChildWithoutName(const DOM_Node& node, const ZELString& name,
                                                      DOM_Node& child) const {
    return nextElement(node, true, &name, false, child);
}

short ZELDOMDocument::getNextElementSibling(const DOM_Node& node, DOM_Node& sibling) const {
    return nextElement(node, false, nullptr, true, sibling);
}

short ZELDOMDocument::getNextElementSiblingWithName(const DOM_Node& node, const ZELString& name,
                                                    DOM_Node& sibling) const {
    return nextElement(node, false, &name, true, sibling);
}

DOM_Element ZELDOMDocument::getUniqueElementByTagName(const ZELString& name) const {
    DOMString tag = ZELStringToDOMString(name);
    // zelElementsNamed compares names literally and would look for an element called "*", so this
    // case goes through the library's list.
    if (tag.equals(u"*")) {   // every element: the node list's own meaning
        DOM_NodeList list = domDocument.getElementsByTagName(tag);
        unsigned int count = list.getLength();
        if (count == 0) return DOM_Element();
        if (count > 1) ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgNotUnique, name.c_str());
        return DOM_Element(list.item(0));
    }
    // Two matches are enough to know that the name is not unique, so the walk stops there and does
    // not visit the rest of the tree.
    std::vector<DOM_Element> found = zelElementsNamed(domDocument, tag.rawBuffer(), 2);
    if (found.empty()) return DOM_Element();
    // Several matches are reported, and the code then goes on to return the first in document
    // order. No match gives a null element without a message.
    if (found.size() > 1) ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgNotUnique, name.c_str());
    return found[0];
}

std::vector<DOM_Element> zelElementsNamed(const DOM_Node& root, const XMLCh* tag, size_t limit) {
    std::vector<DOM_Element> found;
    xml::DOMNode* top = root.getXercesNode();
    // A null root or a limit of 0 gives an empty result. The root itself is not tested, only what
    // lies below it.
    if (top == nullptr || limit == 0) return found;
    std::vector<xml::DOMNode*> resume;   // the open ancestors' next siblings
    xml::DOMNode* node = top->getFirstChild();
    while (node != nullptr || !resume.empty()) {
        // A null node means that a branch is finished; the walk goes on at the sibling stored
        // last, which belongs to the nearest open ancestor. For a(b(c), d) it visits b, stores d,
        // visits c and then takes d back.
        if (node == nullptr) {
            node = resume.back();
            resume.pop_back();
            continue;
        }
        if (node->getNodeType() == xml::DOMNode::ELEMENT_NODE && xml::XMLString::equals(node->getNodeName(), tag)) {
            found.emplace_back(DOM_Node(root.getOwner(), node));
            if (found.size() == limit) break;
        }
        xml::DOMNode* next = node->getNextSibling();
        if (xml::DOMNode* child = node->getFirstChild()) {
            // Only real siblings are stored, so the stack grows no deeper than the tree, and no
            // call recurses on deeply nested input.
            if (next != nullptr) resume.push_back(next);
            node = child;
        } else {
            node = next;
        }
    }
    return found;
}

short ZELDOMDocument::getElementsByTagName(const DOM_Node& node, const ZELString& name,
                                           DOM_NodeList& list) const {
    DOM_Element e(node);
    // Any node that is not an element gives -2 and leaves list alone; a search without matches is
    // still 0, with a list of length 0.
    if (e.isNull()) return -2;
    list = e.getElementsByTagName(ZELStringToDOMString(name));
    return 0;
}

// ------------------------------------------------------- writing it out

namespace {

void appendEscaped(std::u16string& out, const XMLCh* text, bool attribute) {
    if (!text) return;
    for (const XMLCh* p = text; *p; ++p) {
        switch (*p) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        // Attribute values are written between double quotes, so a quote inside one would end it
        // early; in text it can stand as it is.
        case u'"':
            if (attribute) out += u"&quot;";
            else out += *p;
            break;
        // The look-back reads the input, not the output: a]]>b becomes a]]&gt;b, while a lone >
        // stays. The distance test keeps the look-back inside the text.
        case u'>':
            // "]]>" may not stand in text.
            if (!attribute && p - text >= 2 && p[-1] == u']' && p[-2] == u']') out += u"&gt;";
            else out += *p;
            break;
        default: out += *p;
        }
    }
}

void appendText(std::u16string& out, const XMLCh* text) {
    // Appending a null pointer to a u16string is undefined, and the DOM gives null for a node
    // without a value.
    if (text) out += text;
}

// Writes the node's start (and, for nodes without children, everything);
// returns true when its children follow and its end is still due.
bool writeStart(std::u16string& out, const xml::DOMNode* node) {
    switch (node->getNodeType()) {
    case xml::DOMNode::DOCUMENT_NODE:
        return true;
    case xml::DOMNode::ELEMENT_NODE: {
        out += u'<';
        appendText(out, node->getNodeName());
        const xml::DOMNamedNodeMap* attributes = node->getAttributes();
        for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
            const xml::DOMNode* a = attributes->item(i);
            out += u' ';
            appendText(out, a->getNodeName());
            out += u"=\"";
            appendEscaped(out, a->getNodeValue(), true);
            out += u'"';
        }
        // An element without children is closed here and needs no end tag. writeEnd reaches an
        // element only when the walk climbs back from one of its children, so it cannot be closed
        // twice.
        if (node->hasChildNodes()) {
            out += u'>';
            return true;
        }
        out += u"/>";
        return false;
    }
    case xml::DOMNode::TEXT_NODE:
        appendEscaped(out, node->getNodeValue(), false);
        return false;
    case xml::DOMNode::CDATA_SECTION_NODE:
        // Goes out unescaped, since & and < are plain characters inside a CDATA section.
        out += u"<![CDATA[";
        appendText(out, node->getNodeValue());
        out += u"]]>";
        return false;
    case xml::DOMNode::ENTITY_REFERENCE_NODE:
        // Only the reference is written; returning false makes the walk skip its children, so the
        // expanded text does not appear as well.
        out += u'&';
        appendText(out, node->getNodeName());
        out += u';';
        return false;
    case xml::DOMNode::PROCESSING_INSTRUCTION_NODE: {
        out += u"<?";
        appendText(out, node->getNodeName());
        const XMLCh* data = node->getNodeValue();
        if (data && *data) {
            out += u' ';
            out += data;
        }
        out += u"?>";
        return false;
    }
    case xml::DOMNode::COMMENT_NODE:
        out += u"<!--";
        appendText(out, node->getNodeValue());
        out += u"-->";
        return false;
    case xml::DOMNode::DOCUMENT_TYPE_NODE: {
        const auto* type = static_cast<const xml::DOMDocumentType*>(node);
        out += u"<!DOCTYPE ";
        appendText(out, type->getName());
        const XMLCh* publicId = type->getPublicId();
        const XMLCh* systemId = type->getSystemId();
        const XMLCh* subset = type->getInternalSubset();
        // The system id follows a public id without its own keyword; SYSTEM is written only if
        // there is no public id.
        if (publicId && *publicId) {
            out += u" PUBLIC \"";
            out += publicId;
            out += u'"';
            if (systemId && *systemId) {
                out += u" \"";
                out += systemId;
                out += u'"';
            }
        } else if (systemId && *systemId) {
            out += u" SYSTEM \"";
            out += systemId;
            out += u'"';
        }
        if (subset && *subset) {
            out += u'[';
            out += subset;
            out += u']';
        }
        out += u">\r";
        return false;
    }
    default:
        // Other kinds of node write nothing, and their children are skipped too.
        return false;
    }
}

void writeEnd(std::u16string& out, const xml::DOMNode* node) {
    if (node->getNodeType() != xml::DOMNode::ELEMENT_NODE) return;
    out += u"</";
    appendText(out, node->getNodeName());
    out += u'>';
}

// The document in document order, without recursion (nesting depth is the
// document's to choose).
void writeDocument(std::u16string& out, const xml::DOMNode* root) {
    const xml::DOMNode* node = root;
    while (node) {
        // For <a><b/>t</a> this writes <a>, goes down to b and writes <b/>, then moves on to t. t
        // has no next sibling, so the climb below writes </a>, reaches the root and ends the walk.
        if (writeStart(out, node) && node->getFirstChild()) {
            node = node->getFirstChild();
            continue;
        }
        // Up until a node with a next sibling, closing the elements passed.
        while (node && node != root && !node->getNextSibling()) {
            node = node->getParentNode();
            if (node && node != root) writeEnd(out, node);
        }
        // Reaching the root ends the walk, so nothing beside or above it is written.
        node = (node && node != root) ? node->getNextSibling() : nullptr;
    }
}

}  // namespace

short ZELDOMDocument::saveAsUTF16BE(const ZELDMemData& in, int validate, const ZELLangContext* context,
                                    ZELDMemData& out, ZELDOMDocument& document) {
    // Parsing goes into a local document, so a failure leaves both out and document unchanged.
    ZELDOMDocument parsed;
    short status = parseDocument(in, validate, context, parsed);
    if (status < 0) return status;

    // The declaration has to match the byte order written below; no byte order mark is put in
    // front.
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>\r\n";
    writeDocument(text, parsed.domDocument.getXercesNode());

    // Allocated with new[] and handed over in out.buffer, so it has to be freed with delete[]. No
    // terminator is added: out.length alone gives the size, two bytes for each unit.
    char* bytes = new char[text.size() * 2];
    for (size_t i = 0; i < text.size(); ++i) {
        // High byte first by shifting, so the result does not depend on the machine's byte order:
        // U+20AC gives 20 AC.
        bytes[2 * i] = static_cast<char>(text[i] >> 8);
        bytes[2 * i + 1] = static_cast<char>(text[i] & 0xFF);
    }
    out.buffer = bytes;
    out.length = static_cast<unsigned int>(text.size() * 2);
    out.bufferId = in.bufferId;
    // The caller gets the tree parsed from in, not one read back from the new bytes, so its
    // encoding string is still the one found for the input.
    document = parsed;
    return status;
}
