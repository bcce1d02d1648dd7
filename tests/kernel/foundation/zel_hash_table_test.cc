/*
 * Checks that ZELHashTable gives each distinct key a dense index in order of arrival and that
 * neither growth nor copying changes it. convert adds a key or finds it, lookup only finds it, and
 * original leads back from index to text; numbers go in as their text. The slot layout is checked
 * through display, whose diagnostic text lists the filled slots in order.
 */
#include "kernel/foundation/zel_hash_table.h"

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zel_hash_table_test {

// display reports through the diagnostics, so the capture must be alive during the call. One
// message is expected for the whole table.
std::string displayed(const ZELHashTable& t) {
    ZELDiagnosticCapture shown;
    t.display();
    EXPECT_EQ(1, shown.count());
    return shown.text();
}

std::string key(int i) { return "key" + std::to_string(i); }

TEST(HashTable, KeysGetDenseIndexesInOrderOfFirstConversion) {
    ZELHashTable t;
    EXPECT_EQ(0, t.convert("red"));
    EXPECT_EQ(1, t.convert("green"));
    EXPECT_EQ(0, t.convert("red"));
    EXPECT_EQ(2, t.convert("Red"));
    EXPECT_EQ(3, t.size());
    EXPECT_EQ(3, t.num_items());

    EXPECT_EQ(1, t.lookup("green"));
    EXPECT_EQ(-1, t.lookup("blue"));
    EXPECT_EQ(-1, t.lookup(nullptr));
    EXPECT_EQ(-1, t.convert(nullptr));
    EXPECT_EQ(3, t.size());

    EXPECT_STREQ("green", t.original(1));
    EXPECT_STREQ("Red", t.originalSafe(2));
    EXPECT_EQ(nullptr, t.original(-1));
    EXPECT_EQ(nullptr, t.original(3));
    char* out = nullptr;
    t.originalValue(0, out);
    EXPECT_STREQ("red", out);
}

TEST(HashTable, SlotOrderFollowsThePositionalHashAndLinearProbing) {
    // The expected text fixes where the keys landed: "w" takes slot 8, "m" moves on to 9 and "h"
    // wraps to 0, which puts h first though its index is 2.
    struct Case {
        const char* name;
        long size;
        std::vector<std::string> keys;
        const char* display;
    } cases[] = {
        // "w" "m" "h" all hash to slot 8; probing wraps to slot 0, then 1.
        {"collisions wrap around", 10, {"w", "m", "h", "d", "a"},
         "5 items. \n(h -> 2)\t(d -> 3)\t(a -> 4)\t(w -> 0)\t(m -> 1)\t\n"},
        // Bytes count as signed: 0xE9 weighs -23, so the key lands in slot 0.
        {"bytes above 127 are signed", 10, {"a", "\xe9"}, "2 items. \n(\xe9 -> 1)\t(a -> 0)\t\n"},
        // From the tenth byte on the weights wrap in 32 bits: slots 682 and 66.
        {"weights wrap in 32 bits", 1000, {"abcdefghijkl", "abcdefghijkm"},
         "2 items. \n(abcdefghijkm -> 1)\t(abcdefghijkl -> 0)\t\n"},
    };
    for (const auto& c : cases) {
        ZELHashTable t(c.size, 0.6);
        for (const auto& k : c.keys) t.convert(k.c_str());
        EXPECT_EQ(c.display, displayed(t)) << c.name;
    }
}

TEST(HashTable, DoublesBeforeTheEighthKeyOfTenSlotsAndKeepsIndexes) {
    ZELHashTable t;
    for (int i = 0; i < 7; ++i) t.convert(("k" + std::to_string(i)).c_str());
    EXPECT_EQ("7 items. \n(k6 -> 6)\t(k0 -> 0)\t(k1 -> 1)\t(k2 -> 2)\t(k3 -> 3)\t(k4 -> 4)\t(k5 -> 5)\t\n",
              displayed(t));
    // The table holds seven keys in ten slots and doubles before taking this one. Rehashing moves
    // the keys, so k5 now leads instead of k6, but the indexes stay as they were.
    EXPECT_EQ(7, t.convert("k7"));
    EXPECT_EQ("8 items. \n(k5 -> 5)\t(k7 -> 7)\t(k6 -> 6)\t(k0 -> 0)\t(k1 -> 1)\t(k2 -> 2)\t(k3 -> 3)\t(k4 -> 4)\t\n",
              displayed(t));

    for (int i = 8; i < 1000; ++i) ASSERT_EQ(i, t.convert(key(i).c_str()));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(i, t.lookup(("k" + std::to_string(i)).c_str()));
    for (int i = 8; i < 1000; ++i) {
        ASSERT_EQ(i, t.lookup(key(i).c_str()));
        ASSERT_EQ(key(i), t.original(i));
    }
}

// However small the table and whatever its load factor, one slot stays empty:
// lookups of absent keys end, and every key keeps its index.
TEST(HashTable, TinyTablesAndHighLoadFactorsNeverFillUp) {
    struct Case { long size; double loadFactor; } cases[] = {
        {0, 0.6}, {1, 0.6}, {2, 0.6}, {-5, 0.6}, {1, 1.0}, {2, 1.0}, {3, 5.0}, {10, 100.0},
    };
    for (const auto& c : cases) {
        ZELHashTable t(c.size, c.loadFactor);
        EXPECT_EQ(-1, t.lookup("absent")) << c.size << "/" << c.loadFactor;
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(i, t.convert(key(i).c_str())) << c.size << "/" << c.loadFactor;
            // A probe for an absent key ends at an empty slot, so a full table would make this
            // call loop forever.
            ASSERT_EQ(-1, t.lookup("absent")) << c.size << "/" << c.loadFactor << " after " << i;
        }
        for (int i = 0; i < 50; ++i) ASSERT_EQ(i, t.lookup(key(i).c_str()));
    }
}

TEST(HashTable, NumbersAreKeysThroughTheirText) {
    ZELHashTable t;
    EXPECT_EQ(0, t.convert(7));
    EXPECT_EQ(0, t.convert("7"));
    EXPECT_EQ(0, t.lookup(7L));
    EXPECT_EQ(1, t.convert(-12345678901L));
    EXPECT_STREQ("-12345678901", t.original(1));

    // A double is keyed with 15 decimals, so 2.0 and the text "2" are different keys, whereas the
    // integer 7 and "7" are one.
    EXPECT_EQ(2, t.convert(2.0));
    EXPECT_STREQ("2.000000000000000", t.original(2));
    EXPECT_EQ(-1, t.lookup("2"));
    EXPECT_EQ(2, t.lookup(2.0));
    EXPECT_EQ(-1, t.lookup(2.5));
    EXPECT_EQ(3, t.convert(1.5));
    EXPECT_STREQ("1.500000000000000", t.original(3));
}

// The text of a double key is printf's "%.15f" in the C convention, including
// very large, tiny, negative and non-finite values.
TEST(HashTable, DoubleKeysMatchFifteenDecimalsInTheCConvention) {
    std::vector<double> values = {0.0, -0.0, 0.1, -0.25, 1e-20, 123456.789, 1e20, -1.7976931348623157e308,
                                  1.0 / 3.0, 5e-16, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int i = 0; i < 200; ++i) values.push_back(spread(random));

    ZELHashTable t(100, 0.6);
    // Equal text means equal key: 1e-20 prints as zero and shares the index of 0.0, while -0.0
    // keeps its sign and gets its own. NaN can be found again because texts are compared, not
    // numbers.
    for (double v : values) {
        // The most negative double needs 326 characters: a sign, 309 digits, a point and 15
        // decimals.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.15f", v);
        long index = t.convert(v);
        ASSERT_STREQ(expected, t.original(index)) << v;
        // Fields key their numeric values by the same text.
        if (std::isfinite(v)) {
            ASSERT_STREQ(expected, ZELString::fromRealCDecimal(v, 15).c_str()) << v;
        }
        ASSERT_EQ(index, t.lookup(expected));
    }
}

TEST(HashTable, OriginalValueReadsTheKeyAsANumber) {
    ZELHashTable t;
    t.convert(2.5);
    t.convert("12abc");
    t.convert("abc");
    t.convert(" -3e2");
    struct Case { long index; double value; } cases[] = {
        {0, 2.5}, {1, 12.0}, {2, 0.0}, {3, -300.0}, {4, 0.0}, {-1, 0.0},
    };
    for (const auto& c : cases) {
        // The start value shows that out is written even when there is nothing to read: a key
        // without a leading number and an index outside the table both give 0.
        double out = 99.0;
        t.originalValue(c.index, out);
        EXPECT_EQ(c.value, out) << c.index;
    }
}

TEST(HashTable, GenMapListsNewCopiesOfTheKeysByIndex) {
    ZELHashTable t;
    t.convert("x");
    t.convert("y");
    char** map = t.gen_map();
    EXPECT_STREQ("x", map[0]);
    EXPECT_STREQ("y", map[1]);
    EXPECT_EQ(nullptr, map[2]);
    EXPECT_NE(t.original(0), map[0]);
    // The caller owns the array and each string in it; the null entry after the last key ends the
    // loop.
    for (char** p = map; *p != nullptr; ++p) delete[] *p;
    delete[] map;

    ZELHashTable empty;
    char** none = empty.gen_map();
    EXPECT_EQ(nullptr, none[0]);
    delete[] none;
}

TEST(HashTable, CopyIsDeepAndIndependent) {
    // On the heap so that it can be deleted while the copy lives on; shared key storage would then
    // be gone.
    auto* t = new ZELHashTable(10, 0.6);
    for (const char* k : {"w", "m", "h", "d", "a"}) t->convert(k);
    ZELHashTable copy(*t);
    EXPECT_EQ(displayed(*t), displayed(copy));
    EXPECT_NE(t->original(0), copy.original(0));
    delete t;

    EXPECT_EQ(5, copy.convert("new"));
    EXPECT_STREQ("h", copy.original(2));
    // With these the copy holds 36 keys and must grow past its ten slots after the source is gone.
    for (int i = 0; i < 30; ++i) copy.convert(key(i).c_str());
    EXPECT_EQ(4, copy.lookup("a"));
    EXPECT_STREQ("m", copy.original(1));
}

}  // namespace zel_hash_table_test
