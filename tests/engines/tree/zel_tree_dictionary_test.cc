/*
 * Checks the small building blocks behind tree models: a hash dictionary that numbers texts,
 * attributes that judge raw values, a list that maps names to positions, and helpers that walk a
 * DOM document. The dictionary tests pin exact codes, capacities and slots, because a code once
 * given must survive growth and copying. The document tests parse short texts held in memory and
 * compare the helpers' results with known elements or with the DOM's own search.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_attributes.h"
#include "engines/tree/zel_tree_dictionary.h"
#include "tests/engines/tree/zel_tree_test_util.h"

namespace zel_tree_dictionary_test {

TEST(ValueDictionary, DoublesBeforeThe42ndLookupAndKeepsCodes) {
    ValueDictionary d(50, 0.8f);
    for (int i = 0; i < 41; ++i) EXPECT_EQ(i, d.lookupOrAdd("v" + std::to_string(i), false));
    EXPECT_EQ(50, d.capacity());
    // With 41 entries the table is past 50 × 0.8 = 40, so this lookup doubles the capacity to 100
    // although v40 is already present and nothing is added. The loop below then shows that moving
    // the entries kept their codes.
    EXPECT_EQ(40, d.lookupOrAdd("v40", true));  // the 42nd lookup
    EXPECT_EQ(100, d.capacity());
    for (int i = 0; i < 41; ++i) EXPECT_EQ(i, d.find("v" + std::to_string(i)));
}

TEST(ValueDictionary, LookupOnlyOfAnAbsentTextGivesCountPlusOneAndChangesNothing) {
    ValueDictionary d(50, 0.8f);
    for (const char* t : {"a", "b", "c"}) d.lookupOrAdd(t, false);
    // The absent text yields 3 + 1 = 4, which cannot be mistaken for one of the stored codes 0 to
    // 2. find answers -1 for the same text.
    EXPECT_EQ(4, d.lookupOrAdd("zz", true));
    EXPECT_EQ(3, d.entryCount());
    EXPECT_EQ(-1, d.find("zz"));
    EXPECT_EQ(nullptr, d.nameOf(3));
    EXPECT_STREQ("b", d.nameOf(1));
    EXPECT_EQ(2, d.maxNameLength());
}

TEST(ValueDictionary, StartSlotsFollowTheFixedHashIncludingHighBytes) {
    // "A": 65 × 2 = 130 -> slot 30 of 50. "AB": 130 + 66 × 20 = 1450 -> slot 0.
    // "\xE9" is -23 as a signed byte: 2^32 - 46 = 4294967250 -> slot 0, taken,
    // so it probes on to slot 1.
    EXPECT_EQ(130u, ValueDictionary::hash("A"));
    EXPECT_EQ(1450u, ValueDictionary::hash("AB"));
    EXPECT_EQ(4294967250u, ValueDictionary::hash("\xE9"));
    ValueDictionary d(50, 0.8f);
    d.lookupOrAdd("A", false);
    d.lookupOrAdd("AB", false);
    d.lookupOrAdd("\xE9", false);
    std::ostringstream out;
    d.print(out);
    // Items are printed in slot order while the codes follow the order of adding: slots 0, 1 and
    // 30 hold codes 1, 2 and 0.
    EXPECT_EQ("3 items. \n(AB -> 1)\t(\xE9 -> 2)\t(A -> 0)\t\n", out.str());

    std::ostringstream one;
    ValueDictionary single(50, 0.8f);
    single.lookupOrAdd("a", false);
    single.print(one);
    EXPECT_EQ("1 items. \n(a -> 0)\t\n", one.str());
}

TEST(ValueDictionary, CopyIsIndependent) {
    int64_t base = memoryInUse();
    {
        ValueDictionary d(4, 0.8f);
        d.lookupOrAdd("x", false);
        ValueDictionary copy(d);
        // After the copy each side adds a different text and both take code 1; shared storage
        // would let y or z show up on the other side.
        copy.lookupOrAdd("y", false);
        d.lookupOrAdd("z", false);
        EXPECT_EQ(1, copy.find("y"));
        EXPECT_EQ(-1, copy.find("z"));
        EXPECT_EQ(1, d.find("z"));
        EXPECT_EQ(0, copy.find("x"));
    }
    EXPECT_EQ(base, memoryInUse());
}

TEST(TreeAttribute, IsValidValue) {
    TreeAttribute continuous("AGE", FEATURE_CONTINUOUS);
    CategoricalTreeAttribute categorical("COLOR", FEATURE_CATEGORICAL);
    CategoricalTreeAttribute marked("FRUIT", FEATURE_CATEGORICAL);
    // Quotes keep the blank inside one marker, so this text gives two: NA and no value.
    marked.setMissingMarkers("NA \"no value\"");
    EXPECT_EQ(2, marked.markerCount);
    // Among these texts a continuous attribute refuses just the numbers out of range, too large or
    // too small; abc passes, so a true result does not mean that the text is a number. Categorical
    // texts fail when blank or when they contain a marker.
    struct Case { const TreeAttribute* attribute; const char* text; bool valid; } cases[] = {
        {&continuous, "1.5", true},
        {&continuous, "1e999", false},
        {&continuous, "1e-999", false},
        {&continuous, "abc", true},
        {&categorical, "   ", false},
        {&categorical, "", false},
        {&categorical, "red  ", true},
        {&marked, "BANANA", false},  // a marker counts anywhere in the text
        {&marked, "  NA ", false},
        {&marked, "this has no value", false},
        {&marked, "apple", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.valid, c.attribute->isValidValue(c.text)) << c.text;
}

TEST(TreeAttribute, FeatureTypeNamesAndStatistics) {
    struct Case { int type; const char* name; } cases[] = {
        {0, "Continuous"}, {1, "Categorical"}, {2, "Classification"}, {3, "Regression"},
        {7, "Unknown feature type"}, {-1, "Unknown feature type"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.name, featureTypeName(c.type).c_str());

    TreeAttribute a("X", FEATURE_CONTINUOUS);
    for (float v : {2.0f, -1.0f, 5.0f}) a.updateStatistics(v);
    EXPECT_EQ(5.0, a.maximum);
    EXPECT_EQ(-1.0, a.minimum);
    EXPECT_EQ(6.0, a.sum);
    EXPECT_EQ(3, a.count);
    std::ostringstream out;
    a.print(out);
    EXPECT_EQ("X\n0 ", out.str());
}

TEST(NameList, FindsNamesWithAndWithoutTheCache) {
    NameList names(DOMString(""), 2);
    for (const char* n : {"a", "b", "c"}) names.add(DOMString(n));
    EXPECT_EQ(2, names.indexOf(DOMString("c")));  // cache hit: the last added
    EXPECT_EQ(0, names.indexOf(DOMString("a")));  // miss, then cached
    EXPECT_EQ(0, names.indexOf(DOMString("a")));
    EXPECT_EQ(1, names.indexOf(DOMString("b")));
    EXPECT_EQ(-1, names.indexOf(DOMString("z")));
    // A failed search must not disturb the cache: b is still found at 1.
    EXPECT_EQ(1, names.indexOf(DOMString("b")));
}

TEST(TreeDocument, HelpersNavigateASmallDocument) {
    const char text[] = "<a><b x=\"1\"/>t<c/><b x=\"2\"/><b/><a/></a>";
    ZELDMemData data{text, static_cast<unsigned>(sizeof text - 1), "doc"};
    ZELDOMDocument document;
    ASSERT_EQ(0, ZELDOMDocument::parseDocument(data, 0, nullptr, document));
    DOM_Element root = document.getDOMDocumentElement();
    DOM_Element b1 = findChildElement(root, DOMString("b"));
    ASSERT_FALSE(b1.isNull());
    EXPECT_EQ("1", domToString(getAttributeText(b1, DOMString("x")), document));
    DOM_Element b2 = findNextSibling(b1);
    EXPECT_EQ("2", domToString(getAttributeText(b2, DOMString("x")), document));
    DOM_Element b3 = findNextSibling(b2);
    ASSERT_FALSE(b3.isNull());
    // An element without the attribute gives an empty but non-null string; null is what a node
    // that is no element gives, as the text node below shows. Callers can therefore tell the two
    // apart.
    DOMString absent = getAttributeText(b3, DOMString("x"));
    EXPECT_FALSE(absent.isNull());
    EXPECT_EQ(0u, absent.length());
    EXPECT_TRUE(findNextSibling(b3).isNull());
    EXPECT_TRUE(getAttributeText(b1.getNextSibling(), DOMString("x")).isNull());  // a text node
    EXPECT_TRUE(findChildElement(b1.getNextSibling(), DOMString("c")).isNull());
    EXPECT_FALSE(findChildLikeSelf(root).isNull());
    EXPECT_TRUE(findChildLikeSelf(b1).isNull());
    EXPECT_TRUE(stringToDom("b", document).equals(DOMString("b")));

    ValueDictionary values(50, 0.8f);
    addAttributeValues(values, document, "b", "x");
    // Three b elements exist, but the last has no x and adds nothing, so the values 1 and 2 get
    // the codes 0 and 1.
    EXPECT_EQ(2, values.entryCount());
    EXPECT_EQ(1, values.find("2"));
}

// The one-walk search lists what the DOM's search by tag name lists, in the
// same order, also through nesting, text, comments and an entity's content.
TEST(TreeDocument, ElementsNamedListsWhatTheSearchByTagNameLists) {
    const char text[] =
        "<!DOCTYPE a [<!ENTITY e \"<b x='5'/>\">]>"
        "<a><b x=\"1\"><b x=\"2\"><c/><b x=\"3\"/></b></b><!-- b -->t<c><b x=\"4\"/></c>&e;<b x=\"6\"/></a>";
    ZELDMemData data{text, static_cast<unsigned>(sizeof text - 1), "doc"};
    ZELDOMDocument document;
    ASSERT_EQ(0, ZELDOMDocument::parseDocument(data, 0, nullptr, document));
    for (const char* tag : {"b", "c", "a", "z"}) {
        DOM_NodeList listed = document.getDOMDocument().getElementsByTagName(DOMString(tag));
        std::vector<DOM_Element> walked = elementsNamed(document.getDOMDocument(), DOMString(tag));
        ASSERT_EQ(listed.getLength(), walked.size()) << tag;
        for (unsigned int i = 0; i < walked.size(); ++i) EXPECT_TRUE(listed.item(i) == walked[i]) << tag << i;
    }
    // In document order these are x = 1, 2 and 3 nested in one another, 4 inside c, 5 from the
    // expanded entity and 6; the b in the comment does not count.
    EXPECT_EQ(6u, elementsNamed(document.getDOMDocument(), DOMString("b")).size());
    DOM_Element inner = findChildElement(document.getDOMDocumentElement(), DOMString("b"));
    EXPECT_EQ(2u, elementsNamed(inner, DOMString("b")).size());   // below the element only
}

}  // namespace zel_tree_dictionary_test
