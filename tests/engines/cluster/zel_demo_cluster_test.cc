// Demographic clusters: the Condorcet score of a record, the quality, the
// export of the statistics, the top records and merging.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "tests/engines/cluster/zel_cluster_test_util.h"

namespace zel_demo_cluster_test {

using namespace zelclustertest;

// Two categorical fields and one continuous field, with field weights.
struct ClusterFixture {
    // One table and one distance unit, for the one continuous field; the kernel needs as many
    // units as it has continuous fields.
    std::unique_ptr<ZELDemoClusteringKernel> kernel = kernelWithTables({1.0});
    std::unique_ptr<ZELCategoricalField> colour = categorical("colour", {"red", "blue"});
    std::unique_ptr<ZELCategoricalField> shape = categorical("shape", {"round", "square", "flat"});
    std::unique_ptr<ZELNumericField> size = numeric("size", ZEL_CONTINUOUS);
    // Four records in all: 3 red and 1 blue; none round, 2 square and 2 flat; sizes in three of
    // the four buckets of width 1, with 2.5 twice. The expected values of the tests are worked out
    // from these counts.
    ZELDiscreteStatistics colours = frequencies({3, 1});
    ZELDiscreteStatistics shapes = frequencies({0, 2, 2});
    ZELContinuousStatistics sizes = histogram(4, 0.0, 4.0, {0.5, 1.5, 2.5, 2.5});
    ZELArray<ZELDiscreteStatistics*> categoricalList{nullptr, 2};
    // Empty lists for the kinds of field that the cluster lacks: discrete numeric and the
    // supplementary ones.
    ZELArray<ZELDiscreteStatistics*> none{nullptr, 2};
    ZELArray<ZELContinuousStatistics*> continuousList{nullptr, 2};
    ZELArray<ZELContinuousStatistics*> noContinuous{nullptr, 2};

    // Statistics and fields are matched by position, so colour comes before shape in the kernel's
    // list and in categoricalList alike. All lists hold plain pointers to members of the fixture,
    // which must therefore outlive the clusters made from it.
    ClusterFixture() {
        kernel->categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
        kernel->categoricalFields->addAsLast(colour.get());
        kernel->categoricalFields->addAsLast(shape.get());
        kernel->discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        kernel->continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        kernel->continuousFields->addAsLast(size.get());
        categoricalList.addAsLast(&colours);
        categoricalList.addAsLast(&shapes);
        continuousList.addAsLast(&sizes);
    }
    // Builds the cluster from finished statistics and not from records. The lists go in as
    // continuous, discrete numeric and categorical, then the three supplementary kinds in the same
    // order.
    std::unique_ptr<ZELDemoCluster> cluster(short& status) {
        return std::make_unique<ZELDemoCluster>(status, &continuousList, &none, &categoricalList, &noContinuous,
                                                &none, &none, kernel->discreteNumericFields, nullptr,
                                                kernel->continuousDistanceUnits, nullptr, kernel.get());
    }
    // The weights follow the order of the fields: a for colour, b for shape, c for size. Without
    // the useFieldWeights flag the lists would be there but not switched on.
    void weights(double a, double b, double c) {
        kernel->useFieldWeights = 1;
        kernel->categoricalWeights = new ZELArray<double>(1.0, 2);
        kernel->categoricalWeights->addAsLast(a);
        kernel->categoricalWeights->addAsLast(b);
        kernel->continuousWeights = new ZELArray<double>(1.0, 2);
        kernel->continuousWeights->addAsLast(c);
    }
};

// Asks each field's statistics for similarity s and dissimilarity d, adds them up by hand with the
// weights, and expects condorcetScore to return the same sums: A = sum w (s - d) and B = sum w s.
TEST(DemoCluster, CondorcetScoreSumsTheWeightedComparisons) {
    ClusterFixture f;
    f.weights(2.0, 0.5, 3.0);
    // Starts at -1 so that the 0 checked below must come from the constructor.
    short status = -1;
    auto cluster = f.cluster(status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(0, cluster->startRecordCount);
    f.colour->setValue("blue");
    f.shape->setValue("square");
    setReal(*f.size, 2.2);
    double a = 0, b = 0, s = 0, d = 0, sumA = 0, sumB = 0;
    const double w[] = {2.0, 0.5, 3.0};
    // Blue is the colour of 1 record in 4, so s = 1 and d = 3: with weight 2 this adds 2 * (1 - 3)
    // = -4 to A and 2 to B.
    cluster->categoricalStats->get(0)->similarity(f.colour.get(), &s, &d, 0);
    sumA += w[0] * (s - d);
    sumB += w[0] * s;
    // Square is the shape of 2 records in 4, so s = d = 2: nothing is added to A and 0.5 * 2 = 1
    // to B.
    cluster->categoricalStats->get(1)->similarity(f.shape.get(), &s, &d, 1);
    sumA += w[1] * (s - d);
    sumB += w[1] * s;
    cluster->continuousStats->get(0)->similarity(f.size.get(), &s, &d, 0);
    sumA += w[2] * (s - d);
    sumB += w[2] * s;
    int comparable = 0;
    // The return value 0 goes with comparable = 1. The sums come back through the pointers and are
    // also kept in the cluster, which is why the last two checks can ask for exact equality.
    EXPECT_EQ(0, cluster->condorcetScore(f.kernel->continuousFields, f.kernel->discreteNumericFields,
                                         f.kernel->categoricalFields, &a, &b, &comparable));
    EXPECT_EQ(1, comparable);
    EXPECT_NEAR(sumA, a, 1e-12);   // 2 sum w (s - (s + d) / 2) with t = 0.5
    EXPECT_NEAR(sumB, b, 1e-12);
    EXPECT_EQ(a, cluster->lastCondorcetValue);
    EXPECT_EQ(b, cluster->lastSimilarity);

    // Nothing comparable: 1, A = B = 0.
    setMissing(*f.colour);
    // With all three fields missing no comparison is left, and the return value turns to 1 while
    // the sums are reset from the previous call.
    setMissing(*f.shape);
    setMissing(*f.size);
    EXPECT_EQ(1, cluster->condorcetScore(f.kernel->continuousFields, f.kernel->discreteNumericFields,
                                         f.kernel->categoricalFields, &a, &b, &comparable));
    EXPECT_EQ(0, comparable);
    EXPECT_EQ(0.0, a);
    EXPECT_EQ(0.0, b);
}

// The score of a record is B / (2B - A), which equals sum s / sum (s + d). Here all 6 records are
// blue and round, so each field gives s = 6 and d = 0, A = B = 12, and the score is 12 / (24 - 12)
// = 1.
TEST(DemoCluster, ARecordLikeEveryRecordOfTheClusterScoresOne) {
    auto kernel = kernelWithTables({});
    auto colour = categorical("colour", {"red", "blue"});
    auto shape = categorical("shape", {"round", "flat"});
    kernel->categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
    kernel->categoricalFields->addAsLast(colour.get());
    kernel->categoricalFields->addAsLast(shape.get());
    ZELDiscreteStatistics colours = frequencies({0, 6});
    ZELDiscreteStatistics shapes = frequencies({6, 0});
    ZELArray<ZELDiscreteStatistics*> list(nullptr, 2);
    list.addAsLast(&colours);
    list.addAsLast(&shapes);
    ZELArray<ZELDiscreteStatistics*> none(nullptr, 2);
    ZELArray<ZELContinuousStatistics*> noContinuous(nullptr, 2);
    short status = 0;
    ZELDemoCluster cluster(status, &noContinuous, &none, &list, &noContinuous, &none, &none, nullptr, nullptr,
                           nullptr, nullptr, kernel.get());
    colour->setValue("blue");
    shape->setValue("round");
    double a = 0, b = 0;
    int comparable = 0;
    // Null stands for a kind of field that the cluster does not have.
    cluster.condorcetScore(nullptr, nullptr, kernel->categoricalFields, &a, &b, &comparable);
    EXPECT_DOUBLE_EQ(1.0, b / (2 * b - a));
}

TEST(DemoCluster, QualityComparesTheClusterWithItself) {
    ClusterFixture f;
    short status = 0;
    auto cluster = f.cluster(status);
    // Continuous part at the bucket means.
    double contSim = 0, contTot = 0, s = 0, d = 0;
    // Repeats the continuous part by hand: every filled bucket is represented by the mean of its
    // values and counts n times. Empty buckets are skipped, as their mean would divide by zero.
    for (long b = 0; b <= 5; ++b) {
        const long n = f.sizes.getFrequency(b);
        if (n <= 0) continue;
        cluster->continuousStats->get(0)->valueSimilarity(f.sizes.getValuesSum(b) / n, &s, &d, 0);
        contSim += n * s;
        contTot += n * (s + d);
    }
    double similar = 0, compared = 0;
    // Both arguments are filled by the call: similar with the sum of agreements, compared with the
    // sum of all comparisons.
    const double q = cluster->quality1(similar, compared);
    // colour: red 3 of 4 and blue 1 of 4 -> 3 * 3 + 1 * 1 of 4 * 4.
    EXPECT_DOUBLE_EQ(10.0 / 16.0, cluster->categoricalCondorcetValues->get(0));
    // shape: square and flat 2 of 4 each -> 2 * 2 + 2 * 2 = 8 of 4 * 4.
    EXPECT_DOUBLE_EQ(8.0 / 16.0, cluster->categoricalCondorcetValues->get(1));
    EXPECT_DOUBLE_EQ(contSim / contTot, cluster->continuousCondorcetValues->get(0));
    // The 18 is 10 for colour plus 8 for shape, and the 32 below is 16 for each of them. The
    // quality is the ratio of these totals, not the mean of the fields' own ratios.
    EXPECT_DOUBLE_EQ(18.0 + contSim, similar);
    EXPECT_DOUBLE_EQ(32.0 + contTot, compared);
    EXPECT_DOUBLE_EQ(similar / compared, q);
    EXPECT_EQ(q, cluster->quality);
    EXPECT_EQ(similar, cluster->totalSimilarity);
}

// The first pass empties only colour, the second both categorical fields. In the first pass shape
// still has its counts, yet its value stays 0 because the categorical part ends at colour.
TEST(DemoCluster, QualityStopsTheCategoricalPartAtAFieldWithoutValues) {
    for (int allEmpty = 0; allEmpty < 2; ++allEmpty) {
        ClusterFixture f;
        ZELDiscreteStatistics empty;
        // The list must be changed before the cluster is built from it.
        f.categoricalList.replaceAtPosition(0, &empty);
        if (allEmpty) f.categoricalList.replaceAtPosition(1, &empty);
        short status = 0;
        auto cluster = f.cluster(status);
        double similar = 0, compared = 0;
        cluster->quality1(similar, compared);
        // The later categorical field is left out too; the continuous part
        // is computed all the same.
        EXPECT_EQ(0.0, cluster->categoricalCondorcetValues->get(0)) << allEmpty;
        EXPECT_EQ(0.0, cluster->categoricalCondorcetValues->get(1)) << allEmpty;
        EXPECT_GT(cluster->continuousCondorcetValues->get(0), 0.0) << allEmpty;
        EXPECT_GT(compared, 0.0) << allEmpty;
        // With no categorical contribution, the totals come from size alone and their ratio is
        // that field's own value.
        EXPECT_DOUBLE_EQ(cluster->continuousCondorcetValues->get(0), similar / compared) << allEmpty;
    }
}

// Every list gets statistics of a different size, so that the size alone tells where an exported
// entry came from: 1, 2, 3 and 4 values for the discrete kinds, 1 and 2 buckets for the continuous
// ones.
TEST(DemoCluster, ExportGivesCopiesInTheOrderOfTheResult) {
    auto kernel = kernelWithTables({1.0, 1.0});
    ZELDiscreteStatistics n1 = frequencies({1}), c1 = frequencies({1, 1}), sn = frequencies({1, 1, 1}),
                          sc = frequencies({1, 1, 1, 1});
    ZELContinuousStatistics x1 = histogram(1, 0, 1, {0.5}), sx = histogram(2, 0, 1, {0.5});
    ZELArray<ZELDiscreteStatistics*> numeric1(nullptr, 2), categorical1(nullptr, 2), suppNumeric(nullptr, 2),
        suppCategorical(nullptr, 2);
    ZELArray<ZELContinuousStatistics*> continuous1(nullptr, 2), suppContinuous(nullptr, 2);
    numeric1.addAsLast(&n1);
    categorical1.addAsLast(&c1);
    suppNumeric.addAsLast(&sn);
    suppCategorical.addAsLast(&sc);
    continuous1.addAsLast(&x1);
    suppContinuous.addAsLast(&sx);
    short status = 0;
    ZELDemoCluster cluster(status, &continuous1, &numeric1, &categorical1, &suppContinuous, &suppNumeric,
                           &suppCategorical, nullptr, nullptr, kernel->continuousDistanceUnits, nullptr,
                           kernel.get());
    ZELArray<ZELContinuousStatistics*>* continuous = nullptr;
    ZELArray<ZELDiscreteStatistics*>* discrete = nullptr;
    // Both pointers go in null and come back with new lists. The caller owns the lists and their
    // entries, hence the deletes at the end.
    cluster.exportToResult(continuous, discrete);
    ASSERT_EQ(2, continuous->size());
    EXPECT_EQ(1, continuous->get(0)->numberOfBuckets);
    EXPECT_EQ(2, continuous->get(1)->numberOfBuckets);
    ASSERT_EQ(4, discrete->size());
    // Sizes 1, 2, 3, 4 in turn mean discrete numeric, categorical, supplementary numeric,
    // supplementary categorical.
    for (long k = 0; k < 4; ++k) EXPECT_EQ(k + 1, discrete->get(k)->frequencies->size()) << k;
    // The entry must be another object than the cluster's own; otherwise the deletes below would
    // hit memory inside the cluster.
    EXPECT_NE(&cluster.discreteNumericStats->get(0)->statistics, discrete->get(0));
    for (long k = 0; k < continuous->size(); ++k) delete continuous->get(k);
    for (long k = 0; k < discrete->size(); ++k) delete discrete->get(k);
    delete continuous;
    delete discrete;
}

// Values offered in turn; the values held afterwards in order.
std::vector<double> offered(std::initializer_list<double> values) {
    ZELDemoTopRecords top;
    auto colour = categorical("colour", {"red"});
    colour->setValue("red");
    ZELArray<ZELField*> fields(nullptr, 2);
    fields.addAsLast(colour.get());
    // The categorical list comes first after the value; null is passed for the two lists this
    // record does not have.
    for (double v : values) top.offer(v, &fields, nullptr, nullptr);
    std::vector<double> held;
    for (long i = 0; i < top.getCount(); ++i) held.push_back(top.at(i)->value);
    return held;
}

// The cases in turn: fewer than five values are only sorted; a value below the lowest of five is
// dropped; 5.5 pushes out 5 and takes the last place; 10 goes to the top and the rest move down.
TEST(DemoTopRecords, KeepsTheFiveHighestInDescendingOrder) {
    EXPECT_EQ((std::vector<double>{7, 5, 3}), offered({5, 7, 3}));
    EXPECT_EQ((std::vector<double>{9, 8, 7, 6, 5}), offered({5, 6, 7, 8, 9, 1}));
    EXPECT_EQ((std::vector<double>{9, 8, 7, 6, 5.5}), offered({5, 6, 7, 8, 9, 5.5}));
    EXPECT_EQ((std::vector<double>{10, 9, 8, 7, 6}), offered({5, 6, 7, 8, 9, 10}));

    // An equal value goes before the held one; its texts are copied.
    ZELDemoTopRecords top;
    auto colour = categorical("colour", {"red", "blue"});
    ZELArray<ZELField*> fields(nullptr, 2);
    fields.addAsLast(colour.get());
    colour->setValue("red");
    for (double v : {4.0, 3.0, 2.0, 1.0, 0.0}) top.offer(v, &fields, nullptr, nullptr);
    colour->setValue("blue");
    // The list held 4, 3, 2, 1, 0. The new 2 takes index 2, the red 2 moves to index 3, 1 to index
    // 4, and 0 drops out. The held texts must stay red although the field now says blue.
    top.offer(2.0, &fields, nullptr, nullptr);
    ASSERT_EQ(5, top.getCount());
    EXPECT_STREQ("blue", top.at(2)->categoricalValues->get(0));
    EXPECT_STREQ("red", top.at(3)->categoricalValues->get(0));
    EXPECT_EQ(1.0, top.at(4)->value);
    // A missing field does not keep the record out: it is stored with a null text and validity 0.
    setMissing(*colour);
    top.offer(9.0, &fields, nullptr, nullptr);
    EXPECT_EQ(nullptr, top.at(0)->categoricalValues->get(0));
    EXPECT_EQ(0, top.at(0)->categoricalValid->get(0));
}

// Feeds 2 records to one cluster, 3 to another and all 5 to a third, then merges the second into
// the first. The third serves as the expected result, so no count has to be worked out by hand.
TEST(DemoCluster, MergingGivesTheCountsOfOneClusterFedBothSets) {
    ClusterFixture f;
    f.size->setStatistics(f.sizes);   // new clusters take its bucket layout
    ZELArray<ZELNumericField*> none(nullptr, 2);
    ZELArray<ZELField*> noFields(nullptr, 2);
    // addRecord reads the current values of the fields, so these are set before each call. All
    // records are flat and differ in size and, between the two sets, in colour.
    auto feed = [&f, &none, &noFields](ZELDemoCluster& c, std::initializer_list<double> sizes, const char* colour) {
        for (double x : sizes) {
            setReal(*f.size, x);
            f.colour->setValue(colour);
            f.shape->setValue("flat");
            c.addRecord(f.kernel->continuousFields, &none, f.kernel->categoricalFields, &none, &none, &noFields);
        }
    };
    short status = 0;
    // This constructor takes the fields themselves and not their statistics, so the cluster starts
    // without records and is filled by addRecord.
    ZELDemoCluster first(status, f.kernel->continuousFields, &none, f.kernel->categoricalFields, &none, &none,
                         &noFields, f.kernel->continuousDistanceUnits, nullptr, f.kernel.get());
    ZELDemoCluster second(status, f.kernel->continuousFields, &none, f.kernel->categoricalFields, &none, &none,
                          &noFields, f.kernel->continuousDistanceUnits, nullptr, f.kernel.get());
    ZELDemoCluster both(status, f.kernel->continuousFields, &none, f.kernel->categoricalFields, &none, &none,
                        &noFields, f.kernel->continuousDistanceUnits, nullptr, f.kernel.get());
    feed(first, {0.5, 1.5}, "red");
    feed(second, {1.5, 3.5, 2.5}, "blue");
    feed(both, {0.5, 1.5}, "red");
    feed(both, {1.5, 3.5, 2.5}, "blue");
    // Only first is changed; second is merely the source of the counts.
    first.mergeWith(second);
    EXPECT_EQ(both.recordCount, first.recordCount);
    for (long c = 0; c < 2; ++c) {
        const ZELDiscreteStatistics& got = first.categoricalStats->get(c)->statistics;
        const ZELDiscreteStatistics& want = both.categoricalStats->get(c)->statistics;
        EXPECT_EQ(want.totalFrequency, got.totalFrequency) << c;
        for (long j = 0; j < 3; ++j) EXPECT_EQ(want.frequencies->get(j), got.frequencies->get(j)) << c << j;
    }
    const ZELDemoContinuousStats& got = *first.continuousStats->get(0);
    const ZELDemoContinuousStats& want = *both.continuousStats->get(0);
    EXPECT_EQ(want.statistics.nbValidValues, got.statistics.nbValidValues);
    EXPECT_EQ(want.statistics.totalFrequency, got.statistics.totalFrequency);
    for (long b = 0; b <= 5; ++b) {
        EXPECT_EQ(want.statistics.getFrequency(b), got.statistics.getFrequency(b)) << b;
        // The densities are derived from the counts, so a merge that added only the frequencies
        // would fail here.
        EXPECT_DOUBLE_EQ(want.bucketDensities->get(b), got.bucketDensities->get(b)) << b;
    }
    // Two lists of zeros would also be equal; bucket 2 holds sizes of 1.5 and must have a density
    // above 0.
    EXPECT_GT(got.bucketDensities->get(2), 0.0);
}

}  // namespace zel_demo_cluster_test
