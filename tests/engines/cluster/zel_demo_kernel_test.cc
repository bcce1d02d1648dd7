// The demographic clustering kernel: construction defaults and release of
// what it owns.
#include <gtest/gtest.h>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "tests/engines/cluster/zel_cluster_test_util.h"

namespace zel_demo_kernel_test {

using namespace zelclustertest;

// Checks a kernel at both ends of its life. One test builds a kernel in mode 2 and reads the
// values its constructor leaves behind: counters, index markers of -1, and which lists exist at
// once and which stay null. The other hangs heap objects on a kernel's members and destroys it; it
// has no value to compare, so its verdict comes from the sanitizers.
TEST(DemoKernel, ConstructionDefaults) {
    // Starts at -1 so that the 0 expected below can only come from the constructor.
    short status = -1;
    ZELDemoClusteringKernel kernel(status, 2);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0.5, kernel.similarityThreshold);
    EXPECT_EQ(1, kernel.maxNumberOfPasses);
    EXPECT_EQ(1, kernel.scoringVariant);
    EXPECT_EQ(3050, kernel.statusPhase);
    EXPECT_EQ(1, kernel.statusIteration);
    EXPECT_EQ(3060, kernel.statusQualityMeasure);
    EXPECT_EQ(2, kernel.mode);
    EXPECT_EQ(-1, kernel.bestClusterIndex);
    EXPECT_EQ(-1, kernel.secondClusterIndex);
    EXPECT_EQ(0.0, kernel.bestCondorcetValue);
    EXPECT_EQ(0, kernel.passNumber);
    EXPECT_EQ(0, kernel.noClusterWarnings);
    ASSERT_NE(nullptr, kernel.clusters);
    EXPECT_EQ(0, kernel.clusters->size());
    EXPECT_EQ(100, kernel.clusters->capacity);
    EXPECT_NE(nullptr, kernel.suppCategoricalFields);
    EXPECT_NE(nullptr, kernel.suppDiscreteNumericFields);
    EXPECT_NE(nullptr, kernel.suppContinuousFields);
    EXPECT_EQ(nullptr, kernel.categoricalFields);
    EXPECT_EQ(nullptr, kernel.populationCluster);
    EXPECT_EQ(nullptr, kernel.result);
}

TEST(DemoKernel, DestructionReleasesEverythingItOwnsOnce) {
    // Run under the sanitizers: a leak or a second release fails there.
    auto kernel = kernelWithTables({1.0, 2.0});
    // The smart pointer keeps the field. The kernel's list gets only the raw pointer, so the
    // kernel may free the list but not the field.
    auto colour = categorical("colour", {"red", "blue"});
    kernel->categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
    kernel->categoricalFields->addAsLast(colour.get());
    kernel->discreteNumericMatrices = new ZELArray<ZELDemoSimilarityMatrix*>(nullptr, 2);
    kernel->discreteNumericMatrices->addAsLast(new ZELDemoSimilarityMatrix());
    kernel->clusterSimilarityA = new ZELDemoSimilarityMatrix();
    ZELDiscreteStatistics g = frequencies({1, 1});
    kernel->categoricalValueWeighting = new ZELArray<ZELDemoValueWeights*>(nullptr, 2);
    kernel->categoricalValueWeighting->addAsLast(new ZELDemoValueWeights(kernel.get(), g, 2, 0));
    // A null entry beside a real one: releasing the list has to cope with both.
    kernel->categoricalValueWeighting->addAsLast(nullptr);
    ZELArray<ZELDiscreteStatistics*> list(nullptr, 2);
    list.addAsLast(&g);
    ZELArray<ZELDiscreteStatistics*> none(nullptr, 2);
    ZELArray<ZELContinuousStatistics*> noContinuous(nullptr, 2);
    short status = 0;
    kernel->clusters->addAsLast(new ZELDemoCluster(status, &noContinuous, &none, &list, &noContinuous, &none,
                                                   &none, nullptr, nullptr, nullptr, nullptr, kernel.get()));
    kernel->populationCluster = new ZELDemoCluster(status, &noContinuous, &none, &list, &noContinuous, &none,
                                                   &none, nullptr, nullptr, nullptr, nullptr, kernel.get());
    kernel->importedCategoricalMatrices = new ZELArray<ZELDSymmMatrix<double>*>(nullptr, 2);
    kernel->importedCategoricalMatrices->addAsLast(new ZELDSymmMatrix<double>(colour.get()));
    kernel->inputResultFile = new char[4]{'a', '.', 'b', 0};
    kernel->categoricalWeightingTypes = new ZELArray<long>(0, 2);
    // Destroys the kernel by hand while g, the lists and colour still exist. At the end of the
    // scope they would go first, being declared after the kernel.
    kernel.reset();
    SUCCEED();
}

}  // namespace zel_demo_kernel_test
