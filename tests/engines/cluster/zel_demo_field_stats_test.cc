// Per-field statistics of a cluster: comparisons of categorical, discrete
// numeric and continuous values, adding and removing record values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "tests/engines/cluster/zel_cluster_test_util.h"

namespace zel_demo_field_stats_test {

using namespace zelclustertest;

// Categorical field {a, b, c}; cluster frequencies g = [3, 1, 2]; the
// model's value matrix M(a, b) = 0.5, M(a, c) = 0.2.
struct CategoricalFixture {
    std::unique_ptr<ZELDemoClusteringKernel> kernel = kernelWithTables({});
    std::unique_ptr<ZELCategoricalField> field = categorical("letter", {"a", "b", "c"});
    ZELDiscreteStatistics cluster = frequencies({3, 1, 2});
    double g[3] = {3, 1, 2};
    double m[3] = {1.0, 0.5, 0.2};   // row a of M

    // The matrix is registered with its flag at 0, so it is ignored until useMatrix(true). M(b, c)
    // stays unset because the tests with the matrix compare only the value a, which needs row 0
    // alone.
    CategoricalFixture() {
        auto* matrix = new ZELDemoSimilarityMatrix();
        matrix->create(3);
        for (long i = 0; i < 3; ++i) matrix->set(i, i, 1.0);
        matrix->set(0, 1, 0.5);
        matrix->set(0, 2, 0.2);
        kernel->categoricalMatrixFlags = new ZELArray<long>(0, 2);
        kernel->categoricalSimilarityMatrices = new ZELArray<ZELDemoSimilarityMatrix*>(nullptr, 2);
        kernel->categoricalSimilarityMatrices->addAsLast(matrix);
        kernel->categoricalMatrixFlags->addAsLast(0);
    }
    void useMatrix(bool on) { kernel->categoricalMatrixFlags->replaceAtPosition(0, on ? 1 : 0); }
};

// Sends the value a through six weightings of one cluster. With g = [3, 1, 2], n is 6. Plain: s =
// 3, d = 3. Matrix: s = 1.0*3 + 0.5*1 + 0.2*2 = 3.9, d = 2.1. Probability: s = 2*3 = 6, d = 18 - 6
// = 12.
TEST(DemoFieldStats, CategoricalComparisonsFollowTheSums) {
    CategoricalFixture f;
    // Weights: P = [2, 4, 4]; S and D chosen.
    const double p[3] = {2, 4, 4};
    // d is built from D, not from 1 - S: the pairs 0.7/0.2 and 0.4/0.5 do not add up to 1, so
    // mixing the two up would show.
    const double si[3] = {0.1, 0.7, 0.4};
    const double di[3] = {0.9, 0.2, 0.5};
    // Counts of 4, 2 and 2 out of 8 give the weights 8/4 = 2, 8/2 = 4 and 4, which is p.
    ZELDiscreteStatistics population = frequencies({4, 2, 2});
    ZELDemoValueWeights probability(f.kernel.get(), population, 2, 0);
    ZELDemoValueWeights information(f.kernel.get(), population, 1, 0);
    for (long j = 0; j < 3; ++j) {
        EXPECT_DOUBLE_EQ(p[j], probability.probabilityWeights->get(j));
        // The chosen values go in before the statistics objects are built, so that totals formed
        // at construction use them too.
        information.similarityInformation->replaceAtPosition(j, si[j]);
        information.dissimilarityInformation->replaceAtPosition(j, di[j]);
    }
    // The information cases need two matrix sums, as S and D weigh differently: iM = 0.3 + 0.35 +
    // 0.16 = 0.81 is s, and itot - eM = 3.9 - 3.0 = 0.9 is d.
    double n = 0, ptot = 0, itot = 0, sM = 0, pM = 0, iM = 0, eM = 0;
    for (int j = 0; j < 3; ++j) {
        n += f.g[j];
        ptot += p[j] * f.g[j];
        itot += di[j] * f.g[j];
        sM += f.m[j] * f.g[j];
        pM += p[j] * f.m[j] * f.g[j];
        iM += si[j] * f.m[j] * f.g[j];
        eM += di[j] * f.m[j] * f.g[j];
    }
    struct Case {
        const char* name;
        ZELDemoValueWeights* weights;
        bool matrix;
        double s;
        double d;
    } cases[] = {
        {"plain", nullptr, false, f.g[0], n - f.g[0]},
        {"matrix", nullptr, true, sM, n - sM},
        {"probability", &probability, false, p[0] * f.g[0], ptot - p[0] * f.g[0]},
        {"probability matrix", &probability, true, pM, ptot - pM},
        {"information", &information, false, si[0] * f.g[0], itot - di[0] * f.g[0]},
        {"information matrix", &information, true, iM, itot - eM},
    };
    f.field->setValue("a");
    for (const auto& c : cases) {
        f.useMatrix(c.matrix);
        short status = -1;
        // Weighting is turned on just where the case brings weights. status starts at -1, so the 0
        // expected next has to come from the constructor.
        ZELDemoCategoricalStats stats(status, f.kernel.get(), c.weights, f.cluster, c.weights != nullptr);
        EXPECT_EQ(0, status);
        double s = -1, d = -1;
        EXPECT_EQ(0, stats.similarity(f.field.get(), &s, &d, 0)) << c.name;
        EXPECT_NEAR(c.s, s, 1e-12) << c.name;
        EXPECT_NEAR(c.d, d, 1e-12) << c.name;
    }
}

// An answer of 1 means that the field was not compared. For the missing value s and d must also be
// set to 0, which their start values of -1 make visible.
TEST(DemoFieldStats, CategoricalValuesThatAreNotComparedAnswerOne) {
    CategoricalFixture f;
    short status = 0;
    ZELDemoCategoricalStats stats(status, f.kernel.get(), nullptr, f.cluster, 0);
    double s = -1, d = -1;
    setMissing(*f.field);
    EXPECT_EQ(1, stats.similarity(f.field.get(), &s, &d, 0));
    EXPECT_EQ(0.0, s);
    EXPECT_EQ(0.0, d);
    f.field->setValue("green");   // not among the closed values
    EXPECT_EQ(1, stats.similarity(f.field.get(), &s, &d, 0));
    // A cluster without frequencies compares with s = d = 0.
    ZELDemoCategoricalStats empty(status, f.kernel.get(), nullptr, 0);
    // A closed value is compared, answer 0, even when the cluster has nothing to compare it with.
    f.field->setValue("b");
    EXPECT_EQ(0, empty.similarity(f.field.get(), &s, &d, 0));
    EXPECT_EQ(0.0, s);
    EXPECT_EQ(0.0, d);
}

// The cluster holds 1.0 twice, 4.0 three times and 2.0 not at all. The record value 2.0 thus gains
// nothing from equalling itself: s is its similarity to 1.0 times 2 plus that to 4.0 times 3, and
// d is what is left of 5.
TEST(DemoFieldStats, DiscreteNumericComparesThroughItsMatrix) {
    auto kernel = kernelWithTables({});
    auto field = numeric("size", ZEL_DISCRETE_NUMERIC, {1.0, 2.0, 4.0});
    const double v[3] = {1.0, 2.0, 4.0};
    ZELDemoSimilarityMatrix matrix;
    matrix.create(3);
    for (long i = 0; i < 3; ++i) {
        // The lower triangle with its diagonal is enough, as the matrix is symmetric; the expected
        // sum below also needs (1, 2), which is set here as (2, 1).
        for (long j = 0; j <= i; ++j) matrix.set(i, j, zelDemoValueSimilarity(v[i], v[j], 1.0));
    }
    short status = 0;
    ZELDemoDiscreteNumericStats stats(status, kernel.get(), nullptr, frequencies({2, 0, 3}), field.get(), 1.0, 0);
    setReal(*field, 2.0);
    double s = -1, d = -1;
    ASSERT_EQ(0, stats.similarity(field.get(), &s, &d, &matrix));
    const double expected = zelDemoValueSimilarity(2.0, 1.0, 1.0) * 2 + zelDemoValueSimilarity(2.0, 4.0, 1.0) * 3;
    EXPECT_NEAR(expected, s, 1e-12);
    EXPECT_NEAR(5 - expected, d, 1e-12);
    setMissing(*field);
    EXPECT_EQ(1, stats.similarity(field.get(), &s, &d, &matrix));
    // No shortcut for a cluster without values: all sums 0.
    ZELDemoDiscreteNumericStats empty(status, kernel.get(), nullptr, field.get(), 1.0, 0);
    setReal(*field, 1.0);
    EXPECT_EQ(0, empty.similarity(field.get(), &s, &d, &matrix));
    EXPECT_EQ(0.0, s);
    EXPECT_EQ(0.0, d);
}

// Four buckets between 0 and 4 have width 1: 0.5 falls into bucket 1, 1.5 twice into bucket 2 and
// 3.5 into bucket 4, while -1 lies below the limits. Five values in all make d = 5 - s.
TEST(DemoFieldStats, ContinuousComparesBucketsByTheirDensity) {
    auto kernel = kernelWithTables({1.0});
    ZELContinuousStatistics h = histogram(4, 0.0, 4.0, {0.5, 1.5, 1.5, 3.5, -1.0});
    short status = 0;
    ZELDemoContinuousStats stats(status, kernel.get(), nullptr, h, 1.0, 0);
    const double* table = kernel->continuousSimilarityTables->get(0);
    // Buckets 0..5; bucket 0 holds -1 and spans [-1, 0).
    double s = 0.0;
    for (long b = 0; b <= 5; ++b) {
        if (h.getFrequency(b) <= 0) continue;
        double lo = 0, hi = 0;
        h.getBucketLimits(b, lo, hi);
        // At width 1 the density of a bucket equals its frequency, so the frequency can be used
        // directly; other widths would need a division.
        s += zelDemoBucketSimilarity(1.2, lo, hi, table) * static_cast<double>(h.getFrequency(b));   // width 1
    }
    auto field = numeric("x", ZEL_CONTINUOUS);
    setReal(*field, 1.2);
    double gs = -1, gd = -1;
    ASSERT_EQ(0, stats.similarity(field.get(), &gs, &gd, 0));
    EXPECT_NEAR(s, gs, 1e-12);
    EXPECT_NEAR(5 - s, gd, 1e-12);
    EXPECT_DOUBLE_EQ(2.0, stats.bucketDensities->get(2));   // two values, width 1
    EXPECT_DOUBLE_EQ(1.0, stats.bucketWidths->get(0));
}

// The number after the tables is the outlier treatment, which decides how 9.0, beyond the upper
// limit 4.0, is handled. The blocks share field, s and d, so each sets the field before it
// compares.
TEST(DemoFieldStats, OutliersAndValuesThatAreNoNumbers) {
    ZELContinuousStatistics h = histogram(4, 0.0, 4.0, {0.5, 1.5, 3.5});
    auto field = numeric("x", ZEL_CONTINUOUS);
    double s = -1, d = -1;
    {
        // Treatment 2: above the upper limit the field is not compared.
        auto kernel = kernelWithTables({1.0}, 2);
        short status = 0;
        ZELDemoContinuousStats stats(status, kernel.get(), nullptr, h, 1.0, 0);
        setReal(*field, 9.0);
        EXPECT_EQ(1, stats.similarity(field.get(), &s, &d, 0));
        setReal(*field, 3.9);
        EXPECT_EQ(0, stats.similarity(field.get(), &s, &d, 0));
    }
    {
        // Treatment 3: compared as the upper limit.
        auto kernel = kernelWithTables({1.0}, 3);
        short status = 0;
        ZELDemoContinuousStats stats(status, kernel.get(), nullptr, h, 1.0, 0);
        double limitS = 0, limitD = 0;
        // The reference is the statistics' own comparison at the limit 4.0, so the checks below
        // can ask for exact equality.
        stats.valueSimilarity(4.0, &limitS, &limitD, 0);
        setReal(*field, 9.0);
        EXPECT_EQ(0, stats.similarity(field.get(), &s, &d, 0));
        EXPECT_EQ(limitS, s);
        EXPECT_EQ(limitD, d);
        setReal(*field, std::numeric_limits<double>::infinity());
        EXPECT_EQ(0, stats.similarity(field.get(), &s, &d, 0));
        EXPECT_EQ(limitS, s);
    }
    {
        auto kernel = kernelWithTables({1.0}, 0);
        short status = 0;
        ZELDemoContinuousStats stats(status, kernel.get(), nullptr, h, 1.0, 0);
        setReal(*field, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(1, stats.similarity(field.get(), &s, &d, 0));
        EXPECT_EQ(0.0, s);
        EXPECT_EQ(0.0, d);
        // Under treatment 0 infinity is not cut to the limit but compared as it stands, and all 3
        // values count towards d.
        setReal(*field, std::numeric_limits<double>::infinity());
        EXPECT_EQ(0, stats.similarity(field.get(), &s, &d, 0));
        EXPECT_EQ(0.0, s);   // 0 against every bucket
        EXPECT_EQ(3.0, d);
    }
}

// Bucket 0 reaches from the smallest value to the lower limit, here from 0.0 to 0.0. Its inverse
// width would be 1/0, so inverse and density have to be 0; otherwise an infinity or NaN could
// enter the sums.
TEST(DemoFieldStats, SmallestValueOnTheLowerLimitGivesBucketZeroNoWidth) {
    auto kernel = kernelWithTables({1.0});
    ZELContinuousStatistics h = histogram(2, 0.0, 2.0, {0.0, 1.0});
    short status = 0;
    ZELDemoContinuousStats stats(status, kernel.get(), nullptr, h, 1.0, 0);
    EXPECT_EQ(0.0, stats.bucketWidths->get(0));
    EXPECT_EQ(0.0, stats.inverseBucketWidths->get(0));
    EXPECT_EQ(0.0, stats.bucketDensities->get(0));
    EXPECT_EQ(1.0, stats.bucketWidths->get(1));
}

// Adds four values to a continuous and a categorical cluster, takes them out again and expects the
// state from before. The double totals are compared exactly, so not even a rounding residue may
// stay behind.
TEST(DemoFieldStats, RemovingWhatWasAddedRestoresEveryCount) {
    auto kernel = kernelWithTables({1.0});
    ZELContinuousStatistics h = histogram(4, 0.0, 4.0, {0.5, 1.5, 1.5, 3.5});
    ZELDiscreteStatistics population = frequencies({4, 2, 2});
    ZELDemoValueWeights weights(kernel.get(), population, 2, 0);
    ZELDemoValueWeights bucketWeights(kernel.get(), 1.0, h, 1, 0, 0, 1);
    short status = 0;
    ZELDemoContinuousStats continuous(status, kernel.get(), &bucketWeights, h, 1.0, 1);
    ZELDemoCategoricalStats letters(status, kernel.get(), &weights, frequencies({3, 1, 2}), 1);
    auto x = numeric("x", ZEL_CONTINUOUS);
    auto letter = categorical("letter", {"a", "b", "c"});

    const ZELContinuousStatistics before = continuous.statistics;
    const double informationBefore = continuous.informationTotal;
    std::vector<double> densities;
    for (long b = 0; b < continuous.bucketDensities->size(); ++b) densities.push_back(continuous.bucketDensities->get(b));
    const double probabilityBefore = letters.probabilityTotal;
    const long letterTotal = letters.statistics.totalFrequency;

    // 2.3 and 2.9 both go into bucket 3, which starts out empty, so its count runs up to 2 and
    // back to 0. The letters take the frequencies from [3, 1, 2] to [4, 3, 3].
    const double values[] = {2.3, 0.1, 3.7, 2.9};
    const char* texts[] = {"b", "c", "a", "b"};
    for (int k = 0; k < 4; ++k) {
        setReal(*x, values[k]);
        letter->setValue(texts[k]);
        EXPECT_EQ(0, continuous.addValue(x.get()));
        EXPECT_EQ(0, letters.addValue(letter.get()));
    }
    setMissing(*x);
    setMissing(*letter);
    // Adding and removing both answer 1 for a missing value and change no count, hence 4 more
    // valid values and not 5.
    EXPECT_EQ(1, continuous.addValue(x.get()));
    EXPECT_EQ(1, letters.addValue(letter.get()));
    EXPECT_EQ(before.nbValidValues + 4, continuous.statistics.nbValidValues);
    EXPECT_EQ(1, continuous.removeValue(x.get()));
    EXPECT_EQ(1, letters.removeValue(letter.get()));
    // Backwards, so that the value added last goes out first.
    for (int k = 3; k >= 0; --k) {
        setReal(*x, values[k]);
        letter->setValue(texts[k]);
        EXPECT_EQ(0, continuous.removeValue(x.get()));
        EXPECT_EQ(0, letters.removeValue(letter.get()));
    }
    EXPECT_EQ(before.totalFrequency, continuous.statistics.totalFrequency);
    EXPECT_EQ(before.nbValidValues, continuous.statistics.nbValidValues);
    for (long b = 0; b <= 5; ++b) EXPECT_EQ(before.getFrequency(b), continuous.statistics.getFrequency(b)) << b;
    for (long b = 0; b < static_cast<long>(densities.size()); ++b) {
        EXPECT_EQ(densities[static_cast<size_t>(b)], continuous.bucketDensities->get(b)) << b;
    }
    EXPECT_EQ(informationBefore, continuous.informationTotal);
    EXPECT_EQ(probabilityBefore, letters.probabilityTotal);
    EXPECT_EQ(letterTotal, letters.statistics.totalFrequency);
    for (long j = 0; j < 3; ++j) EXPECT_EQ(frequencies({3, 1, 2}).frequencies->get(j), letters.statistics.frequencies->get(j));
}

}  // namespace zel_demo_field_stats_test
