// tests/kernel/foundation/zel_dom_document_test.cc
#include "kernel/foundation/zel_dom_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_dom_document_test {

using zeltest::block;
using zeltest::CapturedMessages;
using zeltest::utf16Bytes;

// Parses UTF-8 text with an empty context; fails the test on a status < 0.
ZELDOMDocument parsed(const std::string& text) {
    ZELLangContext context;
    ZELDOMDocument doc;
    short status = ZELDOMDocument::parseDocument(block(text), 0, &context, doc);
    // A status of 1, meaning warnings, passes as well. The check is an EXPECT because a fatal
    // ASSERT cannot be used in a function that returns a value, so a failed parse still returns
    // the document.
    EXPECT_GE(status, 0) << text;
    return doc;
}

// ------------------------------------------------------------ encodings

TEST(XMLReaderEncoding, ReadsEachWayAModelArrives) {
    // The attribute value "Müller" and the text "ß" must come out right in
    // every encoding; the declared encoding is reported as written.
    const std::u16string body = u"<M name=\"M\u00fcller\">\u00df</M>";
    // The flag isUTF16BE and the name encodingName are what the caller tells the parser, while
    // declared is what getEncodingStr must report. The two can disagree: the first case is read as
    // UTF-16BE but still reports the UTF-8 of its declaration.
    struct Case {
        const char* what;
        std::string bytes;
        int isUTF16BE;
        const char* encodingName;
        const char* declared;
    } cases[] = {
        {"UTF-16BE forced over a UTF-8 declaration",
         utf16Bytes(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, true), 1, "", "UTF-8"},
        {"UTF-16BE forced, no declaration", utf16Bytes(body, true), 1, "", ""},
        {"UTF-8 found from the bytes", "<M name=\"M\xc3\xbcller\">\xc3\x9f</M>", 0, "", ""},
        {"UTF-16LE with a byte-order mark", "\xff\xfe" + utf16Bytes(body, false), 0, "", ""},
        {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><M name=\"M\xfcller\">\xdf</M>",
         0, "", "ISO-8859-1"},
        {"ISO-8859-1 named by the caller", "<M name=\"M\xfcller\">\xdf</M>", 0, "ISO-8859-1", ""},
    };
    for (const auto& c : cases) {
        ZELLangContext context;
        context.isUTF16BE = c.isUTF16BE;
        context.encodingName = c.encodingName;
        ZELDOMDocument doc;
        ASSERT_EQ(0, ZELDOMDocument::parseDocument(block(c.bytes), 0, &context, doc)) << c.what;
        ZELString name, text;
        DOM_Element root = doc.getDOMDocumentElement();
        EXPECT_EQ(0, doc.getAttributeValue(root, "name", name)) << c.what;
        // The expected bytes are UTF-8 whatever the source used: the one byte FC of the ISO-8859-1
        // cases comes out as C3 BC.
        EXPECT_STREQ("M\xc3\xbcller", name.c_str()) << c.what;
        EXPECT_EQ(0, doc.getContent(root.getFirstChild(), text)) << c.what;
        EXPECT_STREQ("\xc3\x9f", text.c_str()) << c.what;
        EXPECT_STREQ(c.declared, doc.getEncodingStr()->c_str()) << c.what;
    }
}

// The document is UTF-8 in each case; only the narrow strings passed in and handed out change with
// the context's converter. In code page 37 the attribute a is asked for as byte 81, and its value
// comes back as 51 A7.
TEST(XMLReaderEncoding, UsesTheContextConverterForNarrowText) {
    // Names and values in the context's code page, ASCII-based or not.
    struct Case {
        int ccsid;
        const char* nameA;    // "a"
        const char* valueOf;  // "\u00e9x"
        const char* tagM;     // "M"
        const char* nameN;    // "n"
    } cases[] = {
        {819, "a", "\xe9x", "M", "n"},                 // ISO-8859-1
        {37, "\x81", "\x51\xa7", "\xd4", "\x95"},      // EBCDIC
        {1208, "a", "\xc3\xa9x", "M", "n"},            // UTF-8
    };
    for (const auto& c : cases) {
        ZELLangContext context;
        context.converter = ZELString::createConverter(c.ccsid);
        ASSERT_NE(nullptr, context.converter) << c.ccsid;
        {
            // The inner block ends the document's life before the converter is deleted below,
            // because the document converts names and values through it.
            ZELDOMDocument doc;
            ASSERT_EQ(0, ZELDOMDocument::parseDocument(block("<M a=\"\xc3\xa9x\" n=\"12\"><M/></M>"), 0, &context,
                                                       doc));
            DOM_Element root = doc.getDOMDocumentElement();
            ZELString value;
            EXPECT_EQ(0, doc.getAttributeValue(root, ZELString(c.nameA), value)) << c.ccsid;
            EXPECT_STREQ(c.valueOf, value.c_str()) << c.ccsid;
            EXPECT_EQ(1, doc.elementHasTagName(root, ZELString(c.tagM))) << c.ccsid;
            DOM_Node child;
            EXPECT_EQ(0, doc.getFirstElementChildWithName(root, ZELString(c.tagM), child)) << c.ccsid;
            long n = 0;
            // The name is converted from the code page, but the digits still have to read as 12,
            // even where the code page is not ASCII-based.
            EXPECT_EQ(0, doc.getAttributeValue(root, ZELString(c.nameN), n)) << c.ccsid;
            EXPECT_EQ(12, n) << c.ccsid;
            // The round trip goes from the code page to UTF-16 and back, so a converter used in
            // one direction only would show here.
            DOMString wide = doc.ZELStringToDOMString(ZELString(c.valueOf));
            EXPECT_TRUE(wide.equals(u"\u00e9x")) << c.ccsid;
            EXPECT_STREQ(c.valueOf, doc.DOMStringToZELString(wide).c_str()) << c.ccsid;
        }
        ZELString::deleteConverter(context.converter);
    }
}

// --------------------------------------------------------- parse errors

TEST(XMLReaderErrors, NotWellFormedIsAnErrorMessageAndLeavesTheDocument) {
    CapturedMessages messages;
    ZELLangContext context;
    // The target already holds a document, so the check after the failed parse can tell a kept
    // document from an emptied one.
    ZELDOMDocument doc = parsed("<Kept/>");
    std::string text = "<PMML>\n  <Header>\n</PMML>";
    EXPECT_EQ(-2, ZELDOMDocument::parseDocument(block(text, "stored-model-7"), 0, &context, doc));
    EXPECT_EQ(1, doc.elementHasTagName(doc.getDOMDocumentElement(), "Kept"));
    EXPECT_EQ(2497, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(-2, ZELMsg::worstExceptionCode());
    // The first argument of message 2497 is the block's id and the second is the line. The third
    // and fourth are only required to hold something, which keeps the parser's own wording out of
    // the test.
    EXPECT_STREQ("stored-model-7", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("3", ZELMsg::getLastMessageArg2().c_str());   // the line of </PMML>
    EXPECT_FALSE(ZELMsg::getLastMessageArg3().empty());
    EXPECT_FALSE(ZELMsg::getLastMessageArg4().empty());
    EXPECT_EQ(1, messages.count(2497, "(E)"));
}

TEST(XMLReaderErrors, BlockWithoutIdIsNamedZero) {
    CapturedMessages messages;
    ZELLangContext context;
    ZELDOMDocument doc;
    std::string text = "<a>";
    // The length is given as 3 because the block carries a pointer and a count; the null id is
    // what the message must turn into 0.
    EXPECT_EQ(-2, ZELDOMDocument::parseDocument(ZELDMemData{text.data(), 3, nullptr}, 0, &context, doc));
    EXPECT_STREQ("0", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_TRUE(doc.getDOMDocument().isNull());
}

TEST(XMLReaderErrors, ValidityErrorsAreWarningsAndTheDocumentIsUsable) {
    CapturedMessages messages;
    // The DTD allows M exactly one A and requires x on it. The text breaks this in several ways
    // but stays well formed, so it can still be loaded.
    const std::string text =
        "<!DOCTYPE M [<!ELEMENT M (A)><!ELEMENT A EMPTY><!ATTLIST A x CDATA #REQUIRED>]>"
        "<M><A/><B/></M>";
    ZELLangContext context;
    ZELDOMDocument doc;
    // A status of 1 means that the document was loaded with warnings, unlike -2, where the target
    // is left as it was. Callers that test only for 0 would throw away a usable document.
    EXPECT_EQ(1, ZELDOMDocument::parseDocument(block(text), 1, &context, doc));
    EXPECT_EQ(1, doc.elementHasTagName(doc.getDOMDocumentElement(), "M"));
    EXPECT_EQ(1, ZELMsg::worstExceptionCode());
    // At least two warnings are asked for, not an exact number, so the test does not depend on how
    // the parser splits the faults into reports.
    EXPECT_GE(messages.count(2497, "(W)"), 2);   // missing x, undeclared B, wrong content
    EXPECT_EQ(0, messages.count(2497, "(E)"));

    // Without validation the same text is fine.
    EXPECT_EQ(0, ZELDOMDocument::parseDocument(block(text), 0, &context, doc));
}

// A zero code unit with content after it fails the parse and names its byte
// offset, in every code-unit width; zero bytes inside wider units do not,
// nor do zero bytes that only end a one-byte text.
TEST(XMLReaderErrors, AZeroCharacterInsideTheTextFailsInEveryWidth) {
    // Puts each character into the low byte of a unit of the given width, so '<' becomes 00 3C in
    // big-endian and 3C 00 in little-endian UTF-16. This is right for ASCII text only, since no
    // byte is converted.
    auto widen = [](const std::string& text, int width, bool bigEndian) {
        std::string out;
        for (char c : text) {
            std::string unit(static_cast<size_t>(width), '\0');
            unit[bigEndian ? static_cast<size_t>(width - 1) : 0] = c;
            out += unit;
        }
        return out;
    };
    struct Case { int width; bool bigEndian; };
    const Case cases[] = {{1, false}, {2, true}, {2, false}, {4, true}, {4, false}};
    for (const Case& c : cases) {
        CapturedMessages messages;
        ZELLangContext context;
        ZELDOMDocument doc;
        const std::string text = "<?xml version=\"1.0\"?><a/>";
        std::string good = widen(text, c.width, c.bigEndian);
        // Zero bytes at the end are added for the one-byte text only; this is the padding that a
        // parse has to accept.
        if (c.width == 1) good += std::string(4, '\0');
        EXPECT_EQ(0, ZELDOMDocument::parseDocument(block(good), 0, &context, doc)) << c.width;
        // The length of 5 is spelled out because the literal begins with a zero, at which a string
        // built from the bare pointer would end.
        std::string bad = widen(text + std::string("\0<b/>", 5), c.width, c.bigEndian);
        EXPECT_EQ(-2, ZELDOMDocument::parseDocument(block(bad), 0, &context, doc)) << c.width;
        EXPECT_EQ(2497, ZELMsg::getLastMessageNumber());
        // The text before the zero has 25 characters, so the reported byte is 25, 50 or 100 for
        // widths 1, 2 and 4. The offset counts bytes of the input, not characters.
        EXPECT_EQ("the text holds a zero character at byte " + std::to_string(text.size() * static_cast<size_t>(c.width)),
                  std::string(ZELMsg::getLastMessageArg4().c_str())) << c.width;
    }
}

TEST(XMLReaderErrors, UnknownEncodingNameFailsWithAMessage) {
    CapturedMessages messages;
    ZELLangContext context;
    context.encodingName = "NO-SUCH-ENCODING";
    ZELDOMDocument doc;
    // Even well-formed text fails when the caller names an encoding that is not known; the parser
    // does not fall back to detecting it from the bytes.
    EXPECT_EQ(-2, ZELDOMDocument::parseDocument(block("<a/>"), 0, &context, doc));
    EXPECT_EQ(2497, ZELMsg::getLastMessageNumber());
}

TEST(XMLReaderErrors, EmptyAndNullBlocksFail) {
    CapturedMessages messages;
    ZELLangContext context;
    ZELDOMDocument doc;
    // The null buffer comes with a length of 10, so the pointer has to be checked before the
    // length is believed. The next call also passes a null context, which must not be needed to
    // report the failure.
    EXPECT_EQ(-2, ZELDOMDocument::parseDocument(ZELDMemData{nullptr, 10, "x"}, 0, &context, doc));
    EXPECT_EQ(-2, ZELDOMDocument::parseDocument(ZELDMemData{"", 0, "x"}, 0, nullptr, doc));
}

// ------------------------------------------------------- typed content

TEST(XMLReaderContent, ReadsTextNodesAsNumbersAndStrings) {
    // Both targets start at 99, so a longValue of 99 beside a status of -2 means that the target
    // was not written. The integer reader takes 12.0 as 12 but refuses -1.5e3, although that is
    // the whole number -1500.
    struct Case {
        const char* text;
        short longStatus;
        long longValue;
        short realStatus;
        double realValue;
    } cases[] = {
        {"12", 0, 12, 0, 12.0},
        {" 7 ", 0, 7, 0, 7.0},
        {"12.0", 0, 12, 0, 12.0},
        {"-1.5e3", -2, 99, 0, -1500.0},
        {"4.5", -2, 99, 0, 4.5},
        {"1,5", -2, 99, -2, 1.0},   // the real parser's value so far is stored
        {"abc", -2, 99, -2, 0.0},
    };
    for (const auto& c : cases) {
        ZELDOMDocument doc = parsed(std::string("<v>") + c.text + "</v>");
        DOM_Node text = doc.getDOMDocumentElement().getFirstChild();
        long l = 99;
        double d = 99.0;
        EXPECT_EQ(c.longStatus, doc.getContent(text, l)) << c.text;
        EXPECT_EQ(c.longValue, l) << c.text;
        // Unlike the integer reader, the real reader stores a value even when it fails: 1,5 gives
        // 1.0 and abc gives 0.0. The status has to be checked before d is used.
        EXPECT_EQ(c.realStatus, doc.getContent(text, d)) << c.text;
        EXPECT_DOUBLE_EQ(c.realValue, d) << c.text;
        ZELString s;
        EXPECT_EQ(0, doc.getContent(text, s));
        EXPECT_STREQ(c.text, s.c_str());
    }
}

TEST(XMLReaderContent, OnlyTextNodesHaveContent) {
    ZELDOMDocument doc = parsed("<v><e>1</e><![CDATA[2]]></v>");
    DOM_Node element = doc.getDOMDocumentElement().getFirstChild();
    DOM_Node cdata = element.getNextSibling();
    // Makes sure that the parser kept the CDATA section as a node of its own, without which the
    // loop below would not test that kind.
    ASSERT_EQ(DOM_Node::CDATA_SECTION_NODE, cdata.getNodeType());
    // An element, a CDATA section and a null node are all refused, and the preset values show that
    // a refusal writes nothing.
    for (const DOM_Node& node : {element, cdata, DOM_Node()}) {
        long l = 5;
        ZELString s("kept");
        EXPECT_EQ(-2, doc.getContent(node, l));
        EXPECT_EQ(-2, doc.getContent(node, s));
        EXPECT_EQ(5, l);
        EXPECT_STREQ("kept", s.c_str());
    }
}

TEST(XMLReaderAttributes, AbsentEmptyAndMalformedAttributes) {
    ZELDOMDocument doc = parsed("<M n=\"42\" r=\"0.25\" bad=\"4x\" empty=\"\"/>");
    DOM_Element m = doc.getDOMDocumentElement();

    long l = -1;
    double d = -1;
    EXPECT_EQ(0, doc.getAttributeValue(m, "n", l));
    EXPECT_EQ(42, l);
    EXPECT_EQ(0, doc.getAttributeValue(m, "r", d));
    EXPECT_DOUBLE_EQ(0.25, d);

    // The value 4x starts with a digit but is no number. The integer target must keep its 7, while
    // the real target receives the 4.0 read before the x.
    l = 7;
    EXPECT_EQ(-2, doc.getAttributeValue(m, "bad", l));
    EXPECT_EQ(7, l);
    EXPECT_EQ(-2, doc.getAttributeValue(m, "bad", d));
    EXPECT_DOUBLE_EQ(4.0, d);   // the real parser's result is kept

    ZELString s("unchanged");
    char* c = nullptr;
    // An absent attribute gives -2 and leaves the target alone for each of these types, so a
    // default set beforehand survives.
    EXPECT_EQ(-2, doc.getAttributeValue(m, "absent", l));
    EXPECT_EQ(-2, doc.getAttributeValue(m, "absent", s));
    EXPECT_EQ(-2, doc.getAttributeValue(m, "absent", c));
    EXPECT_EQ(7, l);
    EXPECT_STREQ("unchanged", s.c_str());
    EXPECT_EQ(nullptr, c);

    EXPECT_EQ(0, doc.getAttributeValue(m, "empty", s));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(0, doc.getAttributeValue(m, "empty", c));
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("", c);
    // The text is a new[] copy that belongs to the caller. The next call overwrites the pointer
    // without freeing it, so it has to be released first.
    delete[] c;
    EXPECT_EQ(0, doc.getAttributeValue(m, "r", c));
    EXPECT_STREQ("0.25", c);
    delete[] c;

    // Not an element.
    EXPECT_EQ(-2, doc.getAttributeValue(doc.getDOMDocument(), "n", l));
    // A document node and a null node both give -2, so callers may pass on the result of a failed
    // navigation without testing it.
    EXPECT_EQ(-2, doc.getAttributeValue(DOM_Node(), "n", l));
}

// ---------------------------------------------------------------- arrays

TEST(XMLReaderArrays, NumberArrays) {
    // The field targetNull separates two kinds of failure. Where the element offers no text to
    // read, the caller's pointer is left alone; once items have been read, a bad item or a wrong
    // count deletes the array and sets the pointer to null. With n="2" and the text 1 2 3, three
    // items meet a count of two, so the pointer becomes null.
    struct Case {
        const char* element;
        short status;
        std::vector<double> items;   // for a status of 0
        bool targetNull;             // for a status of -2: null, or left alone
    } longCases[] = {
        {"<Array>1 2 3</Array>", 0, {1, 2, 3}, false},
        {"<Array n=\"3\">\n 1\t2  3 \n</Array>", 0, {1, 2, 3}, false},
        {"<Array n=\"2\">1 2 3</Array>", -2, {}, true},
        {"<Array n=\"0\">not even numbers</Array>", 0, {}, false},
        {"<Array n=\"0\"/>", 0, {}, false},
        {"<Array n=\"x\">5</Array>", 0, {5}, false},   // a count that is no number counts as none
        {"<Array>1 4.5</Array>", -2, {}, true},
        {"<Array>   </Array>", -2, {}, false},
        {"<Array/>", -2, {}, false},
        {"<Array><e/>1</Array>", -2, {}, false},       // the first child gives the text
        {"<Array n=\"2000000000\">1 2</Array>", -2, {}, true},
    };
    for (const auto& c : longCases) {
        ZELDOMDocument doc = parsed(c.element);
        // The sentinel lives on the stack and only its address matters: it shows whether the
        // pointer was replaced, set to null or left alone. A call that deleted the incoming array
        // would break here.
        ZELArray<long> sentinel(0, 2);
        ZELArray<long>* array = &sentinel;
        EXPECT_EQ(c.status, doc.getContentArray(doc.getDOMDocumentElement(), array)) << c.element;
        if (c.status == 0) {
            ASSERT_NE(nullptr, array) << c.element;
            ASSERT_NE(&sentinel, array) << c.element;
            // The size follows the items in the text, so a count of 0 gives an empty array that
            // still has to be deleted.
            ASSERT_EQ(static_cast<long>(c.items.size()), array->size()) << c.element;
            for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(c.items[i], array->get(i)) << c.element;
            delete array;
        } else {
            EXPECT_EQ(c.targetNull ? nullptr : &sentinel, array) << c.element;
        }
    }

    ZELDOMDocument doc = parsed("<Array type=\"real\">1e3 -0.5 .25</Array>");
    // The type of the pointer chooses between integer and real parsing. The integer form of this
    // call refuses an item such as 4.5.
    ZELArray<double>* reals = nullptr;
    ASSERT_EQ(0, doc.getContentArray(doc.getDOMDocumentElement(), reals));
    ASSERT_EQ(3, reals->size());
    EXPECT_DOUBLE_EQ(1000.0, reals->get(0));
    EXPECT_DOUBLE_EQ(-0.5, reals->get(1));
    EXPECT_DOUBLE_EQ(0.25, reals->get(2));
    delete reals;

    ZELArray<double>* none = nullptr;
    EXPECT_EQ(-2, doc.getContentArray(DOM_Node(), none));
    EXPECT_EQ(nullptr, none);
}

TEST(XMLReaderArrays, StringArraysWithQuotesAndEscapes) {
    struct Case {
        const char* content;
        short status;
        // The items are listed without their quotes and escapes. A quote also ends the plain word
        // before it, so ab"c"d gives ab, c and d, and four quotes in a row give two empty items.
        std::vector<std::string> items;
    } cases[] = {
        {"a \"b c\" d", 0, {"a", "b c", "d"}},
        {"\"x\\\"y\" z", 0, {"x\"y", "z"}},
        {"a \"\" b", 0, {"a", "", "b"}},
        {"\"\"\"\"", 0, {"", ""}},
        {"\" padded \"", 0, {" padded "}},
        {"plain words\tonly", 0, {"plain", "words", "only"}},
        {"x\\\"y", 0, {"x\"y"}},              // an escaped quote opens nothing
        {"x\\\\\"y", 0, {"x\"y"}},            // the whole run of backslashes goes
        {"a b\"c\"", 0, {"a", "b", "c"}},     // only a blank before a quote is dropped
        {"ab\"c\"d", 0, {"ab", "c", "d"}},
        {"\"a\" b \"c", -2, {"a"}},          // unbalanced: the quoted items before it stay
    };
    for (const auto& c : cases) {
        CapturedMessages messages;
        ZELDOMDocument doc = parsed(std::string("<Array type=\"string\">") + c.content + "</Array>");
        DOM_Element e = doc.getDOMDocumentElement();

        // The same element is read into both kinds of string array, which must agree on the items
        // and on the status.
        ZELArray<ZELString>* strings = nullptr;
        EXPECT_EQ(c.status, doc.getContentArray(e, strings)) << c.content;
        ZELArray<char*>* texts = nullptr;
        EXPECT_EQ(c.status, doc.getContentArray(e, texts)) << c.content;
        // The arrays are expected even for a status of -2: after an unbalanced quote they hold the
        // quoted items found so far, here only a, and the plain b is missing. They therefore need
        // deleting in that case too.
        ASSERT_NE(nullptr, strings) << c.content;
        ASSERT_NE(nullptr, texts) << c.content;
        ASSERT_EQ(static_cast<long>(c.items.size()), strings->size()) << c.content;
        ASSERT_EQ(static_cast<long>(c.items.size()), texts->size()) << c.content;
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(c.items[i], strings->get(i).c_str()) << c.content;
            EXPECT_EQ(c.items[i], texts->get(i)) << c.content;
            // Each text is a separate new[] copy that deleting the array does not release. The
            // ZELString array owns its items and needs no such step.
            delete[] texts->get(i);
        }
        delete strings;
        delete texts;
        // The unbalanced text is reported once per call, and both overloads were called, hence two
        // messages.
        EXPECT_EQ(c.status == 0 ? 0 : 2, messages.count(2497, "(E)")) << c.content;
    }
}

TEST(XMLReaderArrays, StringArrayCountMismatchDeletesTheArray) {
    // The quoted a b counts as one item, so the text holds two items against a declared three.
    // Here the array is deleted and the pointer set to null, unlike after an unbalanced quote, so
    // nothing is left to free.
    ZELDOMDocument doc = parsed("<Array n=\"3\">\"a b\" c</Array>");
    ZELArray<char*>* texts = nullptr;
    EXPECT_EQ(-2, doc.getContentArray(doc.getDOMDocumentElement(), texts));
    EXPECT_EQ(nullptr, texts);

    doc = parsed("<Array n=\"2\">\"a b\" c</Array>");
    ASSERT_EQ(0, doc.getContentArray(doc.getDOMDocumentElement(), texts));
    ASSERT_EQ(2, texts->size());
    EXPECT_STREQ("a b", texts->get(0));
    delete[] texts->get(0);
    delete[] texts->get(1);
    delete texts;
}

// ------------------------------------------------------------ navigation

TEST(XMLReaderNavigation, ChildAndSiblingElements) {
    // The text, comment, line break and processing instruction between the elements must all be
    // skipped, which leaves the order A, B 1, A 2, B 3 for the steps below.
    ZELDOMDocument doc = parsed(
        "<P> text <!-- note --><A/>\n<B id=\"1\"/><?pi x?><A id=\"2\"/><B id=\"3\"/></P>");
    DOM_Element p = doc.getDOMDocumentElement();
    DOM_Node n;
    long id = 0;

    ASSERT_EQ(0, doc.getFirstElementChild(p, n));
    EXPECT_EQ(1, doc.elementHasTagName(DOM_Element(n), "A"));
    ASSERT_EQ(0, doc.getFirstElementChildWithName(p, "B", n));
    EXPECT_EQ(0, doc.getAttributeValue(n, "id", id));
    EXPECT_EQ(1, id);
    // The same node is passed as start and as result, so the method has to take its starting point
    // before it writes the result. Loops over siblings rely on this.
    ASSERT_EQ(0, doc.getNextElementSibling(n, n));
    EXPECT_EQ(1, doc.elementHasTagName(DOM_Element(n), "A"));
    ASSERT_EQ(0, doc.getNextElementSiblingWithName(n, "B", n));
    EXPECT_EQ(0, doc.getAttributeValue(n, "id", id));
    EXPECT_EQ(3, id);
    // B 3 is the last element, so the walk ends with -2 and a null node, which a loop can use as
    // its end condition.
    EXPECT_EQ(-2, doc.getNextElementSibling(n, n));
    EXPECT_TRUE(n.isNull());

    ASSERT_EQ(0, doc.getFirstElementChildWithoutName(p, "A", n));
    EXPECT_EQ(1, doc.elementHasTagName(DOM_Element(n), "B"));

    // Nothing found, or not an element: a null node and -2.
    ASSERT_EQ(0, doc.getFirstElementChild(p, n));
    EXPECT_EQ(-2, doc.getFirstElementChild(n, n));
    EXPECT_TRUE(n.isNull());
    // The node is set to a real element again before each failing call, so that a null afterwards
    // proves the call cleared it.
    n = p;
    EXPECT_EQ(-2, doc.getFirstElementChildWithName(p, "C", n));
    EXPECT_TRUE(n.isNull());
    n = p;
    EXPECT_EQ(-2, doc.getFirstElementChild(p.getFirstChild(), n));   // a text node
    EXPECT_TRUE(n.isNull());
    EXPECT_EQ(0, doc.elementHasTagName(DOM_Element(), "P"));
}

// The unique element is the node list's first, with a report exactly when
// the list holds more than one: the document element, elements after deep
// subtrees, inside comments' and texts' neighbours.
TEST(XMLReaderNavigation, UniqueElementIsTheNodeListsFirst) {
    // The texts cover a match at the root, one deep match, two matches, a match nested in a match,
    // and none at all.
    const char* const texts[] = {
        "<B/>", "<P><X><Y><Z/></Y></X>t<!--c--><Q><B i=\"1\"/></Q></P>", "<P><X><B i=\"1\"/></X><B i=\"2\"/></P>",
        "<B i=\"1\"><B i=\"2\"/></B>", "<P>text<X/><Y><Z><W/></Z></Y><V/></P>",
    };
    for (const char* text : texts) {
        CapturedMessages messages;
        ZELDOMDocument doc = parsed(text);
        DOM_NodeList list;
        ASSERT_EQ(0, doc.getElementsByTagName(doc.getDOMDocumentElement(), "B", list));
        // The node list covers only descendants, so the document element is counted separately.
        // For a B inside a B the list holds one element and the count is 2, which calls for a
        // message.
        unsigned int count = list.getLength() + (doc.elementHasTagName(doc.getDOMDocumentElement(), "B") ? 1 : 0);
        DOM_Element expected = doc.elementHasTagName(doc.getDOMDocumentElement(), "B")
                                   ? doc.getDOMDocumentElement()
                                   : (count > 0 ? DOM_Element(list.item(0)) : DOM_Element());
        DOM_Element found = doc.getUniqueElementByTagName("B");
        // The underlying nodes are compared by address, because another element with the same name
        // and content would be a wrong answer.
        EXPECT_EQ(expected.getXercesNode(), found.getXercesNode()) << text;
        EXPECT_EQ(count > 1 ? 1 : 0, messages.count(2498, "(E)")) << text;
    }
}

TEST(XMLReaderNavigation, UniqueElementsAndSearchesByTagName) {
    CapturedMessages messages;
    ZELDOMDocument doc = parsed("<P><A i=\"1\"><A i=\"2\"/></A><B/></P>");

    DOM_Element b = doc.getUniqueElementByTagName("B");
    EXPECT_FALSE(b.isNull());
    EXPECT_TRUE(doc.getUniqueElementByTagName("C").isNull());
    // Neither a single match nor a missing one is reported; callers learn of the missing one from
    // the null element alone.
    EXPECT_EQ(0, messages.count(2498, "(E)"));

    DOM_Element a = doc.getUniqueElementByTagName("A");
    long i = 0;
    EXPECT_EQ(0, doc.getAttributeValue(a, "i", i));
    // With several matches the first is still returned next to the message, so a caller that
    // ignores the message goes on with A 1.
    EXPECT_EQ(1, i);   // the first in document order
    EXPECT_EQ(1, messages.count(2498, "(E)"));
    EXPECT_STREQ("A", ZELMsg::getLastMessageArg1().c_str());

    DOM_NodeList list;
    ASSERT_EQ(0, doc.getElementsByTagName(doc.getDOMDocumentElement(), "A", list));
    EXPECT_EQ(2u, list.getLength());
    // Finding no match is a success with an empty list. The status of -2 below is kept for a
    // starting node that is not an element.
    ASSERT_EQ(0, doc.getElementsByTagName(b, "A", list));
    EXPECT_EQ(0u, list.getLength());
    DOM_NodeList untouched = list;
    EXPECT_EQ(-2, doc.getElementsByTagName(doc.getDOMDocument(), "A", list));
    EXPECT_EQ(-2, doc.getElementsByTagName(DOM_Node(), "A", list));
}

// ---------------------------------------------------------- writing out

TEST(XMLReaderSave, WritesTheParsedDocumentAsUTF16BE) {
    // The text holds what a writer could easily lose: escaped characters in an attribute and in
    // text, a comment, a processing instruction, a CDATA section and a reference to a declared
    // entity.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE P [<!ENTITY e \"x\">]>"
        "<P a=\"q&quot;&amp;&lt;\"><!--c--><?pi data?><T>1 &lt; 2 ]]&gt; 3 &amp; \xc3\xa9</T>"
        "<![CDATA[<raw>]]><E/>&e;</P>";
    ZELLangContext context;
    ZELDMemData out{nullptr, 0, nullptr};
    ZELDOMDocument doc;
    ASSERT_EQ(0, ZELDOMDocument::saveAsUTF16BE(block(text, "in"), 0, &context, out, doc));
    ASSERT_NE(nullptr, out.buffer);
    EXPECT_EQ(0u, out.length % 2);
    // The output block takes over the id of the input block, so later messages can still name the
    // source.
    EXPECT_STREQ("in", out.bufferId);
    EXPECT_EQ(1, doc.elementHasTagName(doc.getDOMDocumentElement(), "P"));

    // The declaration names the new encoding and ends in CR LF, while the document type is
    // followed by a lone CR. The entity reference is written back as a reference, not as its text
    // x.
    std::string expected = utf16Bytes(
        u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>\r\n"
        u"<!DOCTYPE P[<!ENTITY e \"x\">]>\r"
        u"<P a=\"q&quot;&amp;&lt;\"><!--c--><?pi data?><T>1 &lt; 2 ]]&gt; 3 &amp; \u00e9</T>"
        u"<![CDATA[<raw>]]><E/>&e;</P>",
        true);
    // The length is passed explicitly because UTF-16BE text of ASCII characters has a zero in
    // every other byte.
    EXPECT_EQ(expected, std::string(out.buffer, out.length));

    // The output reads back as the same document.
    ZELLangContext be;
    // The output starts directly with the declaration, without a byte-order mark, so the reader is
    // told the encoding by the flag.
    be.isUTF16BE = 1;
    ZELDOMDocument again;
    EXPECT_EQ(0, ZELDOMDocument::parseDocument(out, 0, &be, again));
    ZELString value;
    EXPECT_EQ(0, again.getAttributeValue(again.getDOMDocumentElement(), "a", value));
    EXPECT_STREQ("q\"&<", value.c_str());
    // The buffer was allocated for the caller and is freed only after the second parse has read
    // it.
    delete[] out.buffer;
}

TEST(XMLReaderSave, NothingIsSetWhenTheParseFails) {
    CapturedMessages messages;
    ZELLangContext context;
    ZELDMemData out{nullptr, 0, nullptr};
    ZELDOMDocument doc;
    EXPECT_EQ(-2, ZELDOMDocument::saveAsUTF16BE(block("<a>"), 0, &context, out, doc));
    // A failed parse must not leave a buffer behind, since a caller that sees -2 has no reason to
    // free one.
    EXPECT_EQ(nullptr, out.buffer);
    EXPECT_TRUE(doc.getDOMDocument().isNull());
}

// --------------------------------------------------------------- threads

TEST(XMLReaderThreads, ParsesOnManyThreadsAtOnce) {
    const std::string text = "<PMML><Array n=\"4\">1 2 3 4</Array></PMML>";
    // The flags are int because neighbouring elements of a vector of bool share storage, and
    // writing those from several threads would be a data race.
    std::vector<int> ok(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value, as the loop goes on changing t while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                ZELLangContext context;
                ZELDOMDocument doc;
                // A thread that meets a wrong result just returns, so its flag stays 0 and is
                // reported after all threads are joined.
                if (ZELDOMDocument::parseDocument(block(text), 0, &context, doc) != 0) return;
                ZELArray<long>* a = nullptr;
                if (doc.getContentArray(doc.getUniqueElementByTagName("Array"), a) != 0) return;
                bool right = a->size() == 4 && a->get(3) == 4;
                // The comparison is finished before the array is deleted, and the deletion comes
                // before the early return so that a wrong result does not leak.
                delete a;
                if (!right) return;
            }
            ok[t] = 1;
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(1, ok[t]) << "thread " << t;
}

}  // namespace zel_dom_document_test
