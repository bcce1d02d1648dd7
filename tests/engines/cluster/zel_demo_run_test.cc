// The demographic training run end to end: a parameter file over the Iris
// data trains at most 3 clusters through zelDemoClusteringRun; the PMML is
// the same for two runs, opens in the scoring engine and gives every row a
// cluster of the model. One pass in scoring variant 2 through the lookaside
// buffer, and scoring on other threads while a run goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/kohonen/zel_kohonen_run.h"
#include "engines/cluster/zel_demo_clustering_engine.h"
#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_run.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/cluster/zel_demo_training_run.h"
#include "tests/engines/zel_engine_fault.h"

namespace zel_demo_run_test {

using demotraining::DemoRun;
using demotraining::DemoSettings;
using demotraining::slurp;

// The Iris rows as row strings of the engine.
std::vector<std::string> irisRows() {
    std::vector<std::string> rows;
    std::ifstream in(ZEL_TEST_DATA_DIR "/tree/iris.dat");
    std::string line;
    const char* names[] = {"sepal_length", "sepal_width", "petal_length", "petal_width", "species"};
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string row;
        for (const char* name : names) {
            std::string word;
            words >> word;
            // Words are paired with names by position, so this order must match the column order
            // of iris.dat.
            row += zelclustermodel::column(name, word.c_str());
        }
        // A blank line still builds a row of five empty columns; dropping it here keeps the count
        // at the 150 expected below.
        if (!line.empty()) rows.push_back(row);
    }
    return rows;
}

// The caller owns the DemoRun, so msg.txt, run.res and the status can still be read from it after
// the run returns.
short runIris(DemoRun& run, DemoSettings s) {
    run.useIris();
    run.write(s);
    return zelDemoClusteringRun(static_cast<int>(run.argc()), run.argv());
}

TEST(DemoClusteringRun, IrisTrainsAtMostThreeClustersThatScoreEveryRow) {
    DemoSettings s = demotraining::irisSettings();
    s.maxClusters = "3";
    s.maxPasses = "4";
    std::string first;
    for (int k = 0; k < 2; ++k) {
        DemoRun run;
        // Only a negative return fails the test; 0 and positive codes both let it go on.
        ASSERT_LE(0, runIris(run, s)) << slurp(run.file("msg.txt"));
        const std::string pmml = slurp(run.file("run.res"));
        ASSERT_NE(std::string::npos, pmml.find("<ClusteringModel")) << pmml.substr(0, 400);
        // The first PMML is kept outside the loop because each pass has its own DemoRun; the
        // second must equal it character for character.
        if (k == 0) first = pmml;
        else EXPECT_EQ(first, pmml);
        EXPECT_NE(std::string::npos, run.status().find("3060"));
    }

    long clusters = 0;
    // The blank after "<Cluster" matters: without it "<ClusteringModel" would be counted too.
    // Searching on from at + 1 steps past the element just found.
    for (size_t at = first.find("<Cluster "); at != std::string::npos; at = first.find("<Cluster ", at + 1)) ++clusters;
    EXPECT_GE(clusters, 2);
    EXPECT_LE(clusters, 3);
    zelclustermodel::Opened model(zelclustermodel::pmmlAsUTF16(first));
    ASSERT_EQ(0, model.status);
    std::set<int> seen;
    for (const std::string& row : irisRows()) {
        const ZELModelAssignedCluster* r = model.fetch(row);
        ASSERT_NE(nullptr, r);
        // The flag is checked before the id, since an id that was not set would make the range
        // check below meaningless.
        ASSERT_EQ(1, r->clusterId1Set) << row;
        EXPECT_GE(r->clusterId1, 0);
        // Cluster ids count from 0, so a model with 3 clusters may only answer 0, 1 or 2.
        EXPECT_LT(r->clusterId1, clusters);
        seen.insert(r->clusterId1);
    }
    // Guards the loop above, which would pass without checking anything if the data file could not
    // be opened.
    EXPECT_EQ(150u, irisRows().size());
    // A model that puts every row into one cluster would satisfy the range checks, so at least two
    // different ids must turn up.
    EXPECT_GE(seen.size(), 2u);
}

// Both clustering training runs run under the engine guard: an exception
// is -3 with 2530 naming the run, memory exhaustion -2 with 1003.
TEST(DemoClusteringRun, TrainingRunsReportWhatEscapesAsTheScoringEntriesDo) {
    using Run = short (*)(DemoRun&);
    // Lambdas without captures convert to the plain function pointer, so both runs fit one table.
    // The name is also the text expected as first message argument.
    struct Case {
        const char* name;
        Run run;
    } runs[] = {
        {"zelDemoClusteringRun", [](DemoRun& r) { return runIris(r, demotraining::irisSettings()); }},
        {"zelNeuralClusteringRun",
         [](DemoRun& r) {
             r.useIris();
             r.writeKohonen(demotraining::KohonenSettings{});
             return zelNeuralClusteringRun(static_cast<int>(r.argc()), r.argv());
         }},
    };
    struct Fault {
        EngineFault kind;
        short status;
        long message;
    } faults[] = {{EngineFault::exception, -3, 2530}, {EngineFault::memory, -2, 1003}};
    for (const Case& c : runs) {
        for (const Fault& f : faults) {
            DemoRun run;
            // Declared outside the inner block so that the status outlives the fault, which is
            // destroyed before the message is examined.
            short status = 0;
            {
                InjectedFault fault("run", f.kind);
                status = c.run(run);
            }
            EXPECT_EQ(f.status, status) << c.name;
            EXPECT_EQ(f.message, ZELMsg::getLastMessageNumber()) << c.name;
            // Just the exception message is checked for its arguments, the run's name and the
            // exception text; for 1003 the number is enough.
            if (f.message == 2530) {
                EXPECT_STREQ(c.name, ZELMsg::getLastMessageArg1().c_str());
                EXPECT_STREQ("injected failure", ZELMsg::getLastMessageArg2().c_str());
            }
        }
    }
}

TEST(DemoClusteringRun, AFailedReadOrSetUpIsAStatus) {
    DemoRun run;
    run.write(demotraining::irisSettings());   // no data file
    EXPECT_GT(0, zelDemoClusteringRun(static_cast<int>(run.argc()), run.argv()));
    // Laid out like the arguments of main: argc is 2 and does not count the closing null pointer.
    // Here the parameter file itself cannot be opened.
    const char* none[] = {"prog", "/nonexistent/run.par", nullptr};
    EXPECT_GT(0, zelDemoClusteringRun(2, none));
}

// Drives the kernel pass by pass instead of calling the whole run, so that the counters can be
// compared between passes.
TEST(DemoClusteringPasses, VariantTwoMovesRecordsThroughTheLookasideBuffer) {
    DemoRun run;
    DemoSettings s = demotraining::irisSettings();
    s.workingDirectory = true;
    s.maxClusters = "3";
    run.useIris();
    run.write(s);
    // The kernel constructor is handed nothing but the status, so the parameters have to be read
    // before it is built.
    ASSERT_GE(run.read(), 0);
    short status = 0;
    auto kernel = std::make_unique<ZELDemoClusteringKernel>(status);
    // A constructor cannot return a code; its outcome comes back through the reference and must be
    // checked before the kernel is used.
    ASSERT_GE(status, 0) << slurp(run.file("msg.txt"));
    ASSERT_EQ(2, kernel->scoringVariant);
    ASSERT_NE(nullptr, kernel->lookasideBuffer);
    ASSERT_NE(nullptr, kernel->updatableField);
    ASSERT_NE(nullptr, kernel->clusterRecordCounts);

    // The caller sets the pass number before each call; the pass is not told it in any other way.
    kernel->passNumber = 1;
    ASSERT_EQ(0, zelDemoClusteringPass(*kernel)) << slurp(run.file("msg.txt"));
    const long made = kernel->clusters->size();
    EXPECT_GE(made, 2);
    EXPECT_LE(made, 3);
    long placed = 0;
    long inClusters = 0;
    for (long i = 0; i < made; ++i) {
        // Two counts are kept per cluster: clusterRecordCounts, which has the extra 1 in entry 0,
        // and the cluster's own recordCount, which has not. For 150 rows they add up to 151 and
        // 150.
        placed += kernel->clusterRecordCounts->get(i);
        inClusters += kernel->clusters->get(i)->recordCount;
    }
    // Entry 0 starts at 1 so that the first cluster is scored.
    EXPECT_EQ(151, placed);
    EXPECT_EQ(150, inClusters);

    // Pass 2 reads each record's cluster back from the updatable buffer:
    // every record still belongs to exactly one cluster, and records that
    // changed cluster are counted as moves.
    kernel->passNumber = 2;
    ASSERT_EQ(0, zelDemoClusteringPass(*kernel));
    long moves = 0;
    inClusters = 0;
    // The size is read afresh instead of reusing made, so the sums stay right even if the second
    // pass changes the number of clusters.
    for (long i = 0; i < kernel->clusters->size(); ++i) {
        moves += kernel->clusterMoveCounts->get(i);
        inClusters += kernel->clusters->get(i)->recordCount;
    }
    EXPECT_EQ(150, inClusters);
    long placedAfter = 0;
    for (long i = 0; i < kernel->clusters->size(); ++i) placedAfter += kernel->clusterRecordCounts->get(i);
    // A move adds 1 to the count of placed records and nothing is taken off for the cluster left
    // behind. With 5 moves the sum would be 156, while the recordCount sum stays 150.
    EXPECT_EQ(151 + moves, placedAfter);
    // The updatable field holds the cluster of the last record read.
    EXPECT_GE(kernel->updatableField->value, 0.0);
}

// While a demographic and then a Kohonen training run go on, four threads
// score a demographic and the Kohonen fixture model and keep getting their
// single-thread results.
TEST(DemoClusteringRun, ScoringOnOtherThreadsKeepsItsResultsDuringARun) {
    zelclustermodel::ModelBuilder b;
    b.categorical("color", {"red", "blue"}, {4, 2});
    b.begin();
    // The counts per cluster add up to the totals given above: red 3 + 1 = 4, blue 1 + 1 = 2. Red
    // makes up 3 of 4 records in cluster 0 but 1 of 2 in cluster 1, so the red row belongs to
    // cluster 0, as the threads check.
    b.cluster("0", {{3, 1}});
    b.cluster("1", {{1, 1}});
    const std::string model = b.utf16();
    const std::string row = zelclustermodel::column("color", "red");
    const std::string kohonen = slurp(ZEL_TEST_DATA_DIR "/engines/cluster/kohonen_colours.pmml");
    const std::string kohonenRow = "<row><column name=\"x1\">2.5</column><column name=\"x2\">3</column>"
                                   "<column name=\"colour\">blue</column></row>";
    double expected = 0;
    {
        zelclustermodel::Opened one(model);
        ASSERT_EQ(0, one.status);
        // The score is copied out while the model is still open; the block closes it before the
        // threads start.
        expected = one.fetch(row)->score1;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::atomic<long> scored{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Everything is captured by reference, so the strings and counters must outlive the
        // threads; the join below ensures that. Failures are counted in atomics and judged on the
        // main thread.
        threads.emplace_back([&] {
            // Each thread opens its own two models; only the model text and the row strings are
            // shared, and those are only read.
            zelclustermodel::Opened mine(model);
            ZELNeuralClusteringHandle* map = nullptr;
            if (zelNeuralClusteringModelOpen(kohonen.data(), static_cast<long>(kohonen.size()), 0, "", nullptr,
                                             &map) != 0) {
                ++wrong;
            }
            while (!stop.load()) {
                const ZELModelAssignedCluster* r = mine.fetch(row);
                // The score is compared exactly, since the same row and model must give the same
                // bits whatever runs beside them.
                if (r == nullptr || r->clusterId1 != 0 || r->score1 != expected) ++wrong;
                ZELModelAssignedCluster* k = nullptr;
                // The order of the tests protects the pointers: no fetch without an open model, no
                // look at k before the fetch has succeeded and filled it.
                if (map == nullptr || zelNeuralClusteringModelFetch(map, kohonenRow.c_str(), &k) != 0 ||
                    k == nullptr || k->clusterId1 != 2 || k->score1 != 0.0) {
                    ++wrong;
                }
                ++scored;
            }
            if (map != nullptr) (void)zelNeuralClusteringModelFree(map);
            ZELMsg::exit();
        });
    }
    DemoRun run;
    DemoSettings s = demotraining::irisSettings();
    // Both runs take place on the main thread, one after the other, and their codes are kept for
    // checking after the join.
    const short demographic = runIris(run, s);
    DemoRun kohonenRun;
    kohonenRun.useIris();
    kohonenRun.writeKohonen(demotraining::KohonenSettings());
    const short neural = zelNeuralClusteringRun(static_cast<int>(kohonenRun.argc()), kohonenRun.argv());
    stop = true;
    // Joining comes before any check, because destroying a thread that is still joinable ends the
    // whole program.
    for (auto& t : threads) t.join();
    EXPECT_LE(0, demographic);
    EXPECT_EQ(0, neural);
    // Without this, zero wrong results could also mean that nothing was scored.
    EXPECT_GT(scored.load(), 0);
    EXPECT_EQ(0, wrong.load());
}

}  // namespace zel_demo_run_test
