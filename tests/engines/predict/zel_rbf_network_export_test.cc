// The export of a grown RBF network into a prediction result: region types,
// names, parents, weights and error measures, and the round trip of a grown
// network through its PMML file into the scoring engine.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/predict/zel_rbf_test_support.h"
#include "tests/engines/predict/zel_rbf_training_support.h"

namespace zel_rbf_network_export_test {

using namespace rbftraining;
using zeltest::MessageScope;

// The tree 1 (2 (4 5) 3c): 3 constant with the value 7.
void grow(ZELRBFNetwork& network) {
    // The fatal assertions below need a void function. They leave only grow itself, so a caller
    // carries on after a failed growth.
    splitRoot(network);
    prepare(network, 2, kSpread, 10, 3);
    int unchanged = 0;
    ASSERT_EQ(0, network.growTree(0, unchanged));
    prepare(network, 3, {{10, 0, 0, 7}, {30, 1, 1, 7}}, 10, 3);
    ASSERT_EQ(0, network.growTree(1, unchanged));
    // The text lists each region as id(centre index), with c for a constant one. Four regions hold
    // centres 0 to 3, and 3 has index -1 because a constant region has no centre.
    ASSERT_EQ("1(0) 2(1) 4(3) 5(2) 3(-1)c ", rbftest::tree(network.root));
}

// Both cases grow the same tree and differ only in whether the root keeps its centre. That changes
// the root's type from 1 to 0 and its weight from 0.1 to 0, while its four coordinates are still
// written.
TEST(RBFNetworkExport, WritesEveryRegionAsTheTableSays) {
    struct Case {
        bool rootCentre;
        std::vector<std::string> names;   // post-order, then the quantile regions
        std::vector<std::string> parents;
        std::vector<int> types;
        std::vector<double> weights;
        std::vector<long> centres;        // length of Centers
    } cases[] = {
        {true,
         {"4", "5", "2", "3", "1", "0-10", "10-50", "50-100"},
         {"2", "2", "1", "1", "0", "-4", "-4", "-4"},
         {3, 3, 1, 2, 1, 4, 4, 4},
         {0.4, 0.5, 0.2, 7, 0.1, 0, 0, 0},
         {4, 4, 4, 0, 4, 0, 0, 0}},
        // A root without centre: type 0 and weight 0, never a leaf.
        {false,
         {"4", "5", "2", "3", "1", "0-10", "10-50", "50-100"},
         {"2", "2", "1", "1", "0", "-4", "-4", "-4"},
         {3, 3, 1, 2, 0, 4, 4, 4},
         {0.4, 0.5, 0.2, 7, 0, 0, 0, 0},
         {4, 4, 4, 0, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TrainingModel m;
        // Two limits give three quantile regions, 0-10, 10-50 and 50-100, which follow the five
        // tree regions in the result with -4 as their parent name.
        ZELArray<double> limits(0.0, 2);
        limits.addAsLast(10);
        limits.addAsLast(50);
        m.model.quantileLimits = &limits;
        m.model.computeQuantiles = 1;
        ZELRBFNetwork network(&m.model);
        grow(network);
        m.model.useMode = ZEL_USE_TEST;   // limit values given, not sorted
        ASSERT_EQ(0, network.buildQuantileRegions());
        // Each region with a centre gets a weight that tells its id, such as 0.4 for region 4, so
        // a swapped weight shows up. Region 3 is left out and keeps the 7 of its records.
        for (int id : {1, 2, 4, 5}) regionOf(network, id)->value = id / 10.0;
        // The centre goes after the values are set, so the expected weight 0 shows that the export
        // does not write the root's earlier 0.1.
        if (!c.rootCentre) network.removeCentre(network.rootRegion);

        ExportResult r(m);
        MessageScope messages;
        ASSERT_EQ(0, network.exportRegions(&r.result));
        EXPECT_TRUE(messages.reported().empty());
        // This check is fatal because the loop below indexes the partitions by the table's length.
        ASSERT_EQ(static_cast<long>(c.names.size()), r.result.partitions->size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            const ZELDRegion* region = r.region(static_cast<long>(i));
            EXPECT_EQ(c.names[i], region->name) << i;
            EXPECT_EQ(c.parents[i], region->parentName) << i;
            EXPECT_EQ(c.types[i], region->regionType) << i;
            EXPECT_DOUBLE_EQ(c.weights[i], region->weight) << i;
            EXPECT_EQ(c.centres[i], region->getCenterCoordinates()->size()) << i;
            EXPECT_EQ(c.centres[i], region->getVariances()->size()) << i;
            // The fields' statistics: x, t and the error; hour and c.
            EXPECT_EQ(3, region->continuousStatistics->size()) << i;
            EXPECT_EQ(2, region->discreteStatistics->size()) << i;
        }
        m.model.useMode = ZEL_USE_TRAINING;
    }
}

// Only a leaf that holds errors gets measures. The root is given the same errors as leaf 4 to show
// that a branch still exports -1 for all four.
TEST(RBFNetworkExport, ErrorMeasuresOfLeavesWithRecords) {
    TrainingModel m;
    ZELRBFNetwork network(&m.model);
    grow(network);
    // Region 4 holds out-of-sample errors 2.5 and -4.7; the root too (a
    // branch: no measures); 5 and 3 hold none.
    for (int id : {4, 1}) {
        ZELRBFRegionErrors& errors = regionOf(network, id)->errors;
        for (double p : {12.5, 5.3}) {
            // Predictions 12.5 and 5.3 against an actual 10 give the errors 2.5 and -4.7. The same
            // difference goes into errorStats, so both stores describe the same two records.
            errors.addError(p, 10, 0);
            errors.errorStats->update(p - 10, 1, 1);
        }
    }
    ExportResult r(m);
    ASSERT_EQ(0, network.exportRegions(&r.result));
    const double v = network.rootRegion->targetVariance;
    // The normalized error divides by the root of v, so a zero variance must stop the test here.
    ASSERT_GT(v, 0);
    const double rms = std::sqrt((2.5 * 2.5 + 4.7 * 4.7) / 2);
    struct Case {
        long at;   // post-order: 4 5 2 3 1
        // For leaf 4 the mean is that of the absolute errors, (2.5 + 4.7) / 2 = 3.6, and the
        // expected maximum is the whole number 4. The normalized value is rms as a percentage of
        // four times the root of v. -1 stands for no measure.
        double rms, mean, max, normalized;
    } cases[] = {
        {0, rms, 3.6, 4, rms * 100 / (4 * std::sqrt(v))},
        {1, -1, -1, -1, -1},
        {2, -1, -1, -1, -1},
        {3, -1, -1, -1, -1},
        {4, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const ZELDRegion* region = r.region(c.at);
        EXPECT_NEAR(c.rms, region->rootMeanSquaredError, 1e-12) << c.at;
        EXPECT_NEAR(c.mean, region->averageError, 1e-12) << c.at;
        EXPECT_EQ(c.max, region->maxError) << c.at;
        EXPECT_NEAR(c.normalized, region->normalizedError, 1e-12) << c.at;
    }
}

// The tolerance is relative to the expected value. The floor of 1e-300 keeps it above zero when 0
// is expected, so a stray 1e-15 in place of 0 still fails.
bool near(double expected, double actual) {
    return std::fabs(expected - actual) <= 1e-14 * std::fmax(std::fabs(expected), 1e-300) || expected == actual;
}

TEST(RBFNetworkExport, GrownNetworkScoresTheSameThroughItsPMML) {
    MessageScope messages;
    ZELDiagnosticCapture quiet;
    TrainingModel m;
    ZELRBFNetwork network(&m.model);
    grow(network);
    // Centres 0 to 3 get about 1.083, 0.783, 0.483 and 0.183. The third added has no finite
    // decimal or binary form, so the PMML text must carry enough digits to pass near().
    for (long i = 0; i < network.centres->size(); ++i) network.centres->get(i)->value = 0.75 - 0.3 * i + 1.0 / 3;
    // An opened model uses its root's units as the default units, so the grown model is set up
    // alike before the two are compared.
    m.model.defaultDistanceUnits = network.rootRegion->distanceUnits;

    ExportResult r(m);
    r.result.meanPredictedValue = 1.25;
    ASSERT_EQ(0, network.exportRegions(&r.result));
    zeltest::TempFile file(".pmml");
    ASSERT_EQ(0, r.result.saveResultsXMLFile(file.path.c_str()));
    rbftest::RBFHandle h(zeltest::readFile(file.path));
    ASSERT_EQ(0, h.status);
    ZELRBFNetwork& opened = h.network();

    // The same regions, centres and weights.
    EXPECT_EQ(5, opened.numberOfRegions);
    // Regions are paired by id, so the comparison does not depend on the order in which either
    // tree is walked.
    std::map<int, const ZELRBFRegion*> grown;
    for (ZELRBFTreeNode* n = network.root->first(0); n != nullptr; n = ZELRBFTreeNode::next(n, 0)) {
        grown[n->getRegion()->getId()] = n->getRegion();
    }
    long regions = 0;
    // The count is raised in the loop header so that the continue for a constant region does not
    // skip it.
    for (ZELRBFTreeNode* n = opened.root->first(0); n != nullptr; n = ZELRBFTreeNode::next(n, 0), ++regions) {
        const ZELRBFRegion* region = n->getRegion();
        ASSERT_EQ(1u, grown.count(region->getId())) << region->getId();
        const ZELRBFRegion* source = grown[region->getId()];
        // Only the presence of a centre is compared, not its index, so the opened network may
        // number its centres differently.
        EXPECT_EQ(source->centreIndex == -1, region->centreIndex == -1) << region->getId();
        EXPECT_EQ(source->isConstant, region->isConstant) << region->getId();
        EXPECT_TRUE(near(source->value, region->value)) << region->getId();
        // A constant region is exported without coordinates, so there are no arrays to compare.
        if (source->centreIndex == -1 && source->isConstant) continue;
        for (long d = 0; d < 4; ++d) {
            EXPECT_TRUE(near(source->coordinates->get(d), region->coordinates->get(d))) << region->getId() << " " << d;
            EXPECT_TRUE(near(source->distanceUnits->get(d), region->distanceUnits->get(d))) << region->getId();
            EXPECT_TRUE(near(source->splitWeights->get(d), region->splitWeights->get(d))) << region->getId();
        }
    }
    EXPECT_EQ(5, regions);
    EXPECT_EQ(network.centres->size(), opened.centres->size());

    // The training network scores the rows through a feeder of its own.
    ZELDSingleRecordFeeder feeder;
    ZELArray<ZELField*> fields(nullptr, 2);
    fields.addAsLast(m.c);
    fields.addAsLast(m.hour);
    fields.addAsLast(m.x);
    // The feeder fills the grown model's own field objects, and network.predict takes its input
    // from them.
    ASSERT_EQ(0, feeder.setFields(&fields));
    feeder.allValuesAreValid(0);
    const std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
        {{"x", "10"}, {"hour", "1"}, {"c", "a"}},
        {{"x", "30"}, {"hour", "12"}, {"c", "b"}},
        {{"x", "21.5"}, {"hour", "23"}, {"c", "a"}},
        {{"x", "0"}, {"hour", "1"}, {"c", "b"}},
        {{"x", "99.25"}, {"c", "a"}},
        {{"hour", "12"}},   // a quarter of the dimensions: still predicted
        {{"c", "b"}},
        {},                 // nothing: no prediction
    };
    int constantLeaves = 0;
    for (const auto& columns : rows) {
        const std::string row = rbftest::row(columns);
        ASSERT_GE(feeder.setRecordValues(row.c_str()), 0) << row;
        // Starting at -1 shows whether predict has set the flag, as scoring reports only 0 or 1.
        int predicted = -1;
        double distance = 0;
        const double output = network.predict(predicted, distance);
        const int leaf = network.root->findLeaf()->getId();
        if (predicted && leaf == 3) ++constantLeaves;
        // A row without every column gets the feeder's warning.
        const ZELModelPredictedValue scored = h.fetch(row, columns.size() == 3 ? 0 : 1);
        EXPECT_EQ(predicted, scored.predictedValueSet) << row;
        if (predicted) {
            // predict gives the bare network output, while scoring adds the meanPredictedValue of
            // 1.25 from the file.
            EXPECT_TRUE(near(output + 1.25, scored.predictedValue)) << row << " " << output + 1.25 << " " << scored.predictedValue;
            EXPECT_EQ(leaf, scored.regionId) << row;
        }
    }
    // At least one row must end in constant region 3, or the round trip would not have covered
    // that way of predicting.
    EXPECT_GT(constantLeaves, 0);
}

}  // namespace zel_rbf_network_export_test
