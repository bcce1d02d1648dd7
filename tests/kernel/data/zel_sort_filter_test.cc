// tests/kernel/data/zel_sort_filter_test.cc
#include "kernel/data/zel_sort_filter.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/params/zel_mining_parameters.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_memory_input.h"

namespace zel_sort_filter_test {

using Dir = ZELSortFilter::OrderDirection;
const Dir kAsc = ZELSortFilter::ZEL_ASCENDING;
const Dir kDesc = ZELSortFilter::ZEL_DESCENDING;

// Numeric fields id, x, y; categorical fields a, b.
std::unique_ptr<MemoryInput> keyedInput() {
    // The ids number the records in input order, and x and a each hold two tied pairs: records 2
    // and 5 share x = 1 and a = "a", records 1 and 3 share x = 3 and a = "b". Y and b have no
    // ties, so as a second key either one settles every tie. The expected orders in the tests
    // depend on these rows.
    auto in = std::make_unique<MemoryInput>(std::vector<const char*>{"id", "x", "y"},
                                            std::vector<const char*>{"a", "b"});
    in->add({1, 3, 2}, {"b", "z"});
    in->add({2, 1, 5}, {"a", "y"});
    in->add({3, 3, 1}, {"b", "x"});
    in->add({4, 2, 9}, {"c", "w"});
    in->add({5, 1, 4}, {"a", "v"});
    return in;
}

// Keys by name: x, y numeric; a, b categorical.
const ZELField* key(MemoryInput& in, char name) {
    // The indexes follow the name lists given to MemoryInput, so the inputs used with this
    // function must declare id, x, y and a, b in that order. A letter without its own case selects
    // b.
    switch (name) {
        case 'x': return in.num(1);
        case 'y': return in.num(2);
        case 'a': return in.cat(0);
        default: return in.cat(1);
    }
}

// Drains the filter and reads the id from the input's own field, not from the filter. This works
// because the filter puts each sorted record's values back into the fields of its input. Field 0
// must be numeric and hold the id, and the filter is at the end of its data afterwards.
std::vector<int> ids(ZELDataInput& filter, MemoryInput& in) {
    std::vector<int> got;
    while (filter.getNextRecord()) got.push_back(static_cast<int>(in.num(0)->value));
    return got;
}

TEST(SortFilter, DeliversRecordsByEveryKeyKind) {
    // A one-letter string sorts by one key, a two-letter string by two. Ascending ties keep input
    // order: x = 1 gives 2 before 5. Each descending order is the exact reverse of the ascending
    // one, ties included, so "x" yields {3, 1, 4, 5, 2} with 5 before 2.
    struct Case { const char* keys; Dir direction; std::vector<int> order; } cases[] = {
        {"x", kAsc, {2, 5, 4, 1, 3}},   {"x", kDesc, {3, 1, 4, 5, 2}},
        {"a", kAsc, {2, 5, 1, 3, 4}},   {"a", kDesc, {4, 3, 1, 5, 2}},
        {"xy", kAsc, {5, 2, 4, 3, 1}},  {"xy", kDesc, {1, 3, 4, 2, 5}},
        {"xb", kAsc, {5, 2, 4, 3, 1}},  {"xb", kDesc, {1, 3, 4, 2, 5}},
        {"ay", kAsc, {5, 2, 3, 1, 4}},  {"ay", kDesc, {4, 1, 3, 2, 5}},
        {"ab", kAsc, {5, 2, 3, 1, 4}},  {"ab", kDesc, {4, 1, 3, 2, 5}},
    };
    for (const auto& c : cases) {
        auto in = keyedInput();
        ZELInSortFilter filter(in.get());
        filter.sortFilter.setSortKey(key(*in, c.keys[0]), c.direction);
        // For a one-letter string keys[1] is the terminating zero and no second key is set. The
        // second key is passed as ascending even in the descending cases, yet their expected
        // orders reverse it too: "xy" descending puts record 1 (y = 2) before record 3 (y = 1).
        if (c.keys[1]) filter.sortFilter.setSortKey2(key(*in, c.keys[1]), kAsc);
        ASSERT_EQ(0, filter.open()) << c.keys;
        EXPECT_EQ(c.order, ids(filter, *in)) << c.keys << " " << c.direction;
        EXPECT_EQ(ZEL_STATE_END_OF_DATA, filter.getState());
        // A rewind must repeat the same sorted order, ties included, without a new open.
        ASSERT_EQ(0, filter.rewind());
        EXPECT_EQ(c.order, ids(filter, *in)) << c.keys << " second pass";
        // Key quantiles exist for a numeric single key only.
        std::unique_ptr<ZELArray<long>> all(makeArray<long>({0, 100}));
        // Asked for after two full passes but before close, so the sorted keys must still be
        // there. For key x the 0 and 100 percent quantiles are the smallest and largest key, 1 and
        // 3; for text keys and key pairs the result converts to an empty vector.
        std::unique_ptr<ZELArray<double>> q(filter.sortFilter.getQuantiles(all.get()));
        std::vector<double> expected;
        if (std::string(c.keys) == "x") expected = {1, 3};
        EXPECT_EQ(expected, toVector(q.get())) << c.keys;
        filter.close();
        EXPECT_EQ(ZEL_STATE_CLOSED, filter.getState());
    }
}

// Many records with many equal keys, in pages of the record buffer: every
// record comes out once, in key order.
TEST(SortFilter, SortsLargeInputsThroughPagedRecords) {
    SpillDir dir;
    // The static keeps a bare pointer into dir.path, so dir has to outlive every filter that
    // writes temporary files here.
    ZELMiningParameters::pcvTempDirectory = dir.path.data();
    // The texts include a prefix of another text and one made of bytes above 127. std::string
    // compares bytes as unsigned, so the checks below rank that one after the letters, and the
    // filter has to agree.
    const char* texts[] = {"", "a", "ab", "b", "\xc3\xa9"};
    for (const char* keys : {"x", "a", "xy", "xb", "ay", "ab"}) {
        for (Dir direction : {kAsc, kDesc}) {
            auto in = std::make_unique<MemoryInput>(std::vector<const char*>{"id", "x", "y"},
                                                    std::vector<const char*>{"a", "b"});
            // The fixed seed makes a failure repeatable. Ties are certain: x and y form at most 13
            // * 3 = 39 pairs, so among 500 records at least 13 share one pair.
            std::mt19937 random(7);
            const int n = 500;
            for (int i = 0; i < n; ++i)
                in->add({double(i), double(random() % 13), double(random() % 3)},
                        {texts[random() % 5], texts[random() % 5]});
            ZELInSortFilter filter(in.get());
            // The three doubles of 500 records alone take 12000 bytes, far more than 1 KB, so the
            // records cannot all stay in the buffer. The limit has to be set before open, which
            // reads the input.
            filter.sortFilter.limitRecordMemoryKB(1);
            const ZELField* k1 = key(*in, keys[0]);
            const ZELField* k2 = keys[1] ? key(*in, keys[1]) : nullptr;
            filter.sortFilter.setSortKey(k1, direction);
            if (k2) filter.sortFilter.setSortKey2(k2, kAsc);
            ASSERT_EQ(0, filter.open());
            // Proves that records really went to temporary files; otherwise the order checks could
            // pass without any paging.
            EXPECT_FALSE(dir.files("zeldr").empty());
            std::vector<bool> seen(n, false);
            std::string previous;
            int count = 0;
            // Turns a key into text whose order matches the key's order. Padding to three digits
            // is what makes this hold for numbers: "002" sorts before "012", while "2" would sort
            // after "12". The x and y values stay below 13, so they fit. A null text counts as
            // empty.
            auto keyText = [](const ZELField* f) {
                char buffer[16];
                const char* t = nullptr;
                if (f->type == ZEL_CONTINUOUS) {
                    std::snprintf(buffer, sizeof buffer, "%03d", int(f->getRealValue()));
                    return std::string(buffer);
                }
                f->getStringValue(t);
                return std::string(t ? t : "");
            };
            while (filter.getNextRecord()) {
                int id = static_cast<int>(in->num(0)->value);
                // The id doubles as the index into seen, which is why ids run from 0 to n - 1. No
                // repeated id here, together with the count of n after the loop, means that every
                // record came out exactly once.
                ASSERT_FALSE(seen[id]) << id;
                seen[id] = true;
                // The first key decides the direction; within it the second is ascending.
                std::string first = keyText(k1);
                std::string second = k2 ? keyText(k2) : "";
                if (count++ > 0) {
                    // Splits the previous record's joined keys at the separator byte, which occurs
                    // in none of the texts or padded numbers. With a single key the second part is
                    // empty on both sides, so the comparisons of second keys hold trivially.
                    size_t cut = previous.find('\x01');
                    std::string prevFirst = previous.substr(0, cut);
                    if (direction == kAsc) {
                        EXPECT_LE(prevFirst, first) << keys;
                    } else {
                        EXPECT_GE(prevFirst, first) << keys;
                    }
                    // Equal first keys follow the first key's direction.
                    if (prevFirst == first && direction == kAsc) {
                        EXPECT_LE(previous.substr(cut + 1), second) << keys;
                    }
                    // With a descending first key the second key must not rise among equal first
                    // keys, although setSortKey2 was given the ascending direction.
                    if (prevFirst == first && direction == kDesc) {
                        EXPECT_GE(previous.substr(cut + 1), second) << keys;
                    }
                }
                previous = first + '\x01' + second;
            }
            EXPECT_EQ(n, count) << keys;
            filter.close();
            // Closing must remove all temporary files, not only those checked after open, so that
            // the next key and direction start with an empty directory.
            EXPECT_TRUE(dir.files().empty());
        }
    }
    // Cleared before dir goes out of scope, or the static would point to freed memory for later
    // tests.
    ZELMiningParameters::pcvTempDirectory = nullptr;
}

// An ascending sort must be stable: with all keys equal, the ids come out as they went in. A sort
// that swaps equal keys would pass a check of the keys alone, so the ids are compared.
TEST(SortFilter, TenEqualKeysKeepTheirOrder) {
    MemoryInput in({"id", "x"}, {});
    for (int i = 1; i <= 10; ++i) in.add({double(i), 7});
    ZELInSortFilter filter(&in);
    filter.sortFilter.setSortKey(in.num(1), kAsc);
    ASSERT_EQ(0, filter.open());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), ids(filter, in));
}

TEST(SortFilter, MissingKeysAreNotDeliveredButTheirValuesCount) {
    MemoryInput in({"id", "x", "y"}, {});
    in.add({1, 5, 10});
    // This record has no key, so it is held back from delivery, but its y value of 20 still takes
    // part in the value statistics below.
    in.add({2, NAN, 20});
    in.add({3, 4, 30});
    ZELInSortFilter filter(&in);
    filter.sortFilter.setSortKey(in.num(1), kAsc);
    std::unique_ptr<ZELArray<ZELNumericField*>> values(makeArray<ZELNumericField*>({in.num(2)}));
    filter.sortFilter.setSortValueFields(values.get());
    ASSERT_EQ(0, filter.open());
    EXPECT_EQ((std::vector<int>{3, 1}), ids(filter, in));
    // Five values are asked for and three exist, so three come back, the 20 of the undelivered
    // record among them.
    std::unique_ptr<ZELArray<double>> min(filter.sortFilter.getMinValues(in.num(2), 5));
    EXPECT_EQ((std::vector<double>{10, 20, 30}), toVector(min.get()));
    std::unique_ptr<ZELArray<long>> percents(makeArray<long>({0, 50, 100}));
    // Key quantiles count valid keys only, here 4 and 5. Fifty percent of two is position 1, which
    // gives 4; 0 percent also falls back to the first key.
    std::unique_ptr<ZELArray<double>> keyQuantiles(filter.sortFilter.getQuantiles(percents.get()));
    EXPECT_EQ((std::vector<double>{4, 4, 5}), toVector(keyQuantiles.get()));
}

TEST(SortFilter, SkipsSortedRecords) {
    auto in = keyedInput();
    ZELInSortFilter filter(in.get());
    filter.sortFilter.setSortKey(in->num(1), kAsc);
    ASSERT_EQ(0, filter.open());
    // Skipping follows the sorted order {2, 5, 4, 1, 3}: two records are passed over, the record
    // number becomes 2, and reading continues with id 4.
    EXPECT_EQ(1, filter.skipRecord(2));
    EXPECT_EQ(2, filter.getRecordNumber());
    EXPECT_EQ((std::vector<int>{4, 1, 3}), ids(filter, *in));
    ASSERT_EQ(0, filter.rewind());
    // Skipping past the last of the five records returns 0 and leaves the filter at the end of its
    // data, not in an error state.
    EXPECT_EQ(0, filter.skipRecord(9));
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, filter.getState());
}

// The quantiles of 1..10, collected by an input filter without key during
// its first pass and by an output filter opened for fewer records.
TEST(SortFilter, QuantilesOfCollectedValues) {
    // The quantile is the value at position percent * n / 100, rounded down and kept within 1 to
    // n. For ten values 25 percent gives 2.5 and so position 2, 0 percent moves up to position 1,
    // and 110 percent gives 11, which is cut to 10.
    struct Case { double percent; double quantile; } cases[] = {
        {0, 1}, {25, 2}, {50, 5}, {100, 10}, {110, 10},
    };
    ZELArray<double> percents(0.0, 5);
    for (const auto& c : cases) percents.addAsLast(c.percent);
    std::vector<double> expected;
    for (const auto& c : cases) expected.push_back(c.quantile);

    MemoryInput in({"v", "none"}, {});
    // The values arrive in falling order, so the quantiles come out right only if the filter sorts
    // them itself. The second field is missing in every record.
    for (int i = 10; i >= 1; --i) in.add({double(i), NAN});
    std::unique_ptr<ZELArray<ZELNumericField*>> values(
        makeArray<ZELNumericField*>({in.num(0), in.num(1)}));

    ZELInSortFilter filter(&in);
    filter.sortFilter.setSortValueFields(values.get());
    ASSERT_EQ(0, filter.open());
    int n = 0;
    while (filter.getNextRecord()) ++n;
    EXPECT_EQ(10, n);
    ASSERT_EQ(0, filter.rewind());
    // Collecting again would hold every value twice and shift the results: 25 percent of 20 values
    // is position 5, which would give 3 instead of 2.
    while (filter.getNextRecord()) {}   // a second pass collects nothing more
    std::unique_ptr<ZELArray<double>> q(filter.sortFilter.GetQuantiles(in.num(0), &percents));
    EXPECT_EQ(expected, toVector(q.get()));
    q.reset(filter.sortFilter.GetQuantiles(in.num(1), &percents));
    EXPECT_EQ(std::vector<double>(5, 0.0), toVector(q.get()));   // no valid value

    ZELOutSortFilter out;
    out.sortFilter.setSortValueFields(values.get());
    // Without a sort key the number given to open is no limit: all ten values must be kept,
    // although only two records were announced.
    ASSERT_EQ(0, out.open(2));   // fewer than will come
    in.rewind();
    while (in.getNextRecord()) ASSERT_EQ(1, out.putRecord());
    // The same percentages as whole numbers, in a different order, since the results follow the
    // order of the percentages and expected is sorted by them.
    std::unique_ptr<ZELArray<long>> whole(makeArray<long>({0, 25, 50, 100, 110}));
    q.reset(out.sortFilter.GetQuantiles(in.num(0), whole.get()));
    EXPECT_EQ(expected, toVector(q.get()));
    EXPECT_EQ(nullptr, out.sortFilter.GetQuantiles(nullptr, whole.get()));
}

TEST(SortFilter, ExtremeValuesCompleteTheSortFirst) {
    MemoryInput in({"v", "w"}, {});
    // Unsorted on purpose: the extremes are requested without a call of finish, so the request
    // itself has to sort the collected values.
    for (double v : {4.0, 1.0, 3.0}) in.add({v, v});
    std::unique_ptr<ZELArray<ZELNumericField*>> values(makeArray<ZELNumericField*>({in.num(0)}));
    ZELOutSortFilter out;
    out.sortFilter.setSortValueFields(values.get());
    ASSERT_EQ(0, out.open(3));
    in.open();
    while (in.getNextRecord()) out.putRecordRC();
    struct Case { long k; std::vector<double> max, min; } cases[] = {
        {3, {4, 3, 1}, {1, 3, 4}},
        {5, {4, 3, 1}, {1, 3, 4}},
        {1, {4}, {1}},
        {0, {}, {}},
    };
    // Maximum and minimum are asked for in turn on the same filter, so neither call may disturb
    // what the other reads. A k beyond the three values returns them all, and 0 returns none.
    for (const auto& c : cases) {
        std::unique_ptr<ZELArray<double>> max(out.sortFilter.getMaxValues(in.num(0), c.k));
        std::unique_ptr<ZELArray<double>> min(out.sortFilter.getMinValues(in.num(0), c.k));
        EXPECT_EQ(c.max, toVector(max.get())) << c.k;
        EXPECT_EQ(c.min, toVector(min.get())) << c.k;
    }
    // Field w carries the same numbers as v but was not registered as a value field, which gives
    // null and not an empty array.
    EXPECT_EQ(nullptr, out.sortFilter.getMaxValues(in.num(1), 3));
}

TEST(SortFilter, ForgetRecordsStartsAfresh) {
    MemoryInput in({"v"}, {});
    std::unique_ptr<ZELArray<ZELNumericField*>> values(makeArray<ZELNumericField*>({in.num(0)}));
    ZELOutSortFilter out;
    out.sortFilter.setSortValueFields(values.get());
    ASSERT_EQ(0, out.open(10));
    std::unique_ptr<ZELArray<long>> half(makeArray<long>({50}));
    for (double v : {1.0, 2.0, 3.0, 4.0}) {
        // No input is read here; the filter takes whatever the field holds at the moment of each
        // put.
        in.num(0)->value = v;
        out.putRecordRC();
    }
    std::unique_ptr<ZELArray<double>> q(out.sortFilter.GetQuantiles(in.num(0), half.get()));
    EXPECT_EQ(std::vector<double>{2}, toVector(q.get()));
    // The filter stays open and keeps its value fields; only the collected values go. If the first
    // four stayed, 50 percent of seven values would be position 3 and the quantile 3 instead of
    // 100.
    EXPECT_EQ(0, out.forgetRecords());
    for (double v : {102.0, 100.0, 101.0}) {
        in.num(0)->value = v;
        out.putRecordRC();
    }
    q.reset(out.sortFilter.GetQuantiles(in.num(0), half.get()));
    EXPECT_EQ(std::vector<double>{100}, toVector(q.get()));   // 1.5 rounds down
    q.reset(out.sortFilter.getMaxValues(in.num(0), 5));
    EXPECT_EQ((std::vector<double>{102, 101, 100}), toVector(q.get()));
    EXPECT_EQ(0, out.close());
}

TEST(SortFilter, UnknownNumberOfRecordsIsAnError) {
    MessageLog log;
    MemoryInput in({"v"}, {});
    in.announced = -1;
    ZELInSortFilter filter(&in);
    filter.sortFilter.setSortKey(in.num(0), kAsc);
    // Sorting by a key needs a record count to size its buffers, so a negative one fails in open,
    // before any record is delivered.
    EXPECT_EQ(-2, filter.open());
    EXPECT_EQ(ZEL_STATE_ERROR, filter.getState());
    EXPECT_EQ(0, filter.getNextRecord());
    ZELOutSortFilter out;
    EXPECT_EQ(-2, out.open(-1));
    EXPECT_EQ(ZEL_STATE_ERROR, out.getState());
    EXPECT_EQ((std::vector<long>{2204, 2204}), log.takeNumbers());
}

// Room is made for 2 % more records than announced; beyond that the sort
// stops with an error instead of writing outside its buffers or dropping
// records without a word.
TEST(SortFilter, RecordsBeyondTheCapacityAreAnError) {
    // The status is that of open, since a keyed input filter reads all its records there. With an
    // announced count of 0 the 2 percent add nothing, so even one record is too many.
    struct Case { long announced; long rows; short status; } cases[] = {
        {10, 11, 0},    // ceil(10.2) = 11 fits
        {10, 12, -2},
        {0, 1, -2},
    };
    for (const auto& c : cases) {
        MessageLog log;
        MemoryInput in({"id"}, {});
        for (long i = c.rows; i >= 1; --i) in.add({double(i)});
        in.announced = c.announced;
        ZELInSortFilter filter(&in);
        filter.sortFilter.setSortKey(in.num(0), kAsc);
        EXPECT_EQ(c.status, filter.open()) << c.rows;
        if (c.status == 0) {
            EXPECT_EQ(c.rows, static_cast<long>(ids(filter, in).size()));
            EXPECT_TRUE(log.takeNumbers().empty());
        } else {
            EXPECT_EQ(ZEL_STATE_ERROR, filter.getState());
            EXPECT_EQ(0, filter.getNextRecord());
            EXPECT_EQ(std::vector<long>{2355}, log.takeNumbers());
        }
    }
    MessageLog log;
    MemoryInput in({"id"}, {});
    ZELOutSortFilter out;
    out.sortFilter.setSortKey(in.num(0), kAsc);
    std::unique_ptr<ZELArray<ZELField*>> fields(in.getFields());
    out.initRecord(fields.get());
    ASSERT_EQ(0, out.open(0));
    EXPECT_EQ(-2, out.putRecordRC());
    EXPECT_EQ(ZEL_STATE_ERROR, out.getState());
    // The filter stays in its error state: putRecord signals failure with 0, where putRecordRC
    // uses -2, and the log below shows that no second message is written.
    EXPECT_EQ(0, out.putRecord());
    EXPECT_EQ(std::vector<long>{2355}, log.takeNumbers());
}

// An output filter that records the ids put into it.
class Collector : public ZELOutputFilter {
public:
    Collector(ZELNumericField* id, std::vector<int>* got) : id(id), got(got) {}
    short initRecord(ZELArray<ZELField*>* fields) override { return fields ? 0 : -2; }
    short open(long) override { return 0; }
    ZEL_State getState() override { return ZEL_STATE_OPEN; }
    short putRecordRC() override {
        // The id is stored before the answer is chosen, so the refused fourth record is in the
        // list too. It is read through the shared field, so the caller must have loaded the
        // record's values first.
        got->push_back(static_cast<int>(id->value));
        return got->size() < 4 ? 0 : -2;
    }
    // Translates the status codes: putRecord returns 1 for success and 0 for failure, putRecordRC
    // 0 and a negative number.
    int putRecord() override { return putRecordRC() >= 0; }
    short finish() override { return 0; }
    short close() override { return 0; }

private:
    // Neither pointer is owned; the field and the list must outlive the collector.
    ZELNumericField* id;
    std::vector<int>* got;
};

TEST(SortFilter, OutputFilterHandsSortedRecordsOn) {
    auto in = keyedInput();
    std::vector<int> got;
    Collector next(in->num(0), &got);
    // The next filter is a local object and out does not own it. Holding out through the interface
    // lets the delete at the end exercise the virtual destructor.
    ZELOutputFilter* out = new ZELOutSortFilter(&next);
    static_cast<ZELOutSortFilter*>(out)->sortFilter.setSortKey(in->cat(0), kDesc);
    std::unique_ptr<ZELArray<ZELField*>> fields(in->getFields());
    ASSERT_EQ(0, out->initRecord(fields.get()));
    ASSERT_EQ(0, out->open(5));
    in->open();
    while (in->getNextRecord()) ASSERT_EQ(0, out->putRecordRC());
    // Overwrites the shared id field, so finish can pass correct ids on only by restoring each
    // record's stored values.
    in->num(0)->value = -1;
    EXPECT_EQ(-2, out->finish());   // the next filter refuses the fourth record
    // The descending order by a is {4, 3, 1, 5, 2}. Record 5 is the fourth and is refused, so
    // finish stops there and record 2 is never handed on.
    EXPECT_EQ((std::vector<int>{4, 3, 1, 5}), got);
    EXPECT_EQ(0, out->close());
    delete out;   // through the interface
}

}  // namespace zel_sort_filter_test
