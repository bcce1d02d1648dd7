// tests/kernel/data/zel_sample_filter_test.cc
#include "kernel/data/zel_sample_filter.h"

#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_memory_input.h"

namespace zel_sample_filter_test {

// The two lists run in parallel: entry i of inSample is the flag the filter gave for the record
// whose id is ids[i].
struct Delivered {
    std::vector<int> ids;
    std::vector<int> inSample;
    bool operator==(const Delivered& o) const { return ids == o.ids && inSample == o.inSample; }
};

// Drains the filter from where it stands until getNextRecord returns 0. The ids are read from
// field 0 of the input, because a delivered record shows up in the input's own fields, buffered
// ones included. The caller must have opened the filter, and must rewind it before the next full
// pass; called in mid-pass, this collects only the records still to come.
Delivered pass(ZELInSampleFilter& filter, MemoryInput& in) {
    Delivered d;
    while (filter.getNextRecord()) {
        d.ids.push_back(static_cast<int>(in.num(0)->value));
        d.inSample.push_back(filter.isInSample());
    }
    return d;
}

using Configure = std::function<void(ZELInSampleFilter&)>;

// Each case names one mode and the exact ids it must deliver from a sequence 1..records. With
// setSampleAlternate(2, 3) and 10 records, 1 and 2 are taken, 3 to 5 skipped, 6 and 7 taken and 8
// to 10 skipped, so the size is 4.
TEST(SampleFilter, SelectsByEveryDeterministicMode) {
    struct Case {
        const char* name;
        long records;
        Configure setup;
        // With complement set, the records outside the selection are delivered instead; with all
        // set, every record comes and only isInSample tells the selected ones apart.
        int complement, all;
        std::vector<int> ids;
        // The size counts delivered records, so it follows the two switches: the last 3 of 10 give
        // 3, their complement 7, and deliver all 10.
        long size;
        std::vector<int> inSample;   // with deliver all
    } cases[] = {
        {"every 3rd", 10, [](auto& f) { f.setSampleEveryNth(3); }, 0, 0, {3, 6, 9}, 3, {}},
        {"every 3rd complement", 10, [](auto& f) { f.setSampleEveryNth(3); }, 1, 0,
         {1, 2, 4, 5, 7, 8, 10}, 7, {}},
        {"every 3rd all", 10, [](auto& f) { f.setSampleEveryNth(3); }, 0, 1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0}},
        {"alternate 2/3", 10, [](auto& f) { f.setSampleAlternate(2, 3); }, 0, 0, {1, 2, 6, 7}, 4,
         {}},
        {"first 4", 10, [](auto& f) { f.setSampleFirstN(4); }, 0, 0, {1, 2, 3, 4}, 4, {}},
        {"range 4..6", 10, [](auto& f) { f.setSampleRange(4, 6); }, 0, 0, {4, 5, 6}, 3, {}},
        {"last 3", 10, [](auto& f) { f.setSampleLastN(3); }, 0, 0, {8, 9, 10}, 3, {}},
        {"last 3 all", 10, [](auto& f) { f.setSampleLastN(3); }, 0, 1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {"last 3 complement", 10, [](auto& f) { f.setSampleLastN(3); }, 1, 0,
         {1, 2, 3, 4, 5, 6, 7}, 7, {}},
        {"first 2 last 2", 10, [](auto& f) { f.setSampleFirstMLastN(2, 2); }, 0, 0,
         {1, 2, 9, 10}, 4, {}},
        {"random 5 of 3", 3, [](auto& f) { f.setSampleRandomSize(5); }, 0, 0, {1, 2, 3}, 3, {}},
        // guards
        {"every 0th", 4, [](auto& f) { EXPECT_EQ(-2, f.setSampleEveryNth(0)); }, 0, 0,
         {1, 2, 3, 4}, 4, {}},
        {"alternate 0/0", 10, [](auto& f) { f.setSampleAlternate(0, 0); }, 0, 0, {}, 0, {}},
        {"alternate 0/0 complement", 4, [](auto& f) { f.setSampleAlternate(0, 0); }, 1, 0,
         {1, 2, 3, 4}, 4, {}},
        {"random 0th", 4, [](auto& f) { f.setSampleRandomNth(0); }, 0, 0, {1, 2, 3, 4}, 4, {}},
    };
    for (const auto& c : cases) {
        MemoryInput in({"id"}, {});
        in.addSequence(c.records);
        ZELInSampleFilter filter(&in);
        c.setup(filter);
        filter.setComplementBehavior(c.complement);
        filter.getAll(c.all);
        // Asked before open, so the size has to follow from the settings and the input's record
        // count, with no record read yet. A random sample of 5 from 3 records must already say 3
        // here.
        EXPECT_EQ(c.size, filter.getInputSize()) << c.name;
        ASSERT_EQ(0, filter.open());
        // The second pass shows that rewind resets the counters and the buffer of each mode; a
        // counter left over from pass 1 would shift the ids.
        for (int p = 1; p <= 2; ++p) {
            Delivered d = pass(filter, in);
            EXPECT_EQ(c.ids, d.ids) << c.name << " pass " << p;
            if (c.all) {
                EXPECT_EQ(c.inSample, d.inSample) << c.name;
            } else {
                // The complement's records are the ones selected.
                EXPECT_EQ(std::vector<int>(c.ids.size(), 1), d.inSample) << c.name;
            }
            // The failed getNextRecord that ended the pass must not count: the number stays at the
            // records delivered, which is 0 for "alternate 0/0".
            EXPECT_EQ(static_cast<long>(c.ids.size()), filter.getRecordNumber());
            EXPECT_EQ(ZEL_STATE_END_OF_DATA, filter.getState()) << c.name;
            ASSERT_EQ(0, filter.rewind());
        }
        filter.close();
        EXPECT_EQ(ZEL_STATE_CLOSED, filter.getState());
    }
}

// A setter during the delivery of a buffer applies from the next pass; the
// buffer being delivered stays.
TEST(SampleFilter, BufferSettersApplyFromTheNextPass) {
    // After record 8 of the sample 8, 9, 10 the size is cut to 2. The first pass call still
    // returns 9 and 10 as the rest of the old buffer; after rewind the same two ids are the whole
    // new sample.
    MemoryInput in({"id"}, {});
    in.addSequence(10);
    ZELInSampleFilter filter(&in);
    filter.setSampleLastN(3);
    ASSERT_EQ(0, filter.open());
    ASSERT_EQ(1, filter.getNextRecord());
    EXPECT_EQ(8, in.num(0)->value);
    filter.setSampleLastN(2);
    EXPECT_EQ((std::vector<int>{9, 10}), pass(filter, in).ids);
    ASSERT_EQ(0, filter.rewind());
    EXPECT_EQ((std::vector<int>{9, 10}), pass(filter, in).ids);
    // Here the mode itself changes between two passes, from the last records to a random sample,
    // without closing the filter.
    filter.setSampleRandomSize(4);
    filter.setRandomReproducible(1);
    ASSERT_EQ(0, filter.rewind());
    EXPECT_EQ(4u, pass(filter, in).ids.size());
}

// The percent loses its fraction first, then a half in the result is dropped: 12.9 becomes 12 and
// gives 12 of 100, while 50 % of 3 is 1.5 and gives 1. The last case needs a 64-bit long.
TEST(SampleFilter, PercentSizeRoundsHalvesTowardZero) {
    struct Case { float percent; long records; int complement; long size; } cases[] = {
        {25, 10, 0, 2},           // 2.5
        {12.9f, 100, 0, 12},      // the fraction is dropped
        {50, 3, 0, 1},            // 1.5
        {10, 30000000000L, 0, 3000000000L},   // N x percent beyond 32 bits
    };
    for (const auto& c : cases) {
        MemoryInput in({"id"}, {});
        // Only the count is set and no record is added. That is enough because the filter is never
        // opened, and it lets a case use 30000000000 records.
        in.announced = c.records;
        ZELInSampleFilter filter(&in);
        filter.setSamplePercent(c.percent);
        filter.setComplementBehavior(c.complement);
        EXPECT_EQ(c.size, filter.getInputSize()) << c.percent << " of " << c.records;
    }
}

TEST(SampleFilter, PercentSampleTakesTheWholePercent) {
    MemoryInput in({"id"}, {});
    in.addSequence(20000);
    ZELInSampleFilter filter(&in);
    filter.setSamplePercent(12.9f);
    // A fixed seed makes the sample, and so the count checked below, the same on every run.
    filter.setRandomReproducible(5);
    ASSERT_EQ(0, filter.open());
    long n = static_cast<long>(pass(filter, in).ids.size());
    EXPECT_NEAR(2400, n, 200);   // 12 %, not 13 %
}

// The same seed selects the same records: in every pass, and in another
// filter.
TEST(SampleFilter, RandomModesAreReproducible) {
    std::vector<Configure> setups = {
        [](auto& f) { f.setSamplePercent(30); },
        [](auto& f) { f.setSampleRandomNth(4); },
        [](auto& f) { f.setSampleRandomSize(7); },
    };
    for (size_t s = 0; s < setups.size(); ++s) {
        std::vector<int> first;
        // The first seed 11 supplies the reference, the second must repeat it and 12 must differ
        // from it.
        for (long seed : {11L, 11L, 12L}) {
            // Input and filter are new for each seed, so equal samples can come only from the seed
            // and not from state left in a filter.
            MemoryInput in({"id"}, {});
            in.addSequence(60);
            ZELInSampleFilter filter(&in);
            setups[s](filter);
            filter.setRandomReproducible(seed);
            ASSERT_EQ(0, filter.open());
            std::vector<int> ids = pass(filter, in).ids;
            // An empty sample would leave the reference empty and the comparisons between filters
            // would be skipped, so it has to fail here.
            EXPECT_FALSE(ids.empty());
            ASSERT_EQ(0, filter.rewind());
            EXPECT_EQ(ids, pass(filter, in).ids) << "mode " << s << " second pass";
            if (first.empty()) first = ids;
            else if (seed == 11) EXPECT_EQ(first, ids) << "mode " << s;
            else EXPECT_NE(first, ids) << "mode " << s;
        }
    }
}

TEST(SampleFilter, RandomNthSelectsOnePerWindow) {
    MemoryInput in({"id"}, {});
    in.addSequence(3000);
    ZELInSampleFilter filter(&in);
    filter.setSampleRandomNth(10);
    filter.setRandomReproducible(3);
    ASSERT_EQ(0, filter.open());
    std::vector<int> ids = pass(filter, in).ids;
    EXPECT_NEAR(300, static_cast<long>(ids.size()), 30);   // mean distance 10
    for (size_t i = 1; i < ids.size(); ++i) {
        // A distance of at least 1 means the ids rise strictly: no record is delivered twice or
        // out of order.
        EXPECT_GE(ids[i] - ids[i - 1], 1);
        EXPECT_LE(ids[i] - ids[i - 1], 19);   // within the window of 2n - 1
    }
}

// A reservoir larger than one draw of the generator: slots from 32768 on are
// replaced too, and the sample keeps its size.
TEST(SampleFilter, LargeRandomSampleReplacesEverySlotRange) {
    // The sample starts as the first 100000 records, and later ones replace some of them. An early
    // record survives with probability 100000 / 1000000, so about 10 % of the slots keep an id up
    // to 100000.
    MemoryInput in({"id"}, {});
    in.addSequence(1000000);
    ZELInSampleFilter filter(&in);
    filter.setSampleRandomSize(100000);
    filter.setRandomReproducible(17);
    ASSERT_EQ(0, filter.open());
    std::vector<int> ids = pass(filter, in).ids;   // in slot order
    ASSERT_EQ(100000u, ids.size());
    long replacedLow = 0, replacedHigh = 0;
    for (size_t slot = 0; slot < ids.size(); ++slot) {
        // Since the ids come in slot order, the index is the slot, and an id above 100000 proves
        // that the slot was replaced.
        if (ids[slot] > 100000) (slot < 32768 ? replacedLow : replacedHigh)++;
    }
    // About 90 % of the slots hold a later record, in both ranges alike.
    EXPECT_NEAR(0.9, replacedLow / 32768.0, 0.02);
    EXPECT_NEAR(0.9, replacedHigh / (100000.0 - 32768), 0.02);
    // The set drops duplicates, so equal sizes mean that no record sits in two slots.
    std::set<int> distinct(ids.begin(), ids.end());
    EXPECT_EQ(ids.size(), distinct.size());
}

TEST(SampleFilter, SplitReadsOneKindOfBlockPerPass) {
    MessageLog log;
    MemoryInput in({"id"}, {});
    in.addSequence(9);
    ZELInSampleFilter filter(&in);
    // The in-sample block needs at least one record and the out-of-sample block must not be
    // negative; each refusal logs 2043 and returns -2.
    EXPECT_EQ(-2, filter.setSampleSplit(0, 1));
    EXPECT_EQ(-2, filter.setSampleSplit(2, -1));
    EXPECT_EQ((std::vector<long>{2043, 2043}), log.takeNumbers());
    // Blocks of two in-sample records and one out-of-sample record: 1, 2 | 3 | 4, 5 | 6 | 7, 8 |
    // 9.
    ASSERT_EQ(0, filter.setSampleSplit(2, 1));
    ASSERT_EQ(0, filter.open());

    short status = 0;
    std::vector<int> ids;
    auto read = [&](bool inSample) {
        int r = inSample ? filter.getNextInSampleRecord(status) : filter.getNextOutSampleRecord(status);
        if (r) {
            ids.push_back(static_cast<int>(in.num(0)->value));
            EXPECT_EQ(inSample, filter.recordIsInSample() == 1);
        }
        return r;
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(1, read(true));
    // Out-of-sample records in a pass that read in-sample ones.
    EXPECT_EQ(0, filter.getNextOutSampleRecord(status));
    EXPECT_EQ(-2, status);
    EXPECT_EQ(std::vector<long>{2044}, log.takeNumbers());
    // The refused call must not have used up a record: after 1, 2 and 4 the reading goes on with
    // 5, 7 and 8.
    while (read(true)) {}
    EXPECT_EQ(0, status);
    EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 7, 8}), ids);

    // Rewind lifts the choice of kind, so this pass may start with out-of-sample records; the
    // wrong kind is then reported as 2045.
    ASSERT_EQ(0, filter.rewind());
    ids.clear();
    ASSERT_EQ(1, read(false));
    EXPECT_EQ(0, filter.getNextInSampleRecord(status));
    EXPECT_EQ(-2, status);
    EXPECT_EQ(std::vector<long>{2045}, log.takeNumbers());
    while (read(false)) {}
    EXPECT_EQ((std::vector<int>{3, 6, 9}), ids);
    EXPECT_TRUE(log.takeNumbers().empty());
}

}  // namespace zel_sample_filter_test
