// F tests and chi-square tests of a descriptive-statistics result, computed
// from the statistics of its fields and partitions.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_statistical_tests.h"
#include "kernel/results/zel_basic_partition.h"
#include "tests/kernel/results/zel_results_test_support.h"

// The library names this class its friend: it stays in the global namespace.
// Reads the names a test result stores.
struct ZELStatisticalTestsAccess {
    // A null name becomes an empty string, since building a std::string from a null pointer is
    // undefined. The strings are copies, so the pair stays usable when the caller passes the same
    // result object to the next call.
    static std::pair<std::string, std::string> names(const ZELDFTestResult& r) {
        return {r.firstFieldName != nullptr ? r.firstFieldName : "", r.secondFieldName != nullptr ? r.secondFieldName : ""};
    }
};

namespace zel_field_pair_tests_test {

using zeltest::array;
using zeltest::MessageScope;

// Continuous x, y, z; discrete cat (categorical), num (discrete numeric).
struct PairModel : zeltest::FieldsAndResult {
    // The order in which the fields are added matters: the expected pair list follows x, y, z and
    // then num from the discrete array. Checks here use EXPECT, because the ASSERT macros return
    // from the function and cannot be used in a constructor.
    PairModel() {
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(keep(zeltest::continuousField("x", 2, 0, 10, {1, 2, 3, 6})));
        continuous.addAsLast(keep(zeltest::continuousField("y", 2, 0, 10, {1, 9, 2, 8})));
        continuous.addAsLast(keep(zeltest::continuousField("z", 2, 0, 10, {5, 5, 5, 6})));
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(keep(zeltest::categoricalField("cat", {"a", "b"}, {3, 1}, 0, 4)));
        discrete.addAsLast(keep(zeltest::discreteNumericField("num", {1, 2}, {2, 2}, 4)));
        // This name comes back as the second argument of message 2171 in the refused-name test.
        result.updateName("pairs");
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, nullptr, nullptr));
    }
};

// The four numeric fields x, y, z and num give 4 * 3 / 2 = 6 unordered pairs. The categorical cat
// takes part in none of them.
TEST(FieldPairTests, FTestPairsInOrderOverTheNumericFields) {
    MessageScope messages;
    PairModel model;
    EXPECT_EQ(6, model.result.numberOfFTestResults());
    ZELDFTestResult r;
    // A start value that no call is expected to return, so the check for 0 inside the loop proves
    // that status was written.
    short status = -9;
    std::vector<std::pair<std::string, std::string>> pairs;
    // The model remembers its place between the two calls, so getFirst must come before getNext.
    // Both return nonzero while they deliver a pair and overwrite the same r, which is why the
    // names are copied out at once.
    for (int more = model.result.getFirstFTestResult(status, r); more; more = model.result.getNextFTestResult(status, r)) {
        EXPECT_EQ(0, status);
        pairs.push_back(ZELStatisticalTestsAccess::names(r));
    }
    // The first field stays fixed while the second runs through the later ones, so no pair appears
    // again in reverse.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"x", "y"}, {"x", "z"}, {"x", "num"}, {"y", "z"}, {"y", "num"}, {"z", "num"},
    };
    EXPECT_EQ(expected, pairs);
    // After the last pair: 0, status unchanged.
    status = 77;
    EXPECT_EQ(0, model.result.getNextFTestResult(status, r));
    EXPECT_EQ(77, status);
}

TEST(FieldPairTests, FTestOfOneFieldWithItselfAndRefusedNames) {
    MessageScope messages;
    PairModel model;
    ZELDFTestResult r;
    // Both sides of the ratio come from the same field, so it is exactly 1 and can be compared
    // without a tolerance.
    EXPECT_EQ(0, model.result.fTest("y", "y", r));
    EXPECT_EQ(1.0, r.getFStatistic());
    // A continuous field may be paired with a discrete numeric one.
    EXPECT_EQ(0, model.result.fTest("x", "num", r));
    EXPECT_TRUE(r.isValid());

    // A null name gives 2170 whichever side it is on. Any other refused name gives 2171 with that
    // name as first argument, even when it was passed second, as in the fourth case.
    struct Case { const char* first; const char* second; long number; std::string arg1; } cases[] = {
        {nullptr, "x", 2170, ""},
        {"x", nullptr, 2170, ""},
        {"w", "x", 2171, "w"},
        {"x", "w", 2171, "w"},
        {"cat", "x", 2171, "cat"},   // categorical: not numeric
        {"X", "x", 2171, "X"},       // names compare case included
    };
    for (const Case& c : cases) {
        MessageScope one;
        EXPECT_EQ(-2, model.result.fTest(c.first, c.second, r)) << c.arg1;
        EXPECT_EQ(c.number, one.number()) << c.arg1;
        // The cases with a null name have no name to report, so their message arguments are not
        // compared.
        if (c.number == 2171) {
            EXPECT_EQ(c.arg1, one.arg(1));
            EXPECT_EQ("pairs", one.arg(2));
        }
    }
}

// Statistics shaped like a field's, counting the given values.
ZELContinuousStatistics* counted(const ZELContinuousStatistics& layout, const std::vector<double>& values) {
    // The caller receives a new object. In these tests it goes straight to addPartition, which
    // deletes it.
    ZELContinuousStatistics* s = new ZELContinuousStatistics(layout);
    // The copy brings along the counts of its source, so it must be reset before the first update;
    // otherwise a partition would also count the values of the whole field. complete1 follows the
    // last update.
    s->resetAll();
    for (double v : values) s->update(v, 1, 1);
    s->complete1();
    return s;
}

ZELDiscreteStatistics* countedDiscrete(const ZELDiscreteStatistics& layout, std::initializer_list<long> frequencies) {
    std::unique_ptr<ZELArray<long>> f(array<long>(frequencies));
    // The total passed on is the sum of the frequencies, for example 3 for {2, 1}.
    long total = 0;
    for (long v : frequencies) total += v;
    short status = 0;
    ZELDiscreteStatistics* s = new ZELDiscreteStatistics(status, f.get(), 0, total, nullptr);
    EXPECT_EQ(0, status);
    (void)layout;
    return s;
}

// Adds a partition of the given name (null: none) with the given statistics.
void addPartition(ZELDBasicDescrStatsResult& result, const char* name, std::vector<ZELContinuousStatistics*> continuous,
                  std::vector<ZELDiscreteStatistics*> discrete) {
    ZELArray<ZELContinuousStatistics*> c(nullptr, 2);
    for (ZELContinuousStatistics* s : continuous) c.addAsLast(s);
    ZELArray<ZELDiscreteStatistics*> d(nullptr, 2);
    for (ZELDiscreteStatistics* s : discrete) d.addAsLast(s);
    short status = 0;
    // The pointer is dropped on purpose: the constructor receives the result and attaches the
    // partition to it, which is how the later chi-square calls find it.
    new ZELDBasicPartition(status, name, &result, &c, &d);
    EXPECT_EQ(0, status) << (name != nullptr ? name : "(none)");
    // The inputs are freed once the partition is built, so pass newly allocated objects and do not
    // use them afterwards.
    for (ZELContinuousStatistics* s : continuous) delete s;
    for (ZELDiscreteStatistics* s : discrete) delete s;
}

TEST(FieldPairTests, ChiSquareRowsComeFromPartitionsWithData) {
    MessageScope messages;
    zeltest::FieldsAndResult model;
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    // Two buckets of width 5 cover 0 to 10, so 1 and 2 fall into the first and 6 and 7 into the
    // second.
    ZELNumericField* x = model.keep(zeltest::continuousField("x", 2, 0, 10, {1, 2, 6, 7}));
    continuous.addAsLast(x);
    ZELArray<ZELField*> discrete(nullptr, 2);
    ZELField* cat = model.keep(zeltest::categoricalField("cat", {"a", "b"}, {3, 1}, 0, 4));
    discrete.addAsLast(cat);
    model.result.updateName("chi");
    ASSERT_EQ(0, model.result.initialize(&continuous, &discrete, nullptr, nullptr));
    const ZELContinuousStatistics& layout = *x->contStatistics;
    const ZELDiscreteStatistics& values = *cat->getDiscrStatistics();

    // One partition: no chi-square results.
    addPartition(model.result, "first", {counted(layout, {1, 2})}, {countedDiscrete(values, {2, 0})});
    ZELDChiSquareResult r;
    short status = -9;
    // This first query is what fixes the count at 0. A single partition leaves nothing to compare,
    // and the getFirst call below then leaves status untouched.
    EXPECT_EQ(0, model.result.numberOfChiSquareResults());
    EXPECT_EQ(0, model.result.getFirstChiSquareResult(status, r));
    EXPECT_EQ(-9, status);
    // The counts are kept: a partition added later is not seen.
    addPartition(model.result, "later", {counted(layout, {6})}, {countedDiscrete(values, {0, 1})});
    EXPECT_EQ(0, model.result.numberOfChiSquareResults());

    // A fresh result over the same fields: a partition with data, one with
    // empty statistics, an unnamed one at position 2.
    zeltest::FieldsAndResult fresh;
    // The fields belong to model, which is declared earlier and therefore destroyed after fresh.
    ASSERT_EQ(0, fresh.result.initialize(&continuous, &discrete, nullptr, nullptr));
    addPartition(fresh.result, "first", {counted(layout, {1, 2, 6})}, {countedDiscrete(values, {2, 1})});
    short emptyStatus = 0;
    // Built without statistics, this partition supplies no row but still takes position 1, so the
    // unnamed one after it is reported as "2".
    new ZELDBasicPartition(emptyStatus, "empty", &fresh.result);
    ASSERT_EQ(0, emptyStatus);
    addPartition(fresh.result, nullptr, {counted(layout, {7, 8})}, {countedDiscrete(values, {1, 1})});
    // There is one result for each of the fields x and cat, whatever the number of partitions.
    EXPECT_EQ(2, fresh.result.numberOfChiSquareResults());

    std::vector<std::string> fields;
    for (int more = fresh.result.getFirstChiSquareResult(status, r); more;
         more = fresh.result.getNextChiSquareResult(status, r)) {
        EXPECT_EQ(0, status);
        EXPECT_STREQ("first", r.getPartitionName(0));
        EXPECT_STREQ("2", r.getPartitionName(1));
        // A null name marks the end of the rows: two partitions have data.
        EXPECT_EQ(nullptr, r.getPartitionName(2));
        std::ostringstream text;
        text << r;
        fields.push_back(text.str());
    }
    ASSERT_EQ(2u, fields.size());
    EXPECT_EQ(0, fresh.result.chiSquareTest("x", r));
    // Buckets 0 to 3 with counts; bucket 0 and 3 are empty and dropped.
    EXPECT_EQ(2, r.getContingencyTable(0, 0));   // first: 1, 2 in [0, 5)
    EXPECT_EQ(1, r.getContingencyTable(0, 1));
    EXPECT_EQ(0, r.getContingencyTable(1, 0));
    // The first index is the partition row, the second the kept bucket. Both 7 and 8 lie in [5,
    // 10), so the second row is 0, 2.
    EXPECT_EQ(2, r.getContingencyTable(1, 1));
    EXPECT_EQ(0, fresh.result.chiSquareTest("cat", r));
    EXPECT_STREQ("a", r.getOccuringValue(0));
    EXPECT_STREQ("b", r.getOccuringValue(1));
    EXPECT_EQ(1, r.getContingencyTable(0, 1));

    // An unknown name gives 2118 here, whereas the F test reports 2171.
    struct Refused { const char* name; long number; } refused[] = {{nullptr, 2170}, {"unknown", 2118}};
    for (const Refused& c : refused) {
        MessageScope one;
        EXPECT_EQ(-2, fresh.result.chiSquareTest(c.name, r));
        EXPECT_EQ(c.number, one.number());
    }
}

// The table of a field whose 50 buckets are stored hashed (in first-use
// order, different in each partition) equals that of the dense layout with
// explicit limits and the same counts.
TEST(FieldPairTests, HashedBucketsGiveTheTableOfTheDenseLayout) {
    std::vector<double> limits;
    // The 51 limits 0, 2, ..., 100 bound 50 buckets of width 2, the same division that the hashed
    // layout gets from its range. The test values are odd, so none of them lies on a limit.
    for (int i = 0; i <= 50; ++i) limits.push_back(2.0 * i);
    const std::vector<std::vector<double>> partitionValues = {
        {99, 1, 1, 51}, {51, 51, 3, 99}, {5, 99, 1, 3},
    };
    // Builds a complete model with one kind of storage and returns its printed table, so comparing
    // two strings covers names, order and numbers together.
    auto table = [&](bool hashed) {
        MessageScope messages;
        zeltest::FieldsAndResult model;
        ZELNumericField* w = new ZELNumericField("w", 0, ZEL_CONTINUOUS);
        model.keep(w);
        ZELContinuousStatistics* layout = nullptr;
        if (hashed) {
            layout = new ZELContinuousStatistics(50, 0.0, 0.0, 100.0, ZEL_ABSOLUTE);
        } else {
            ZELArray<double> l(0.0, 2);
            for (double v : limits) l.addAsLast(v);
            layout = new ZELContinuousStatistics(&l, ZEL_ABSOLUTE);
        }
        // The field itself counts the 12 values of the three partitions together; counted() later
        // resets its copies and counts them per partition.
        for (const auto& values : partitionValues) {
            for (double v : values) layout->update(v, 1, 1);
        }
        layout->complete1();
        w->setStatistics(*layout);
        // Guards the premise of the test: if both runs used the same storage, equal tables would
        // prove nothing.
        EXPECT_EQ(hashed, layout->bucketIndex != nullptr);
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(w);
        EXPECT_EQ(0, model.result.initialize(&continuous, nullptr, nullptr, nullptr));
        const char* names[] = {"p0", "p1", "p2"};
        for (size_t p = 0; p < partitionValues.size(); ++p) {
            addPartition(model.result, names[p], {counted(*layout, partitionValues[p])}, {});
        }
        // The layout serves as the pattern for the partitions above, so it can go only after the
        // last one is built.
        delete layout;
        ZELDChiSquareResult r;
        EXPECT_EQ(0, model.result.chiSquareTest("w", r));
        std::ostringstream text;
        text << r;
        return text.str();
    };
    const std::string dense = table(false);
    EXPECT_EQ(dense, table(true));
    // Two empty or cut-off texts would also be equal, so the name of the last partition must
    // appear.
    EXPECT_NE(std::string::npos, dense.find("p2")) << dense;
}

}  // namespace zel_field_pair_tests_test
