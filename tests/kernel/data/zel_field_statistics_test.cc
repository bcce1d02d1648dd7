// The fields' statistics hooks: classification of numeric fields of type 4,
// value ranges that move frequencies, stored statistics, merging, and the
// summary of a numeric field.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_field_statistics_test {

// Opens the protected merges that the field-statistics sets use.
struct Numeric : ZELNumericField {
    using ZELNumericField::ZELNumericField;
    using ZELNumericField::mergeWith;
    // The qualified call skips ZELNumericField's own mergeWith and runs the base class merge,
    // which adds counts value by value instead of combining continuous statistics.
    short mergeDiscrete(const ZELField& other) { return ZELField::mergeWith(other); }
};

// Here the base class merge is opened directly, since the categorical tests need just that one.
struct Categorical : ZELCategoricalField {
    using ZELCategoricalField::ZELCategoricalField;
    using ZELField::mergeWith;
};

// Sets value and validity directly, so a validity of 0 marks a missing value; the tests that pass
// 0 clear allValuesValid first. made starts at -1, so a caller expecting 0 or 1 also learns that
// the hook wrote its answer.
void countValue(ZELNumericField& f, double v, int valid, int* madeContinuous = nullptr) {
    f.value = v;
    f.validity = valid;
    int made = -1;
    f.updateDiscrStatistics(made);
    if (madeContinuous != nullptr) *madeContinuous = made;
}

// The qualified call runs the base class hook, which counts through the dictionary. The text is
// set anew before each count, so every round takes the full path from text to index.
void countText(ZELCategoricalField& f, const char* text, int times) {
    for (int i = 0; i < times; i++) {
        f.setValue(text);
        f.ZELField::updateStatistics();
    }
}

TEST(FieldStatistics, NumericFieldTurnsContinuousAtTheFiftyFirstDistinctValue) {
    MessageLog log;
    ZELNumericField f("n", 10, ZEL_NUMERIC);
    f.allValuesValid = 0;
    f.ZELField::initStatistics();
    int made = -1;
    countValue(f, 0, 1, &made);   // counted twice
    countValue(f, 7, 0, &made);   // missing
    // These are fifty distinct values, 0 to 49. The 0 was already counted above, so it adds an
    // observation but no new dictionary entry, and the field stays undecided throughout.
    for (int v = 0; v < 50; v++) {
        countValue(f, v, 1, &made);
        EXPECT_EQ(0, made) << v;
    }
    EXPECT_EQ(ZEL_NUMERIC, f.type);
    EXPECT_EQ(std::vector<long>{}, log.numbers());
    // The value 50 is the fifty-first distinct one. The hook then switches the type, replays the
    // counts so far into continuous statistics and reports the change through its argument.
    countValue(f, 50, 1, &made);
    EXPECT_EQ(1, made);
    EXPECT_EQ(ZEL_CONTINUOUS, f.type);
    EXPECT_EQ(std::vector<long>{2089}, log.numbers());
    // The switch leaves neither discrete counts nor a dictionary, so pointers to them taken
    // earlier must not be used afterwards.
    EXPECT_EQ(nullptr, f.discrStatistics);
    EXPECT_EQ(nullptr, f.valueTable);
    ASSERT_NE(nullptr, f.contStatistics);
    // The 52 valid values are the extra 0 and the 51 values from 0 to 50. The missing value makes
    // the total 53.
    EXPECT_EQ(52, f.contStatistics->nbValidValues);   // the current value included
    EXPECT_EQ(53, f.contStatistics->totalFrequency);
    EXPECT_EQ(0, f.contStatistics->minimumValue);
    EXPECT_EQ(50, f.contStatistics->maximumValue);
    // 0 + 1 + ... + 50 = 50 * 51 / 2 = 1275; the second 0 adds nothing to the sum.
    EXPECT_DOUBLE_EQ(1275.0, f.contStatistics->valuesSum);
    // From now on the continuous hooks count.
    f.value = 60;
    f.validity = 1;
    f.updateStatistics();
    EXPECT_EQ(53, f.contStatistics->nbValidValues);
}

TEST(FieldStatistics, NumericFieldCompletedEarlierBecomesDiscrete) {
    MessageLog log;
    ZELNumericField f("n", 10, ZEL_NUMERIC);
    f.ZELField::initStatistics();
    for (double v : {1.0, 2.0, 2.0}) countValue(f, v, 1);
    // With just two distinct values seen, completing the statistics settles the undecided type as
    // discrete and logs 2090.
    f.ZELField::completeStatistics();
    EXPECT_EQ(ZEL_DISCRETE_NUMERIC, f.type);
    EXPECT_EQ(std::vector<long>{2090}, log.numbers());
    EXPECT_EQ(1, f.discrStatistics->complete);
    // Frequencies stand in order of first sight: value 1 has index 0 and count 1, value 2 has
    // index 1 and count 2.
    EXPECT_EQ((std::vector<long>{1, 2}), toVector(f.discrStatistics->frequencies));
    f.ZELField::completeStatistics();   // no second message
    EXPECT_EQ(std::vector<long>{2090}, log.numbers());
}

TEST(FieldStatistics, ForcingContinuousReplaysTheCounts) {
    MessageLog log;
    ZELNumericField f("n", 10, ZEL_NUMERIC);
    f.allValuesValid = 0;
    // The test keeps ownership of the array and frees it at the end of the scope, before the field
    // itself is destroyed.
    std::unique_ptr<ZELArray<double>> range(makeArray<double>({1, 2}));
    f.ZELField::initStatistics();
    f.setValueRange(range.get());
    // Three of these four values lie in the range. With the missing value counted next, five
    // observations are made in all.
    for (double v : {1.0, 1.0, 2.0, 5.0}) countValue(f, v, 1);   // 5 is out of range
    countValue(f, 0, 0);
    f.ZELField::completeStatistics();
    log.numbers();
    f.forceContinuous();
    // 2090 comes from the completion and 2091 from the forced change. Both are listed because
    // reading the log does not empty it.
    EXPECT_EQ((std::vector<long>{2090, 2091}), log.numbers());
    ASSERT_NE(nullptr, f.contStatistics);
    EXPECT_EQ(3, f.contStatistics->nbValidValues);
    EXPECT_EQ(5, f.contStatistics->totalFrequency);   // the rest as missing values
    // The mean covers the values in the range: (1 + 1 + 2) / 3. The 5 cannot enter it, because its
    // value was not kept in the dictionary.
    EXPECT_DOUBLE_EQ(4.0 / 3, f.contStatistics->getMean());
    EXPECT_EQ(1, f.contStatistics->basicStatistics);  // the counts were complete
    EXPECT_EQ(ZEL_CONTINUOUS, f.type);
}

TEST(FieldStatistics, ClosingTheRangeMovesFrequenciesWithTheirValues) {
    ZELCategoricalField f("c", 10, ZEL_CATEGORICAL);
    f.ZELField::initStatistics();
    countText(f, "a", 5);
    countText(f, "b", 2);
    f.ZELField::completeStatistics();
    EXPECT_EQ(7, f.discrStatistics->getSumOfFrequencies());
    std::unique_ptr<ZELArray<char*>> range(makeTexts({"b", "c"}));
    f.setValueRange(range.get());
    // Before the range is set, "a" has index 0 with count 5 and "b" index 1 with count 2. In the
    // new range "b" is at 0 and takes its 2 along, "c" starts at 0, and the 5 of "a" leave the
    // sum, which drops from 7 to 2.
    EXPECT_EQ((std::vector<long>{2, 0}), toVector(f.discrStatistics->frequencies));
    EXPECT_EQ(2, f.discrStatistics->getSumOfFrequencies());
    EXPECT_EQ(1, f.rangeClosed);
    // Since the range is closed, "a" gets -1 instead of being entered again as a new value.
    f.setValue("a");
    EXPECT_EQ(-1, f.getIndexValue());
    f.setValue("c");
    EXPECT_EQ(1, f.getIndexValue());
}

TEST(FieldStatistics, StoredDiscreteStatisticsMustFitTheDictionary) {
    MessageLog log;
    ZELCategoricalField f("c", 10, ZEL_CATEGORICAL);
    std::unique_ptr<ZELArray<char*>> range(makeTexts({"x", "y", "z"}));
    f.setValueRange(range.get());
    f.ZELField::initStatistics();
    countText(f, "x", 1);
    // The address is kept to show that a refused call leaves the existing statistics object in
    // place.
    ZELDiscreteStatistics* old = f.discrStatistics;

    std::unique_ptr<ZELArray<long>> five(makeArray<long>({1, 1, 1, 1, 1}));
    // Five counts cannot belong to three dictionary values. The message arguments name both sizes,
    // first the dictionary's 3, then the 5 given.
    EXPECT_EQ(-2, f.setStatistics(five.get(), 0, 5));
    EXPECT_EQ(std::vector<long>{2050}, log.numbers());
    EXPECT_EQ("3", std::string(ZELMsg::getLastMessageArg2().c_str()));
    EXPECT_EQ("5", std::string(ZELMsg::getLastMessageArg3().c_str()));
    EXPECT_EQ(old, f.discrStatistics);

    std::unique_ptr<ZELArray<long>> three(makeArray<long>({1, 2, 3}));
    EXPECT_EQ(-2, f.setStatistics(three.get(), 0, 2));   // refused: 6 counted, total 2
    EXPECT_EQ(old, f.discrStatistics);
    // A total of 9 covers the 6 counted, so the same counts are now accepted.
    EXPECT_EQ(0, f.setStatistics(three.get(), 1, 9));
    EXPECT_EQ(9, f.discrStatistics->totalFrequency);

    ZELDiscreteStatistics copy(*f.discrStatistics);
    // Adds 10 to index 1, whose count was 2, so the field shows 12 once it has taken over the
    // copy's contents.
    copy.update(1, 1, 10);
    EXPECT_EQ(0, f.setStatistics(copy));
    EXPECT_EQ(12, f.discrStatistics->frequencies->get(1));
    EXPECT_EQ(0, f.setStatistics(*f.discrStatistics));   // its own: nothing
    ZELDiscreteStatistics tooMany;
    // Index 3 would be a fourth value, but the dictionary ends at index 2, so these statistics are
    // refused as well.
    tooMany.update(3, 1, 1);
    EXPECT_EQ(-2, f.updateStatistics(tooMany));
}

TEST(FieldStatistics, MergingNeedsEqualNamesAndFollowsTheValueTexts) {
    MessageLog log;
    Categorical mine("age", 10, ZEL_CATEGORICAL);
    Categorical other("AGE", 10, ZEL_CATEGORICAL);
    // Names are compared with regard to case: "age" and "AGE" count as different fields.
    EXPECT_EQ(-2, mine.mergeWith(other));
    EXPECT_EQ(std::vector<long>{2060}, log.numbers());

    Categorical theirs("age", 10, ZEL_CATEGORICAL);
    mine.ZELField::initStatistics();
    theirs.ZELField::initStatistics();
    countText(mine, "a", 1);
    countText(theirs, "b", 2);
    countText(theirs, "a", 3);
    theirs.allValuesValid = 0;
    countText(theirs, "", 2);             // missing
    std::unique_ptr<ZELArray<char*>> range(makeTexts({"a", "b"}));
    // "b" was seen first and had index 0. The range puts "a" at 0 and "b" at 1, and the counts 3
    // and 2 move accordingly. It also closes the dictionary, so "q" below counts as out of range.
    theirs.setValueRange(range.get());
    countText(theirs, "q", 1);            // outside the range
    EXPECT_EQ(0, mine.mergeWith(theirs));
    // "a" gets 1 + 3 = 4. "b" is new to the receiving field and is entered at index 1 with its
    // count of 2.
    EXPECT_EQ((std::vector<long>{4, 2}), toVector(mine.discrStatistics->frequencies));
    EXPECT_EQ(1, mine.discrStatistics->outOfRangeFrequency);
    // One value of its own plus 3 "a", 2 "b", 2 missing and 1 out of range from the other field
    // makes 9.
    EXPECT_EQ(9, mine.discrStatistics->totalFrequency);
    EXPECT_STREQ("b", mine.valueTable->original(1));

    Categorical bare("age", ZEL_CATEGORICAL, nullptr, nullptr);   // no statistics yet
    // The field is left with neither dictionary nor statistics, so the merge has to create both.
    // The pointer is cleared after the delete so that nothing reaches the freed table.
    delete bare.valueTable;
    bare.valueTable = nullptr;
    EXPECT_EQ(0, bare.mergeWith(theirs));
    // 3 + 2 + 2 + 1 = 8, all from the other field.
    EXPECT_EQ(8, bare.discrStatistics->totalFrequency);
    EXPECT_EQ(2, bare.getNbValues());
}

TEST(FieldStatistics, NumericMergesGoThroughTheContinuousStatistics) {
    MessageLog log;
    Numeric a("x", 10, ZEL_CONTINUOUS);
    Numeric b("x", 10, ZEL_CONTINUOUS);
    Numeric c("y", 10, ZEL_CONTINUOUS);
    // The layout is set before initStatistics, which takes it from the field. Both fields get the
    // same one, so their buckets correspond.
    a.numberOfBuckets = b.numberOfBuckets = 4;
    a.highestLimit = b.highestLimit = 8;
    a.initStatistics();
    b.initStatistics();
    // The first field sees 1 and 3, the second 5 and 7. Merged, they give four values with the
    // mean 16 / 4 = 4.
    for (double v : {1.0, 3.0}) {
        a.value = v;
        a.updateStatistics();
        b.value = v + 4;
        b.updateStatistics();
    }
    a.completeStatistics();
    b.completeStatistics();
    // The names "x" and "y" differ, which is refused with the same message as in a categorical
    // merge.
    EXPECT_EQ(-2, a.mergeWith(c, 0));
    EXPECT_EQ(std::vector<long>{2060}, log.numbers());
    EXPECT_EQ(0, a.mergeWith(b, 0));
    EXPECT_EQ(4, a.contStatistics->nbValidValues);
    EXPECT_DOUBLE_EQ(4, a.contStatistics->getMean());
    EXPECT_EQ(1, a.contStatistics->getFrequency(4L));

    Numeric d("d", 10, ZEL_NUMERIC);
    Numeric e("d", 10, ZEL_NUMERIC);
    d.ZELField::initStatistics();
    e.ZELField::initStatistics();
    countValue(d, 1, 1);
    countValue(e, 2, 1);
    // Both values have index 0 in their own field. The merge goes by value, so 2 is entered as a
    // second entry and the result is {1, 1}, not a single count of 2.
    EXPECT_EQ(0, d.mergeDiscrete(e));
    EXPECT_EQ((std::vector<long>{1, 1}), toVector(d.discrStatistics->frequencies));
}

TEST(FieldStatistics, NumericSummaryFromDiscreteCounts) {
    // Variances divide by the count less one: "plain" gives 4 / 3. In the cyclic rows 10 stands
    // for 370, next to 350, so the mean is (3 * 350 + 370) / 4 = 355 and the variance (3 * 25 +
    // 225) / 3 = 100. Minimum and maximum stay the plain values 10 and 350. A single value has
    // variance 0 instead of a division by zero.
    struct Case {
        const char* what;
        std::vector<double> values;   // dictionary order
        std::vector<long> counts;
        double cycle;
        long count;
        double mean, variance, minimum, maximum;
    } cases[] = {
        {"plain", {1, 3}, {2, 2}, 0, 4, 2, 4.0 / 3, 1, 3},
        {"cyclic", {350, 10}, {3, 1}, 360, 4, 355, 100, 10, 350},
        {"cyclic, other order", {10, 350}, {1, 3}, 360, 4, 355, 100, 10, 350},
        {"uncounted values do not widen", {-50, 2, 4, 90}, {0, 1, 1, 0}, 0, 2, 3, 2, 2, 4},
        {"one value", {5}, {1}, 0, 1, 5, 0, 5, 5},
        {"no counts", {5}, {0}, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ZELNumericField f("n", 10, ZEL_DISCRETE_NUMERIC);
        f.cycleLength = c.cycle;
        f.ZELField::initStatistics();
        for (std::size_t i = 0; i < c.values.size(); i++) {
            f.value = c.values[i];
            // Asking for the index enters the value into the open dictionary. A count of 0
            // therefore leaves an entry without observations, which must not affect minimum or
            // maximum.
            long index = f.getIndexValue();
            f.discrStatistics->update(index, 1, c.counts[i]);
        }
        // The start values of -1 show that each result is written, even in the row without counts,
        // where all are 0.
        long count = -1;
        double mean = -1, variance = -1, minimum = -1, maximum = -1;
        EXPECT_EQ(1, f.numericStats(count, mean, variance, minimum, maximum)) << c.what;
        EXPECT_EQ(c.count, count) << c.what;
        EXPECT_DOUBLE_EQ(c.mean, mean) << c.what;
        EXPECT_NEAR(c.variance, variance, 1e-9) << c.what;
        EXPECT_EQ(c.minimum, minimum) << c.what;
        EXPECT_EQ(c.maximum, maximum) << c.what;
    }
}

TEST(FieldStatistics, NumericSummaryFromContinuousStatistics) {
    ZELNumericField f("n", 10, ZEL_CONTINUOUS);
    long count = -1;
    double mean = -1, variance = -1, minimum = -1, maximum = -1;
    // Before initStatistics there is nothing to summarize: the call answers 0 and still resets the
    // count.
    EXPECT_EQ(0, f.numericStats(count, mean, variance, minimum, maximum));   // none yet
    EXPECT_EQ(0, count);
    f.initStatistics();
    for (double v : {2.0, 4.0, 9.0}) {
        f.value = v;
        f.updateStatistics();
    }
    f.completeStatistics();
    EXPECT_EQ(1, f.numericStats(count, mean, variance, minimum, maximum));
    EXPECT_EQ(3, count);
    EXPECT_DOUBLE_EQ(5, mean);
    // The squared deviations from 5 are 9, 1 and 16; 26 / 2 = 13.
    EXPECT_DOUBLE_EQ(13, variance);
    EXPECT_EQ(2, minimum);
    EXPECT_EQ(9, maximum);
    f.cycleLength = 24;
    // With a cycle length the continuous statistics give no summary, unlike the discrete counts in
    // the cyclic cases above.
    EXPECT_EQ(0, f.numericStats(count, mean, variance, minimum, maximum));
}

TEST(FieldStatistics, ContinuousHooksFollowTheFieldsHistogramSettings) {
    ZELNumericField limits("l", 10, ZEL_CONTINUOUS);
    limits.bucketLimits = makeArray<double>({0, 10, 20});
    limits.numberOfBuckets = 7;   // the limits win
    limits.initStatistics();
    // Three limits enclose two buckets, whatever numberOfBuckets says.
    EXPECT_EQ(2, limits.contStatistics->numberOfBuckets);

    ZELNumericField relative("r", 10, ZEL_CONTINUOUS);
    // A width in standard deviations becomes a number only after the first pass is complete. The
    // same values must therefore be given again to updateStatistics2 to be sorted into buckets.
    relative.bucketWidth = 1;
    relative.widthUnit = ZEL_STAND_DEV;
    relative.initStatistics();
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        relative.value = v;
        relative.updateStatistics();
    }
    relative.completeStatistics();
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        relative.value = v;
        relative.updateStatistics2();
    }
    EXPECT_EQ(1, relative.completeStatistics2());
    EXPECT_EQ(4, relative.contStatistics->numberOfBuckets);
    // The second pass puts each of the five values into a bucket once; the first pass adds nothing
    // to these counts.
    EXPECT_EQ(5, relative.contStatistics->getSumOfFrequencies(0));
}

TEST(FieldStatistics, StoredContinuousStatisticsSetTheFieldsLayout) {
    MessageLog log;
    ZELNumericField f("n", 10, ZEL_CONTINUOUS);
    std::unique_ptr<ZELArray<long>> counts(makeArray<long>({0, 1, 2, 1, 0}));
    EXPECT_EQ(0, f.setStatistics(1, 8, 18, nullptr, 100, nullptr, 0, 9, nullptr, counts.get(), 4,
                                 0, 1));
    // The five counts describe three buckets, as the outermost entries do not belong to the
    // layout. From 0 to 9 that makes a width of 3.
    EXPECT_EQ(3, f.numberOfBuckets);
    EXPECT_DOUBLE_EQ(3, f.bucketWidth);
    ZELContinuousStatistics* kept = f.contStatistics;
    // The counts add up to 4, but the number after them now says 3. The call is refused, and the
    // earlier statistics stay in place.
    EXPECT_EQ(-2, f.setStatistics(1, 8, 18, nullptr, 100, nullptr, 0, 9, nullptr, counts.get(), 3,
                                  0, 1));
    EXPECT_EQ((std::vector<long>{2109, 2052}), log.numbers());
    EXPECT_EQ(kept, f.contStatistics);
    ZELContinuousStatistics copy(*kept);
    f.setStatistics(copy);
    // The field now holds an object of its own with the copied contents. The old pointer is merely
    // compared here, not read.
    EXPECT_NE(kept, f.contStatistics);
    EXPECT_EQ(2, f.contStatistics->getFrequency(2L));
}

}  // namespace zel_field_statistics_test
