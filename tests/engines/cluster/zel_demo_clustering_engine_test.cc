// The demographic clustering engine through its entry points: opening
// stored models, scoring rows, loading rules, failures and threads.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/kernel/results/zel_results_test_support.h"
#include "stored/zel_result_string.h"

namespace zel_demo_clustering_engine_test {

using namespace zelclustermodel;

// Model M1: "color" {red, blue}; cluster 0 red 3 blue 1, cluster 1 as given.
std::string m1(std::vector<long> second = {1, 1}) {
    // With the default second cluster the field's population {4, 2} is the sum of both clusters, 3
    // + 1 and 1 + 1. The argument replaces only the counts of cluster 1.
    ModelBuilder b;
    b.categorical("color", {"red", "blue"}, {4, 2});
    b.begin();
    b.cluster("0", {{3, 1}});
    b.cluster("1", {second});
    return b.utf16();
}

// What a record should hold. Each value goes with a flag that says whether it is set; an
// identifier that is not set is expected to be -1.
struct Expected {
    const char* row;
    int32_t id1Set;
    int32_t id1;
    double score1;
    int32_t id2Set;
    int32_t id2;
    double score2;
    int32_t confidenceSet;
    double confidence;
};

// Scores and the confidence are compared only where their flag is set, identifiers in every case.
// One expected flag covers both the first identifier and the first score.
void check(const ZELModelAssignedCluster* r, const Expected& e) {
    ASSERT_NE(nullptr, r) << e.row;
    EXPECT_EQ(e.id1Set, r->clusterId1Set) << e.row;
    EXPECT_EQ(e.id1Set, r->score1Set) << e.row;
    EXPECT_EQ(e.id1, r->clusterId1) << e.row;
    if (e.id1Set) {
        EXPECT_DOUBLE_EQ(e.score1, r->score1) << e.row;
    }
    EXPECT_EQ(e.id2Set, r->clusterId2Set) << e.row;
    EXPECT_EQ(e.id2, r->clusterId2) << e.row;
    if (e.id2Set) {
        EXPECT_DOUBLE_EQ(e.score2, r->score2) << e.row;
    }
    EXPECT_EQ(e.confidenceSet, r->confidenceSet) << e.row;
    if (e.confidenceSet) {
        EXPECT_DOUBLE_EQ(e.confidence, r->confidence) << e.row;
    }
}

// For a single field the score is the share of the cluster's records with the same value: red
// gives 3/4 in cluster 0 and 1/2 in cluster 1. The expected confidences fit 0.5 + score1 - score2,
// here 0.5 + 0.75 - 0.5 = 0.75.
TEST(DemoClusteringEngine, ScoresTheRowsOfModelOne) {
    Opened m(m1());
    ASSERT_EQ(0, m.status);
    ASSERT_NE(nullptr, m.handle);
    const std::string red = column("color", "red");
    const std::string blue = column("color", "blue");
    Expected cases[] = {
        {"red", 1, 0, 0.75, 1, 1, 0.5, 1, 0.75},
        {"blue", 1, 1, 0.5, 1, 0, 0.25, 1, 0.75},
        {"null", 0, -1, 0, 0, -1, 0, 0, 0},
        {"green", 0, -1, 0, 0, -1, 0, 0, 0},
    };
    const std::string rows[] = {red, blue, "<column name=\"color\" null=\"true\"/>", column("color", "green")};
    for (int k = 0; k < 4; ++k) {
        // Clears what earlier rows reported, so that the severity read below belongs to this row.
        ZELMsg::getInstance().ignorePreviousError();
        short status = -9;
        const ZELModelAssignedCluster* r = m.fetch(rows[k], &status);
        EXPECT_EQ(0, status) << cases[k].row;
        check(r, cases[k]);
        // A null value and a value unknown to the model leave nothing to compare. The fetch still
        // succeeds without a warning and returns a record with nothing set and DBL_MIN as its
        // first score.
        if (k >= 2) {
            EXPECT_EQ(DBL_MIN, r->score1);
            EXPECT_EQ(0, ZELMsg::getInstance().getWorstSeverity()) << cases[k].row;
        }
    }
    // Red is fetched again because the later rows have refilled the handle's record.
    const ZELModelAssignedCluster* r = m.fetch(red);
    char* text = zelModelAssignedClusterSerialize(r);
    EXPECT_STREQ("<ClusID1>0</ClusID1><Score1>0.75</Score1><ClusID2>1</ClusID2><Score2>0.5</Score2><Conf>0.75</Conf>",
                 text);
    delete[] text;
}

// No record of cluster 1 is red, so its score is 0 and the confidence becomes 0.5 + 0.75 - 0 =
// 1.25; it must not be cut off at 1.
TEST(DemoClusteringEngine, ConfidenceRangesBeyondOne) {
    Opened m(m1({0, 2}));
    ASSERT_EQ(0, m.status);
    check(m.fetch(column("color", "red")), {"red", 1, 0, 0.75, 1, 1, 0.0, 1, 1.25});
}

// A single cluster leaves the second place and the confidence unset. With two equal clusters the
// later one takes first place, so cluster 1 stands before cluster 0, and the confidence is 0.5 +
// 0.75 - 0.75 = 0.5.
TEST(DemoClusteringEngine, OneClusterAndEqualClusters) {
    ModelBuilder one;
    one.categorical("color", {"red", "blue"}, {4, 2});
    one.begin();
    one.cluster("only", {{3, 1}});
    Opened single(one.utf16());
    ASSERT_EQ(0, single.status);
    check(single.fetch(column("color", "red")), {"one", 1, 0, 0.75, 0, -1, 0, 0, 0});

    ModelBuilder two;
    two.categorical("color", {"red", "blue"}, {4, 2});
    two.begin();
    two.cluster("a", {{3, 1}});
    two.cluster("b", {{3, 1}});
    Opened equal(two.utf16());
    check(equal.fetch(column("color", "red")), {"equal", 1, 1, 0.75, 1, 0, 0.75, 1, 0.5});
}

// The model names the continuous field first and the rows give size first, so a value that landed
// on the wrong field would change the cluster.
TEST(DemoClusteringEngine, FeederGetsDiscreteNumericThenContinuousFields) {
    ModelBuilder b;
    b.continuousField("age", 2, 0.0, 100.0, {20, 30, 70});
    b.discreteNumeric("size", {1.0, 2.0, 3.0}, {1, 1, 1});
    b.begin();
    b.result.setContFieldDistanceUnits(ModelBuilder::list({10.0}).get());
    b.result.setDiscrFieldDistanceUnits(ModelBuilder::list({1.0}).get());
    b.cluster("small", {{1, 1, 0}}, {{20, 30}});
    b.cluster("large", {{0, 0, 1}}, {{70}});
    Opened m(b.utf16());
    // Warnings are let through; only a negative status is a failed open.
    ASSERT_LE(0, m.status);
    ZELDemoClusteringKernel& kernel = *m.handle->kernel;
    EXPECT_EQ(0, kernel.categoricalFields->size());
    EXPECT_EQ(0, kernel.categoricalMatrixFlags->size());
    ASSERT_EQ(1, kernel.discreteNumericFields->size());
    ASSERT_EQ(1, kernel.continuousFields->size());
    // Size 3 and an age near 70 point to the second cluster, size 1 and an age between 20 and 30
    // to the first.
    const ZELModelAssignedCluster* r = m.fetch(column("size", "3") + column("age", "75"));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->clusterId1);
    r = m.fetch(column("size", "1") + column("age", "25"));
    EXPECT_EQ(0, r->clusterId1);
}

TEST(DemoClusteringEngine, SupplementaryFieldsAreNeverScored) {
    ModelBuilder b;
    b.categorical("color", {"red", "blue"}, {4, 2});
    b.categorical("shape", {"round", "flat"}, {3, 3});
    b.begin();
    // Marks the fields through the result, by name and after begin(), since the builder's own
    // marks have been handed over by then.
    b.result.setFieldIndicator("color", -1);
    b.result.setFieldIndicator("shape", -1);
    b.cluster("0", {{3, 1}, {2, 2}});
    b.cluster("1", {{1, 1}, {1, 1}});
    Opened m(b.utf16());
    ASSERT_EQ(0, m.status);
    EXPECT_EQ(2, m.handle->kernel->suppCategoricalFields->size());
    // Both fields reach the kernel as supplementary ones, which leaves no active field to compare:
    // the same empty record as for a row of nulls.
    check(m.fetch(column("color", "red") + column("shape", "flat")), {"supplementary", 0, -1, 0, 0, -1, 0, 0, 0});
}

TEST(DemoClusteringEngine, ComparisonMatricesOfCategoricalFieldsAreUsed) {
    // A matrix that makes round and flat alike raises cluster 0.
    auto opened = [](bool matrix) {
        ModelBuilder b;
        b.categorical("color", {"red", "blue"}, {4, 2});
        b.categorical("shape", {"round", "flat"}, {3, 3});
        b.begin();
        if (matrix) {
            ZELDSymmMatrix<double> alike(2);
            // The matrix is symmetric: the element set at (1, 0) is read back below at (0, 1).
            alike.setElement(1, 0, 1.0);
            b.result.setComparisonMatrix(1, &alike);
        }
        b.cluster("0", {{3, 1}, {0, 4}});
        b.cluster("1", {{1, 1}, {2, 0}});
        // Opened cannot be copied, so the lambda returns it behind a pointer.
        return std::make_unique<Opened>(b.utf16());
    };
    auto plain = opened(false);
    auto table = opened(true);
    ASSERT_EQ(0, table->status);
    EXPECT_EQ(1, table->handle->kernel->categoricalMatrixFlags->get(1));
    EXPECT_EQ(0, table->handle->kernel->categoricalMatrixFlags->get(0));
    EXPECT_EQ(1.0, table->handle->kernel->categoricalSimilarityMatrices->get(1)->get(0, 1));
    const std::string row = column("color", "blue") + column("shape", "round");
    // Blue gives s = 1 and d = 3, round gives s = 0 and d = 4, so the score is 1 / (2 + 6).
    // Cluster 1 agrees in 3 of 4 comparisons and is first with and without the matrix, so cluster
    // 0 is read from the second place.
    EXPECT_DOUBLE_EQ(1.0 / 8.0, plain->fetch(row)->score2);   // cluster 0: A = -6, B = 1
    const ZELModelAssignedCluster* r = table->fetch(row);
    EXPECT_EQ(0, r->clusterId2);
    // The four flat records now agree with round, which turns s = 0 into s = 4: 5 / (10 - 2) =
    // 5/8.
    EXPECT_DOUBLE_EQ(5.0 / 8.0, r->score2);   // round counts as flat: A = 2, B = 5
}

// The number of a cluster is its place in the model and does not depend on its name: when "b" is
// written first, the cluster with the red records is number 1.
TEST(DemoClusteringEngine, ClusterNumbersFollowTheModelsOrder) {
    for (int swapped = 0; swapped < 2; ++swapped) {
        ModelBuilder b;
        b.categorical("color", {"red", "blue"}, {4, 2});
        b.begin();
        b.cluster(swapped ? "b" : "a", {swapped ? std::vector<long>{0, 2} : std::vector<long>{3, 1}});
        b.cluster(swapped ? "a" : "b", {swapped ? std::vector<long>{3, 1} : std::vector<long>{0, 2}});
        Opened m(b.utf16());
        const ZELModelAssignedCluster* r = m.fetch(column("color", "red"));
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(swapped ? 1 : 0, r->clusterId1);
        EXPECT_EQ(swapped ? 0 : 1, r->clusterId2);
    }
}

// A unit that is absent is computed with a warning, while a stored 0 is replaced silently. Values
// without any spread would give no usable unit; they get 0.001 and a message of their own.
TEST(DemoClusteringEngine, DistanceUnitsMissingOrZeroAreComputed) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool zeroUnit;
        double unit;
        short status;
        long message;
    } cases[] = {
        {"missing", {0, 2, 4}, false, 1.0, 1, 3148},
        {"zero in the model", {0, 2, 4}, true, 1.0, 0, 0},
        {"no spread", {3, 3, 3}, false, 0.001, 1, 3106},
    };
    for (const auto& c : cases) {
        ModelBuilder b;
        b.continuousField("x", 2, 0.0, 10.0, c.values);
        b.begin();
        // Without this call the model carries no unit at all, which is the missing case.
        if (c.zeroUnit) b.result.setContFieldDistanceUnits(ModelBuilder::list({0.0}).get());
        b.cluster("0", {}, {c.values});
        std::string text = b.utf16();
        ZELMsg::getInstance().ignorePreviousError();
        Opened m(text);
        EXPECT_EQ(c.status, m.status) << c.name;
        ASSERT_NE(nullptr, m.handle) << c.name;
        EXPECT_DOUBLE_EQ(c.unit, m.handle->kernel->continuousDistanceUnits->get(0)) << c.name;
        if (c.message != 0) {
            EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber()) << c.name;
        }
    }
}

// A field with 1001 values still opens but leaves a warning; one with 10001 is refused with a null
// handle. In both cases the second argument of the message is the number of values.
TEST(DemoClusteringEngine, LargeDiscreteFieldsWarnOrRefuse) {
    auto model = [](long n) {
        ModelBuilder b;
        std::vector<double> values;
        std::vector<long> counts;
        for (long i = 0; i < n; ++i) {
            values.push_back(static_cast<double>(i));
            counts.push_back(1);
        }
        b.discreteNumeric("code", values, counts);
        b.begin();
        b.result.setDiscrFieldDistanceUnits(ModelBuilder::list({5.0}).get());
        b.cluster("0", {counts});
        return b.utf16();
    };
    {
        ZELMsg::getInstance().ignorePreviousError();
        Opened m(model(1001));
        ASSERT_NE(nullptr, m.handle);
        EXPECT_EQ(3146, ZELMsg::getLastMessageNumber());
        EXPECT_STREQ("1001", ZELMsg::getLastMessageArg2().c_str());
        EXPECT_EQ(3146, m.handle->kernel->statusMessage);
        // The matrix has one row for each value, so its cost grows with the square of their
        // number.
        EXPECT_EQ(1001, m.handle->kernel->discreteNumericMatrices->get(0)->getSize());
    }
    ZELMsg::getInstance().ignorePreviousError();
    Opened refused(model(10001));
    EXPECT_EQ(-2, refused.status);
    EXPECT_EQ(nullptr, refused.handle);
    EXPECT_EQ(3150, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("10001", ZELMsg::getLastMessageArg2().c_str());
}

// Builds the same model with its two discrete fields in either order. The row agrees with cluster
// 0 in A and with cluster 1 in B, so the heavier field decides which cluster wins.
TEST(DemoClusteringEngine, WeightsLandOnTheirFieldsWhateverTheFieldOrder) {
    // Categorical A weighs 3, discrete numeric B weighs 0.5.
    auto score = [](bool aFirst) {
        ModelBuilder b;
        auto addA = [&b] { b.categorical("A", {"x", "y"}, {2, 2}); };
        auto addB = [&b] { b.discreteNumeric("B", {1.0, 2.0}, {2, 2}); };
        if (aFirst) {
            addA();
            addB();
        } else {
            addB();
            addA();
        }
        b.begin();
        // The weights cover categorical and discrete numeric fields together, in the order in
        // which they were added. The list of distance units below has one entry only, for the
        // discrete numeric B.
        b.result.setDiscrFieldWeights(ModelBuilder::list(aFirst ? std::initializer_list<double>{3.0, 0.5}
                                                                : std::initializer_list<double>{0.5, 3.0})
                                          .get());
        b.result.setDiscrFieldDistanceUnits(ModelBuilder::list({1.0}).get());
        const std::vector<long> a0 = {2, 0}, a1 = {0, 2}, b0 = {0, 2}, b1 = {2, 0};
        b.cluster("0", aFirst ? std::vector<std::vector<long>>{a0, b0} : std::vector<std::vector<long>>{b0, a0});
        b.cluster("1", aFirst ? std::vector<std::vector<long>>{a1, b1} : std::vector<std::vector<long>>{b1, a1});
        Opened m(b.utf16());
        const ZELModelAssignedCluster* r = m.fetch(column("A", "x") + column("B", "1"));
        // An empty vector stands for a failed fetch; the size check below catches it before the
        // elements are read.
        return r != nullptr ? std::vector<double>{double(r->clusterId1), r->score1, r->score2, r->confidence}
                            : std::vector<double>{};
    };
    const std::vector<double> first = score(true);
    ASSERT_EQ(4u, first.size());
    EXPECT_EQ(0.0, first[0]);   // A's weight decides
    // The results must be equal to the last bit, not merely close, whatever the order of the
    // fields.
    EXPECT_EQ(first, score(false));
}

TEST(DemoClusteringEngine, EntryPointsRefuseWhatTheyCannotUse) {
    EXPECT_EQ(-2, zelDemoClusteringModelFree(nullptr));
    // The pointer starts with a value other than null, so the check below shows that the failed
    // call has reset it. The handle further down is prepared in the same way.
    ZELModelAssignedCluster* record = reinterpret_cast<ZELModelAssignedCluster*>(&record);
    EXPECT_EQ(-2, zelDemoClusteringModelFetch(nullptr, "", &record));
    EXPECT_EQ(nullptr, record);

    const char* notPmml = "this is no model";
    ZELLangContext context;
    ZELDemoClusteringHandle* handle = reinterpret_cast<ZELDemoClusteringHandle*>(&context);
    EXPECT_GT(0, zelDemoClusteringModelOpen(notPmml, static_cast<long>(std::strlen(notPmml)), 0, "", &context, &handle));
    EXPECT_EQ(nullptr, handle);
    // Well-formed PMML, but without a clustering model: the text can be read, and the refusal has
    // its own message number.
    const char* noModel = "<?xml version=\"1.0\"?><PMML version=\"1.1\"><DataDictionary numberOfFields=\"0\"/></PMML>";
    EXPECT_GT(0, zelDemoClusteringModelOpen(noModel, static_cast<long>(std::strlen(noModel)), 0, "", &context, &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(3112, ZELMsg::getLastMessageNumber());
    // A length without a text is refused as well.
    EXPECT_GT(0, zelDemoClusteringModelOpen(nullptr, 10, 0, "", &context, &handle));
}

// Failures inside open and fetch leave this call's own message and status,
// never the previous row's warning.
TEST(DemoClusteringEngine, EachInjectedFailureReportsItsOwnMessage) {
    const std::string model = m1();
    for (const EngineFaultCase& c : engineFaultCases(1003)) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.message));
        zeltest::MessageScope messages;
        short status = 0;
        if (std::string(c.where) == "open") {
            // The fault is set before the model is opened, so that it strikes inside the open
            // call; in the other branch it is set only after a good open and one fetch.
            InjectedFault fault(c.where, c.fault);
            Opened m(model);
            status = m.status;
            EXPECT_EQ(nullptr, m.handle);
        } else {
            Opened m(model);
            ASSERT_EQ(0, m.status);
            short warned = 0;
            // This row leaves a warning behind on purpose. If the failing fetch did not replace
            // it, the checks after the branch would find the old message and status.
            ASSERT_NE(nullptr, m.fetch("<column name=\"other\">1</column>", &warned));
            ASSERT_EQ(1, warned);
            InjectedFault fault(c.where, c.fault);
            EXPECT_EQ(nullptr, m.fetch(column("color", "red"), &status));
        }
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.message, messages.number());
        // The returned status and the worst recorded severity must agree.
        EXPECT_EQ(c.status, messages.worst());
    }
}

TEST(DemoClusteringEngine, RowsThatFailAndWarn) {
    ModelBuilder b;
    b.categorical("color", {"red", "blue"}, {4, 2});
    b.continuousField("x", 2, 0.0, 10.0, {1, 2, 8});
    b.begin();
    b.result.setContFieldDistanceUnits(ModelBuilder::list({1.0}).get());
    b.cluster("0", {{3, 1}}, {{1, 2}});
    b.cluster("1", {{1, 1}}, {{8}});
    Opened m(b.utf16());
    ASSERT_EQ(0, m.status);
    short status = 0;
    // The column is never closed, so the row is not well-formed: no record comes back, and the
    // status is positive.
    EXPECT_EQ(nullptr, m.fetch("<row><column name=\"color\">red</row>", &status));
    EXPECT_GT(0, status);
    // A column left out: the feeder warns, the field is missing.
    const ZELModelAssignedCluster* r = m.fetch(column("color", "red"), &status);
    EXPECT_EQ(1, status);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0, r->clusterId1);
    // Fetches in a row refill the handle's record.
    const ZELModelAssignedCluster* first = m.fetch(column("color", "blue") + column("x", "8"));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, first->clusterId1);
    // From here on the record behind first may hold the new row's result, which is why its cluster
    // was checked before this call.
    const ZELModelAssignedCluster* second = m.fetch(column("color", "red") + column("x", "1.5"));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, second->clusterId1);
}

// Scores each model first on one thread and then on eight at once, and expects identical numbers.
// State shared between handles would show as a difference.
TEST(DemoClusteringEngine, HandlesOnEightThreadsScoreAsOne) {
    std::vector<std::string> models;
    std::vector<std::string> rows = {column("color", "red"), column("color", "blue"), column("color", "green")};
    // The counts run from {0, 1} for k = 0 to {2, 2} for k = 5 and then repeat, so six of the
    // eight models differ and threads 6 and 7 use the models of 0 and 1.
    for (long k = 0; k < 8; ++k) models.push_back(m1({k % 3, 1 + k % 2}));
    auto run = [&rows](const std::string& model, std::vector<double>& out) {
        Opened m(model);
        for (int pass = 0; pass < 200; ++pass) {
            for (const auto& row : rows) {
                const ZELModelAssignedCluster* r = m.fetch(row);
                // Only the first pass is recorded; the other 199 keep the threads busy side by
                // side.
                if (pass == 0 && r != nullptr) {
                    out.insert(out.end(), {double(r->clusterId1), r->score1, double(r->clusterId2), r->score2,
                                           r->confidence});
                }
            }
        }
    };
    // Both vectors get their full size beforehand, so each thread writes to an element of its own
    // and nothing is moved while threads run.
    std::vector<std::vector<double>> alone(8), together(8);
    for (int k = 0; k < 8; ++k) run(models[k], alone[k]);
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k) {
        // k is captured by value because the loop goes on changing it while the thread starts.
        threads.emplace_back([&, k] {
            // Each new thread sets up its messages before the first engine call and gives them up
            // after the last. The handle lives inside run() and is therefore freed before exit().
            ZELMsg::initForScoringConverter();
            run(models[k], together[k]);
            ZELMsg::exit();
        });
    }
    // All threads must have ended before their results are read.
    for (auto& t : threads) t.join();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(alone[k], together[k]) << k;
}

}  // namespace zel_demo_clustering_engine_test
