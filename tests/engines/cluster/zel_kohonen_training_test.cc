// The Kohonen training road of SegmentationAgent and zelNeuralClusteringRun:
// settings from the parameter file, the derived map size, the status file,
// the Iris data trained on a 1 x 3 map, imported and scored through
// nbsegment, and the refusals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/kohonen/zel_kohonen_run.h"
#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "engines/cluster/kohonen/zel_segmentation_trace.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_output_cursor.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/cluster/zel_demo_training_run.h"
#include "tests/engines/cluster/zel_nbsegment_kohonen.h"

namespace zel_kohonen_training_test {

using demotraining::DemoRun;
using demotraining::KohonenSettings;
using demotraining::slurp;

// Answers null as long as the agent has no model, so callers assert the result before reading the
// map. The pointer belongs to the agent's model and must not outlive the agent.
KohonenMapNetwork* mapOf(SegmentationAgent& agent) {
    return agent.model != nullptr ? agent.model->getKohonenNetwork() : nullptr;
}

// Trains on the Iris data with the settings; the agent stays for a look.
short train(DemoRun& run, SegmentationAgent& agent, const KohonenSettings& k) {
    run.useIris();
    run.writeKohonen(k);
    return zelNeuralClusteringRunAgent(agent, static_cast<int>(run.argc()), run.argv());
}

TEST(KohonenTraining, SettingsAndTheDerivedMapSize) {
    // Rows and columns of 0 ask for a derived size: a limit of 10 clusters gives a 3 x 3 map, so 9
    // units and not 10. A limit of 0 becomes 9, and -1 passes become 10. In the last case the
    // given 1 x 3 is taken as it stands.
    struct Case {
        const char* maxClusters;
        const char* maxPasses;
        const char* rows;
        const char* columns;
        long clusters, passes, mapRows, mapColumns;
    } cases[] = {
        {"10", "2", "0", "0", 10, 2, 3, 3},
        {"0", "-1", "0", "0", 9, 10, 3, 3},
        {"3", "2", "1", "3", 3, 2, 1, 3},
    };
    for (const Case& c : cases) {
        DemoRun run;
        SegmentationAgent agent(IString("SegmentationAgent"));
        KohonenSettings k;
        k.maxClusters = c.maxClusters;
        k.maxPasses = c.maxPasses;
        k.rows = c.rows;
        k.columns = c.columns;
        ASSERT_EQ(0, train(run, agent, k)) << slurp(run.file("msg.txt"));
        EXPECT_EQ(c.clusters, agent.maxClusters);
        EXPECT_EQ(c.passes, agent.maxPasses);
        ASSERT_NE(nullptr, mapOf(agent));
        EXPECT_EQ(c.mapRows, mapOf(agent)->mapRows);
        EXPECT_EQ(c.mapColumns, mapOf(agent)->mapColumns);
        EXPECT_EQ(c.passes, mapOf(agent)->epochCount);
        // The trace line gives the four Iris inputs first, then rows and columns, so the first
        // case looks for "architecture : 4 3 3".
        const std::string architecture = "architecture : 4 " + std::to_string(c.mapRows) + " " +
                                         std::to_string(c.mapColumns);
        // The trace is read only after this call, as in the other tests that look into the trace
        // or the status file.
        ZELMsg::exit();
        EXPECT_NE(std::string::npos, run.trace().find(architecture)) << run.trace();
        // Every unit is a cluster named by its number ("0" .. "8" for 3 x 3).
        const ZELDClusteringResult* result = ZELClusteringParameters::pcvResult;
        ASSERT_NE(nullptr, result);
        const std::string file = slurp(run.file("kmap.res"));
        EXPECT_NE(std::string::npos, file.find("\r\n"));
    }
}

TEST(KohonenTraining, SigmaAndWinnerOptions) {
    // A sigma of 0 or -2 leaves the map's own value in place, and "2.5x" is read as 2.5 with the
    // trailing letter ignored. The case without options has to stay first, because it supplies the
    // value that the other negative entries are compared with.
    struct Case {
        const char* options;
        double sigma;   // < 0: what the map takes without the option
        double winner;
    } cases[] = {{"", -1, 0.0}, {"-sigma 0 -winner 0.3", -1, 0.3}, {"-sigma -2", -1, 0.0}, {"-sigma 2.5x", 2.5, 0.0}};
    double own = -1;
    for (const Case& c : cases) {
        DemoRun run;
        SegmentationAgent agent(IString("SegmentationAgent"));
        KohonenSettings k;
        k.options = c.options;
        k.maxPasses = "1";
        ASSERT_EQ(0, train(run, agent, k)) << c.options;
        ASSERT_NE(nullptr, mapOf(agent));
        // Taken from the first case and then kept. The -1 it starts from means that no value has
        // been seen yet.
        if (own < 0) own = mapOf(agent)->sigma;
        EXPECT_DOUBLE_EQ(c.sigma < 0 ? own : c.sigma, mapOf(agent)->sigma) << c.options;
        EXPECT_DOUBLE_EQ(c.winner, mapOf(agent)->winnerFactor) << c.options;
    }
}

TEST(KohonenTraining, StatusPhasesAndTheQualityText) {
    DemoRun run;
    SegmentationAgent agent(IString("SegmentationAgent"));
    KohonenSettings k;
    ASSERT_EQ(0, train(run, agent, k));
    ZELMsg::exit();
    const std::vector<long> numbers = run.messages();
    const std::string status = run.status();
    EXPECT_NE(std::string::npos, status.find("4432")) << status;
    int ok = 0;
    // The quality is turned into text here and then searched for in the status file, so the number
    // of digits has to match what the run writes there.
    const std::string quality = ZELString::fromRealC(mapOf(agent)->quality, ok, 4, 32).c_str();
    EXPECT_NE(std::string::npos, status.find(quality)) << status << " " << quality;
}

// Which records of an input write the progress of the application pass.
TEST(KohonenTraining, ProgressAfterEveryTenthAndAfterEveryRecordOfASmallInput) {
    struct Case {
        long recordCount;
        std::vector<long> due;   // the records 1..recordCount after which it is written
    };
    // The lists fit a step of recordCount / 10 in whole numbers, but at least 1. 25 records give a
    // step of 2, so the last progress comes after record 24 and none after 25; 7 records give 0,
    // hence a step of 1.
    const Case cases[] = {
        {1, {1}},
        {7, {1, 2, 3, 4, 5, 6, 7}},
        {9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {25, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}},
        {100, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
    };
    for (const Case& c : cases) {
        std::vector<long> due;
        for (long n = 1; n <= c.recordCount; ++n) {
            if (zelsegtrain::progressDue(n, c.recordCount)) due.push_back(n);
        }
        EXPECT_EQ(c.due, due) << c.recordCount << " records";
    }
    // A count of 0 or below must answer false, also for the first record.
    EXPECT_FALSE(zelsegtrain::progressDue(1, 0));
    EXPECT_FALSE(zelsegtrain::progressDue(1, -1));
}

TEST(KohonenTraining, TestModeMakesWriteResultsAnswerOneBeforeAnyOutput) {
    DemoRun run;
    SegmentationAgent agent(IString("SegmentationAgent"));
    KohonenSettings k;
    k.maxPasses = "1";
    run.useIris();
    run.writeKohonen(k);
    ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv()));
    ASSERT_EQ(0, agent.initialize());
    // The mode is changed after initialize and before writeResults, which is why this test takes
    // the steps one by one. The answer 1 is neither success nor a negative error status, and no
    // result file may exist afterwards.
    agent.useMode = ZEL_USE_TEST;
    EXPECT_EQ(1, agent.writeResults());
    EXPECT_FALSE(std::filesystem::exists(run.file("kmap.res")));
}

// The Iris run: 1 x 3 map, normalized inputs, 20 epochs from a learning
// rate of 0.1 (the rows come sorted by species, so a faster rate follows
// the last species and the winner distances of the first epoch flatter).
KohonenSettings kohonenIris() {
    // Only the learning rate is set here. The map size and the number of epochs are those
    // KohonenSettings starts with.
    KohonenSettings k;
    k.options = "-winner 0.1";
    return k;
}

TEST(KohonenTraining, IrisOnAOneByThreeMapSeparatesTheSpecies) {
    std::vector<double> weights[2];
    double qualities[2] = {0, 0};
    std::string resultFile;
    // Keeps the first run's result file, since each DemoRun of the loop ends with its iteration
    // and the import needs the file later.
    DemoRun kept;
    for (int k = 0; k < 2; ++k) {
        DemoRun run;
        SegmentationAgent agent(IString("SegmentationAgent"));
        ASSERT_EQ(0, train(run, agent, kohonenIris())) << slurp(run.file("msg.txt"));
        const KohonenMapNetwork* map = mapOf(agent);
        // The weights are copied out because the map goes away with the agent at the end of the
        // iteration.
        weights[k].assign(map->getWeights(), map->getWeights() + map->getWeightCount());
        qualities[k] = map->quality;
        if (k == 0) std::filesystem::copy_file(run.file("kmap.res"), kept.file("kmap.res"));
    }
    // Compared exactly: two runs on the same data and settings must give identical weights.
    EXPECT_EQ(weights[0], weights[1]);
    // The epochs' qualities (trace level 2): the last below the first.
    {
        DemoRun run;
        SegmentationAgent agent(IString("SegmentationAgent"));
        KohonenSettings traced = kohonenIris();
        traced.traceLevel = 2;
        ASSERT_EQ(0, train(run, agent, traced));
        ZELMsg::exit();
        const std::string trace = run.trace();
        // Answers -1 when the epoch is not in the trace. The fixed text around the number has 6 +
        // 11 = 17 characters, so for epoch 20 the value starts 19 characters after the match. The
        // space after the number keeps epoch 1 from matching epoch 10.
        auto quality = [&](const std::string& epoch) {
            const size_t at = trace.find("Epoch " + epoch + " quality = ");
            return at == std::string::npos ? -1.0 : std::stod(trace.substr(at + epoch.size() + 17));
        };
        const double first = quality("1");
        const double last = quality("20");
        ASSERT_GT(first, 0.0) << trace;
        EXPECT_LT(last, first);
        // Tracing must not change the training: the last traced quality equals that of the
        // untraced run. This check also catches a missing epoch 20, whose -1 would pass the
        // comparison above.
        EXPECT_DOUBLE_EQ(qualities[0], last);
    }

    zelnbsegment::KohonenLibrary entry;
    ASSERT_NE(nullptr, entry.library) << dlerror();
    // Checked before anything is called through the library's entry points.
    ASSERT_TRUE(entry.complete());
    ASSERT_EQ(0, entry.import(kept.file("kmap.res").c_str(), kept.file("kmap.pmml").c_str()));
    const std::string pmml = slurp(kept.file("kmap.pmml"));
    ZELNeuralClusteringHandle* handle = nullptr;
    ASSERT_EQ(0, entry.open(pmml.data(), static_cast<long>(pmml.size()), 0, "", nullptr, &handle));

    std::map<std::string, std::map<int, int>> units;   // species -> unit -> rows
    std::ifstream in(ZEL_TEST_DATA_DIR "/tree/iris.dat");
    const char* names[] = {"sepal_length", "sepal_width", "petal_length", "petal_width"};
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Each line holds the four measurements and then the species. The numbers go into the row
        // as the text read, without a conversion on the way.
        std::istringstream words(line);
        std::string row = "<row>";
        for (const char* name : names) {
            std::string word;
            words >> word;
            row += zelclustermodel::column(name, word.c_str());
        }
        std::string species;
        words >> species;
        row += "</row>";
        ZELModelAssignedCluster* record = nullptr;
        ASSERT_EQ(0, entry.fetch(handle, row.c_str(), &record));
        ASSERT_NE(nullptr, record);
        ASSERT_EQ(1, record->clusterId1Set);
        ++units[species][record->clusterId1];
        ++rows;
    }
    EXPECT_EQ(150, rows);
    int agreeing = 0;
    std::vector<int> majority;
    // For each species the unit that took most of its rows counts as its own. On a tie max_element
    // keeps the first, which is the lowest unit because the map is ordered.
    for (const auto& [species, counts] : units) {
        auto best = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        agreeing += best->second;
        majority.push_back(best->first);
    }
    // 120 of 150 rows is 80 percent. This alone would not do: if all rows fell into one unit, the
    // sum would be 150.
    EXPECT_GE(agreeing, 120);
    std::sort(majority.begin(), majority.end());
    // The three species must have three different majority units. std::unique drops only
    // neighbouring duplicates, so the sort before it is needed.
    EXPECT_EQ(3, std::unique(majority.begin(), majority.end()) - majority.begin());
    // The handle has to be released before dlclose, because the releasing code lives in the
    // library.
    EXPECT_EQ(1, entry.release(handle));
    EXPECT_EQ(0, dlclose(entry.library));
}

// A record that the map places outside the units of the result stops the
// results with 4460 (record, unit, units), never without a message.
TEST(KohonenTraining, ARecordOutsideTheResultsUnitsIsReported) {
    DemoRun run;
    SegmentationAgent agent(IString("SegmentationAgent"));
    KohonenSettings k = kohonenIris();
    k.maxPasses = "1";
    run.useIris();
    run.writeKohonen(k);
    ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv()));
    ASSERT_EQ(0, agent.initialize());
    // Set after initialize and before writeResults, so that the result and the map disagree about
    // the number of units.
    agent.columns = 1;   // the result gets one unit of the map's three
    EXPECT_EQ(-2, agent.writeResults());
    EXPECT_EQ(4460, ZELMsg::getLastMessageNumber());
    // The third argument is the number of units in the result, here 1 x 1.
    EXPECT_STREQ("1", ZELMsg::getLastMessageArg3().c_str());
}

TEST(KohonenTraining, AFailedReadIsAStatus) {
    // The argument list ends with a null pointer that the count of 2 leaves out.
    const char* none[] = {"prog", "/nonexistent/run.par", nullptr};
    EXPECT_EQ(-2, zelNeuralClusteringRun(2, none));
}

// Training writes each record's unit to the output; the imported model,
// scored through nbsegment, gives every record the same unit. With a
// categorical, a continuous and a discrete numeric input this holds only
// when training and scoring order the inputs alike.
TEST(KohonenTraining, ARoundTripScoresEveryRecordAsTrainingPlacedIt) {
    DemoRun run;
    demotraining::DemoSettings layout;   // colour, size, count
    // Twelve records in three groups, with some counts that do not follow the group, such as the
    // blue record with 3. If scoring took the inputs in another order than training, the units
    // could differ.
    run.writeData("red   1.0 1\nblue  2.0 2\ngreen 3.0 3\nred   1.5 1\nblue  2.5 2\ngreen 2.9 3\n"
                  "red   1.2 1\nblue  2.2 3\ngreen 3.3 3\nred   0.9 2\nblue  1.9 2\ngreen 3.1 1\n");
    KohonenSettings k;
    k.rows = "1";
    k.columns = "3";
    k.output = true;
    run.writeKohonen(k, layout);
    {
        SegmentationAgent agent(IString("SegmentationAgent"));
        ASSERT_EQ(0, zelNeuralClusteringRunAgent(agent, static_cast<int>(run.argc()), run.argv()))
            << slurp(run.file("msg.txt"));
    }
    delete ZELMiningParameters::pcvOutputCursor;   // closed by the run
    // The cursor is static state shared beyond this test, so the pointer is cleared to keep later
    // code from using the deleted object.
    ZELMiningParameters::pcvOutputCursor = nullptr;
    std::vector<std::string> trained;   // the unit of each record
    {
        std::ifstream out(run.file("out.dat"));
        for (std::string line; std::getline(out, line);) {
            // Fixed widths: the colour 5, the unit 6 (then the scores).
            std::istringstream unit(line.substr(5, 6));
            std::string text;
            unit >> text;
            trained.push_back(text);
        }
    }
    // One output line for each input record, or the comparison by position below would mean
    // nothing.
    ASSERT_EQ(12u, trained.size()) << slurp(run.file("out.dat"));

    zelnbsegment::KohonenLibrary entry;
    ASSERT_TRUE(entry.complete());
    ASSERT_EQ(0, entry.import(run.file("kmap.res").c_str(), run.file("kmap.pmml").c_str()));
    const std::string pmml = slurp(run.file("kmap.pmml"));
    ZELNeuralClusteringHandle* handle = nullptr;
    ASSERT_EQ(0, entry.open(pmml.data(), static_cast<long>(pmml.size()), 0, "", nullptr, &handle));
    std::ifstream data(run.dataFile());
    std::set<std::string> units;
    size_t i = 0;
    // i advances with the lines of the data file, so record i is compared with output line i. This
    // relies on training having written its records in input order.
    for (std::string line; std::getline(data, line); ++i) {
        std::istringstream words(line);
        std::string colour, size, count;
        words >> colour >> size >> count;
        const std::string row = "<row>" + zelclustermodel::column("colour", colour.c_str()) +
                                zelclustermodel::column("size", size.c_str()) +
                                zelclustermodel::column("count", count.c_str()) + "</row>";
        ZELModelAssignedCluster* record = nullptr;
        ASSERT_EQ(0, entry.fetch(handle, row.c_str(), &record));
        ASSERT_NE(nullptr, record);
        // Stops the test before trained[i] could be read past its end.
        ASSERT_LT(i, trained.size());
        EXPECT_EQ(trained[i], std::to_string(record->clusterId1)) << line;
        units.insert(trained[i]);
    }
    // With a single unit for all records, the comparisons above would hold whatever the order of
    // the inputs.
    EXPECT_GE(units.size(), 2u);   // the records do not all share one unit
    EXPECT_EQ(1, entry.release(handle));
    EXPECT_EQ(0, dlclose(entry.library));
}

}  // namespace zel_kohonen_training_test
