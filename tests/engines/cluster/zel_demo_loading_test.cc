// Set-up steps of the kernel that the PMML road cannot reach alone: value
// matrices of cyclic discrete numeric fields.
#include <gtest/gtest.h>

#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "tests/engines/cluster/zel_cluster_test_util.h"

namespace zel_demo_loading_test {

using namespace zelclustertest;

// The first off-diagonal element of a field's value matrix.
double pairSimilarity(std::initializer_list<double> values, double cycle, double unit) {
    short status = 0;
    ZELDemoClusteringKernel kernel(status, 2);
    auto field = numeric("hour", ZEL_DISCRETE_NUMERIC, values);
    field->cycleLength = cycle;
    kernel.discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    kernel.discreteNumericFields->addAsLast(field.get());
    kernel.discreteDistanceUnits = new ZELArray<double>(-1.0, 2);
    kernel.discreteDistanceUnits->addAsLast(unit);
    kernel.discreteNumericMatrices = new ZELArray<ZELDemoSimilarityMatrix*>(nullptr, 2);
    EXPECT_EQ(0, kernel.buildDiscreteNumericSimilarities());
    const ZELDemoSimilarityMatrix* m = kernel.discreteNumericMatrices->get(0);
    EXPECT_EQ(1.0, m->get(0, 0));
    return m->get(1, 0);
}

TEST(DemoLoading, CyclicValuesAreComparedTheShortWay) {
    EXPECT_NEAR(0.5, pairSimilarity({1.0, 23.0}, 24.0, 2.0), 1e-9);
    EXPECT_NEAR(0.5, pairSimilarity({23.0, 1.0}, 24.0, 2.0), 1e-9);
    EXPECT_NEAR(zelDemoValueSimilarity(1.0, 23.0, 2.0), pairSimilarity({1.0, 23.0}, 0.0, 2.0), 1e-15);
    // Half a cycle apart both ways: the value itself.
    EXPECT_EQ(zelDemoValueSimilarity(12.0, 0.0, 4.0), pairSimilarity({0.0, 12.0}, 24.0, 4.0));
}

}  // namespace zel_demo_loading_test
