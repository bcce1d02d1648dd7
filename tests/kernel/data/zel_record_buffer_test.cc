// tests/kernel/data/zel_record_buffer_test.cc
#include "kernel/data/zel_record_buffer.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_memory_input.h"

namespace zel_record_buffer_test {

// One categorical field, then n numeric fields; record r holds r * 1000 + i
// in numeric field i (field 0 missing on odd records) and "v<r % 3>" in the
// categorical field (missing for record 4).
class Record {
public:
    // The list holds plain pointers to cat and to the numeric fields, which this object owns. The
    // numeric fields sit behind unique_ptr so that their addresses stay the same when the vector
    // grows. allValuesValid is cleared so that single values can be missing.
    explicit Record(int numeric) : cat("c", 10, ZEL_CATEGORICAL), list(nullptr, numeric + 1) {
        cat.allValuesValid = 0;
        list.addAsLast(&cat);
        for (int i = 0; i < numeric; ++i) {
            nums.push_back(std::make_unique<ZELNumericField>("n", 12, ZEL_CONTINUOUS));
            nums.back()->allValuesValid = 0;
            list.addAsLast(nums.back().get());
        }
    }
    // For example, set(3) gives the text "v0", a missing numeric field 0 and 3001 in numeric field
    // 1. Values differ between records and between fields, so a mix-up of either shows in
    // differs().
    void set(long r) {
        static const char* texts[] = {"v0", "v1", "v2"};
        cat.setValue(r == 4 ? nullptr : texts[r % 3]);
        cat.setValidity(r != 4);
        for (size_t i = 0; i < nums.size(); ++i) {
            nums[i]->value = static_cast<double>(r * 1000 + static_cast<long>(i));
            nums[i]->setValidity(!(i == 0 && r % 2 == 1));
        }
    }
    // Puts in valid values that set() does not produce for the records used here. A retrieve that
    // skips a field, or forgets to mark it missing, is then noticed by differs().
    void scramble() {
        cat.setValue("other");
        cat.setValidity(1);
        for (auto& n : nums) {
            n->value = -1;
            n->setValidity(1);
        }
    }
    // Empty when the fields hold record r, else what differs.
    std::string differs(long r) {
        std::string d;
        const char* t = nullptr;
        int valid = cat.getStringValue(t) && t != nullptr;
        if (r == 4 ? valid : !(valid && std::string(t) == "v" + std::to_string(r % 3)))
            d += "categorical ";
        for (size_t i = 0; i < nums.size(); ++i) {
            bool missing = i == 0 && r % 2 == 1;
            // For a missing number only the validity is compared, because the value left in the
            // field depends on allValuesValid when the record is read back.
            if (missing ? nums[i]->validity != 0
                        : (nums[i]->validity != 1 || nums[i]->value != r * 1000.0 + i))
                d += "numeric " + std::to_string(i) + " ";
        }
        return d;
    }

    ZELCategoricalField cat;
    std::vector<std::unique_ptr<ZELNumericField>> nums;
    ZELArray<ZELField*> list;
};

TEST(RecordBuffer, CapacityZeroOpensAndRefusesEveryIndex) {
    MessageLog log;
    Record rec(1);
    // With capacity 0 even index 0 lies outside, so storing is refused with message 2355, while a
    // cursor simply finds nothing.
    ZELRecordBuffer buffer(&rec.list, 0);
    EXPECT_EQ(0, buffer.open());
    EXPECT_EQ(1, buffer.isConsistentAndOpen());
    EXPECT_EQ(-2, buffer.storeRecord(0, &rec.list));
    EXPECT_EQ(std::vector<long>{2355}, log.takeNumbers());
    std::unique_ptr<ZELRecBufCursor> cursor(buffer.newCursor());
    EXPECT_EQ(0, cursor->getNextAvailableRecord(&rec.list));
}

// Pages of the given size go to "zeldr" files and come back unchanged.
TEST(RecordBuffer, PagedRecordsComeBackUnchanged) {
    // The sizes in the cases fit 8 bytes for each numeric field plus 4 for the categorical one:
    // 127 * 8 + 4 = 1020 and 20 * 8 + 4 = 164. A page of 1024 bytes therefore holds one record of
    // the first kind and six of the third, since 6 * 164 = 984.
    struct Case { int numeric; long recordsPerPage; } cases[] = {
        {127, 1},   // 1020-byte records in a 1 KB page
        {200, 1},   // a record larger than the limit still gets a page
        {20, 6},    // 164-byte records
        {1, 6},     // no paging: one page holds all
    };
    const long capacity = 6;
    for (const auto& c : cases) {
        MessageLog log;
        SpillDir dir;
        Record rec(c.numeric);
        ZELRecordBuffer buffer(&rec.list, capacity);
        if (c.numeric > 1) buffer.limitMemSizeKB(1);
        std::string directory = dir.path;
        buffer.setTempSpaceDirectory(directory.c_str());
        directory.assign(300, 'x');   // the buffer keeps its own copy
        ASSERT_EQ(0, buffer.open());
        EXPECT_EQ(c.recordsPerPage, buffer.getRecordsPerPage()) << c.numeric;
        for (long r = 0; r < capacity; ++r) {
            rec.set(r);
            ASSERT_EQ(0, buffer.storeRecord(r, &rec.list)) << r;
        }
        // Reading backwards begins with the page written last. With one record per page each step
        // needs another page, so records have to come back from the files and not just from
        // memory.
        for (long r = capacity - 1; r >= 0; --r) {
            rec.scramble();
            ASSERT_EQ(0, buffer.retrieveRecord(r, &rec.list));
            EXPECT_EQ("", rec.differs(r)) << c.numeric << " record " << r;
        }
        // Rounds up: 6 records at 1 per page make 6 pages, at 6 per page (6 + 5) / 6 = 1. A single
        // page stays in memory, so no file is expected for it.
        size_t pages = (capacity + c.recordsPerPage - 1) / c.recordsPerPage;
        EXPECT_EQ(pages == 1 ? 0u : pages, dir.files("zeldr").size()) << c.numeric;
        // Overwrite one record on another page and save it.
        rec.set(4);
        // Index 1 now holds the contents of record 4, the one with a missing text. Retrieving
        // record 0 afterwards changes the page when each holds one record, so the saved copy must
        // not depend on the page it was taken from, and the overwritten page must be written out
        // again.
        ASSERT_EQ(0, buffer.storeRecord(1, &rec.list));
        ASSERT_EQ(0, buffer.saveRecord(1));
        rec.scramble();
        ASSERT_EQ(0, buffer.retrieveRecord(0, &rec.list));
        EXPECT_EQ("", rec.differs(0));
        ASSERT_EQ(0, buffer.retrieveSavedRecord(&rec.list));
        EXPECT_EQ("", rec.differs(4));
        ASSERT_EQ(0, buffer.retrieveRecord(1, &rec.list));
        EXPECT_EQ("", rec.differs(4));
        EXPECT_TRUE(log.takeNumbers().empty());
        // The page files have to be gone after close(), while the buffer object itself still
        // exists.
        EXPECT_EQ(0, buffer.close());
        EXPECT_TRUE(dir.files().empty()) << c.numeric;
    }
}

TEST(RecordBuffer, MissingNumericReadsBackByAllValuesValid) {
    Record rec(1);
    ZELRecordBuffer buffer(&rec.list, 2);
    ASSERT_EQ(0, buffer.open());
    rec.set(1);   // numeric 0 missing
    ASSERT_EQ(0, buffer.storeRecord(0, &rec.list));
    // The flag of the receiving field at the time of reading decides what stands for a missing
    // number: 0 when it is set, cvMissingMarker when it is not. The stored record is the same both
    // times.
    rec.nums[0]->allValuesValid = 1;
    ASSERT_EQ(0, buffer.retrieveRecord(0, &rec.list));
    EXPECT_EQ(0, rec.nums[0]->validity);
    EXPECT_EQ(0.0, rec.nums[0]->value);
    rec.nums[0]->allValuesValid = 0;
    ASSERT_EQ(0, buffer.retrieveRecord(0, &rec.list));
    EXPECT_EQ(ZELRecordBuffer::cvMissingMarker, rec.nums[0]->value);
}

TEST(RecordBuffer, UnwritablePageFileIsAnError) {
    MessageLog log;
    SpillDir dir;
    std::string missing = dir.path + "/missing";
    // With 127 numeric fields and a 1 KB limit each page holds one record, so going to another
    // index means going to another page.
    Record rec(127);
    ZELRecordBuffer buffer(&rec.list, 3);
    buffer.limitMemSizeKB(1);
    buffer.setTempSpaceDirectory(missing.c_str());
    // Opening succeeds although the directory does not exist, and so does the first store. The
    // path matters only once a page has to leave memory.
    ASSERT_EQ(0, buffer.open());
    rec.set(0);
    ASSERT_EQ(0, buffer.storeRecord(0, &rec.list));
    rec.set(2);
    EXPECT_EQ(-2, buffer.storeRecord(1, &rec.list));   // page 0 cannot go out
    EXPECT_EQ(-2, buffer.retrieveRecord(2, &rec.list));
    // One message for the store and one for the retrieve, since both need page 0 written out
    // first. Page 0 must stay the current page after the failure, or its only copy would be lost.
    EXPECT_EQ((std::vector<long>{2191, 2191}), log.takeNumbers());
    EXPECT_EQ("", rec.differs(2));   // nothing retrieved
    EXPECT_EQ(0, buffer.isAvailable(1));
    ASSERT_EQ(0, buffer.retrieveRecord(0, &rec.list));   // still in memory
    EXPECT_EQ("", rec.differs(0));
}

TEST(RecordBuffer, IndexOutsideTheCapacityTouchesNothing) {
    MessageLog log;
    Record rec(2);
    ZELRecordBuffer buffer(&rec.list, 3);
    ASSERT_EQ(0, buffer.open());
    rec.set(2);
    // The values are one below the range, the first index past it and one far beyond.
    for (long index : {-1L, 3L, 1000000L}) {
        EXPECT_EQ(-2, buffer.storeRecord(index, &rec.list)) << index;
        EXPECT_EQ(-2, buffer.retrieveRecord(index, &rec.list)) << index;
        EXPECT_EQ(-2, buffer.saveRecord(index)) << index;
        EXPECT_EQ(0, buffer.isAvailable(index));
        EXPECT_EQ("", rec.differs(2));
        std::vector<MessageLog::Entry> m = log.take();
        // Three messages for four calls: isAvailable() answers 0 for a bad index without logging,
        // so it can be used as a plain question.
        ASSERT_EQ(3u, m.size());
        EXPECT_EQ(2355, m[0].number);
        EXPECT_NE(std::string::npos, m[0].text.find(std::to_string(index))) << m[0].text;
    }
    // None of the saveRecord() calls above succeeded, so there is no saved record to give back.
    EXPECT_EQ(-2, buffer.retrieveSavedRecord(&rec.list));
}

TEST(RecordBufferFIFO, KeepsTheLastRecordsOldestFirst) {
    MessageLog log;
    Record rec(2);
    ZELRecordBufferFIFO fifo(&rec.list, 3);
    ASSERT_EQ(0, fifo.open());
    std::vector<long> used;
    for (long r = 1; r <= 5; ++r) {
        rec.set(r);
        // The index is asked for before the put, because putRecord() moves it on to the next slot.
        long next = fifo.getNextFIFOIndex();
        long index = fifo.putRecord(&rec.list);
        EXPECT_EQ(next, index) << r;
        used.push_back(index);
    }
    // Five records go into three slots, so records 4 and 5 overwrite 1 and 2 in slots 0 and 1.
    // Slot 2 then holds record 3, the oldest one left, and is both the next to be overwritten and
    // the place where the cursor starts.
    EXPECT_EQ((std::vector<long>{0, 1, 2, 0, 1}), used);
    EXPECT_EQ(2, fifo.getNextFIFOIndex());   // the head: oldest record
    std::unique_ptr<ZELRecBufCursor> cursor(fifo.newCursor());
    std::vector<double> got;
    while (cursor->getNextAvailableRecord(&rec.list)) got.push_back(rec.nums[1]->value);
    EXPECT_EQ((std::vector<double>{3001, 4001, 5001}), got);

    fifo.clearData();
    for (long i = 0; i < 3; ++i) EXPECT_EQ(0, fifo.isAvailable(i));
    // A fresh cursor is made after the clear, since the old one has already run to its end.
    cursor.reset(fifo.newCursor());
    EXPECT_EQ(0, cursor->getNextAvailableRecord(&rec.list));
    // Clearing also moves the write position back to the first slot; it stood at 2 before.
    EXPECT_EQ(0, fifo.getNextFIFOIndex());

    ZELRecordBufferFIFO empty(&rec.list, 0);
    ASSERT_EQ(0, empty.open());
    // With no slots there is no index to give, so both calls return -1 instead of wrapping around.
    EXPECT_EQ(-1, empty.getNextFIFOIndex());
    EXPECT_EQ(-1, empty.putRecord(&rec.list));
}

TEST(RecordBuffer, CursorSkipsUnavailableRecordsAndClearDataForgetsAll) {
    Record rec(2);
    ZELRecordBuffer buffer(&rec.list, 5);
    ASSERT_EQ(0, buffer.open());
    // Indices 1, 2 and 4 are never stored. The cursor must step over the gap between 0 and 3 and
    // also end properly at the empty last slot.
    for (long r : {0L, 3L}) {
        rec.set(r);
        ASSERT_EQ(0, buffer.storeRecord(r, &rec.list));
    }
    std::unique_ptr<ZELRecBufCursor> cursor(buffer.newCursor());
    std::vector<double> got;
    while (cursor->getNextAvailableRecord(&rec.list)) got.push_back(rec.nums[1]->value);
    EXPECT_EQ((std::vector<double>{1, 3001}), got);
    buffer.clearData();
    EXPECT_EQ(0, buffer.isAvailable(0));
    EXPECT_EQ(0, buffer.isAvailable(3));
    cursor.reset(buffer.newCursor());
    EXPECT_EQ(0, cursor->getNextAvailableRecord(&rec.list));
}

}  // namespace zel_record_buffer_test
