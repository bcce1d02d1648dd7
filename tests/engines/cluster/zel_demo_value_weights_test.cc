// Value weights of the three kinds of fields, and the grid of histogram
// limits.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/cluster/zel_demo_field_lookups.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/cluster/zel_cluster_test_util.h"

namespace zel_demo_value_weights_test {

using namespace zelclustertest;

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
            EXPECT_NEAR(c.p[j], w.probabilityWeights->get(k), 1e-12) << c.name << " " << j;
            EXPECT_NEAR(c.s[j], w.similarityInformation->get(k), 1e-12) << c.name << " " << j;
            EXPECT_NEAR(c.d[j], w.dissimilarityInformation->get(k), 1e-12) << c.name << " " << j;
        }
    }
}

TEST(DemoValueWeights, DiscreteNumericAndContinuousWeightsFromTheirComparisons) {
    auto kernel = kernelWithTables({1.0});
    auto field = numeric("size", ZEL_DISCRETE_NUMERIC, {1.0, 2.0});
    ZELDemoSimilarityMatrix matrix;
    matrix.create(2);
    matrix.set(0, 0, 1.0);
    matrix.set(1, 1, 1.0);
    matrix.set(1, 0, 0.5);
    ZELDiscreteStatistics g = frequencies({2, 2});
    ZELDemoValueWeights p(kernel.get(), 1.0, g, field.get(), 2, &matrix);
    // s = 2 + 0.5 * 2 = 3, d = 1: P = (s + d) / s.
    EXPECT_DOUBLE_EQ(4.0 / 3.0, p.probabilityWeights->get(0));
    ZELDemoValueWeights i(kernel.get(), 1.0, g, field.get(), 1, &matrix);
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
    ZELDemoContinuousStats unweighted(status, kernel.get(), nullptr, h, 1.0, 0);
    double s = 0, d = 0;
    unweighted.valueSimilarity(0.5, &s, &d, 0);
    EXPECT_DOUBLE_EQ((s + d) / s, c.probabilityWeights->get(1));
    ZELDemoValueWeights ci(kernel.get(), 1.0, h, 1, 0, 0, 1);
    EXPECT_EQ(0.0, ci.similarityInformation->get(2));
    EXPECT_EQ(0.0, ci.dissimilarityInformation->get(2));
    EXPECT_DOUBLE_EQ(-std::log(s / (s + d)), ci.similarityInformation->get(1));
}

TEST(DemoFieldLookups, PositionsByNameAndMissingDescriptions) {
    auto a = categorical("a", {"x"});
    auto b = categorical("b", {"x"});
    ZELArray<ZELField*> list(nullptr, 2);
    list.addAsLast(a.get());
    list.addAsLast(b.get());
    EXPECT_EQ(1, zelDemoFieldPosition(&list, "b"));
    EXPECT_EQ(-1, zelDemoFieldPosition(&list, "c"));
    EXPECT_EQ(-1, zelDemoFieldPosition<ZELField>(nullptr, "a"));
    long position = 7;
    EXPECT_EQ(0, zelDemoDescriptionPosition(&list, "a", position));
    EXPECT_EQ(0, position);
    EXPECT_EQ(-2, zelDemoDescriptionPosition(&list, "c", position));
    EXPECT_EQ(-1, position);
    EXPECT_EQ(3113, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(-2, zelDemoCheckDescription(&list, "d"));
    EXPECT_EQ(0, zelDemoCheckDescription(&list, "b"));
}

TEST(DemoFieldLookups, GridLimitsOnAWorkedExample) {
    // Limits 0..100 in 10 buckets, mean 50, deviation 10: clipped to 30..70,
    // width log10(4) -> 5; 30..80 in 10 buckets, then down to 30..70 in 8.
    ZELContinuousStatistics s(10, 10.0, 0.0, 100.0, ZEL_ABSOLUTE);
    s.meanValue = 50.0;
    s.variance = 100.0;
    s.basicStatistics = 1;
    double lower = 0, upper = 0;
    zelDemoGridLimits(s, lower, upper);
    EXPECT_DOUBLE_EQ(30.0, lower);
    EXPECT_DOUBLE_EQ(70.0, upper);
    EXPECT_EQ(8, s.numberOfBuckets);

    ZELContinuousStatistics flat(10, 10.0, 0.0, 100.0, ZEL_ABSOLUTE);
    flat.basicStatistics = 1;
    flat.variance = 0.0;
    zelDemoGridLimits(flat, lower, upper);
    EXPECT_EQ(0.0, lower);
    EXPECT_EQ(100.0, upper);
    EXPECT_EQ(10, flat.numberOfBuckets);
}

}  // namespace zel_demo_value_weights_test
