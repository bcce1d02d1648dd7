/*
 * Exercises split conditions and category sets on their own, without building a tree. Attributes
 * are set up by hand, and a category's code is its place in the order in which the names enter the
 * dictionary. The tests follow a value to the first or second child, compare the exact text
 * written for rules and trees, and check how sets compare and read. The last one watches the
 * global memory count.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_split.h"
#include "tests/engines/tree/zel_tree_test_util.h"

namespace zel_tree_split_test {

TEST(SplitCondition, RoutesValuesToTheFirstOrSecondChild) {
    TreeAttribute age("AGE", FEATURE_CONTINUOUS);
    // The index is the slot that testRecord reads from a record. In {12, 1} age finds 12, below
    // 40, and color finds code 1, green, which is not in the set.
    age.index = 0;
    CategoricalTreeAttribute color("COLOR", FEATURE_CATEGORICAL);
    color.index = 1;
    for (const char* t : {"red", "green", "blue"}) color.values().lookupOrAdd(t, false);
    // Codes 0 and 2 are red and blue.
    int codes[] = {0, 2};
    SplitCondition byAge(&age, 40.0f, 0.0);
    SplitCondition byColor(&color, Set(2, codes), 0.0);
    // A field that is neither continuous nor categorical sends values to the second child and
    // costs nothing.
    TreeAttribute label("Y", FEATURE_REGRESSION);
    SplitCondition other(&label, 1.0f, 0.0);
    struct Case { const SplitCondition* split; float value; bool first; } cases[] = {
        {&byAge, 39.5f, true},
        {&byAge, 40.0f, false},  // equal to the threshold: second child
        {&byAge, 41.0f, false},
        {&byColor, 0.0f, true},
        {&byColor, 2.9f, true},  // truncated to 2
        {&byColor, 1.0f, false},
        {&byColor, 17.0f, false},  // not in the dictionary at all
        {&other, 0.0f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.first, c.split->test(c.value)) << c.value;
    float record[] = {12.0f, 1.0f};
    EXPECT_TRUE(byAge.testRecord(record));
    EXPECT_FALSE(byColor.testRecord(record));
    // The value counts are looked up by attribute index: color has index 1 and so 3 values, hence
    // log 3.
    int values[] = {0, 3};
    EXPECT_EQ(1.0, byAge.mdlCost(values));
    EXPECT_DOUBLE_EQ(std::log(3.0), byColor.mdlCost(values));
    EXPECT_EQ(0.0, other.mdlCost(values));
}

TEST(SplitCondition, TextFormsAreExact) {
    TreeAttribute age("AGE", FEATURE_CONTINUOUS);
    CategoricalTreeAttribute color("COLOR", FEATURE_CATEGORICAL);
    for (const char* t : {"red", "green", "blue"}) color.values().lookupOrAdd(t, false);
    // Blue is named before red on purpose: the text keeps the order of the set and does not sort
    // by code.
    int codes[] = {2, 0};
    SplitCondition byAge(&age, 40.0f, 0.0);
    SplitCondition byColor(&color, Set(2, codes), 0.0);
    struct Case { const SplitCondition* split; bool first; const char* rule; } cases[] = {
        {&byAge, true, "( AGE: < 40 )\r\n"},
        {&byAge, false, "( AGE: >= 40 )\r\n"},
        {&byColor, true, "( COLOR: in  [ blue red ] )\r\n"},
        {&byColor, false, "( COLOR: not in  [ blue red ] )\r\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        c.split->writeRule(out, c.first);
        EXPECT_EQ(c.rule, out.str());
    }
    std::ostringstream tree;
    byAge.write(tree);
    byColor.write(tree);
    EXPECT_EQ("\r\nAGE\r\n < 40\r\n\r\nCOLOR\r\n in 2\r\nblue\r\nred\r\n", tree.str());
}

TEST(Set, EqualsWritesAndReads) {
    int a[] = {1, 2, 3};
    int b[] = {3, 1, 2};
    int c[] = {1, 1};
    int d[] = {1, 2};
    EXPECT_TRUE(Set(3, a).equals(Set(3, b)));
    EXPECT_FALSE(Set(3, a).equals(Set(2, d)));
    // The sizes agree and every member of {1, 1} is found in {1, 2}, although the values differ.
    EXPECT_TRUE(Set(2, c).equals(Set(2, d)));  // membership only
    EXPECT_TRUE(Set(0, a).equals(Set(0, b)));
    std::ostringstream out;
    Set(3, b).write(out);
    EXPECT_EQ(" [ 3 1 2 ]", out.str());

    auto copy = Set(3, a).clone();
    EXPECT_EQ(3, copy->size());
    EXPECT_EQ(INT_MIN, copy->defaultElement());

    // The number given here is how many elements read will ask the stream for.
    Set full(3);
    std::istringstream enough("4 5 6");
    EXPECT_EQ(0, full.read(enough));
    EXPECT_EQ(3, full.size());
    EXPECT_EQ(6, full[2]);

    Set shortRead(4);
    std::istringstream tooShort("7 8");
    ZELDiagnosticCapture capture;
    // Two of four numbers arrive: they are kept, the size drops to 2, and the stream is left
    // marked bad for the caller.
    EXPECT_EQ(-2, shortRead.read(tooShort));
    EXPECT_EQ(2, shortRead.size());
    EXPECT_TRUE(tooShort.bad());
    EXPECT_EQ("Set::read -  read error\n", capture.text());
}

TEST(SplitCondition, CountsSixteenBytesAndReleasesThem) {
    // The count is global, so it is compared with a starting value. The attribute is made after
    // that reading and adds nothing, which leaves the 16 bytes to the condition alone.
    int64_t base = memoryInUse();
    TreeAttribute age("AGE", FEATURE_CONTINUOUS);
    {
        SplitCondition split(&age, 1.0f, 0.0);
        EXPECT_EQ(base + 16, memoryInUse());
    }
    EXPECT_EQ(base, memoryInUse());
}

}  // namespace zel_tree_split_test
