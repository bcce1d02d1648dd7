// Discrete statistics: stored values and their checks, counting, mode, the
// cached sum of frequencies, copies and the listing.
#include "kernel/data/zel_discrete_statistics.h"

#include <climits>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_discrete_statistics_test {

// The counts plus the out-of-range count may not exceed the total: 3+0+5+1 is 9, so totals of 10
// and 9 pass and 8 fails. The rest of a larger total is missing values. Message 2110 comes first
// and only with a name; then 2051 reports a negative count, 2082 a negative out-of-range count and
// 2083 too large a sum. A sum that wrapped around would turn negative and wrongly pass.
TEST(DiscreteStatistics, StoredValuesAreCheckedAgainstTheTotal) {
    struct Case {
        std::vector<long> frequencies;
        long outOfRange;
        long total;
        const char* name;
        short status;
        std::vector<long> messages;
    } cases[] = {
        {{3, 0, 5}, 1, 10, "f", 0, {}},
        {{3, 0, 5}, 1, 9, "f", 0, {}},
        {{3, 0, 5}, 1, 8, "f", -2, {2110, 2083}},        // 9 counted, total 8
        {{3, -1, 5}, 0, 10, "f", -2, {2110, 2051}},
        {{3, 0, 5}, -1, 10, "f", -2, {2110, 2082}},
        {{3, 0, 5}, 1, 8, nullptr, -2, {2083}},          // no name: no 2110
        {{}, 0, 0, "f", 0, {}},
        // Counts whose sum does not fit a long exceed every total.
        {{LONG_MAX, 1}, 0, LONG_MAX, "f", -2, {2110, 2083}},
        {{LONG_MAX}, 1, LONG_MAX, "f", -2, {2110, 2083}},
    };
    for (const auto& c : cases) {
        MessageLog log;
        ZELArray<long> frequencies(0, 2);
        for (long f : c.frequencies) frequencies.addAsLast(f);
        // Neither 0 nor -2, so the constructor must set it.
        short status = 99;
        ZELDiscreteStatistics s(status, &frequencies, c.outOfRange, c.total, c.name);
        EXPECT_EQ(c.status, status) << c.total;
        EXPECT_EQ(c.messages, log.numbers()) << c.total;
        EXPECT_EQ(1, s.complete);
        ASSERT_NE(nullptr, s.frequencies);
        if (c.status == 0) {
            EXPECT_EQ(c.frequencies, toVector(s.frequencies));
            EXPECT_EQ(c.total, s.totalFrequency);
        } else {
            // Refused values leave an empty array, not a null one, so the object can still be
            // used.
            EXPECT_EQ(0, s.frequencies->size());
        }
    }
}

// The mode is an index, 2 for the count 5. Only counts above zero are values, which gives 2, and
// the sum of 8 leaves out the out-of-range 1. Of equal counts the lowest index wins, and without
// counts the mode is -1.
TEST(DiscreteStatistics, ModeValuesAndSumOfStoredFrequencies) {
    std::unique_ptr<ZELArray<long>> f(makeArray<long>({3, 0, 5}));
    short status = 0;
    ZELDiscreteStatistics s(status, f.get(), 1, 10, "f");
    EXPECT_EQ(2, s.getMode());
    EXPECT_EQ(2, s.getNumberOfValues());
    EXPECT_EQ(8, s.getSumOfFrequencies());

    std::unique_ptr<ZELArray<long>> ties(makeArray<long>({4, 4}));
    ZELDiscreteStatistics t(status, ties.get(), 0, 8, nullptr);
    EXPECT_EQ(0, t.getMode());
    EXPECT_EQ(-1, ZELDiscreteStatistics().getMode());
}

TEST(DiscreteStatistics, UpdateCountsValidValuesByIndexAndMissingOnlyInTheTotal) {
    ZELDiscreteStatistics s;
    s.update(-1, 1, 2);   // valid, outside the range
    EXPECT_EQ(2, s.totalFrequency);
    EXPECT_EQ(2, s.outOfRangeFrequency);
    EXPECT_EQ(0, s.frequencies->size());
    s.update(-2, 0, 3);   // missing
    EXPECT_EQ(5, s.totalFrequency);
    EXPECT_EQ(2, s.outOfRangeFrequency);
    s.update(4, 1, 1);    // the array grows with zeros
    EXPECT_EQ((std::vector<long>{0, 0, 0, 0, 1}), toVector(s.frequencies));
    // Removing takes back the count and the total, 2+3+1-1 = 5, but the array keeps its length.
    s.updateRemove(4, 1, 1);
    EXPECT_EQ(0, s.frequencies->get(4));
    EXPECT_EQ(5, s.totalFrequency);
}

// The sum is kept only once complete is set; -1 marks it as not computed. Later changes must
// adjust or drop the kept value, or 3 would be returned where 7 is due.
TEST(DiscreteStatistics, CachedSumFollowsEveryChangeOfTheCounts) {
    ZELDiscreteStatistics s;
    s.update(0, 1, 3);
    EXPECT_EQ(3, s.getSumOfFrequencies());
    EXPECT_EQ(-1, s.sumOfFrequencies);   // not cached before completion
    s.complete = 1;
    EXPECT_EQ(3, s.getSumOfFrequencies());
    EXPECT_EQ(3, s.sumOfFrequencies);
    s.update(1, 1, 4);
    EXPECT_EQ(7, s.getSumOfFrequencies());
    s.updateRemove(0, 1, 1);
    EXPECT_EQ(6, s.getSumOfFrequencies());
    s.resetAll();
    EXPECT_EQ(0, s.getSumOfFrequencies());
    EXPECT_EQ(0, s.complete);
}

// Cleared slots matter because the array grows over them again: with the old counts 1 to 9 left in
// place, the last update would give a sum of 46 instead of 1.
TEST(DiscreteStatistics, ResetAllKeepsTheCapacityAndClearsEverySlot) {
    ZELDiscreteStatistics s;
    for (long i = 0; i < 9; i++) s.update(i, 1, i + 1);
    long capacity = s.frequencies->capacity;
    s.resetAll();
    EXPECT_EQ(capacity, s.frequencies->capacity);
    EXPECT_EQ(0, s.frequencies->size());
    // Reads the slot directly, since it now lies beyond the array's size.
    EXPECT_EQ(0, s.frequencies->items[8]);
    EXPECT_EQ(0, s.totalFrequency);
    s.update(8, 1, 1);
    EXPECT_EQ(1, s.getSumOfFrequencies());
}

// The later update of s must not show in either copy. Assignment replaces the old contents, so the
// count at index 5 is gone and the total is 2, not 3.
TEST(DiscreteStatistics, CopiesOwnTheirFrequencies) {
    ZELDiscreteStatistics s;
    s.update(1, 1, 2);
    ZELDiscreteStatistics copy(s);
    ZELDiscreteStatistics assigned;
    assigned.update(5, 1, 1);
    assigned = s;
    s.update(1, 1, 5);
    EXPECT_EQ(2, copy.frequencies->get(1));
    EXPECT_EQ(2, assigned.frequencies->get(1));
    EXPECT_EQ(0, assigned.frequencies->get(5));
    EXPECT_EQ(2, assigned.totalFrequency);
}

// Indexes with a count of zero are listed too, and the text must match to the blank.
TEST(DiscreteStatistics, ListingShowsTotalsAndEveryIndex) {
    std::unique_ptr<ZELArray<long>> f(makeArray<long>({3, 0, 5}));
    short status = 0;
    ZELDiscreteStatistics s(status, f.get(), 1, 10, nullptr);
    std::ostringstream out;
    out << s;
    EXPECT_EQ(
        "Total frequency:    10\n"
        "Sum of frequencies: 8\n"
        "Complete:           1\n"
        "Out of range freq.: 1\n"
        "Most frequent index:2\n"
        "0: 3\n"
        "1: 0\n"
        "2: 5\n",
        out.str());
}

}  // namespace zel_discrete_statistics_test
