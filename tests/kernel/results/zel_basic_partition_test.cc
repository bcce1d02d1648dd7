// Partitions of a descriptive-statistics result: empty statistics shaped like
// the result's fields, given statistics checked against them, registration
// with the result and frequencies.
#include "kernel/results/zel_basic_partition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/results/zel_basic_descr_stats_result.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_basic_partition_test {

using zeltest::array;
using zeltest::MessageScope;
using zeltest::TestResult;

// A result named "r" with two discrete and three continuous fields:
//   d1 (values a, b), d2 (values x, y, z);
//   c1: 10 buckets 0..100, c2: limits 1, 2, 4, c3: 5 buckets 0..50.
struct Fixture : zeltest::FieldsAndResult {
    // With initialize set to false the fields are still built and the name "r" is still set, but
    // the result never receives the fields. The test of an uninitialized result relies on that
    // state.
    explicit Fixture(bool initialize = true) {
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(keep(zeltest::categoricalField("d1", {"a", "b"}, {1, 2}, 0, 3)));
        discrete.addAsLast(keep(zeltest::categoricalField("d2", {"x", "y", "z"}, {1, 1, 1}, 0, 3)));
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(keep(zeltest::continuousField("c1", 10, 0, 100, {5, 50})));
        // The three zeros stand where c1 and c3 give buckets and range, because c2 gets its limits
        // 1, 2, 4 explicitly. The value 1.5 falls between the first two limits and 3 between the
        // last two.
        continuous.addAsLast(keep(zeltest::continuousField("c2", 0, 0, 0, {1.5, 3}, {1, 2, 4})));
        continuous.addAsLast(keep(zeltest::continuousField("c3", 5, 0, 50, {12})));
        result.updateName("r");
        if (initialize) {
            EXPECT_EQ(0, result.initialize(&continuous, &discrete, nullptr, nullptr));
        }
    }
    // Reads the list held by the result, so it needs an initialized fixture. Indexes follow the
    // order of adding: 0 is c1, 1 is c2, 2 is c3.
    ZELNumericField* continuous(long i) { return result.continuousFields->get(i); }
};

// Statistics that fit the fixture's fields, to be changed by the cases.
struct Given {
    // These vectors own the statistics, while the two arrays below hold plain pointers. A case can
    // therefore remove or insert entries in an array without leaking or freeing any statistics.
    std::vector<std::unique_ptr<ZELDiscreteStatistics>> discreteOwned;
    std::vector<std::unique_ptr<ZELContinuousStatistics>> continuousOwned;
    ZELArray<ZELDiscreteStatistics*> discrete{nullptr, 2};
    ZELArray<ZELContinuousStatistics*> continuous{nullptr, 2};
    bool noDiscreteList = false;

    explicit Given(Fixture& f) {
        // 2 and 3 are the numbers of values of d1 and d2, in the order of the result's discrete
        // fields. Every frequency is 1, so the totals are also 2 and 3.
        for (long n : {2L, 3L}) {
            short status = 0;
            std::unique_ptr<ZELArray<long>> frequencies(new ZELArray<long>(0, 2));
            for (long i = 0; i < n; ++i) frequencies->addAsLast(1);
            addDiscrete(new ZELDiscreteStatistics(status, frequencies.get(), 0, n, nullptr));
        }
        // Copies of the result's own statistics fit by construction, and a case can change a copy
        // without touching the field it is compared with.
        for (long i = 0; i < 3; ++i) addContinuous(new ZELContinuousStatistics(*f.continuous(i)->contStatistics));
    }
    void addDiscrete(ZELDiscreteStatistics* s) {
        discreteOwned.emplace_back(s);
        discrete.addAsLast(s);
    }
    void addContinuous(ZELContinuousStatistics* s) {
        continuousOwned.emplace_back(s);
        continuous.addAsLast(s);
    }
};

TEST(Partition, EmptyStatisticsAreShapedLikeTheResultFields) {
    MessageScope messages;
    Fixture f;
    short status = 1;
    ZELDBasicPartition* p = new ZELDBasicPartition(status, "cluster 1", &f.result);
    ASSERT_EQ(0, status);
    ASSERT_EQ(1, f.result.partitions->size());
    EXPECT_EQ(p, f.result.partitions->get(0));
    EXPECT_STREQ("cluster 1", p->name);

    ASSERT_EQ(2, p->discreteStatistics->size());
    EXPECT_EQ(0, p->discreteStatistics->get(1)->totalFrequency);
    ASSERT_EQ(3, p->continuousStatistics->size());
    for (long i = 0; i < 3; ++i) {
        const ZELContinuousStatistics* own = f.continuous(i)->contStatistics;
        const ZELContinuousStatistics* s = p->continuousStatistics->get(i);
        EXPECT_EQ(0, s->totalFrequency) << i;
        EXPECT_EQ(own->numberOfBuckets, s->numberOfBuckets) << i;
        EXPECT_EQ(own->lowestLimit, s->lowestLimit) << i;
        EXPECT_EQ(own->highestLimit, s->highestLimit) << i;
        // Only the presence of explicit limits is compared here. Their values are checked for c2
        // after the loop, where index 2 of 1, 2, 4 gives 4.
        EXPECT_EQ(own->bucketLimits != nullptr, s->bucketLimits != nullptr) << i;
    }
    EXPECT_EQ(4.0, p->continuousStatistics->get(1)->bucketLimits->get(2));
    EXPECT_EQ(0, p->getFrequency());
}

TEST(Partition, EmptyStatisticsNeedAnInitializedResult) {
    MessageScope messages;
    short status = 0;
    // Both partitions in this test can live on the stack: the first has no result and the second
    // is not registered with its result, so nothing else will delete them.
    ZELDBasicPartition orphan(status, "lost", nullptr);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2069, messages.number());
    EXPECT_EQ("lost", messages.arg(1));

    Fixture f(false);
    ZELDBasicPartition early(status, "early", &f.result);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2116, messages.number());
    EXPECT_EQ("r", messages.arg(1));
    EXPECT_EQ("early", messages.arg(2));
    EXPECT_EQ(0, f.result.partitions->size());
}

TEST(Partition, GivenStatisticsMustMatchTheResultFields) {
    MessageScope messages;
    // args lists the message arguments from the first on. For a wrong count they are partition,
    // its count, result, its count, as in p, 4, r, 3; for a misfit in one field the field name
    // comes first. The limit cases lie on both sides of the tolerance: 0.0000005 is below 1e-6 and
    // passes, 0.00001 is above it and is refused.
    struct Case {
        const char* what;
        void (*change)(Fixture&, Given&);
        long message;
        std::vector<std::string> args;
    } cases[] = {
        {"fitting, with a null entry among the discrete statistics",
         [](Fixture&, Given& g) { g.discrete.addAtPosition(1, nullptr); }, 0, {}},
        {"lowest limits within 1e-6",
         [](Fixture&, Given& g) { g.continuous.get(0)->lowestLimit = 0.0000005; }, 0, {}},
        {"one discrete statistics too few",
         [](Fixture&, Given& g) { g.discrete.removeAtPosition(1); }, 2070, {"p", "1", "r", "2"}},
        {"an empty discrete list",
         [](Fixture&, Given& g) { while (g.discrete.size()) g.discrete.removeAtPosition(0); },
         2070, {"p", "0", "r", "2"}},
        {"no discrete list", [](Fixture&, Given& g) { g.noDiscreteList = true; },
         2070, {"p", "0", "r", "2"}},
        {"more frequencies than the field has",
         [](Fixture&, Given& g) { g.discrete.get(0)->frequencies->addAsLast(4); },
         2071, {"d1", "p", "3", "r", "2"}},
        {"one continuous statistics too many",
         [](Fixture& f, Given& g) { g.addContinuous(new ZELContinuousStatistics(*f.continuous(0)->contStatistics)); },
         2072, {"p", "4", "r", "3"}},
        {"other number of buckets",
         [](Fixture&, Given& g) { g.continuous.get(2)->numberOfBuckets = 6; },
         2073, {"c3", "p", "6", "r", "5"}},
        {"lowest limits apart by more than 1e-6",
         [](Fixture&, Given& g) { g.continuous.get(0)->lowestLimit = 0.00001; },
         2074, {"c1", "p", "1e-05", "r", "0"}},
        {"other highest limit",
         [](Fixture&, Given& g) { g.continuous.get(2)->highestLimit = 50.5; },
         2075, {"c3", "p", "50.5", "r", "50"}},
        {"incomplete result statistics",
         [](Fixture& f, Given&) { f.continuous(1)->contStatistics->basicStatistics = 0; },
         2026, {"r"}},
    };
    for (const auto& c : cases) {
        messages.restart();
        // Each case gets a new result and new statistics, since a change may hit either side; the
        // last case alters the result's own statistics for c2.
        Fixture f;
        Given g(f);
        c.change(f, g);
        short status = 1;
        ZELDBasicPartition* p = new ZELDBasicPartition(status, "p", &f.result, &g.continuous,
                                                       g.noDiscreteList ? nullptr : &g.discrete);
        if (c.message == 0) {
            EXPECT_EQ(0, status) << c.what;
            EXPECT_EQ(1, f.result.partitions->size()) << c.what;
            ASSERT_EQ(2, p->discreteStatistics->size()) << c.what;
            // With the null entry the given list is d1's statistics, null, d2's statistics. A
            // total of 3 at index 1 shows that the null was skipped and d2 moved up.
            EXPECT_EQ(3, p->discreteStatistics->get(1)->totalFrequency) << c.what;
            EXPECT_NE(g.discrete.get(0), p->discreteStatistics->get(0)) << "copies, " << c.what;
            EXPECT_EQ(3, p->continuousStatistics->size()) << c.what;
            continue;   // the result deletes it
        }
        EXPECT_EQ(-2, status) << c.what;
        EXPECT_EQ(c.message, messages.number()) << c.what;
        for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(c.args[i], messages.arg(int(i) + 1)) << c.what;
        // A refused partition is missing from the result's list, so the test has to delete it
        // itself.
        EXPECT_EQ(0, f.result.partitions->size()) << c.what;
        delete p;
    }
}

TEST(Partition, FrequencyIsTheLargestTotal) {
    MessageScope messages;
    Fixture f;
    short status = 1;
    ZELDBasicPartition* p = new ZELDBasicPartition(status, "p", &f.result);
    ASSERT_EQ(0, status);
    // The totals become 7, 9 and 8. The expected frequency is their maximum, 9, neither the sum 24
    // nor the total of the first field.
    p->discreteStatistics->get(0)->update(0, 1, 7);
    p->discreteStatistics->get(1)->update(1, 1, 9);
    p->continuousStatistics->get(0)->update(3.0, 1, 8);
    EXPECT_EQ(9, p->getFrequency());
    p->updateName(nullptr);
    EXPECT_EQ(nullptr, p->name);
}

TEST(Partition, LeavesItsResultWhenDeleted) {
    MessageScope messages;
    Fixture f;
    short status = 1;
    ZELDBasicPartition* first = new ZELDBasicPartition(status, "1", &f.result);
    ZELDBasicPartition* second = new ZELDBasicPartition(status, "2", &f.result);
    ZELDBasicPartition* third = new ZELDBasicPartition(status, "3", &f.result);
    ASSERT_EQ(3, f.result.partitions->size());
    // Deleting the middle one shows that the right entry goes and the others keep their order;
    // dropping the first or last entry instead would fail the checks below.
    delete second;
    ASSERT_EQ(2, f.result.partitions->size());
    EXPECT_EQ(first, f.result.partitions->get(0));
    EXPECT_EQ(third, f.result.partitions->get(1));
    // The result deletes the other two (checked by the leak sanitizer).
}

}  // namespace zel_basic_partition_test
