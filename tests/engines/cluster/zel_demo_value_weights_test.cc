// Value weights of the three kinds of fields, the field lookups by name,
// fields set from a result's descriptions, and the grid of histogram limits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engines/cluster/zel_demo_field_lookups.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/cluster/zel_cluster_test_util.h"

namespace zel_demo_value_weights_test {

using namespace zelclustertest;

// Expected weights follow from the share p of a value. Type 2 gives 1 / p: counts 3 and 1 of 4
// give 4/3 and 4. Type 1 gives -log(p) for similarity and -log(1 - p) for dissimilarity: counts 1
// and 2 of 3 give shares 1/3 and 2/3. Shares of 0 or 1 would lead to a division by zero or the
// logarithm of zero; the last two rows expect 0 there.
TEST(DemoValueWeights, CategoricalWeightsAsATable) {
    auto kernel = kernelWithTables({});
    struct Case {
        const char* name;
        ZELDiscreteStatistics statistics;
        long type;
        std::vector<double> p, s, d;
    };
    // p = s / (s + d) of value j is its share g(j) / N without a matrix.
    const double third = 1.0 / 3.0;
    // In each row the vectors p, s and d have the same length, as the loop below indexes all three
    // by the size of p.
    Case cases[] = {
        {"probability", frequencies({3, 1, 0}), 2, {4.0 / 3.0, 4.0, 0.0}, {0, 0, 0}, {0, 0, 0}},
        {"compProb", frequencies({1, 1}), 4, {2.0, 2.0}, {0, 0}, {0, 0}},
        {"information", frequencies({1, 2}), 1, {0, 0}, {-std::log(third), -std::log(2 * third)},
         {-std::log(2 * third), -std::log(third)}},
        {"shared by every record", frequencies({5}), 3, {0}, {0}, {0}},
        {"unseen value", frequencies({4, 0}), 1, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        ZELDemoValueWeights w(kernel.get(), c.statistics, c.type, 0);
        EXPECT_EQ(static_cast<long>(c.p.size()), w.valueCount) << c.name;
        for (size_t j = 0; j < c.p.size(); ++j) {
            const long k = static_cast<long>(j);
            // A tolerance is used because thirds and their logarithms are rounded, and the table
            // may reach them by other steps than the kernel.
            EXPECT_NEAR(c.p[j], w.probabilityWeights->get(k), 1e-12) << c.name << " " << j;
            EXPECT_NEAR(c.s[j], w.similarityInformation->get(k), 1e-12) << c.name << " " << j;
            EXPECT_NEAR(c.d[j], w.dissimilarityInformation->get(k), 1e-12) << c.name << " " << j;
        }
    }
}

// Here a value is also partly similar to its neighbours, so its weight is derived from summed
// similarity s and dissimilarity d and no longer from its plain share.
TEST(DemoValueWeights, DiscreteNumericAndContinuousWeightsFromTheirComparisons) {
    auto kernel = kernelWithTables({1.0});
    auto field = numeric("size", ZEL_DISCRETE_NUMERIC, {1.0, 2.0});
    ZELDemoSimilarityMatrix matrix;
    matrix.create(2);
    matrix.set(0, 0, 1.0);
    matrix.set(1, 1, 1.0);
    // Set on one side only. The checks below use value 0 for the probability and value 1 for the
    // information, and both need 0.5 for the pair, so the entry has to count in both directions.
    matrix.set(1, 0, 0.5);
    ZELDiscreteStatistics g = frequencies({2, 2});
    ZELDemoValueWeights p(kernel.get(), 1.0, g, field.get(), 2, &matrix);
    // s = 2 + 0.5 * 2 = 3, d = 1: P = (s + d) / s.
    EXPECT_DOUBLE_EQ(4.0 / 3.0, p.probabilityWeights->get(0));
    ZELDemoValueWeights i(kernel.get(), 1.0, g, field.get(), 1, &matrix);
    // By symmetry value 1 also has s = 3 and d = 1, so the arguments of the logarithms are 3/4 and
    // 1/4.
    EXPECT_DOUBLE_EQ(-std::log(0.75), i.similarityInformation->get(1));
    EXPECT_DOUBLE_EQ(-std::log(0.25), i.dissimilarityInformation->get(1));

    // Continuous: a bucket without values has weights 0; a bucket's weight
    // comes from the comparison at its mean.
    ZELContinuousStatistics h = histogram(3, 0.0, 3.0, {0.5, 0.5, 2.5});
    ZELDemoValueWeights c(kernel.get(), 1.0, h, 2, 0, 0, 1);
    EXPECT_EQ(3, c.valueCount);
    EXPECT_EQ(0.0, c.probabilityWeights->get(0));
    EXPECT_EQ(0.0, c.probabilityWeights->get(2));
    short status = 0;
    // Built without value weights over the same histogram and distance unit, to supply the plain s
    // and d at the bucket mean (0.5 + 0.5) / 2 = 0.5. The expected weights are formed from these
    // two numbers and not from constants.
    ZELDemoContinuousStats unweighted(status, kernel.get(), nullptr, h, 1.0, 0);
    double s = 0, d = 0;
    unweighted.valueSimilarity(0.5, &s, &d, 0);
    EXPECT_DOUBLE_EQ((s + d) / s, c.probabilityWeights->get(1));
    ZELDemoValueWeights ci(kernel.get(), 1.0, h, 1, 0, 0, 1);
    EXPECT_EQ(0.0, ci.similarityInformation->get(2));
    EXPECT_EQ(0.0, ci.dissimilarityInformation->get(2));
    EXPECT_DOUBLE_EQ(-std::log(s / (s + d)), ci.similarityInformation->get(1));
}

// Two forms of lookup are compared: zelDemoFieldPosition() answers a missing name or a null list
// with -1, while the description functions return status -2 and raise message 3113.
TEST(DemoFieldLookups, PositionsByNameAndMissingDescriptions) {
    auto a = categorical("a", {"x"});
    auto b = categorical("b", {"x"});
    // The list holds borrowed pointers; a and b remain the owners and have to outlive its use.
    ZELArray<ZELField*> list(nullptr, 2);
    list.addAsLast(a.get());
    list.addAsLast(b.get());
    EXPECT_EQ(1, zelDemoFieldPosition(&list, "b"));
    EXPECT_EQ(-1, zelDemoFieldPosition(&list, "c"));
    // The field type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(-1, zelDemoFieldPosition<ZELField>(nullptr, "a"));
    // Starts at 7 so that both outcomes show: success has to store 0 and failure has to store -1.
    long position = 7;
    EXPECT_EQ(0, zelDemoDescriptionPosition(&list, "a", position));
    EXPECT_EQ(0, position);
    EXPECT_EQ(-2, zelDemoDescriptionPosition(&list, "c", position));
    EXPECT_EQ(-1, position);
    EXPECT_EQ(3113, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(-2, zelDemoCheckDescription(&list, "d"));
    EXPECT_EQ(0, zelDemoCheckDescription(&list, "b"));
}

// Value ranges and statistics of discrete fields from the description of the
// same name; a name without a description of that kind changes nothing.
TEST(DemoFieldLookups, DiscreteFieldsTakeRangeAndStatisticsFromTheirDescription) {
    // Both kinds of description go into one list, so a lookup has to check the kind as well as the
    // name.
    auto colour = categorical("colour", {"red", "green", "blue"});
    ASSERT_EQ(0, colour->setStatistics(frequencies({3, 4, 1})));
    auto size = numeric("size", ZEL_DISCRETE_NUMERIC, {1, 2, 3});
    ASSERT_EQ(0, size->setStatistics(frequencies({2, 2, 4})));
    ZELArray<ZELField*> descriptions(nullptr, 2);
    descriptions.addAsLast(colour.get());
    descriptions.addAsLast(size.get());
    // Gives an empty vector when the field has no statistics or no frequencies, so the case
    // without statistics can be compared like the other.
    auto frequenciesOf = [](const ZELField& f) {
        std::vector<long> g;
        const ZELDiscreteStatistics* s = f.getDiscrStatistics();
        for (long i = 0; s != nullptr && s->frequencies != nullptr && i < s->frequencies->size(); ++i) {
            g.push_back(s->frequencies->get(i));
        }
        return g;
    };
    for (bool withStatistics : {false, true}) {
        // The field begins with a value of its own; a size of 3 with "red" first proves that the
        // range is replaced and not extended.
        auto c = categorical("colour", {"old"});
        EXPECT_EQ(0, zelDemoCategoricalFromDescription(*c, &descriptions, withStatistics));
        std::unique_ptr<ZELArray<char*>> values(c->getAllStringValues());
        ASSERT_EQ(3, values->size());
        EXPECT_STREQ("red", values->get(0));
        EXPECT_STREQ("blue", values->get(2));
        // The unique_ptr deletes the array object, while the strings in it are the caller's to
        // delete.
        for (long i = 0; i < values->size(); ++i) delete[] values->get(i);
        EXPECT_EQ(1, c->valueRangeIsClosed());
        const std::vector<long> colourCounts = withStatistics ? std::vector<long>{3, 4, 1} : std::vector<long>{};
        EXPECT_EQ(colourCounts, frequenciesOf(*c));

        auto n = numeric("size", ZEL_DISCRETE_NUMERIC);
        EXPECT_EQ(0, zelDemoNumericFromDescription(*n, &descriptions, withStatistics));
        std::unique_ptr<ZELArray<double>> numbers(n->getAllRealValues());
        ASSERT_NE(nullptr, numbers);
        EXPECT_EQ((std::vector<double>{1, 2, 3}), std::vector<double>(numbers->items, numbers->items + numbers->size()));
        const std::vector<long> sizeCounts = withStatistics ? std::vector<long>{2, 2, 4} : std::vector<long>{};
        EXPECT_EQ(sizeCounts, frequenciesOf(*n));
    }
    // No description of the name, or one of the other kind: 3113, unchanged.
    auto other = categorical("shape", {"round"});
    // These names do occur in the list, but with the other kind: "size" is numeric there and
    // "colour" categorical. The null list further down has to fail with -2 as well.
    auto sizeAsCategorical = categorical("size", {"s"});
    auto colourAsNumber = numeric("colour", ZEL_DISCRETE_NUMERIC, {7});
    EXPECT_EQ(-2, zelDemoCategoricalFromDescription(*other, &descriptions, true));
    EXPECT_EQ(3113, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(-2, zelDemoCategoricalFromDescription(*sizeAsCategorical, &descriptions, true));
    EXPECT_EQ(-2, zelDemoNumericFromDescription(*colourAsNumber, &descriptions, true));
    EXPECT_EQ(-2, zelDemoCategoricalFromDescription(*other, nullptr, false));
    // One value before and one after: a failed lookup must not clear or replace the range of the
    // field.
    EXPECT_EQ(1, other->getNbValues());
    EXPECT_EQ(1, sizeAsCategorical->getNbValues());
    EXPECT_EQ(1, colourAsNumber->getNbValues());
    EXPECT_EQ(nullptr, sizeAsCategorical->getDiscrStatistics());
}

// A continuous field takes its description's statistics, or only their
// histogram layout: explicit limits, else limits and bucket count; a
// description without statistics gives its own settings.
TEST(DemoFieldLookups, AContinuousFieldTakesStatisticsOrLayoutFromItsDescription) {
    // Three descriptions cover the three sources of a layout: explicit limits, even buckets with
    // statistics, and bare settings without statistics.
    auto income = numeric("income", ZEL_CONTINUOUS);
    ZELArray<double> limits(0.0, 4);
    for (double l : {0.0, 10.0, 50.0, 100.0}) limits.addAsLast(l);
    ZELContinuousStatistics explicitLimits(&limits, ZEL_ABSOLUTE);
    // With limits 0, 10, 50 and 100 the values fall as 5, then 20 and 30, then 70, so the bucket
    // of 30 has frequency 2.
    for (double x : {5.0, 20.0, 30.0, 70.0}) explicitLimits.update(x, 1, 1);
    explicitLimits.complete1();
    income->setStatistics(explicitLimits);
    auto age = numeric("age", ZEL_CONTINUOUS);
    // Four buckets of width 25; 30 and 35 share the one from 25 to 50, which again gives frequency
    // 2.
    age->setStatistics(histogram(4, 0, 100, {10, 30, 35, 90}));
    auto bare = numeric("bare", ZEL_CONTINUOUS);
    // The four settings have to agree with one another: 5 buckets of width 10 reach from 0 to 50.
    bare->numberOfBuckets = 5;
    bare->lowestLimit = 0;
    bare->highestLimit = 50;
    bare->bucketWidth = 10;
    ZELArray<ZELNumericField*> descriptions(nullptr, 3);
    for (ZELNumericField* d : {income.get(), age.get(), bare.get()}) descriptions.addAsLast(d);

    // Rows with the same name differ in withStatistics alone: the layout has to be equal, and the
    // frequency drops from 2 to 0 because counts are not taken over.
    struct Case {
        const char* name;
        bool withStatistics;
        std::vector<double> limits;   // explicit limits of the field's statistics, or empty
        double lower, upper;
        long buckets;
        long frequency;               // of the field's statistics in the bucket of 30
    } cases[] = {
        {"income", true, {0, 10, 50, 100}, 0, 100, 3, 2},
        {"income", false, {0, 10, 50, 100}, 0, 100, 3, 0},
        {"age", true, {}, 0, 100, 4, 2},
        {"age", false, {}, 0, 100, 4, 0},
        {"bare", false, {}, 0, 50, 5, 0},
    };
    for (const Case& c : cases) {
        auto field = numeric(c.name, ZEL_CONTINUOUS);
        // Limits of -5 to 5 and 2 buckets match no row of the table, so anything left from the old
        // statistics would show.
        field->setStatistics(histogram(2, -5, 5, {1}));   // replaced
        ASSERT_EQ(0, zelDemoContinuousFromDescription(*field, &descriptions, c.withStatistics)) << c.name;
        const ZELContinuousStatistics* s = field->contStatistics;
        ASSERT_NE(nullptr, s) << c.name;
        std::vector<double> got;
        // Evenly divided histograms have no list of limits; the empty vector stands for that.
        for (long i = 0; s->bucketLimits != nullptr && i < s->bucketLimits->size(); ++i) got.push_back(s->bucketLimits->get(i));
        EXPECT_EQ(c.limits, got) << c.name;
        EXPECT_EQ(c.lower, s->lowestLimit) << c.name;
        EXPECT_EQ(c.upper, s->highestLimit) << c.name;
        EXPECT_EQ(c.buckets, s->numberOfBuckets) << c.name;
        EXPECT_EQ(c.frequency, s->getFrequency(30.0)) << c.name;
    }
    auto missing = numeric("rooms", ZEL_CONTINUOUS);
    EXPECT_EQ(-2, zelDemoContinuousFromDescription(*missing, &descriptions, false));
    EXPECT_EQ(3113, ZELMsg::getLastMessageNumber());
    // The failed lookup creates no statistics on a field that had none.
    EXPECT_EQ(nullptr, missing->contStatistics);
}

TEST(DemoFieldLookups, GridLimitsOnAWorkedExample) {
    // Limits 0..100 in 10 buckets, mean 50, deviation 10: clipped to 30..70,
    // width log10(4) -> 5; 30..80 in 10 buckets, then down to 30..70 in 8.
    ZELContinuousStatistics s(10, 10.0, 0.0, 100.0, ZEL_ABSOLUTE);
    // Mean and variance are set by hand because no values were added. The variance of 100 gives
    // the deviation 10, and 30 to 70 is the mean plus and minus two deviations.
    s.meanValue = 50.0;
    s.variance = 100.0;
    s.basicStatistics = 1;
    double lower = 0, upper = 0;
    zelDemoGridLimits(s, lower, upper);
    EXPECT_DOUBLE_EQ(30.0, lower);
    EXPECT_DOUBLE_EQ(70.0, upper);
    // The function also changes the statistics passed in: at width 5 the range of 40 needs 8
    // buckets, so the original 10 are gone after the call.
    EXPECT_EQ(8, s.numberOfBuckets);

    // With variance 0 the clipped range would have no width; the limits and the bucket count then
    // stay as they were.
    ZELContinuousStatistics flat(10, 10.0, 0.0, 100.0, ZEL_ABSOLUTE);
    flat.basicStatistics = 1;
    flat.variance = 0.0;
    zelDemoGridLimits(flat, lower, upper);
    EXPECT_EQ(0.0, lower);
    EXPECT_EQ(100.0, upper);
    EXPECT_EQ(10, flat.numberOfBuckets);
}

}  // namespace zel_demo_value_weights_test
