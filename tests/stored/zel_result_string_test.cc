// Tests of the result-string serializers and the element scanners.
#include "stored/zel_result_string.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_string.h"
#include "tests/kernel/zel_comma_locale.h"

namespace zel_result_string_test {

// Takes over the array a serializer returned and frees it with delete[]. A null pointer becomes
// "<null>", so a test that expects "" also proves that a real, empty string came back.
std::string take(char* text) {
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

TEST(ResultString, WritesTheSetValuesOfEachRecordInOrder) {
    ZELModelPredictedClass cls;
    cls.classLabel = "yes";
    cls.classLabelSet = 1;
    cls.confidence = 0.75;
    cls.confidenceSet = 1;
    EXPECT_EQ("<ClassID>yes</ClassID><Confidence>0.75</Confidence>", take(zelModelPredictedClassSerialize(&cls)));
    EXPECT_EQ("<ClassId>yes</ClassId><Confidence>0.75</Confidence>",
              take(zelModelPredictedClassSerialize(&cls, "ClassId")));
    // The confidence still holds 0.75; clearing its flag alone must be enough to leave the element
    // out.
    cls.confidenceSet = 0;
    cls.classLabel = "a<b&c";   // unchanged, not escaped
    EXPECT_EQ("<ClassID>a<b&c</ClassID>", take(zelModelPredictedClassSerialize(&cls)));

    // Values and their flags alternate in the initializer: 3, 1 is cluster 3 and set, 0.5, 1 its
    // score and set, and so on to the confidence 0.8. Inserting a field in the structure would
    // shift them all.
    ZELModelAssignedCluster cluster{3, 1, 0.5, 1, 1, 1, 0.25, 1, 0.8, 1};
    EXPECT_EQ("<ClusID1>3</ClusID1><Score1>0.5</Score1><ClusID2>1</ClusID2><Score2>0.25</Score2>"
              "<Conf>0.8</Conf>",
              take(zelModelAssignedClusterSerialize(&cluster)));
    cluster.clusterId1Set = cluster.score2Set = 0;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int as a
    // literal. It is also the longest text an id can have, 11 characters with the sign.
    cluster.clusterId2 = -2147483647 - 1;
    EXPECT_EQ("<Score1>0.5</Score1><ClusID2>-2147483648</ClusID2><Conf>0.8</Conf>",
              take(zelModelAssignedClusterSerialize(&cluster)));

    ZELModelPredictedValue value;
    // Only the flag is set and the id keeps its 0, so the output shows that a zero value is
    // written like any other.
    value.regionIdSet = 1;
    EXPECT_EQ("<RegionID>0</RegionID>", take(zelModelPredictedValueSerialize(&value)));
    value = ZELModelPredictedValue{1.5, 1, -2, 1, 3, 1, 7, 1};
    EXPECT_EQ("<predVal>1.5</predVal><loQLabel>-2</loQLabel><hiQLabel>3</hiQLabel><RegionID>7</RegionID>",
              take(zelModelPredictedValueSerialize(&value)));

    // A record with no flag set and a null record both give an empty string rather than a null
    // pointer.
    const ZELModelPredictedClass unsetClass;
    const ZELModelAssignedCluster unsetCluster;
    const ZELModelPredictedValue unsetValue;
    EXPECT_EQ("", take(zelModelPredictedClassSerialize(&unsetClass)));
    EXPECT_EQ("", take(zelModelAssignedClusterSerialize(&unsetCluster)));
    EXPECT_EQ("", take(zelModelPredictedValueSerialize(&unsetValue)));
    EXPECT_EQ("", take(zelModelPredictedClassSerialize(nullptr)));
    EXPECT_EQ("", take(zelModelAssignedClusterSerialize(nullptr)));
    EXPECT_EQ("", take(zelModelPredictedValueSerialize(nullptr)));
}

TEST(ResultString, WritesNumbersWithSixteenDigitsInTheCLocale) {
    // While this object lives, the thread's locale writes a comma as the decimal separator; the
    // expected texts all have a point, so the numbers must not follow the locale.
    ThreadCommaLocale comma;
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.0 / 3.0, "0.3333333333333333"},
        {1e20, "1e+20"},
        {DBL_MIN, "2.225073858507201e-308"},
        {0.1, "0.1"},
        {static_cast<double>(0.7f), "0.699999988079071"},
        {-1234.5, "-1234.5"},
    };
    // The widened 0.7f shows 15 digits because its sixteenth is a 0, and trailing zeros are
    // dropped.
    for (const Case& c : cases) {
        ZELModelPredictedValue v;
        v.predictedValue = c.value;
        v.predictedValueSet = 1;
        EXPECT_EQ(std::string("<predVal>") + c.text + "</predVal>", take(zelModelPredictedValueSerialize(&v)))
            << c.text;
    }
}

// Numbers come again and again in a statement; the thread keeps their
// texts. Many values share a slot of that memory: each must still be
// written as the kernel writes it, on its first and on every later row.
TEST(ResultString, RepeatedNumbersAreWrittenAsTheirFirstTime) {
    std::mt19937_64 random(5);
    std::vector<double> values = {0.0, -0.0, 1.0 / 3.0, 0.75, DBL_MAX, DBL_MIN, DBL_TRUE_MIN,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // Fills the list from the special values up to 300, which makes it likely that different
    // numbers compete for the same place in the thread's memory.
    while (values.size() < 300) {
        uint64_t bits = random();
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        // Half of the numbers are raw bit patterns of any magnitude; the others are k / 997 with k
        // from 0 to 999, short of 1.01 and so like scores.
        values.push_back(random() % 2 ? v : static_cast<double>(random() % 1000) / 997.0);
    }
    std::vector<std::string> expected;
    for (double v : values) {
        char text[40];
        // Where the kernel's formatter fails, the expected number is empty, but the Confidence
        // element around it is still written.
        if (!zelRealToStringC(v, 16, 32, text)) text[0] = '\0';
        expected.push_back("<ClassID>x</ClassID><Confidence>" + std::string(text) + "</Confidence>");
    }
    ZELModelPredictedClass record;
    record.classLabel = "x";
    record.classLabelSet = 1;
    record.confidenceSet = 1;
    std::vector<char> buffer(200);
    for (int pass = 0; pass < 4; ++pass) {
        for (size_t k = 0; k < values.size(); ++k) {
            // Passes 0 and 2 go through the list in order, so each value returns after all the
            // others; passes 1 and 3 pick at random, so some return sooner.
            size_t i = pass % 2 == 0 ? k : random() % values.size();
            record.confidence = values[i];
            ASSERT_NE(nullptr, zelModelPredictedClassSerializeInto(buffer.data(), buffer.size(), &record));
            // Fatal, because one wrong text would otherwise be reported again on later passes.
            ASSERT_EQ(expected[i], buffer.data()) << pass << " " << i;
        }
    }
}

TEST(ResultString, SerializeIntoWritesOnlyWhatFits) {
    char buffer[64] = "ZZZ";
    const ZELModelPredictedClass unset;
    // With nothing to write the call succeeds and leaves the buffer as it was, without even a
    // terminating zero. A caller who wants an empty string must put it there first, unlike with
    // the allocating serializers.
    EXPECT_EQ(buffer, zelModelPredictedClassSerializeInto(buffer, sizeof buffer, &unset));
    EXPECT_STREQ("ZZZ", buffer);
    EXPECT_EQ(buffer, zelModelAssignedClusterSerializeInto(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("ZZZ", buffer);
    // A null buffer gives null even when there is nothing to write, so it is not mistaken for the
    // success above.
    EXPECT_EQ(nullptr, zelModelPredictedValueSerializeInto(nullptr, 10, nullptr));

    ZELModelPredictedValue region;
    region.regionIdSet = 1;
    // The element has 22 characters and the terminating zero makes 23. A size of 22 must fail and
    // leave ZZZ in place, with no partial text; 23 is just enough.
    const size_t need = std::strlen("<RegionID>0</RegionID>") + 1;
    EXPECT_EQ(nullptr, zelModelPredictedValueSerializeInto(buffer, need - 1, &region));
    EXPECT_STREQ("ZZZ", buffer);
    EXPECT_EQ(buffer, zelModelPredictedValueSerializeInto(buffer, need, &region));
    EXPECT_STREQ("<RegionID>0</RegionID>", buffer);

    ZELModelAssignedCluster cluster;
    cluster.clusterId1 = 4;
    cluster.clusterId1Set = 1;
    EXPECT_EQ(buffer, zelModelAssignedClusterSerializeInto(buffer, sizeof buffer, &cluster));
    EXPECT_STREQ("<ClusID1>4</ClusID1>", buffer);
    ZELModelPredictedClass cls;
    cls.classLabel = "no";
    cls.classLabelSet = 1;
    EXPECT_EQ(buffer, zelModelPredictedClassSerializeInto(buffer, sizeof buffer, &cls, "ClassId"));
    EXPECT_STREQ("<ClassId>no</ClassId>", buffer);
}

TEST(ResultScanner, FindsTheStartTagByWholeName) {
    // The offset counts from the start of the text and the length from < through >. In the second
    // row the element Confidence takes 26 characters, so Conf is found at 26 and not at the longer
    // name that begins alike.
    struct Case {
        const char* text;
        const char* name;
        long at;   // -1: none
        size_t tagLength;
    } cases[] = {
        {"<Conf>0.5</Conf>", "Conf", 0, 6},
        {"<Confidence>1</Confidence><Conf>2</Conf>", "Conf", 26, 6},
        {"x<Conf a=\"1\">", "Conf", 1, 12},
        {"<Conf/>", "Conf", 0, 7},
        {"<Conf", "Conf", 0, 5},
        {"<Con", "Conf", -1, 0},
        {"<<Conf>", "Conf", 1, 6},
        {"<conf>", "Conf", -1, 0},
        {"", "Conf", -1, 0},
        {"<Conf>", "", -1, 0},
    };
    for (const Case& c : cases) {
        // Starts at 99 so that the rows without a match prove the length is set to 0 and not left
        // alone.
        size_t tagLength = 99;
        const char* found = zelXmlFindElem(c.text, std::strlen(c.text), c.name, tagLength);
        EXPECT_EQ(c.at, found ? found - c.text : -1) << c.text;
        EXPECT_EQ(c.tagLength, tagLength) << c.text;
    }
    size_t tagLength = 0;
    EXPECT_EQ(nullptr, zelXmlFindElem(nullptr, 10, "a", tagLength));
}

TEST(ResultScanner, FindsTheContentWithNestingAndTruncation) {
    // In the first row the inner a opens a second level, so the first end tag closes only that one
    // and the content runs on to the last. Content without an end tag reaches to the end of the
    // text.
    struct Case {
        const char* text;
        const char* name;
        const char* content;   // null: none
    } cases[] = {
        {"<a><a>x</a>y</a>", "a", "<a>x</a>y"},
        {"<ClassID>a<b</ClassID>", "ClassID", "a<b"},
        {"<predVal>1.5", "predVal", "1.5"},
        {"<Conf/>", "Conf", nullptr},
        {"<Conf />", "Conf", nullptr},
        {"<Score1>0.5</Score1x>", "Score1", "0.5"},   // the end tag is a prefix comparison
        {"<ClusID1>3</ClusID1>", "ClusID2", nullptr},
        {"<b>1</b>", "a", nullptr},
    };
    for (const Case& c : cases) {
        size_t n = 99;
        const char* found = zelXmlFindContent(c.text, std::strlen(c.text), c.name, n);
        // No content is reported both for an element that is missing and for one that closes
        // itself, so a caller cannot tell the two apart by the pointer.
        if (!c.content) {
            EXPECT_EQ(nullptr, found) << c.text;
            continue;
        }
        ASSERT_NE(nullptr, found) << c.text;
        EXPECT_EQ(c.content, std::string(found, n)) << c.text;
    }
}

TEST(ResultScanner, NeverReadsPastTheGivenLengthOrAZero) {
    // Exactly sized heap copies, so the sanitizers see a read past the end.
    const std::string text = "<ClassID>abc</ClassID>";
    // Tries every cut of the 22 characters, from the empty text to the whole one.
    for (size_t n = 0; n <= text.size(); ++n) {
        // At least one byte is allocated, so that the copy has a valid address even when n is 0.
        std::unique_ptr<char[]> copy(new char[n ? n : 1]);
        std::memcpy(copy.get(), text.data(), n);
        size_t length = 0;
        const char* found = zelXmlFindContent(copy.get(), n, "ClassID", length);
        // "<ClassID" is a start tag at the end of the text; the content
        // runs to the end until the whole "</ClassID" is there.
        if (n < 8) {
            EXPECT_EQ(nullptr, found) << n;
        } else {
            ASSERT_NE(nullptr, found) << n;
            // At n = 8 and 9 nothing follows the start tag, giving 0. At 15 the content is abc</C,
            // 6 long, and at 20 it is 11. From 21 the end tag's name is complete and the content
            // falls back to abc, 3 long.
            EXPECT_EQ(n < 9 ? 0 : n < 21 ? n - 9 : 3, length) << n;
        }
    }
    // The size minus one drops only the literal's own terminator; the zero after x stays inside
    // the given length. The scan must stop there, so a ends after one character and b is never
    // reached.
    const char zeroInside[] = "<a>x\0</a><b>1</b>";
    size_t length = 0;
    const char* found = zelXmlFindContent(zeroInside, sizeof zeroInside - 1, "a", length);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1u, length);
    EXPECT_EQ(nullptr, zelXmlFindElem(zeroInside, sizeof zeroInside - 1, "b", length));
}

}  // namespace zel_result_string_test
