// tests/kernel/foundation/zel_dom_test.cc
#include "kernel/foundation/zel_dom.h"

#include <gtest/gtest.h>

#include "kernel/foundation/zel_dom_document.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_dom_test {

using zeltest::block;

// EXPECT rather than ASSERT, because ASSERT_* cannot be used in a function that returns a value. A
// failed parse is therefore recorded against the test, but the document is still returned and the
// caller goes on with it.
ZELDOMDocument parse(const std::string& text) {
    ZELLangContext context;
    ZELDOMDocument doc;
    EXPECT_EQ(0, ZELDOMDocument::parseDocument(block(text), 0, &context, doc));
    return doc;
}

TEST(DOMString, NullEmptyAndText) {
    DOMString null;
    DOMString empty(u"");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(null == nullptr);
    EXPECT_TRUE(null.equals(empty));   // no text either way
    // A null string still hands out a readable buffer holding just the terminator, so callers may
    // read it without testing isNull() first.
    EXPECT_EQ(0, null.rawBuffer()[0]);
    // The cast selects the XMLCh overload; a bare nullptr would not say which pointer type is
    // meant.
    EXPECT_TRUE(DOMString(static_cast<const XMLCh*>(nullptr)).isNull());

    DOMString name("Array");
    EXPECT_EQ(DOMString(u"Array"), name);
    EXPECT_TRUE(name.equals(u"Array"));
    // "Array" has indexes 0 to 4, so charAt(4) is the last letter and charAt(5), one past the end,
    // answers 0.
    EXPECT_EQ(u'y', name.charAt(4));
    EXPECT_EQ(0, name.charAt(5));
    // Length counts UTF-16 units, not input bytes: the five bytes c3 a9, 74, c3 a9 become three
    // characters.
    EXPECT_EQ(3u, DOMString("\xc3\xa9t\xc3\xa9").length());   // UTF-8 "été"
    // The byte ff can't occur in UTF-8, so it is replaced by U+FFFD instead of being dropped or
    // ending the string.
    EXPECT_EQ(0xFFFD, DOMString("\xff").charAt(0));
    name += DOMString(u"s");
    EXPECT_TRUE(name.equals(u"Arrays"));
}

TEST(DOMHandles, NodesKeepTheirDocumentAlive) {
    // Later counts are compared with this baseline, so documents already alive when the test
    // starts don't matter.
    long before = DOM_Document::liveDocuments();
    // Declared outside the block so that both handles outlive the ZELDOMDocument they are taken
    // from.
    DOM_Element kept;
    DOM_NodeList list;
    {
        ZELDOMDocument doc = parse("<P><A x=\"1\">t</A><A x=\"2\"/></P>");
        kept = doc.getUniqueElementByTagName("P");
        list = doc.getDOMDocument().getElementsByTagName("A");
        EXPECT_EQ(before + 1, DOM_Document::liveDocuments());
    }
    // The ZELDOMDocument is gone; its DOM lives on in the handles.
    EXPECT_EQ(before + 1, DOM_Document::liveDocuments());
    ASSERT_EQ(2u, list.getLength());
    EXPECT_TRUE(DOM_Element(list.item(1)).getAttribute("x").equals(u"2"));
    // From P down to its first A and on to the text "t"; two getParentNode() steps must lead back
    // to the same P.
    DOM_Node text = kept.getFirstChild().getFirstChild();
    EXPECT_TRUE(text.getNodeValue().equals(u"t"));
    EXPECT_EQ(kept, text.getParentNode().getParentNode());
    EXPECT_EQ(DOM_Node::DOCUMENT_NODE, text.getOwnerDocument().getNodeType());

    // The handles are released one at a time. The count may fall only with the last of them, which
    // shows that a text node alone is enough to keep the whole document.
    kept = DOM_Element();
    list = DOM_NodeList();
    EXPECT_EQ(before + 1, DOM_Document::liveDocuments());   // text still holds it
    text = DOM_Node();
    EXPECT_EQ(before, DOM_Document::liveDocuments());
}

TEST(DOMHandles, CastsCheckTheNodeKind) {
    ZELDOMDocument doc = parse("<P a=\"1\">text<!--c--><E/></P>");
    DOM_Element p = doc.getDOMDocumentElement();
    DOM_Node text = p.getFirstChild();
    DOM_Node comment = text.getNextSibling();
    DOM_Node e = comment.getNextSibling();

    // Converting a handle to the wrong kind gives a null handle rather than an error, so callers
    // test isNull() after the conversion.
    EXPECT_TRUE(DOM_Element(text).isNull());
    EXPECT_TRUE(doc.castElement(comment).isNull());
    EXPECT_TRUE(doc.castElement(doc.getDOMDocument()).isNull());
    EXPECT_TRUE(doc.castElement(DOM_Node()).isNull());
    DOM_Element cast = doc.castElement(e);
    ASSERT_FALSE(cast.isNull());
    EXPECT_TRUE(cast.getTagName().equals(u"E"));
    EXPECT_EQ(e, cast);

    // Element operations on a handle of another kind answer nothing.
    EXPECT_TRUE(DOM_Element(text).getAttribute("a").isNull());
    EXPECT_FALSE(DOM_Element(text).hasAttribute("a"));
    EXPECT_TRUE(p.hasAttribute("a"));
    EXPECT_FALSE(p.hasAttribute("b"));
    EXPECT_TRUE(p.getAttribute("b").equals(u""));
}

TEST(DOMHandles, NullHandlesAnswerNothing) {
    DOM_Node n;
    DOM_Element e;
    DOM_Document d;
    DOM_NodeList l;
    DOM_NamedNodeMap m;
    EXPECT_TRUE(n == nullptr);
    EXPECT_EQ(0, n.getNodeType());
    EXPECT_TRUE(n.getNodeName().isNull());
    EXPECT_TRUE(n.getFirstChild().isNull());
    EXPECT_TRUE(n.getNextSibling().isNull());
    EXPECT_TRUE(n.getParentNode().isNull());
    EXPECT_FALSE(n.hasChildNodes());
    EXPECT_TRUE(n.getChildNodes().isNull());
    EXPECT_TRUE(n.getAttributes().isNull());
    EXPECT_TRUE(n.getOwnerDocument().isNull());
    EXPECT_TRUE(e.getTagName().isNull());
    EXPECT_TRUE(e.getElementsByTagName("*").isNull());
    EXPECT_TRUE(d.getDocumentElement().isNull());
    // Unlike the element above, only the length is checked here: a null document's list can be
    // asked for its length without a test for null.
    EXPECT_EQ(0u, d.getElementsByTagName("*").getLength());
    EXPECT_EQ(0u, l.getLength());
    EXPECT_TRUE(l.item(0).isNull());
    EXPECT_EQ(0u, m.getLength());
    EXPECT_TRUE(m.getNamedItem("x").isNull());
    // Null handles compare equal even when their static types differ.
    EXPECT_EQ(n, e);
}

TEST(DOMHandles, ChildListsAndAttributeMaps) {
    ZELDOMDocument doc = parse("<P b=\"2\" a=\"1\"><X/>t<Y/></P>");
    DOM_Element p = doc.getDOMDocumentElement();
    DOM_NodeList children = p.getChildNodes();
    // The children are X, the text and Y at indexes 0 to 2, so item(3) is the first index out of
    // range and answers null.
    ASSERT_EQ(3u, children.getLength());
    EXPECT_EQ(DOM_Node::TEXT_NODE, children.item(1).getNodeType());
    EXPECT_TRUE(children.item(3).isNull());
    EXPECT_EQ(p.getLastChild(), children.item(2));
    EXPECT_EQ(children.item(1), p.getLastChild().getPreviousSibling());

    DOM_NamedNodeMap attributes = p.getAttributes();
    ASSERT_EQ(2u, attributes.getLength());
    // Values are looked up by name, so the test doesn't depend on the order in which the map holds
    // b and a.
    EXPECT_TRUE(attributes.getNamedItem("a").getNodeValue().equals(u"1"));
    EXPECT_TRUE(attributes.getNamedItem("c").isNull());
    EXPECT_TRUE(attributes.item(2).isNull());
    EXPECT_EQ(DOM_Node::ATTRIBUTE_NODE, attributes.item(0).getNodeType());
    // An element without attributes reports a length of 0, while a text node, which can't have
    // attributes, gives a null map.
    EXPECT_TRUE(DOM_Element(children.item(0)).getAttributes().getLength() == 0);
    EXPECT_TRUE(children.item(1).getAttributes().isNull());
    // "*" matches P, X and Y: the root counts when the search starts at the document, the text
    // node does not.
    EXPECT_EQ(3u, doc.getDOMDocument().getElementsByTagName("*").getLength());
}

}  // namespace zel_dom_test
