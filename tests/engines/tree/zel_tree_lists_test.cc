// Attribute lists, their cursor, the entry pool and the two sorts.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_lists.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_tree_lists_test {

// Every test runs inside a balance check: the memory account must end where it began and the
// scratch directory must end empty. Lists and cursors therefore have to be locals of the test
// body, so that they are gone before TearDown looks.
class TreeListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSpace = treeSettings().spaceDirectory;
        treeSettings().spaceDirectory = scratch.path();
        // Idle blocks kept from earlier work go first. Counted into base, they would be freed by
        // the releaseAll in TearDown and the account would end below base.
        entryPool().releaseAll();
        base = memoryInUse();
    }
    void TearDown() override {
        // releaseAll keeps a block that still lends entries, so a list that failed to return its
        // entries shows up as a difference in the next check.
        entryPool().releaseAll();
        EXPECT_EQ(base, memoryInUse());
        EXPECT_TRUE(scratch.entries().empty()) << "temporary files are left";
        treeSettings().spaceDirectory = savedSpace;
    }

    std::vector<AttributeListEntry> scan(AttributeList& list) {
        // The entries are copied, so the result can still be compared after the list has been
        // appended to, truncated or destroyed. The cursor removes nothing, which leaves the list
        // unchanged by the scan.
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
    // The factor must share no divisor with n, or values repeat and others are absent. With n = 10
    // and factor 7 the order is 0, 7, 4, 1, 8, 5, 2, 9, 6, 3, so after sorting the value at
    // position i has to be i.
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
        // The target is twice the value and the record id is the original position. A sort that
        // moved only part of an entry would break one of these two ties, which the loop below
        // checks separately.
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
        // 1237 and 3000 share no divisor, so these values are distinct before the next two lines
        // replace some of them.
        float value = static_cast<float>((i * 1237) % n);
        if (i % 100 == 0) value = 3.0e9f + static_cast<float>(i) * 1.0e7f;
        // Thirty entries get the same value, so the merge also meets ties, both within a run and
        // between runs.
        if (i % 100 == 1) value = -5.0e9f;
        entries.push_back(AttributeListEntry{value, i, static_cast<float>(i % 3)});
    }
    AttributeList memoryList(n, 1, false);
    for (const auto& e : entries) memoryList.append(e);
    memoryList.sort();
    std::vector<float> expected;
    // Only the values are kept for the comparison. The two sorts may order the thirty equal
    // entries differently, so whole entries could not be compared by position.
    for (int i = 0; i < n; ++i) expected.push_back(memoryList.at(i).value);

    auto disk = std::make_unique<AttributeList>(n, 1, true);
    const std::string firstFile = disk->path();
    for (const auto& e : entries) disk->append(e);
    // An entry takes 12 bytes, so 14400 bytes hold 1200 entries; 3000 entries fill that twice and
    // leave 600 for the third run. The limit is set after both lists exist, because their own
    // charges are then already part of memoryInUse().
    treeSettings().memory.memoryLimit = memoryInUse() + 14400;
    treeSettings().memory.relaxation = 4.0f;
    disk->sort();
    // The ordinary limit of 64 MiB returns before the scan, so that reading the result does not
    // depend on the tight budget.
    treeSettings().memory.memoryLimit = 67108864;
    EXPECT_EQ(3, lastExternalSortRuns());
    // The merge ends in a new file that the list takes over, so a path read before the sort must
    // not be used afterwards.
    EXPECT_NE(firstFile, disk->path());
    std::vector<AttributeListEntry> sorted = scan(*disk);
    ASSERT_EQ(static_cast<size_t>(n), sorted.size());
    std::vector<float> values;
    for (const auto& e : sorted) {
        values.push_back(e.value);
        // The record id leads back to the entry as it was appended. This shows that value, id and
        // target stayed together through the runs and the merge, whatever the order among ties.
        EXPECT_EQ(entries[e.recordId].value, e.value);
        EXPECT_EQ(entries[e.recordId].target, e.target);
    }
    EXPECT_EQ(expected, values);
    EXPECT_GT(values.back(), 2147483648.0f);
}

TEST_F(TreeListsTest, FileThatFitsOneChunkIsWrittenBackWithoutMerge) {
    AttributeList disk(20, 0, true);
    // 3 and 20 share no divisor, so the values are 0 to 19 once each and position i must hold i
    // after the sort.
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
    // Set after the list was filled, so the list itself is paid for and the sort finds nothing
    // left below the limit for its chunk. The fixture then also checks that the stopped sort left
    // no charge and no temporary file behind.
    treeSettings().memory.memoryLimit = memoryInUse();
    EXPECT_EQ(-2, stopStatusOf([&] { disk.sort(); }));
    EXPECT_EQ(8505, ZELMsg::getLastMessageNumber());
}

TEST_F(TreeListsTest, PoolTakesWholeExtentsOrTheirFrontAndMergesNeighbours) {
    // A pool of its own, not the shared one, so the counts below depend on nothing but the calls
    // in this test.
    EntryPool pool;
    AttributeListEntry* block = pool.allocate(30);
    EXPECT_EQ(1, pool.blockCount());
    pool.release(10, block);
    // The middle ten entries stay lent and keep the two released runs apart, hence two extents and
    // not one.
    pool.release(10, block + 20);
    EXPECT_EQ(2, pool.freeExtentCount());
    // Equal to an extent: taken whole.
    EXPECT_EQ(block + 20, pool.allocate(10));
    EXPECT_EQ(1, pool.freeExtentCount());
    // Smaller: the front of the extent.
    AttributeListEntry* front = pool.allocate(4);
    EXPECT_EQ(block, front);
    // The extent had ten entries and lent its first four, so six remain, starting at block + 4.
    EXPECT_EQ(6, pool.freeEntries());
    // Two adjacent runs released one after the other become one extent.
    pool.release(4, front);
    EXPECT_EQ(1, pool.freeExtentCount());
    EXPECT_EQ(10, pool.freeEntries());
    pool.release(10, block + 20);
    // This run closes the gap between entries 0 to 9 and 20 to 29. It has to join the neighbour on
    // both sides; joining one alone would leave two extents.
    pool.release(10, block + 10);
    EXPECT_EQ(1, pool.freeExtentCount());
    EXPECT_EQ(30, pool.freeEntries());
    // Getting the original address back for the full size proves that the joined extent really
    // covers the block from its start, and that no second block was needed.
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
    // Read after the list has taken its eight entries, so any later increase comes from the list
    // giving slots back.
    const int64_t freeBefore = pool.freeEntries();
    {
        // A complete scan without a removal must give nothing back. The inner scopes end each
        // cursor before the list is examined.
        AttributeListCursor none(list);
        while (none.next() != nullptr) {
        }
    }
    EXPECT_EQ(8, list.length());
    {
        // Values 1, 3, 5 and 7 go while 0, 2, 4 and 6 move down to positions 0 to 3. The four
        // slots freed at the tail return to the pool, so the capacity shrinks along with the
        // length.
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
    // With nothing kept, the list holds no entries of the pool at all; the four slots returned
    // before and these four make eight.
    EXPECT_EQ(0, list.capacity());
    EXPECT_EQ(freeBefore + 8, pool.freeEntries());
}

TEST_F(TreeListsTest, TruncateSeekAndGrowthOnDiskAndInMemory) {
    for (bool disk : {false, true}) {
        // Room for two entries and 25 appends, so both kinds of list have to grow on the way.
        AttributeList list(2, 3, disk);
        for (int i = 0; i < 25; ++i) list.append(AttributeListEntry{static_cast<float>(i), i, 1.0f});
        EXPECT_EQ(25, list.length());
        // truncate returns how many entries it dropped: 25 less 5 leaves 20, and the append below
        // makes 21.
        EXPECT_EQ(5, list.truncate(5));
        list.append(AttributeListEntry{99.0f, 99, 2.0f});
        std::vector<AttributeListEntry> all = scan(list);
        ASSERT_EQ(21u, all.size()) << disk;
        EXPECT_EQ(99.0f, all.back().value);
        AttributeListCursor cursor(list);
        EXPECT_TRUE(cursor.seek(10));
        ASSERT_NE(nullptr, cursor.next());
        // The list has 21 entries, so a position of 22 is refused, while 10 above was accepted.
        EXPECT_FALSE(cursor.seek(22));
        // A count of -1 drops everything, and the return value is the full former length.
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
    // This cursor is still alive during the next append, unlike the one above. It has read entry
    // 3, so the file stands before entry 4, and the new entry must nevertheless land behind entry
    // 5.
    AttributeListCursor middle(disk);
    ASSERT_TRUE(middle.seek(3));
    ASSERT_NE(nullptr, middle.next());
    disk.append(6.0f, 6);
    std::vector<AttributeListEntry> all = scan(disk);
    ASSERT_EQ(7u, all.size());
    // Each value equals its position, so an overwritten, lost or misplaced entry shows at once.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<float>(i), all[i].value);
}

TEST_F(TreeListsTest, InsertIntoAListOnDiskIsRefused) {
    AttributeList disk(2, 4, true);
    EXPECT_EQ(-2, stopStatusOf([&] { disk.insert(AttributeListEntry{}, 0); }));
    EXPECT_EQ(8515, ZELMsg::getLastMessageNumber());
    // The first message argument is the attribute number that the list was created with, here 4.
    EXPECT_STREQ("4", ZELMsg::getLastMessageArg1().c_str());
}

TEST_F(TreeListsTest, RemovalOnDiskCompactsThroughASecondFileLikeInMemory) {
    // The same removals in memory and on disk give the same list; on disk the
    // kept entries end in a new file and the first one is gone.
    struct Case {
        const char* name;
        bool (*removes)(float value);
    };
    const Case cases[] = {
        {"none", [](float) { return false; }},
        {"odd", [](float v) { return static_cast<int>(v) % 2 == 1; }},
        {"first and last", [](float v) { return v == 0.0f || v == 9.0f; }},
        {"all", [](float) { return true; }},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<AttributeListEntry>> results;
        for (bool disk : {false, true}) {
            AttributeList list(10, 2, disk);
            // Record ids start at 100 and targets are half the value, so the three fields differ
            // for nearly all entries and a compaction that mixed them up would be noticed.
            for (int i = 0; i < 10; ++i) list.append(AttributeListEntry{static_cast<float>(i), 100 + i, 0.5f * i});
            // The path has to be read before the scan, since a completed removal on disk changes
            // it.
            const std::string firstPath = list.path();
            {
                AttributeListCursor cursor(list);
                while (const AttributeListEntry* e = cursor.next())
                    if (c.removes(e->value)) cursor.remove();
            }
            std::vector<AttributeListEntry> kept = scan(list);
            EXPECT_EQ(static_cast<int>(kept.size()), list.length()) << c.name;
            if (disk) {
                // After the cursor has gone, one file remains in the scratch directory, whichever
                // entries were removed.
                EXPECT_EQ(1u, scratch.entries().size()) << c.name;
                EXPECT_TRUE(std::filesystem::exists(list.path())) << c.name;
                // The file is replaced when something was removed. For the case without removals
                // nothing is claimed about the path.
                if (list.length() < 10) {
                    EXPECT_FALSE(std::filesystem::exists(firstPath)) << c.name;
                }
                // Appends go after the kept entries.
                list.append(AttributeListEntry{42.0f, 7, 1.0f});
                EXPECT_EQ(42.0f, scan(list).back().value) << c.name;
            }
            // kept was read before 42 was appended to the list on disk, so both results describe
            // the removals alone.
            results.push_back(kept);
        }
        ASSERT_EQ(results[0].size(), results[1].size()) << c.name;
        for (size_t i = 0; i < results[0].size(); ++i) {
            EXPECT_EQ(results[0][i].value, results[1][i].value) << c.name;
            EXPECT_EQ(results[0][i].recordId, results[1][i].recordId) << c.name;
            EXPECT_EQ(results[0][i].target, results[1][i].target) << c.name;
        }
    }
}

TEST_F(TreeListsTest, ScanOnDiskLeftBeforeItsEndKeepsEveryEntry) {
    // A cursor that removed entries but went (or was moved) before the end
    // leaves the list as it was and no second file.
    AttributeList list(6, 0, true);
    for (int i = 0; i < 6; ++i) list.append(static_cast<float>(i), i);
    {
        AttributeListCursor cursor(list);
        cursor.next();
        cursor.next();
        cursor.remove();
        cursor.next();
        // Value 1 was removed and value 2 read after it: at this point the list's own file and the
        // one collecting the kept entries exist side by side.
        EXPECT_EQ(2u, scratch.entries().size());
    }
    EXPECT_EQ(1u, scratch.entries().size());
    {
        AttributeListCursor cursor(list);
        cursor.next();
        cursor.remove();
        // Moving the cursor gives up the pending removal. Running on to the end afterwards must
        // not apply it after all, so the length stays 6.
        ASSERT_TRUE(cursor.seek(3));
        while (cursor.next() != nullptr) {
        }
    }
    EXPECT_EQ(6, list.length());
    std::vector<AttributeListEntry> all = scan(list);
    ASSERT_EQ(6u, all.size());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<float>(i), all[i].value);
}

TEST_F(TreeListsTest, ScaleDividesByTheAttributesFactorWhenTheOptionIsOn) {
    TreeSettings& s = treeSettings();
    const bool savedScale = s.scale;
    const std::vector<float> savedFactors = s.scaleFactors;
    // Attribute 0 divides by 4, so 8 becomes 2. A factor of 0 (attribute 1) and an attribute
    // beyond the end of the vector (5) both leave the value at 8.
    s.scaleFactors = {4.0f, 0.0f};
    // attribute, option on, expected value of the entry 8
    const struct {
        int attribute;
        bool on;
        float expected;
    } cases[] = {{0, true, 2.0f}, {0, false, 8.0f}, {1, true, 8.0f}, {5, true, 8.0f}};
    for (const auto& c : cases) {
        s.scale = c.on;
        for (bool disk : {false, true}) {
            AttributeList list(3, c.attribute, disk);
            for (int i = 0; i < 3; ++i) list.append(AttributeListEntry{8.0f, i, 3.0f});
            list.scale();
            std::vector<AttributeListEntry> all = scan(list);
            ASSERT_EQ(3u, all.size());
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(c.expected, all[i].value) << c.attribute << c.on << disk;
                EXPECT_EQ(i, all[i].recordId);
                EXPECT_EQ(3.0f, all[i].target);
            }
        }
    }
    s.scale = savedScale;
    s.scaleFactors = savedFactors;
}

TEST_F(TreeListsTest, SpareCapacityGoesBackToThePool) {
    EntryPool& pool = entryPool();
    AttributeList list(10, 0, false);
    for (int i = 0; i < 3; ++i) list.append(static_cast<float>(i));
    // Read while the list still owns all ten slots; three are in use, so releaseSpare must return
    // exactly seven.
    const int64_t freeBefore = pool.freeEntries();
    list.releaseSpare();
    EXPECT_EQ(3, list.capacity());
    EXPECT_EQ(freeBefore + 7, pool.freeEntries());
    // The freed slots are lent again without touching the list.
    AttributeList other(7, 1, false);
    for (int i = 0; i < 7; ++i) other.append(-1.0f);
    // The list is now full at three entries and has to find room elsewhere. Had it gone on using
    // its old fourth slot, it could write into entries that now belong to the other list.
    list.append(3.0f);
    std::vector<AttributeListEntry> all = scan(list);
    ASSERT_EQ(4u, all.size());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<float>(i), all[i].value);
    AttributeList empty(5, 2, false);
    empty.releaseSpare();
    EXPECT_EQ(0, empty.capacity());
}

TEST_F(TreeListsTest, ClosedFileStaysAndReopensEmpty) {
    AttributeList list(4, 3, true);
    for (int i = 0; i < 4; ++i) list.append(static_cast<float>(i), i);
    const std::string path = list.path();
    list.closeFile();
    EXPECT_TRUE(std::filesystem::exists(path));
    // Four entries of 12 bytes: closing has written everything out, with no header or padding in
    // the file.
    EXPECT_EQ(48u, std::filesystem::file_size(path));
    list.reopenFile();
    // Reopening keeps the name but drops the contents, so entries needed later must be read before
    // reopenFile is called.
    EXPECT_EQ(path, list.path());
    EXPECT_EQ(0, list.length());
    EXPECT_EQ(0u, std::filesystem::file_size(path));
    list.append(9.0f, 1);
    std::vector<AttributeListEntry> all = scan(list);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(9.0f, all[0].value);
}

TEST_F(TreeListsTest, ReopenRefusesAReplacedOrMissingFileWith8502) {
    // A name that now is a link to another file, or no file at all: the list
    // neither follows nor creates it.
    const std::string other = scratch.file("other");
    for (bool link : {true, false}) {
        // Written anew in both passes, so the size check below starts from the four bytes of
        // "keep".
        scratch.write("other", "keep");
        AttributeList list(2, 6, true);
        const std::string path = list.path();
        list.closeFile();
        std::filesystem::remove(path);
        if (link) std::filesystem::create_symlink(other, path);
        EXPECT_EQ(-2, stopStatusOf([&] { list.reopenFile(); })) << link;
        EXPECT_EQ(8502, ZELMsg::getLastMessageNumber());
        EXPECT_STREQ("6", ZELMsg::getLastMessageArg1().c_str());
        // Still four bytes: opening through the link and emptying the target, as a normal reopen
        // does with its own file, would give 0.
        EXPECT_EQ(4u, std::filesystem::file_size(other)) << link;
        // In the pass without a link the name must still be unused after the refusal. In the other
        // pass the link itself exists, so the check leaves it out.
        EXPECT_FALSE(std::filesystem::exists(path) && !link);
    }
    // The fixture expects an empty scratch directory, and this file belongs to no list that would
    // delete it.
    std::filesystem::remove(other);
}

TEST_F(TreeListsTest, AppendToAListOnDiskWithoutRecordIdsIsRefusedWith8516) {
    const struct {
        // The second message argument tells which append was refused: "1" for an entry or a bare
        // value, "2" for a value with a record id.
        const char* form;
        std::function<void(AttributeList&)> append;
    } cases[] = {
        {"1", [](AttributeList& l) { l.append(AttributeListEntry{1.0f, 0, 0.0f}); }},
        {"1", [](AttributeList& l) { l.append(1.0f); }},
        {"2", [](AttributeList& l) { l.append(1.0f, 0); }},
    };
    for (const auto& c : cases) {
        // The last argument turns record ids off. The refusal comes before anything is stored, so
        // the length stays 0, whereas the same call on a list in memory succeeds.
        AttributeList disk(2, 5, true, false);
        EXPECT_EQ(-2, stopStatusOf([&] { c.append(disk); })) << c.form;
        EXPECT_EQ(8516, ZELMsg::getLastMessageNumber());
        EXPECT_STREQ("5", ZELMsg::getLastMessageArg1().c_str());
        EXPECT_STREQ(c.form, ZELMsg::getLastMessageArg2().c_str());
        EXPECT_EQ(0, disk.length());
        AttributeList memory(2, 5, false, false);
        c.append(memory);
        EXPECT_EQ(1, memory.length());
    }
}

TEST_F(TreeListsTest, FillTakesEntriesUntilTheListIsFullOrTheCursorEnds) {
    // source length, then per fill: (entries taken, first value, cursor ran out)
    const struct {
        int length;
        // A source of 10 fills the chunk of 4 with 0 to 3, then 4 to 7, then 8 and 9. The source
        // of exactly 4 reports its end with the first fill, so a caller needs no extra empty fill.
        // The -1 is never compared, as nothing was taken.
        std::vector<std::vector<int>> fills;
    } cases[] = {{10, {{4, 0, 0}, {4, 4, 0}, {2, 8, 1}}}, {4, {{4, 0, 1}}}, {0, {{0, -1, 1}}}};
    for (const auto& c : cases) {
        for (bool disk : {false, true}) {
            AttributeList source(c.length, 0, disk);
            for (int i = 0; i < c.length; ++i) source.append(static_cast<float>(i), i);
            AttributeList chunk(4, 0, false);
            AttributeListCursor cursor(source);
            for (const std::vector<int>& f : c.fills) {
                // The same chunk and cursor serve all fills: the cursor goes on where it stopped,
                // while the chunk starts again from its first slot and keeps its capacity, even
                // after a short or empty fill.
                EXPECT_EQ(f[2] == 1, chunk.fill(cursor)) << c.length << disk;
                ASSERT_EQ(f[0], chunk.length()) << c.length << disk;
                if (f[0] > 0) {
                    EXPECT_EQ(static_cast<float>(f[1]), chunk.at(0).value);
                }
                EXPECT_EQ(4, chunk.capacity());
            }
        }
    }
}

TEST_F(TreeListsTest, ScanInMemoryLeftBeforeItsEndCompletesItsRemovals) {
    // The kept entries have already moved down: the unread ones follow them,
    // and the removed slots go back to the pool.
    for (bool bySeek : {false, true}) {
        AttributeList list(6, 0, false);
        for (int i = 0; i < 6; ++i) list.append(static_cast<float>(i));
        const int64_t freeBefore = entryPool().freeEntries();
        {
            AttributeListCursor cursor(list);
            cursor.next();
            cursor.next();
            // Removes value 1. The next read takes value 2, which leaves 3, 4 and 5 unread when
            // the scan is given up.
            cursor.remove();
            cursor.next();
            if (bySeek) {
                // seek completes the removal first, so position 1 counts in the shortened list and
                // holds value 2.
                ASSERT_TRUE(cursor.seek(1));
                EXPECT_EQ(2.0f, cursor.next()->value);
                EXPECT_FALSE(cursor.seek(6));
            }
        }
        std::vector<AttributeListEntry> all = scan(list);
        ASSERT_EQ(5u, all.size()) << bySeek;
        const float expected[] = {0.0f, 2.0f, 3.0f, 4.0f, 5.0f};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], all[i].value) << bySeek;
        EXPECT_EQ(5, list.length());
        EXPECT_EQ(freeBefore + 1, entryPool().freeEntries());
    }
}

}  // namespace zel_tree_lists_test
