// tests/kernel/foundation/zel_xml_ostream_test.cc
#include "kernel/foundation/zel_xml_ostream.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <thread>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_string.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_xml_ostream_test {

// What the calls write once the writer is gone.
std::string written(const std::function<void(ZELUXMLostream&)>& calls) {
    std::ostringstream out;
    {
        // The inner block ends the writer before the stream is read. Its destructor still writes
        // the pending end of the last tag and the line feed, so reading out.str() inside the block
        // would miss the tail.
        ZELUXMLostream w(out);
        calls(w);
    }
    return out.str();
}


// A locale that writes numbers the way a German host process might.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The grouping string holds the character with value 3, not the digit '3', so groups have
    // three digits: a stream with this locale prints 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(XMLWriterLayout, TheThreeModes) {
    struct Case {
        const char* what;
        std::function<void(ZELUXMLostream&)> calls;
        const char* expected;
    } cases[] = {
        {"normal: one line per tag",
         [](ZELUXMLostream& w) {
             // A start tag stays open after startElem, so writeAttr can still add to it.
             // DataDictionary gets no content before its endElem and therefore ends as "/>"
             // instead of getting an end tag.
             w.startElem("PMML");
             w.writeAttr("version", "1.1");
             w.startElem("DataDictionary");
             w.endElem("DataDictionary");
             w.endElem("PMML");
         },
         "<PMML version=\"1.1\">\n<DataDictionary/>\n</PMML>\n"},
        {"normal: text starts on a new line",
         [](ZELUXMLostream& w) {
             // The line feed comes after the ">" of the start tag, so the text begins on the next
             // line, while the end tag follows the text directly.
             w.startElem("a");
             w.writePCDATA("x");
             w.endElem("a");
         },
         "<a>\nx</a>\n"},
        {"compact: no line feeds inside, one after",
         [](ZELUXMLostream& w) {
             // The plain startElem("b") inherits the compact mode from "a". The line feed comes
             // back when the endElem of "a" leaves the mode.
             w.startElemCompact("a");
             w.writePCDATA("x");
             w.startElem("b");
             w.endElem("b");
             w.endElem("a");
         },
         "<a>x<b/></a>\n"},
        {"pretty compact: closing characters open the next line",
         [](ZELUXMLostream& w) {
             // The line feed goes inside the tag, before its closing character, so the line break
             // never becomes character data of the document.
             w.startElemPrettyCompact("a");
             w.writeAttr("k", "v");
             w.startElem("b");
             w.writePCDATA("t");
             w.endElem("b");
             w.endElem("a");
         },
         "<a k=\"v\"\n><b\n>t</b\n></a>\n"},
        {"an inner compact start does not move the mode's level",
         [](ZELUXMLostream& w) {
             // The mode belongs to "o", the element that began it. After "i" ends, "s" is still
             // written without line feeds, and "n" is back on lines of its own once "o" has ended.
             w.startElemCompact("o");
             w.startElemCompact("i");
             w.endElem("i");
             w.startElem("s");
             w.endElem("s");
             w.endElem("o");
             w.startElem("n");
             w.endElem("n");
         },
         "<o><i/><s/></o>\n<n/>\n"},
        {"closeTag and closeElemEmpty",
         [](ZELUXMLostream& w) {
             // closeElemEmpty ends "b" by itself with "/>", so no endElem("b") follows and the
             // next end call belongs to "a".
             w.startElem("a");
             w.closeTag();
             w.startElem("b");
             w.writeAttr("x", 1L);
             w.closeElemEmpty("b");
             w.endElem("a");
         },
         "<a>\n<b x=\"1\"/>\n</a>\n"},
        {"aggregations, and nothing for an empty name",
         [](ZELUXMLostream& w) {
             w.startElem("X");
             // An aggregation becomes an element whose name joins both parts with a dot, here
             // Ext.part. The outer pair, called without a usable second part, leaves no trace in
             // the output.
             w.beginAggregation("Ext", "");
             w.beginAggregation("Ext", "part");
             w.writePIzel("level", 5);
             w.endAggregation("Ext", "part");
             w.endAggregation("Ext", nullptr);
             w.endElem("X");
         },
         "<X>\n<Ext.part>\n<?zel level=\"5\" ?>\n</Ext.part>\n</X>\n"},
        {"CDATA sections",
         [](ZELUXMLostream& w) {
             w.startElemCompact("c");
             w.startCDATAsect();
             w.writePCDATA("a&b");
             w.endCDATAsect();
             w.endElem("c");
         },
         "<c><![CDATA[a&amp;b]]></c>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, written(c.calls)) << c.what;
}

TEST(XMLWriterLayout, PMMLDocumentMatchesTheGoldenFile) {
    // The thread's default converter names the declared encoding: UTF-8 here.
    std::string text = written([](ZELUXMLostream& w) {
        w.writeXMLdecl();
        w.startElemPrettyCompact("PMML");
        w.writeAttr("version", "1.1");
        w.startElemCompact("Header");
        w.writeAttr("copyright", "(c) A & B <ltd>");
        w.startElem("Application");
        w.writeAttr("name", "zel");
        w.endElem("Application");
        w.endElem("Header");
        w.startElem("DataDictionary");
        w.writeAttr("numberOfFields", 1L);
        w.startElem("DataField");
        w.writeAttr("name", "x");
        w.closeTag();
        w.startElem("Interval");
        w.writeAttr("leftMargin", -1.5);
        w.writeAttr("rightMargin", 2.25);
        w.endElem("Interval");
        w.endElem("DataField");
        w.endElem("DataDictionary");
        w.startElem("ClusteringModel");
        w.startElemCompact("Array");
        w.writeAttr("n", 3L);
        w.writeAttr("type", "real");
        w.writePCDATA("1 2.5 3");
        w.endElem("Array");
        w.endElem("ClusteringModel");
        w.endElem("PMML");
    });
    EXPECT_EQ(zeltest::readFile(ZEL_TEST_DATA_DIR "/zel_xml_writer.xml"), text);

    // It reads back, and pretty-compact output has no white-space text
    // between the elements.
    ZELLangContext context;
    ZELDOMDocument doc;
    ASSERT_EQ(0, ZELDOMDocument::parseDocument(zeltest::block(text), 0, &context, doc));
    ZELString copyright;
    EXPECT_EQ(0, doc.getAttributeValue(doc.getUniqueElementByTagName("Header"), "copyright", copyright));
    EXPECT_STREQ("(c) A & B <ltd>", copyright.c_str());
    // getContentArray hands over a new array through the reference, and the caller has to delete
    // it. The text "1 2.5 3" gives three entries.
    ZELArray<double>* centre = nullptr;
    ASSERT_EQ(0, doc.getContentArray(doc.getUniqueElementByTagName("Array"), centre));
    EXPECT_EQ(3, centre->size());
    delete centre;
    // The name "*" selects the elements at every depth, so looking at the direct children of each
    // one covers the whole tree. Only Array, which was given text, may have a text node.
    DOM_NodeList all = doc.getDOMDocument().getElementsByTagName("*");
    for (unsigned int i = 0; i < all.getLength(); ++i) {
        for (DOM_Node c = all.item(i).getFirstChild(); !c.isNull(); c = c.getNextSibling()) {
            if (c.getNodeType() == DOM_Node::TEXT_NODE) {
                EXPECT_TRUE(DOM_Element(all.item(i)).getTagName().equals(u"Array"));
            }
        }
    }
}

TEST(XMLWriterLayout, DestroyingTheWriterEndsThePendingTag) {
    std::ostringstream out;
    // The writer lives on the heap so that the test can choose the moment of its destruction and
    // read the stream before and after it.
    ZELUXMLostream* w = new ZELUXMLostream(out);
    w->startElem("a");
    w->startElem("b");
    w->endElem("b");
    EXPECT_EQ("<a>\n<b", out.str());   // "/>" and the line feed are pending
    w->endElem("a");
    delete w;
    EXPECT_EQ("<a>\n<b/>\n</a>\n", out.str());

    // A copy's pending output does not reach the original.
    std::ostringstream out2;
    // Both writers share out2 but hold separate pending state. The original leaves "<a", the copy
    // adds "/>" and a line feed, then the original, whose tag is still open, adds its attribute
    // and its own "/>".
    ZELUXMLostream original(out2);
    original.startElem("a");
    {
        ZELUXMLostream copy(original);
        copy.endElem("a");
    }
    original.writeAttr("k", "v");
    original.endElem("a");
    // The original is still alive when the stream is read, so its pending end must be flushed by
    // hand.
    original.flushPendingStuff(0);
    EXPECT_EQ("<a/>\n k=\"v\"/>\n", out2.str());
}

TEST(XMLWriterEscapes, AttributeValuesAndText) {
    // In attributes the double quote, "&" and "<" are replaced and ">" stays. In text the quote
    // stays, and ">" is replaced only right after "]]": "x]]>y]>z" becomes "x]]&gt;y]>z".
    struct Case {
        const char* value;
        const char* asAttribute;
        const char* asText;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a\"b&c<d>e", "a&quot;b&amp;c&lt;d>e", "a\"b&amp;c&lt;d>e"},
        {"x]]>y]>z", "x]]>y]>z", "x]]&gt;y]>z"},
        {"&&", "&amp;&amp;", "&amp;&amp;"},
        {"", "", ""},
        {"\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},   // bytes pass unchanged
    };
    for (const auto& c : cases) {
        std::string attr = written([&](ZELUXMLostream& w) {
            w.startElemCompact("e");
            w.writeAttr("v", c.value);
            w.endElem("e");
        });
        EXPECT_EQ(std::string("<e v=\"") + c.asAttribute + "\"/>\n", attr) << c.value;
        std::string text = written([&](ZELUXMLostream& w) {
            w.startElemCompact("e");
            w.writePCDATA(c.value);
            w.endElem("e");
        });
        std::string expected = *c.asText ? std::string("<e>") + c.asText + "</e>\n" : "<e></e>\n";
        EXPECT_EQ(expected, text) << c.value;
    }
}

TEST(XMLWriterNumbers, CConventionWhateverTheStreamLocale) {
    std::ostringstream out;
    // The locale takes ownership of the facet, so the test must not delete it.
    out.imbue(std::locale(std::locale::classic(), new CommaPunct));
    {
        ZELUXMLostream w(out);
        w.startElemCompact("n");
        // Six significant digits turn 1234567.0 into 1.23457e+06, while the long of the same value
        // further down keeps all its digits and gets no group separators.
        w.writeAttr("d", 1234567.0);      // default precision 6
        w.writeAttr("h", 0.5);
        w.writeAttr("l", 1234567L);
        w.writeAttr("i", 3);
        // The writer ignores the stream's locale but follows its precision, even when it changes
        // between calls: 1/3 now has 16 digits, and 0.1 stays short because trailing zeros are
        // dropped.
        out.precision(16);
        w.writeAttr("p", 1.0 / 3.0);
        w.writeAttr("t", 0.1);
        // Fixed notation is followed too, so 2.5 becomes 2.50. The value -0.125 lies exactly
        // halfway between two results and goes to the even digit, -0.12. The long after it is
        // appended without a blank.
        out << std::fixed;
        out.precision(2);
        w.writeAttr("f", 2.5);
        w.writePCDATA(-0.125);
        w.writePCDATA(-7L);
        w.endElem("n");
    }
    EXPECT_EQ("<n d=\"1.23457e+06\" h=\"0.5\" l=\"1234567\" i=\"3\" p=\"0.3333333333333333\" t=\"0.1\" f=\"2.50\">"
              "-0.12-7</n>\n",
              out.str());
}

TEST(XMLWriterDeclaration, NamesTheThreadsConverter) {
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n",
              written([](ZELUXMLostream& w) { w.writeXMLdecl(); }));

    std::string latin1;
    // The default converter belongs to the thread, so the change is made in a thread of its own
    // and the other tests keep UTF-8. The join has to come before latin1 is read.
    std::thread([&] {
        ASSERT_EQ(0, ZELString::setDefaultConverter(819));
        latin1 = written([](ZELUXMLostream& w) { w.writeXMLdecl(); });
    }).join();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n", latin1);
}

TEST(XMLWriterNesting, MismatchedEndNamesAreOneDiagnosticEach) {
    ZELDiagnosticCapture err;
    std::string text = written([](ZELUXMLostream& w) {
        w.startElem("a");
        w.startElem("b");
        // The innermost open element is "b" at index 1, counted from 0, hence NestTable[1]=b!=c.
        // The entry is still taken off, so the endElem("a") that follows matches and adds no
        // second message.
        w.endElem("c");
        w.endElem("a");
    });
    EXPECT_EQ("<a>\n<b/>\n</a>\n", text);
    EXPECT_EQ("NestTable[1]=b!=c\n", err.text());
    EXPECT_EQ(1, err.count());
}

TEST(XMLWriterNesting, KeepsItsOwnCopiesOfTheNames) {
    ZELDiagnosticCapture err;
    std::string text = written([](ZELUXMLostream& w) {
        {
            std::string name = "Temporary";
            w.startElem(name.c_str());
            // Overwriting the string would change or free the characters a kept pointer refers to,
            // and endElem("Temporary") would then report a mismatch.
            name.assign("overwritten and longer than the short-string buffer");
        }
        std::string inner = ZELString("Inner").c_str();
        w.startElem(ZELString("Inner").c_str());   // the string dies at the semicolon
        w.endElem(inner.c_str());
        w.endElem("Temporary");
    });
    EXPECT_EQ("<Temporary>\n<Inner/>\n</Temporary>\n", text);
    // No diagnostic means that both end names compared equal to the names stored at the start
    // calls.
    EXPECT_EQ("", err.text());
}

}  // namespace zel_xml_ostream_test
