// tests/engines/predict/zel_rbf_run_test.cc
// RBF runs from parameter files over the Iris data: a training with its
// result file and output records, a test and an application of that
// result, runs that fail (nothing left behind), a second run in the same
// process, and scoring on other threads while a training goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_prediction_parameters.h"
#include "tests/engines/predict/zel_rbf_run_support.h"
#include "tests/engines/predict/zel_rbf_test_support.h"
#include "tests/engines/zel_engine_fault.h"

namespace zel_rbf_run_test {

using rbfrun::RBFRun;
using rbfrun::RunSettings;

// The Iris data with every petal length 1.0: a constant target.
std::string constantTargetData(const RBFRun& r) {
    // Takes the name of the shared data but writes a copy into the run's own directory, so the
    // original stays unchanged for the other tests.
    std::istringstream in(readFile(ZEL_TEST_DATA_DIR "/tree/iris.dat"));
    std::ofstream out(r.file("constant.dat"), std::ios::binary);
    // Offset 8 with length 3 is columns 9 to 11, where the parameter file places petal_length. The
    // replacement is three characters wide as well, so the columns behind it keep their positions.
    // A line shorter than 8 characters would make replace throw.
    for (std::string line; std::getline(in, line);) out << line.replace(8, 3, "1.0") << "\n";
    return r.file("constant.dat");
}

// One training supplies the expected predictions, and each further mode must reproduce them from
// the result file. The object r has to outlive the loop, because its directory holds that file.
TEST(RBFRun, TrainsTestsAndAppliesFromParameterFiles) {
    RBFRun r;
    RunSettings s;
    s.workingDirectory = false;
    ASSERT_EQ(0, r.run(s)) << readFile(r.file("msg.txt"));
    const std::string result = readFile(r.file("iris_rbf.res"));
    ASSERT_FALSE(result.empty());
    const std::vector<std::string> trained = r.predictions();
    // One output record for each Iris row, the held-back third included, and the loop below
    // requires a predicted value in each of them.
    ASSERT_EQ(150u, trained.size());
    for (const std::string& p : trained) EXPECT_FALSE(p.empty());

    // A test and an application of the result over the same data write
    // their output records; the application predicts what the training did.
    for (const char* mode : {"test", "application"}) {
        // Each mode works in a directory of its own, so its out.dat and out.par cannot be mistaken
        // for those of the training.
        RBFRun applied;
        RunSettings a;
        a.workingDirectory = false;
        a.useMode = mode;
        a.inputResult = r.file("iris_rbf.res");
        a.result = "unused.res";
        // Accepts positive returns, which are warnings, whereas the training above must return
        // exactly 0.
        EXPECT_LE(0, applied.run(a)) << mode << readFile(applied.file("msg.txt"));
        EXPECT_EQ(trained, applied.predictions()) << mode;
        // The input result file stays as it was.
        EXPECT_EQ(result, readFile(r.file("iris_rbf.res"))) << mode;
    }
}

// Compares the whole file contents. The parameter holders are static, so a setting left behind by
// the first run that changes the second model shows up as a difference.
TEST(RBFRun, ASecondRunInTheProcessWritesTheSameResultFile) {
    std::vector<std::string> results;
    for (int run = 0; run < 2; ++run) {
        RBFRun r;
        RunSettings s;
        s.workingDirectory = false;
        ASSERT_EQ(0, r.run(s)) << run;
        results.push_back(readFile(r.file("iris_rbf.res")));
    }
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
}

TEST(RBFRun, ARunThatFailsLeavesNoTemporaryFile) {
    // The fault counts only where inject is true; in the first row it merely fills the field. An
    // injected exception ends in status -3, the other two failures in -2.
    struct Case {
        const char* what;
        bool constantTarget;
        EngineFault fault;
        bool inject;
        short status;
        long message;
    } cases[] = {
        {"a constant target", true, EngineFault::memory, false, -2, 3272},
        {"memory after the statistics pass", false, EngineFault::memory, true, -2, 1003},
        {"an exception after the statistics pass", false, EngineFault::exception, true, -3, 2530},
    };
    for (const Case& c : cases) {
        RBFRun r;
        RunSettings s;   // with a lookaside buffer in tmp
        if (c.constantTarget) s.dataFile = constantTargetData(r);
        // Read before the run, because the parameter file sets a trace level of its own that must
        // not survive the run.
        const long traceLevel = ZELMsg::cvTraceLevel.load();
        short status = 0;
        {
            // The inner block ends the injected fault right after the run, so it cannot disturb
            // the checks or the next case. The pointer stays null when nothing is injected.
            std::unique_ptr<InjectedFault> fault;
            if (c.inject) fault = std::make_unique<InjectedFault>("run", c.fault);
            status = r.run(s);
        }
        EXPECT_EQ(c.status, status) << c.what;
        const std::vector<long> reported = r.messages();
        // Searches the whole message file instead of looking at the last entry, so other messages
        // around the expected one do not matter.
        EXPECT_NE(reported.end(), std::find(reported.begin(), reported.end(), c.message)) << c.what;
        EXPECT_TRUE(r.leftovers().empty()) << c.what;
        EXPECT_FALSE(std::ifstream(r.file("iris_rbf.res")).good()) << c.what;
        // What the parameter file set ends with the run.
        EXPECT_EQ(traceLevel, ZELMsg::cvTraceLevel.load()) << c.what;
        // These holders are static and outlive the run. A pointer left in them would refer to
        // objects of the failed run when the next one starts.
        EXPECT_EQ(nullptr, ZELMiningParameters::getDataSourceInput()) << c.what;
        EXPECT_EQ(nullptr, ZELMiningParameters::getOutputCursor()) << c.what;
        EXPECT_EQ(nullptr, ZELPredictionParameters::getResult()) << c.what;
    }
}

// Covers three ways to fail: no file argument, a file that does not exist, and a file that ends
// too early.
TEST(RBFRun, AParameterFileThatCannotBeReadFailsTheRun) {
    rbftest::MessageScope messages;
    const char* none[] = {"rbfrun", nullptr};
    EXPECT_EQ(-2, zelRBFPredictionRun(1, none));
    RBFRun r;
    const std::string missing = r.file("no_such.par");
    const char* absent[] = {"rbfrun", missing.c_str(), nullptr};
    EXPECT_EQ(-2, zelRBFPredictionRun(2, absent));
    r.write(RunSettings{});
    std::string text = readFile(r.file("run.par"));
    // By this point in the text the data source has been described completely. The run may thus
    // have a source in hand when it fails, and the last check wants the holder empty again.
    text.resize(text.find("use-mode"));   // cut inside the algorithm section
    std::ofstream(r.file("cut.par"), std::ios::binary) << text;
    const std::string cut = r.file("cut.par");
    const char* broken[] = {"rbfrun", cut.c_str(), nullptr};
    EXPECT_EQ(-2, zelRBFPredictionRun(2, broken));
    EXPECT_EQ(nullptr, ZELMiningParameters::getDataSourceInput());
}

// The expected scores are computed on one thread first. Four threads then compare their own scores
// with them, over and over, while three trainings run on the main thread.
TEST(RBFRun, ScoringOnOtherThreadsGivesItsResultsWhileATrainingGoesOn) {
    const std::string text = regressiontest::readFile(rbftest::rbfData("rbf_twin.pmml"));
    const std::vector<std::string> rows = rbftest::twinRows();
    std::vector<rbftest::Scored> expected;
    {
        rbftest::MessageScope messages;
        ZELDiagnosticCapture quiet;
        rbftest::RBFHandle h(text);
        ASSERT_EQ(0, h.status);
        expected = rbftest::scoreAll(h.handle, rows);
    }
    ASSERT_FALSE(expected.empty());
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    // Each thread writes only the elements at its own index, and the main thread reads them after
    // join, so no lock is needed.
    std::vector<int> failures(4, 0), passes(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop variable changes while the threads
        // start; everything else is shared by reference.
        threads.emplace_back([&, t] {
            rbftest::MessageScope messages;
            ZELDiagnosticCapture quiet;
            ZELRBFPredictionHandle* handle = nullptr;
            if (rbftest::open(text, &handle) != 0) {
                failures[t] = -1;
                // A thread that cannot open the model still has to report itself, or the main
                // thread would wait forever for four starts.
                started.fetch_add(1);
                return;
            }
            bool counted = false;
            while (!stop.load()) {
                if (rbftest::scoreAll(handle, rows) != expected) ++failures[t];
                ++passes[t];
                // Counted after the first complete scoring, not at thread start. The trainings
                // therefore begin when all handles are open and in use.
                if (!counted) {
                    counted = true;
                    started.fetch_add(1);
                }
            }
            (void)zelRBFPredictionModelFree(handle);
        });
    }
    while (started.load() < 4) std::this_thread::yield();
    // Trainings with a lookaside buffer and output records.
    for (int run = 0; run < 3; ++run) {
        RBFRun r;
        RunSettings s;
        EXPECT_LE(0, r.run(s)) << run;
    }
    stop.store(true);
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(0, failures[t]) << t;
        // A thread that scored nothing would have no failures either, so at least one pass is
        // required as well.
        EXPECT_LT(0, passes[t]) << t;
    }
}

}  // namespace zel_rbf_run_test
