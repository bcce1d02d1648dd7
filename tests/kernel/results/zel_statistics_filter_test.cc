// The statistics filter: statistics gathered while records pass, by pass,
// with fields that turn continuous on the way.
#include "kernel/results/zel_statistics_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/results/zel_fields_statistics.h"
#include "tests/kernel/data/zel_memory_input.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_statistics_filter_test {

using zeltest::MessageScope;

// Sends small in-memory inputs through a statistics filter and checks what ends up in the
// statistics of the fields themselves. The fields are chosen first, by name or as a ready list;
// then the filter is opened, read to the end, and rewound or closed. Absolute bucket limits and
// categorical values need one pass, while buckets sized by the spread of the values need a second.
// The last test opens nothing and writes finished statistics straight into the filter's fields.
class TestFilter : public ZELInStatisticsFilter {
public:
    using ZELInStatisticsFilter::ZELInStatisticsFilter;
    using ZELStatisticsMethods::defineStatsFields;
};

// Numeric "a" (2 absolute buckets over 0..10), "b" (buckets of one standard
// deviation: a second pass), categorical "k"; rows 1..6.
struct Data {
    // Numeric names come first, then categorical ones; num(i) and cat(i) count separately, so "k"
    // is cat(0) and not cat(2).
    MemoryInput input{{"a", "b"}, {"k"}};
    Data() {
        ZELNumericField* a = input.num(0);
        a->numberOfBuckets = 2;
        a->lowestLimit = 0;
        a->highestLimit = 10;
        ZELNumericField* b = input.num(1);
        b->numberOfBuckets = 4;
        b->bucketWidth = 1;
        // The standard deviation is known only once all values have been seen, so the first pass
        // cannot fill these buckets. The rows give "b" the values 0, 2, 4, 6, 8 and 10.
        b->widthUnit = ZEL_STAND_DEV;
        const char* k[] = {"x", "y", "x", "z", "x", "y"};
        for (int i = 0; i < 6; ++i) input.add({double(i + 1), double(2 * i)}, {k[i]});
    }
};

long readAll(ZELDataInput& in) {
    long n = 0;
    while (in.getNextRecord()) ++n;
    return n;
}

std::unique_ptr<ZELArray<char*>> names(std::initializer_list<const char*> list) {
    auto a = std::make_unique<ZELArray<char*>>(nullptr, 2);
    for (const char* n : list) a->addAsLast(const_cast<char*>(n));
    return a;
}

TEST(StatisticsFilter, EmptyListsSwitchTheFilterOff) {
    MessageScope messages;
    Data data;
    ZELInStatisticsFilter filter(&data.input);
    // The name matches none of "a", "b" and "k", so no field is chosen. Opening must still succeed
    // and all six records must still pass; only the counting is off, and passNumber stays 0.
    filter.setWithStatistics(names({"nothing"}).get());
    ASSERT_EQ(0, filter.open());
    EXPECT_EQ(0, filter.withStatistics);
    EXPECT_EQ(6, readAll(filter));
    filter.close();
    EXPECT_EQ(nullptr, data.input.num(0)->contStatistics);
    EXPECT_EQ(0, filter.passNumber);
}

TEST(StatisticsFilter, SkippedRecordsAreNotCounted) {
    MessageScope messages;
    Data data;
    ZELInStatisticsFilter filter(&data.input);
    filter.setWithStatistics(names({"a", "k"}).get());
    ASSERT_EQ(0, filter.open());
    EXPECT_EQ(1, filter.completeStatsInNextPass());   // an absolute layout and a categorical field
    // Two of the six records are skipped and four are read, so the totals below must be 4 for both
    // kinds of field.
    EXPECT_EQ(1, filter.skipRecord(2));
    EXPECT_EQ(4, readAll(filter));
    filter.close();
    // Complete, but the flag waits for the end of the next pass.
    EXPECT_EQ(0, filter.statsComplete);
    EXPECT_TRUE(data.input.num(0)->contStatistics->complete);
    EXPECT_EQ(4, data.input.num(0)->contStatistics->totalFrequency);
    EXPECT_EQ(4, data.input.cat(0)->getDiscrStatistics()->totalFrequency);
    EXPECT_EQ(nullptr, data.input.num(1)->contStatistics);   // not chosen
}

TEST(StatisticsFilter, ARelativeLayoutNeedsASecondPassAndAThirdCountsNothing) {
    MessageScope messages;
    Data data;
    ZELInStatisticsFilter filter(&data.input);
    filter.setWithStatistics(names({"b"}).get());
    ASSERT_EQ(0, filter.open());
    EXPECT_EQ(0, filter.completeStatsInNextPass());
    readAll(filter);
    // Rewinding ends the first pass. It has supplied the spread of "b" but not its bucket counts,
    // so statsComplete is still 0, while the coming pass is now announced as the completing one.
    filter.rewind();
    EXPECT_EQ(0, filter.statsComplete);
    EXPECT_EQ(1, filter.completeStatsInNextPass());
    readAll(filter);
    filter.rewind();
    EXPECT_EQ(1, filter.statsComplete);
    const ZELContinuousStatistics* s = data.input.num(1)->contStatistics;
    long counted = s->getSumOfFrequencies(1);
    EXPECT_EQ(6, counted);
    // This third reading must leave both the bucket counts and the pass number alone. A total of 6
    // also shows that the two earlier passes did not add up to 12.
    readAll(filter);
    filter.close();
    EXPECT_EQ(counted, s->getSumOfFrequencies(1));
    EXPECT_EQ(6, s->totalFrequency);
    EXPECT_EQ(2, filter.passNumber);
}

TEST(StatisticsFilter, AFieldThatTurnsContinuousIsCountedOnceFromTheNextRecordOn) {
    MessageScope messages;
    // The limit is shared by all fields, so the old value is kept and put back before the final
    // checks.
    const long limit = ZELField::cvMaxNbOfNumericValues;
    // Six different values against a limit of 3 force "n" to turn continuous in the middle of the
    // pass.
    ZELField::cvMaxNbOfNumericValues = 3;
    MemoryInput input({"n"}, {"k"});
    input.num(0)->type = ZEL_NUMERIC;
    const char* k[] = {"x", "y", "x", "z", "x", "y"};
    for (int i = 0; i < 6; ++i) input.add({double(i + 1)}, {k[i]});
    TestFilter filter(&input);
    auto* discrete = new ZELArray<ZELField*>(nullptr, 2);
    // "n" goes before "k" on purpose: when "n" leaves the discrete list during a record, "k" moves
    // up into its place and could be missed for that record.
    discrete->addAsLast(input.num(0));
    discrete->addAsLast(input.cat(0));
    filter.defineStatsFields(nullptr, discrete);
    EXPECT_EQ(0, filter.completeStatsInNextPass());   // a field not yet classified
    ASSERT_EQ(0, filter.open());
    EXPECT_EQ(6, readAll(filter));
    filter.close();
    ZELField::cvMaxNbOfNumericValues = limit;
    ASSERT_EQ(1, filter.nbContStatsFields);
    EXPECT_EQ(input.num(0), filter.contStatsFieldItems[0]);
    EXPECT_EQ(ZEL_CONTINUOUS, input.num(0)->type);
    EXPECT_EQ(6, input.num(0)->contStatistics->totalFrequency);   // every record once
    ASSERT_EQ(1, filter.nbDiscrStatsFields);
    EXPECT_EQ(6, input.cat(0)->getDiscrStatistics()->totalFrequency);   // the field after it was not skipped
    std::unique_ptr<ZELArray<ZELField*>> copy(filter.getDiscrStatisticsFields());
    ASSERT_EQ(1, copy->size());
    EXPECT_EQ(input.cat(0), copy->get(0));
}

// A failed write-back keeps the fields written before the failure, and those
// that turned continuous move to the continuous list all the same.
TEST(StatisticsFilter, ListsFollowTheFieldsAfterAFailedWriteBack) {
    MessageScope messages;
    // Declared before the set and the filter, so the fields are destroyed after both.
    std::vector<std::unique_ptr<ZELField>> owned;
    ZELArray<ZELNumericField*> setNumeric(nullptr, 2);
    owned.emplace_back(zeltest::continuousField("x", 2, 0, 10, {1, 2, 7}));
    setNumeric.addAsLast(static_cast<ZELNumericField*>(owned.back().get()));
    ZELArray<ZELField*> setDiscrete(nullptr, 2);
    owned.emplace_back(zeltest::categoricalField("zz", {"a"}, {1}, 0, 1));
    setDiscrete.addAsLast(owned.back().get());
    short status = -9;
    ZELFieldsStatistics set(status, &setNumeric, &setDiscrete);
    ASSERT_EQ(0, status);

    MemoryInput input({}, {"k"});
    TestFilter filter(&input);
    owned.emplace_back(zeltest::discreteNumericField("x", {1, 2}, {1, 1}, 2));
    ZELField* x = owned.back().get();
    auto* discrete = new ZELArray<ZELField*>(nullptr, 2);
    discrete->addAsLast(x);
    filter.defineStatsFields(nullptr, discrete);
    // "x" is found and takes over the three counted values 1, 2 and 7. "zz" has no counterpart in
    // the filter, hence the -2 and the message naming it.
    EXPECT_EQ(-2, filter.updateStatsFields(&set));
    EXPECT_EQ(2096, messages.number());
    EXPECT_EQ("zz", messages.arg(1));
    EXPECT_EQ(ZEL_CONTINUOUS, x->type);
    EXPECT_EQ(3, static_cast<ZELNumericField*>(x)->contStatistics->totalFrequency);
    ASSERT_EQ(1, filter.nbContStatsFields);
    EXPECT_EQ(x, filter.contStatsFieldItems[0]);
    EXPECT_EQ(0, filter.nbDiscrStatsFields);
}

}  // namespace zel_statistics_filter_test
