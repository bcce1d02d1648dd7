/*
 * Checks ZELArray with numbers, with strings that own memory and with shared strings, then the
 * text form that ZELArrayIO writes and reads. Most array tests build a small array, change it once
 * and compare both its elements and its unused slots. The rule behind them is that slots from
 * count up to capacity hold the default value, so that growth and gaps need no separate filling.
 * The arrays start with little capacity, which makes ordinary insertions go through the growing
 * code as well.
 */
#include "kernel/foundation/zel_array.h"

#include "kernel/foundation/zel_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace zel_array_test {

// The caller owns the array and must delete it. Capacity 2 means that three or more values already
// force it to grow.
ZELArray<long>* makeLongs(std::initializer_list<long> values, long def) {
    auto* a = new ZELArray<long>(def, 2);
    for (long v : values) a->addAsLast(v);
    return a;
}

// Reads through get and size only, so it shows what a user of the array sees; expectDefaultTail
// looks at the raw slots instead.
std::vector<long> elements(const ZELArray<long>& a) {
    std::vector<long> out;
    for (long i = 0; i < a.size(); ++i) out.push_back(a.get(i));
    return out;
}

// Every slot past the elements must hold the default.
void expectDefaultTail(const ZELArray<long>& a) {
    for (long i = a.count; i < a.capacity; ++i) EXPECT_EQ(a.defaultValue, a.items[i]) << "slot " << i;
}

// Index 1 lies inside the capacity of 2 but past the single element, so it must still read as the
// default after the insertion.
TEST(Array, SmallCapacityIsRaisedToTwoAndEveryReadOutsideGivesTheDefault) {
    ZELArray<long> a(-1, 0);
    EXPECT_EQ(0, a.size());
    EXPECT_EQ(2, a.capacity);
    for (long i : {LONG_MIN, -1L, 0L, 1L, 5L, LONG_MAX}) {
        EXPECT_EQ(-1, a.get(i)) << i;
        EXPECT_EQ(-1, a[i]) << i;
    }
    a.addAsLast(4);
    EXPECT_EQ(4, a[0]);
    EXPECT_EQ(-1, a[1]);
}

// A position past the end becomes the new last position: inserting 9 at 4 into {1, 2} fills slots
// 2 and 3 with 0 and gives size 5. A negative position changes nothing.
TEST(Array, InsertionMovesLaterElementsUpAndFillsGapsWithTheDefault) {
    struct Case {
        const char* name;
        std::initializer_list<long> start;
        long position;
        std::vector<long> expected;
    } cases[] = {
        {"beyond the end of an empty array", {}, 5, {0, 0, 0, 0, 0, 9}},
        {"negative position", {1, 2}, -1, {1, 2}},
        {"front", {1, 2, 3}, 0, {9, 1, 2, 3}},
        {"middle", {1, 2, 3}, 1, {1, 9, 2, 3}},
        {"at the end", {1, 2, 3}, 3, {1, 2, 3, 9}},
        {"past the end", {1, 2}, 4, {1, 2, 0, 0, 9}},
    };
    for (const auto& c : cases) {
        ZELArray<long>* a = makeLongs(c.start, 0);
        a->addAtPosition(c.position, 9);
        EXPECT_EQ(c.expected, elements(*a)) << c.name;
        expectDefaultTail(*a);
        delete a;
    }
}

TEST(Array, CapacityDoublesAndKeepsEveryElement) {
    ZELArray<long> a(-7, 3);
    std::vector<long> capacities;
    for (long i = 0; i < 100; ++i) {
        a.addAsLast(i * 10);
        // Records a capacity only when it differs from the one before, so the list shows each
        // growth step. Starting at 3, five doublings give 96, too small for 100 elements, so a
        // sixth gives 192.
        if (capacities.empty() || capacities.back() != a.capacity) capacities.push_back(a.capacity);
    }
    EXPECT_EQ((std::vector<long>{3, 6, 12, 24, 48, 96, 192}), capacities);
    for (long i = 0; i < 100; ++i) ASSERT_EQ(i * 10, a[i]);
    expectDefaultTail(a);
}

TEST(Array, ReplacementReturnsTheReplacedElementOrTheDefault) {
    ZELArray<long>* a = makeLongs({1, 2}, -1);
    EXPECT_EQ(2, a->replaceAtPosition(1, 5));
    EXPECT_EQ(-1, a->replaceAtPosition(-1, 6));
    EXPECT_EQ((std::vector<long>{1, 5}), elements(*a));
    // Replacing past the end extends the array like an insertion: with two elements, position 3
    // leaves the default -1 at position 2, and -1 is returned because nothing was there before.
    EXPECT_EQ(-1, a->replaceAtPosition(3, 8));
    EXPECT_EQ((std::vector<long>{1, 5, -1, 8}), elements(*a));
    delete a;
}

// Removing the last element also drops the defaults that then end the array: {1, 0, 0, 7} without
// its 7 becomes {1}. Removing an earlier element only closes the gap, so {1, 2, 0, 0} keeps both
// zeros. A position outside the array returns the default and changes nothing.
TEST(Array, RemovalDropsTrailingDefaultsOnlyWithTheLastElement) {
    struct Case {
        const char* name;
        std::initializer_list<long> start;
        long position;
        long removed;
        std::vector<long> expected;
    } cases[] = {
        {"last after defaults", {1, 0, 0, 7}, 3, 7, {1}},
        {"middle", {1, 2, 3}, 1, 2, {1, 3}},
        {"middle keeps trailing defaults", {1, 2, 0, 0}, 0, 1, {2, 0, 0}},
        {"last of defaults only", {0, 0, 5}, 2, 5, {}},
        {"last that is itself the default", {3, 0}, 1, 0, {3}},
        {"negative", {1, 2}, -1, 0, {1, 2}},
        {"past the end", {1, 2}, 2, 0, {1, 2}},
    };
    for (const auto& c : cases) {
        ZELArray<long>* a = makeLongs(c.start, 0);
        EXPECT_EQ(c.removed, a->removeAtPosition(c.position)) << c.name;
        EXPECT_EQ(c.expected, elements(*a)) << c.name;
        expectDefaultTail(*a);
        delete a;
    }
}

// An array made of defaults only ends up empty, and the slots that were freed must hold the
// default again.
TEST(Array, RemoveInitValuesKeepsTheOtherElementsInOrder) {
    struct Case {
        std::initializer_list<long> start;
        std::vector<long> expected;
    } cases[] = {
        {{0, 1, 0, 0, 2}, {1, 2}},
        {{0, 0, 0}, {}},
        {{3, 4}, {3, 4}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        ZELArray<long>* a = makeLongs(c.start, 0);
        a->removeInitValues();
        EXPECT_EQ(c.expected, elements(*a));
        expectDefaultTail(*a);
        delete a;
    }
}

// Elements that own memory must be copied by assignment when the array grows
// and moves them; a bytewise copy shows up as a double free under the
// sanitizers, or as corrupted texts.
TEST(Array, ClassElementsSurviveGrowthInsertionAndRemoval) {
    const std::string def = "a default text long enough to live on the heap";
    ZELArray<std::string> a(def, 2);
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        std::string s = "element number " + std::to_string(i) + " with a heap buffer";
        a.addAsLast(s);
        expected.push_back(s);
    }
    a.addAtPosition(3, "inserted in the middle of the array, also on the heap");
    expected.insert(expected.begin() + 3, "inserted in the middle of the array, also on the heap");
    EXPECT_EQ(expected[10], a.removeAtPosition(10));
    expected.erase(expected.begin() + 10);
    // One insertion and one removal leave 40 elements, so position 60 opens a gap from 40 to 59
    // and the size becomes 61.
    a.addAtPosition(60, "far beyond the end, leaving a gap of default texts");

    ASSERT_EQ(61, a.size());
    for (long i = 0; i < static_cast<long>(expected.size()); ++i) EXPECT_EQ(expected[i], a[i]) << i;
    for (long i = static_cast<long>(expected.size()); i < 60; ++i) EXPECT_EQ(def, a[i]) << i;
    EXPECT_EQ(def, a[61]);
}

TEST(Array, SharedStringsKeepTheirTextsThroughGrowthAndRemoval) {
    ZELArray<ZELString> a(ZELString("none"), 2);
    ZELString shared("a text shared by many slots");
    for (int i = 0; i < 20; ++i) a.addAsLast(i % 2 == 0 ? shared : ZELString::fromInt(i));
    a.addAtPosition(25, shared);
    // Slot 22 lies in the gap of defaults from 20 to 24. It now holds a separately built string
    // with the same text, which removeInitValues must drop as well.
    a.replaceAtPosition(22, ZELString("none"));
    EXPECT_STREQ("3", a.removeAtPosition(3).c_str());
    a.removeInitValues();

    // Position 3 went, the gap of defaults went, the last insertion moved to 19.
    ASSERT_EQ(20, a.size());
    for (long i = 0; i < 20; ++i) {
        // Elements from 3 on moved down by one, so index 4 holds what was added as number 5, the
        // text "5", and index 5 holds number 6, the shared text.
        long original = i < 3 ? i : i + 1;
        std::string text = (i == 19 || original % 2 == 0) ? shared.c_str() : std::to_string(original);
        EXPECT_STREQ(text.c_str(), a[i].c_str()) << i;
    }
    EXPECT_STREQ("none", a[20].c_str());
    EXPECT_STREQ("a text shared by many slots", shared.c_str());
}

// With 8-byte doubles and a 64-bit long, even the smallest of these positions, 2 to the power 60,
// needs more than 2 to the power 63 bytes. The failure must come before the array is changed, so
// its one element survives both calls.
TEST(Array, InsertionAtAnUnaddressablePositionIsMemoryExhaustion) {
    for (long position : {LONG_MAX, LONG_MAX / 2, LONG_MAX / 8 + 1}) {
        ZELArray<double>* a = new ZELArray<double>(0.0, 2);
        a->addAsLast(1.0);
        EXPECT_THROW(a->addAtPosition(position, 2.0), std::bad_alloc) << position;
        EXPECT_THROW(a->replaceAtPosition(position, 2.0), std::bad_alloc) << position;
        EXPECT_EQ(1, a->size());
        EXPECT_EQ(1.0, a->get(0));
        delete a;
    }
}

TEST(ArrayText, NumericArraysAreWrittenOnOneLineAndReadBack) {
    std::ostringstream out;
    ZELArrayIO<double>::saveNumeric(out, nullptr);
    ZELArray<double> a(0.0, 2);
    a.addAsLast(1.5);
    a.addAsLast(2.0);
    ZELArrayIO<double>::saveNumeric(out, &a);
    ZELArray<double> empty(-0.5, 2);
    ZELArrayIO<double>::saveNumeric(out, &empty);
    // The line holds the count, the default and then the elements. A count of -1 stands for a null
    // array, which keeps it distinct from an empty one that still carries its default.
    EXPECT_EQ("-1\n2 0 1.5 2\n0 -0.5\n", out.str());

    std::istringstream in(out.str());
    EXPECT_EQ(nullptr, ZELArrayIO<double>::loadNumeric(in));
    ZELArray<double>* back = ZELArrayIO<double>::loadNumeric(in);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2, back->size());
    EXPECT_EQ(1.5, back->get(0));
    EXPECT_EQ(2.0, back->get(1));
    EXPECT_EQ(0.0, back->defaultValue);
    delete back;
    ZELArray<double>* none = ZELArrayIO<double>::loadNumeric(in);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, none->size());
    EXPECT_EQ(-0.5, none->defaultValue);
    delete none;
}

TEST(ArrayText, ReadingCountsTheElementsThatEqualTheDefault) {
    // Here 3 is the count, the first 3.5 the default, and 3.5 1 3.5 the elements. Elements equal
    // to the default count like others, even at the end.
    std::istringstream in("3 3.5 3.5 1 3.5");
    ZELArray<double>* a = ZELArrayIO<double>::loadNumeric(in);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(3, a->size());
    EXPECT_EQ(3, a->capacity);
    EXPECT_EQ(1.0, a->get(1));
    delete a;

    std::istringstream zero("0 3.5");
    ZELArray<double>* b = ZELArrayIO<double>::loadNumeric(zero);
    ASSERT_NE(nullptr, b);
    // A count of zero still gets the minimum capacity of 2.
    EXPECT_EQ(2, b->capacity);
    EXPECT_EQ(3.5, b->get(0));
    delete b;
}

// A stored count is checked against what the stream delivers: a short or
// corrupt text gives null, and a huge count allocates no more than the text
// holds (the sanitizer build aborts on an allocation of that size).
TEST(ArrayText, ShortOrCorruptTextGivesNull) {
    // "2" lacks its default, "2 0 1.5" delivers one of two elements, and "3 0 1 x 3" stops at a
    // word that is no number.
    const char* texts[] = {
        "",
        "abc",
        "2",
        "2 0 1.5",
        "3 0 1 x 3",
        "1000000000000000 0 1 2 3",
        "9223372036854775807 0 1",
    };
    for (const char* text : texts) {
        std::istringstream in(text);
        ZELArray<double>* a = ZELArrayIO<double>::loadNumeric(in);
        EXPECT_EQ(nullptr, a) << "'" << text << "'";
        delete a;
    }
}

}  // namespace zel_array_test
