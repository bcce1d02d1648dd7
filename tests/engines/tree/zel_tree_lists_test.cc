// Attribute lists, their cursor, the entry pool and the two sorts.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_lists.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace {

class TreeListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSpace = treeSettings().spaceDirectory;
        treeSettings().spaceDirectory = scratch.path();
        entryPool().releaseAll();
        base = memoryInUse();
    }
    void TearDown() override {
        entryPool().releaseAll();
        EXPECT_EQ(base, memoryInUse());
        EXPECT_TRUE(scratch.entries().empty()) << "temporary files are left";
        treeSettings().spaceDirectory = savedSpace;
    }

    std::vector<AttributeListEntry> scan(AttributeList& list) {
        std::vector<AttributeListEntry> out;
        AttributeListCursor cursor(list);
        while (const AttributeListEntry* e = cursor.next()) out.push_back(*e);
        return out;
    }

    ScratchDir scratch;
    MemorySettingsGuard memory;
    std::string savedSpace;
    int64_t base = 0;
};

// Values 0..n-1 in a scrambled order (a multiplicative permutation).
std::vector<float> scrambled(int n, int factor) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i) values.push_back(static_cast<float>((i * factor) % n));
    return values;
}

TEST_F(TreeListsTest, InMemorySortOrdersShortAndPartitionedRanges) {
    // 10 entries take the insertion sort alone, 11 one partition step; both
    // keep every entry with its record id and target.
    for (int n : {1, 2, 10, 11, 57}) {
        AttributeList list(n, 0, false);
        std::vector<float> values = scrambled(n, 7);
        for (int i = 0; i < n; ++i) list.append(AttributeListEntry{values[i], i, values[i] * 2.0f});
        list.sort();
        ASSERT_EQ(n, list.length());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(static_cast<float>(i), list.at(i).value) << n;
            EXPECT_EQ(list.at(i).value * 2.0f, list.at(i).target) << n;
            EXPECT_EQ(values[list.at(i).recordId], list.at(i).value) << n;
        }
    }
}

TEST_F(TreeListsTest, ExternalSortMergesRunsLikeTheInMemorySort) {
    // Several runs: the budget leaves room for a chunk of 1200 entries, so
    // 3000 entries make three runs; the relaxed hard limit lets the runs'
    // path buffers (4000 bytes each) be counted while the chunk is held, and
    // the merge buffers get what is left once the chunk is returned. Values
    // above 2^31 sort like any other.
    const int n = 3000;
    std::vector<AttributeListEntry> entries;
    for (int i = 0; i < n; ++i) {
        float value = static_cast<float>((i * 1237) % n);
        if (i % 100 == 0) value = 3.0e9f + static_cast<float>(i) * 1.0e7f;
        if (i % 100 == 1) value = -5.0e9f;
        entries.push_back(AttributeListEntry{value, i, static_cast<float>(i % 3)});
    }
    AttributeList memoryList(n, 1, false);
    for (const auto& e : entries) memoryList.append(e);
    memoryList.sort();
    std::vector<float> expected;
    for (int i = 0; i < n; ++i) expected.push_back(memoryList.at(i).value);

    auto disk = std::make_unique<AttributeList>(n, 1, true);
    const std::string firstFile = disk->path();
    for (const auto& e : entries) disk->append(e);
    treeSettings().memory.memoryLimit = memoryInUse() + 14400;
    treeSettings().memory.relaxation = 4.0f;
    disk->sort();
    treeSettings().memory.memoryLimit = 67108864;
    EXPECT_EQ(3, lastExternalSortRuns());
    EXPECT_NE(firstFile, disk->path());
    std::vector<AttributeListEntry> sorted = scan(*disk);
    ASSERT_EQ(static_cast<size_t>(n), sorted.size());
    std::vector<float> values;
    for (const auto& e : sorted) {
        values.push_back(e.value);
        EXPECT_EQ(entries[e.recordId].value, e.value);
        EXPECT_EQ(entries[e.recordId].target, e.target);
    }
    EXPECT_EQ(expected, values);
    EXPECT_GT(values.back(), 2147483648.0f);
}

TEST_F(TreeListsTest, FileThatFitsOneChunkIsWrittenBackWithoutMerge) {
    AttributeList disk(20, 0, true);
    std::vector<float> values = scrambled(20, 3);
    for (int i = 0; i < 20; ++i) disk.append(values[i], i);
    disk.sort();
    EXPECT_EQ(1, lastExternalSortRuns());
    std::vector<AttributeListEntry> sorted = scan(disk);
    ASSERT_EQ(20u, sorted.size());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<float>(i), sorted[i].value);
}

TEST_F(TreeListsTest, ExhaustedBudgetStopsTheSortWith8505) {
    AttributeList disk(20, 0, true);
    for (int i = 0; i < 20; ++i) disk.append(static_cast<float>(20 - i), i);
    treeSettings().memory.memoryLimit = memoryInUse();
    EXPECT_EQ(-2, stopStatusOf([&] { disk.sort(); }));
    EXPECT_EQ(8505, ZELMsg::getLastMessageNumber());
}

TEST_F(TreeListsTest, PoolTakesWholeExtentsOrTheirFrontAndMergesNeighbours) {
    EntryPool pool;
    AttributeListEntry* block = pool.allocate(30);
    EXPECT_EQ(1, pool.blockCount());
    pool.release(10, block);
    pool.release(10, block + 20);
    EXPECT_EQ(2, pool.freeExtentCount());
    // Equal to an extent: taken whole.
    EXPECT_EQ(block + 20, pool.allocate(10));
    EXPECT_EQ(1, pool.freeExtentCount());
    // Smaller: the front of the extent.
    AttributeListEntry* front = pool.allocate(4);
    EXPECT_EQ(block, front);
    EXPECT_EQ(6, pool.freeEntries());
    // Two adjacent runs released one after the other become one extent.
    pool.release(4, front);
    EXPECT_EQ(1, pool.freeExtentCount());
    EXPECT_EQ(10, pool.freeEntries());
    pool.release(10, block + 20);
    pool.release(10, block + 10);
    EXPECT_EQ(1, pool.freeExtentCount());
    EXPECT_EQ(30, pool.freeEntries());
    EXPECT_EQ(block, pool.allocate(30));
    EXPECT_EQ(1, pool.blockCount());
    EXPECT_EQ(0, pool.freeExtentCount());
    // A block that lends entries is kept by releaseAll.
    pool.releaseAll();
    EXPECT_EQ(1, pool.blockCount());
    pool.release(30, block);
    pool.releaseAll();
    EXPECT_EQ(0, pool.blockCount());
}

TEST_F(TreeListsTest, CursorRemovalShrinksTheListAndReturnsTheTail) {
    EntryPool& pool = entryPool();
    AttributeList list(8, 0, false);
    for (int i = 0; i < 8; ++i) list.append(static_cast<float>(i));
    const int64_t freeBefore = pool.freeEntries();
    {
        AttributeListCursor none(list);
        while (none.next() != nullptr) {
        }
    }
    EXPECT_EQ(8, list.length());
    {
        AttributeListCursor odd(list);
        while (const AttributeListEntry* e = odd.next())
            if (static_cast<int>(e->value) % 2 == 1) odd.remove();
    }
    ASSERT_EQ(4, list.length());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<float>(2 * i), list.at(i).value);
    EXPECT_EQ(freeBefore + 4, pool.freeEntries());
    {
        AttributeListCursor all(list);
        while (all.next() != nullptr) all.remove();
    }
    EXPECT_EQ(0, list.length());
    EXPECT_EQ(0, list.capacity());
    EXPECT_EQ(freeBefore + 8, pool.freeEntries());
}

TEST_F(TreeListsTest, TruncateSeekAndGrowthOnDiskAndInMemory) {
    for (bool disk : {false, true}) {
        AttributeList list(2, 3, disk);
        for (int i = 0; i < 25; ++i) list.append(AttributeListEntry{static_cast<float>(i), i, 1.0f});
        EXPECT_EQ(25, list.length());
        EXPECT_EQ(5, list.truncate(5));
        list.append(AttributeListEntry{99.0f, 99, 2.0f});
        std::vector<AttributeListEntry> all = scan(list);
        ASSERT_EQ(21u, all.size()) << disk;
        EXPECT_EQ(99.0f, all.back().value);
        AttributeListCursor cursor(list);
        EXPECT_TRUE(cursor.seek(10));
        ASSERT_NE(nullptr, cursor.next());
        EXPECT_FALSE(cursor.seek(22));
        EXPECT_EQ(21, list.truncate(-1));
        EXPECT_EQ(0, list.length());
    }
}

TEST_F(TreeListsTest, AppendAfterAPartialScanOnDiskGoesToTheEnd) {
    // The file stands inside the list after the scan; the append must not
    // overwrite the entry there, and a later scan reads every entry.
    AttributeList disk(4, 0, true);
    for (int i = 0; i < 5; ++i) disk.append(static_cast<float>(i), i);
    {
        AttributeListCursor cursor(disk);
        cursor.next();
        cursor.next();
    }
    disk.append(5.0f, 5);
    AttributeListCursor middle(disk);
    ASSERT_TRUE(middle.seek(3));
    ASSERT_NE(nullptr, middle.next());
    disk.append(6.0f, 6);
    std::vector<AttributeListEntry> all = scan(disk);
    ASSERT_EQ(7u, all.size());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<float>(i), all[i].value);
}

TEST_F(TreeListsTest, InsertIntoAListOnDiskIsRefused) {
    AttributeList disk(2, 4, true);
    EXPECT_EQ(-2, stopStatusOf([&] { disk.insert(AttributeListEntry{}, 0); }));
    EXPECT_EQ(8515, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("4", ZELMsg::getLastMessageArg1().c_str());
}

}  // namespace
