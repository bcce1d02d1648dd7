// tests/kernel/foundation/zel_sax_parser_test.cc
// The streaming parse reads what the DOM parse reads and fails where and how
// it fails: same encodings, same hardening, same messages.
#include "kernel/foundation/zel_sax_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_dom_text.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_sax_parser_test {

namespace xml = XERCES_CPP_NAMESPACE;
using zeltest::block;
using zeltest::CapturedMessages;
using zeltest::utf16Bytes;

// The parser hands over text as a pointer and a length, with no promise of a NUL, so it is copied
// into a string that ends in one before the conversion. The result becomes a std::string before
// the temporary it points into is destroyed.
std::string narrow(const XMLCh* text, XMLSize_t length) {
    return zelDOMNarrow(std::u16string(text, length).c_str(), ZELString::getDefaultConverter()).c_str();
}

std::string narrow(const XMLCh* text) {
    return zelDOMNarrow(text, ZELString::getDefaultConverter()).c_str();
}

// The document as a line of events: <name a="v">text</name>, runs of text
// merged, entity references and comments left out.
class Recorder : public xml::DefaultHandler {
public:
    // Only the qualified name is used, as that is what the DOM's node name is compared with.
    // Attributes filled in from the DTD appear in this list too, as they do in the DOM.
    void startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const xml::Attributes& attrs) override {
        trace += "<" + narrow(qname);
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
            trace += " " + narrow(attrs.getQName(i)) + "=\"" + narrow(attrs.getValue(i)) + "\"";
        trace += ">";
        ++elements;
    }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh* qname) override { trace += "</" + narrow(qname) + ">"; }
    // One run of text may arrive in several calls, for example around an entity reference.
    // Appending makes the trace independent of where the parser splits it.
    void characters(const XMLCh* chars, const XMLSize_t length) override { trace += narrow(chars, length); }
    std::string trace;
    int elements = 0;
};

// The same line from a DOM.
std::string domTrace(const ZELDOMDocument& doc, const DOM_Node& node) {
    // Works down the tree recursively. A text node returns its value at once, an element adds its
    // tags round its children, and other nodes, such as entity references, add only what their
    // children give. This matches the streaming side, which receives the expanded text without a
    // node around it.
    std::string text;
    if (node.getNodeType() == DOM_Node::TEXT_NODE) return doc.DOMStringToZELString(node.getNodeValue()).c_str();
    if (node.getNodeType() == DOM_Node::ELEMENT_NODE) {
        text += "<" + std::string(doc.DOMStringToZELString(node.getNodeName()).c_str());
        DOM_NamedNodeMap attributes = node.getAttributes();
        for (unsigned int i = 0; i < attributes.getLength(); ++i) {
            DOM_Node a = attributes.item(i);
            text += " " + std::string(doc.DOMStringToZELString(a.getNodeName()).c_str()) + "=\"" +
                    doc.DOMStringToZELString(a.getNodeValue()).c_str() + "\"";
        }
        text += ">";
    }
    // The text of a comment hangs below no element of its own in the trace, so the whole node is
    // passed over.
    if (node.getNodeType() != DOM_Node::COMMENT_NODE)
        for (DOM_Node c = node.getFirstChild(); !c.isNull(); c = c.getNextSibling()) text += domTrace(doc, c);
    if (node.getNodeType() == DOM_Node::ELEMENT_NODE)
        text += "</" + std::string(doc.DOMStringToZELString(node.getNodeName()).c_str()) + ">";
    return text;
}

// Holds what one parse left behind, in a form that can be compared between the two parsers. The
// trace and the encoding stay empty when the status is negative, so failures are compared by
// status and messages alone.
struct Outcome {
    short status = 0;
    std::string messages;   // the message log of the parse
    std::string trace;
    std::string encoding;
};

Outcome viaDOM(const std::string& bytes, const ZELLangContext& context, int validate, const char* id) {
    Outcome o;
    // The capture is set up before the parse, so that the messages the parse writes are collected
    // in it.
    CapturedMessages messages;
    ZELDOMDocument doc;
    o.status = ZELDOMDocument::parseDocument(block(bytes, id), validate, &context, doc);
    if (o.status >= 0) {
        o.trace = domTrace(doc, doc.getDOMDocumentElement());
        o.encoding = doc.getEncodingStr()->c_str();
    }
    o.messages = messages.entries();
    return o;
}

Outcome viaSAX(const std::string& bytes, const ZELLangContext& context, int validate, const char* id,
               bool report = true) {
    Outcome o;
    CapturedMessages messages;
    Recorder recorder;
    ZELSAXHandlers handlers;
    handlers.content = &recorder;
    ZELString encoding;
    o.status = zelXMLParseSAX(block(bytes, id), validate, context, report, handlers, encoding);
    // A streaming parse that fails has already delivered some events, while a failed DOM parse
    // yields no document. The partial trace is dropped so that the two outcomes can be equal.
    if (o.status >= 0) {
        o.trace = recorder.trace;
        o.encoding = encoding.c_str();
    }
    o.messages = messages.entries();
    return o;
}

// Hostile and broken documents, and a few good ones in every encoding.
struct Case {
    // The defaults describe a plain document: no validation, no encoding from the caller, and the
    // id "model", which appears in the messages. A null id is a case of its own.
    const char* what;
    std::string bytes;
    int validate = 0;
    int isUTF16BE = 0;
    const char* encodingName = "";
    const char* id = "model";
};

std::vector<Case> cases() {
    // Each entity refers ten times to the one before it, so l6 stands for 10^6 copies of "lol",
    // three million characters from a text of a few hundred. The declaration is left open here so
    // that the cases can add an attribute default before closing it with "]>".
    std::string bomb = "<!DOCTYPE z [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 6; ++i) {
        bomb += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) bomb += "&l" + std::to_string(i - 1) + ";";
        bomb += "\">\n";
    }
    // Names a local file both as the DTD and as an entity, to show that the two parsers treat such
    // references alike, with and without validation.
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE PMML SYSTEM \"/etc/hostname\" [\n  <!ENTITY ext SYSTEM "
        "\"/etc/hostname\">\n]>\n<PMML version=\"1.1\">before&ext;after</PMML>";
    // The letters outside ASCII make a wrongly chosen encoding visible in the trace or as an
    // error.
    const std::u16string body = u"<M name=\"M\u00fcller\">\u00df<N/></M>";
    // The zero-character case passes its length, 30, explicitly, because the string would
    // otherwise end at the embedded NUL and lose the element after it. The forced UTF-16BE case
    // carries a declaration that says UTF-8, so the caller's flag and the text contradict each
    // other.
    return {
        {"well formed", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"1\" y='&lt;'>t&amp;<b/>u<!--c--></a>"},
        {"UTF-16BE forced", utf16Bytes(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, true), 0, 1},
        {"UTF-16LE with a byte-order mark", "\xff\xfe" + utf16Bytes(body, false)},
        {"ISO-8859-1 named by the caller", "<M name=\"M\xfcller\">\xdf</M>", 0, 0, "ISO-8859-1"},
        {"internal entities", "<!DOCTYPE P [<!ENTITY co \"Company\">]><P a=\"&co;\">&co; &amp;&#65;</P>"},
        {"not well formed", "<PMML>\n  <Header>\n</PMML>", 0, 0, "", "stored-model-7"},
        {"without id", "<a>", 0, 0, "", nullptr},
        {"validity errors", "<!DOCTYPE M [<!ELEMENT M (A)><!ELEMENT A EMPTY><!ATTLIST A x CDATA #REQUIRED>]>"
                            "<M><A/><B/></M>", 1},
        {"validity errors, not validating", "<!DOCTYPE M [<!ELEMENT M (A)><!ELEMENT A EMPTY>]><M><B/></M>"},
        {"zero character", std::string("<?xml version=\"1.0\"?><a/>\0<b/>", 30)},
        {"unknown encoding", "<a/>", 0, 0, "NO-SUCH-ENCODING"},
        {"empty block", ""},
        {"external DTD and entity", external},
        {"external DTD and entity, validating", external, 1},
        {"expansion in content", bomb + "]>\n<z>&l6;</z>"},
        {"expansion in an attribute", bomb + "]>\n<z a=\"&l6;\"/>", 1},
        {"expansion in a default", bomb + "<!ATTLIST z a CDATA \"&l6;\">\n]>\n<z/>"},
        {"expansion in a default, validating", bomb + "<!ATTLIST z a CDATA \"&l6;\">\n]>\n<z/>", 1},
    };
}

ZELLangContext contextOf(const Case& c) {
    ZELLangContext context;
    context.isUTF16BE = c.isUTF16BE;
    context.encodingName = c.encodingName;
    return context;
}

TEST(SAXParse, ReadsAndFailsAsTheDOMParseDoes) {
    for (const Case& c : cases()) {
        ZELLangContext context = contextOf(c);
        Outcome dom = viaDOM(c.bytes, context, c.validate, c.id);
        Outcome sax = viaSAX(c.bytes, context, c.validate, c.id);
        EXPECT_EQ(dom.status, sax.status) << c.what;
        // Anything but a clean parse must be reported as message 2497. Without this check two
        // empty logs would also count as equal.
        if (dom.status != 0) {
            EXPECT_NE(std::string::npos, dom.messages.find("2497")) << c.what;
        }
        EXPECT_EQ(dom.messages, sax.messages) << c.what;
        EXPECT_EQ(dom.trace, sax.trace) << c.what;
        EXPECT_EQ(dom.encoding, sax.encoding) << c.what;
        // Two neighbouring copies of "lol" would mean that the nested entities had been expanded
        // and handed to the handler.
        EXPECT_EQ(std::string::npos, sax.trace.find("lollol")) << c.what;
    }
}

TEST(SAXParse, WithoutReportingFailsSilently) {
    for (const Case& c : cases()) {
        ZELLangContext context = contextOf(c);
        Outcome dom = viaDOM(c.bytes, context, c.validate, c.id);
        Outcome quiet = viaSAX(c.bytes, context, c.validate, c.id, false);
        // Without reporting the streaming parse knows only two results: 0 where the DOM parse is
        // clean, and -2 for anything else the DOM parse returns.
        EXPECT_EQ(dom.status == 0 ? 0 : -2, quiet.status) << c.what;
        EXPECT_EQ(std::string::npos, quiet.messages.find("2497")) << c.what;
        EXPECT_EQ(std::string::npos, quiet.messages.find("2496")) << c.what;
    }
}

// A handler that asks the parse to stop after its second element.
class Stopper : public Recorder {
public:
    void startElement(const XMLCh* uri, const XMLCh* local, const XMLCh* qname, const xml::Attributes& a) override {
        // The base class counts the element first, so the comparison below already includes the
        // current one.
        Recorder::startElement(uri, local, qname, a);
        // The flag is set during the second element. It would fall back to false at a third, so
        // the parse has to notice it before going on.
        stop = elements == 2;
    }
    bool stop = false;
};

TEST(SAXParse, AHandlerCanEndTheParseEarly) {
    CapturedMessages messages;
    Stopper stopper;
    ZELSAXHandlers handlers;
    handlers.content = &stopper;
    // The parse is given the address of the flag and not its value, because the handler changes it
    // while the parse is running. The handler must therefore outlive the call.
    handlers.stop = &stopper.stop;
    ZELLangContext context;
    ZELString encoding;
    // The error after the stop point is never seen.
    EXPECT_EQ(0, zelXMLParseSAX(block("<a><b/><c/><d></a>"), 0, context, true, handlers, encoding));
    // The elements seen are a and b; c comes after the stop point.
    EXPECT_EQ(2, stopper.elements);
    EXPECT_EQ(std::string::npos, messages.text().find("2497"));
    // Without a stop the parse runs to the error.
    Recorder all;
    // The same handler set is used again with a new recorder, so the stop pointer is cleared, or
    // the old flag, still true, would take effect.
    handlers.content = &all;
    handlers.stop = nullptr;
    EXPECT_EQ(-2, zelXMLParseSAX(block("<a><b/><c/><d></a>"), 0, context, true, handlers, encoding));
    // All four start tags a, b, c and d are delivered before "</a>" is found not to match the open
    // d.
    EXPECT_EQ(4, all.elements);
}

// A DTD default arrives in every element without the attribute: the DOM
// holds a copy in each, the streaming parse hands the one value round.
std::string manyDefaults(size_t length, int elements) {
    // The text itself stays small. With 50000 characters and 2000 elements it is about 58 KB, but
    // a copy of the default in each element comes to 100 million characters, or 200 MB in UTF-16.
    std::string text = "<!DOCTYPE r [<!ATTLIST e d CDATA \"" + std::string(length, '0') + "\">]><r>";
    for (int i = 0; i < elements; ++i) text += "<e/>";
    return text + "</r>";
}

// Counts the elements and the default's length; keeps a copy of each value
// when it has a budget, charged there first.
class Keeper : public xml::DefaultHandler {
public:
    // A null budget means that values are only measured and nothing is kept. The budget is not
    // owned and must outlive the handler.
    explicit Keeper(ZELSAXBudget* budget) : budget(budget) {}
    void startElement(const XMLCh*, const XMLCh*, const XMLCh*, const xml::Attributes& attrs) override {
        ++elements;
        // The root element has no such attribute, so the lookup gives null there and the element
        // is only counted.
        const XMLCh* d = attrs.getValue(u"d");
        if (!d) return;
        longest = std::max(longest, std::char_traits<char16_t>::length(d));
        if (!budget) return;
        // The charge comes before the copy, so when it is refused with an exception the value has
        // not been stored. Here one value costs 50000 * 2 = 100000 bytes.
        budget->charge(std::char_traits<char16_t>::length(d) * sizeof(char16_t));
        kept.emplace_back(d);
    }
    ZELSAXBudget* budget;
    int elements = 0;
    size_t longest = 0;
    std::vector<std::u16string> kept;
};

TEST(SAXParse, ADefaultCopiedIntoManyElementsCountsOnlyWhereItIsKept) {
    const size_t length = 50000;
    const int elements = 2000;
    const std::string text = manyDefaults(length, elements);
    ZELLangContext context;
    const Outcome dom = viaDOM(text, context, 0, "model");
    // The DOM result is the reference for the streaming runs below, so the test stops if the DOM
    // parse did not refuse the text for its size.
    ASSERT_EQ(-2, dom.status);
    ASSERT_NE(std::string::npos, dom.messages.find("expands beyond the memory allowed")) << dom.messages;

    // Passed round, not kept: the parse reads it all in its bound.
    {
        CapturedMessages messages;
        Keeper reader(nullptr);
        ZELSAXHandlers handlers;
        handlers.content = &reader;
        ZELString encoding;
        EXPECT_EQ(0, zelXMLParseSAX(block(text), 0, context, true, handlers, encoding));
        // The additional element is the root that holds the 2000 others.
        EXPECT_EQ(elements + 1, reader.elements);
        EXPECT_EQ(length, reader.longest);
        EXPECT_EQ("", messages.entries());
    }
    // Kept and charged: refused as the DOM parse refused it, before the
    // copies outgrow the bound.
    for (bool report : {true, false}) {
        CapturedMessages messages;
        ZELSAXBudget budget;
        Keeper keeper(&budget);
        ZELSAXHandlers handlers;
        handlers.content = &keeper;
        // The handler and the parse must share one budget object: the handler charges it, and the
        // parse has to know it to apply its bound while it runs.
        handlers.budget = &budget;
        ZELString encoding;
        EXPECT_EQ(-2, zelXMLParseSAX(block(text), 0, context, report, handlers, encoding)) << report;
        // With reporting on, the log must equal the DOM parse's log word for word; with reporting
        // off it must be empty.
        EXPECT_EQ(report ? dom.messages : "", messages.entries()) << report;
        // Fewer than 1000 copies, under 100 MB, may be kept before the refusal. The next check
        // makes sure that the budget did let some through and did not refuse the first charge.
        EXPECT_LT(keeper.kept.size(), size_t(elements) / 2) << report;
        EXPECT_GT(keeper.kept.size(), 0u) << report;
        // Outside the parse the budget counts nothing.
        EXPECT_NO_THROW(budget.charge(size_t(1) << 40));
    }
}

// What becomes of an exception a handler throws.
struct Thrown {
    const char* what;
    std::function<void()> raise;
    short status;               // -2, or 1 when it passes through to the caller
    const char* message;        // in the 2497 message when reporting
};

class Thrower : public xml::DefaultHandler {
public:
    explicit Thrower(const std::function<void()>& raise) : raise(raise) {}
    void startElement(const XMLCh*, const XMLCh*, const XMLCh*, const xml::Attributes&) override {
        // The element is counted before the exception is raised, so a count that stays at 2 proves
        // that the handler was not called again afterwards.
        if (++elements == 2) raise();
    }
    std::function<void()> raise;
    int elements = 0;
};

TEST(SAXParse, AHandlersExceptionEndsTheParse) {
    // The position in the library exception's row follows from the text used below: "<a><b/>" has
    // 7 characters, so the parse stands at column 8 when the second element is reported. An
    // exception of a type foreign to the parser is not turned into a status but passes through,
    // marked here as 1.
    const std::vector<Thrown> table = {
        {"SAX exception", [] { throw xml::SAXException(u"handler gave up"); }, -2, ": handler gave up"},
        {"library exception, reported where the parse stands",
         [] { throw xml::RuntimeException(__FILE__, __LINE__, xml::XMLExcepts::Gen_NoDTDValidator); }, -2,
         ": model (line 1, column 8) DOCTYPE declaration"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, -2, ": out of memory"},
        {"library out of memory", [] { throw xml::OutOfMemoryException(); }, -2, ": out of memory"},
        {"other", [] { throw std::runtime_error("mine"); }, 1, nullptr},
    };
    const std::string text = "<a><b/><c/></a>";
    for (const Thrown& t : table) {
        for (bool report : {true, false}) {
            CapturedMessages messages;
            Thrower thrower(t.raise);
            ZELSAXHandlers handlers;
            handlers.content = &thrower;
            ZELLangContext context;
            ZELString encoding;
            short status = 0;
            try {
                status = zelXMLParseSAX(block(text), 0, context, report, handlers, encoding);
            } catch (const std::runtime_error&) {
                // The value 1 is this test's own mark for an exception that came through the parse
                // to the caller.
                status = 1;
            }
            EXPECT_EQ(t.status, status) << t.what << report;
            EXPECT_EQ(2, thrower.elements) << t.what;
            const std::string log = messages.entries();
            if (report && t.message) {
                // Finding the text at position 0 means that message 2497 comes first in the log,
                // with nothing written before it.
                EXPECT_EQ(0u, log.find("2497 (E): The XML text cannot be parsed")) << t.what << log;
                EXPECT_NE(std::string::npos, log.find(t.message)) << t.what << log;
            } else {
                // Nothing may be logged when reporting is off, nor when the exception is left to
                // the caller, who then knows of the failure from the exception itself.
                EXPECT_EQ("", log) << t.what << report;
            }
        }
    }
}

}  // namespace zel_sax_parser_test
