// Models trained by the clustering runs, imported and scored as a database
// does (nbxrun --family cluster, which imports the model file through
// nbsegment): the demographic PMML of zelDemoClusteringRun and the Kohonen
// result file of zelNeuralClusteringRun, each over the Iris data.
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engines/cluster/kohonen/zel_kohonen_run.h"
#include "engines/cluster/zel_demo_run.h"
#include "tests/engines/cluster/zel_demo_training_run.h"
#include "tests/tools/nbxrun/zel_nbxrun_test_util.h"

namespace zel_cluster_training_nbxrun_test {

using TrainedClusterModels = NbxrunTest;

// Per species (rows 1-50, 51-100, 101-150) the clusters of its rows.
std::map<int, std::map<int, int>> clustersBySpecies(const std::string& out, int& rows) {
    std::map<int, std::map<int, int>> bySpecies;
    std::istringstream lines(out);
    std::string line;
    rows = 0;
    while (std::getline(lines, line)) {
        // stoi reads the row number that starts the line and stops at the first character after
        // it; a line without a leading number, an empty one included, makes it throw.
        const int row = std::stoi(line);
        const size_t at = line.find(" cluster=");
        // A row without a cluster is not counted, so the callers' check for 150 rows also fails
        // when a row came out as NULL.
        if (at == std::string::npos || line.compare(at + 9, 4, "NULL") == 0) continue;
        // Rows count from 1: row 50 gives (50 - 1) / 50 = 0 and row 51 gives 1. The 9 is the
        // length of " cluster=".
        ++bySpecies[(row - 1) / 50][std::stoi(line.substr(at + 9))];
        ++rows;
    }
    return bySpecies;
}

TEST_F(TrainedClusterModels, ADemographicModelGivesEveryIrisRowOneOfItsClusters) {
    demotraining::DemoRun training;
    training.useIris();
    demotraining::DemoSettings s = demotraining::irisSettings();
    s.maxClusters = "3";
    s.maxPasses = "4";
    training.write(s);
    // Only a negative return fails here, unlike the Kohonen run below, which has to return 0.
    ASSERT_LE(0, zelDemoClusteringRun(static_cast<int>(training.argc()), training.argv()));
    ZELMsg::exit();
    const NbxrunOutput r = run("--family cluster " + training.file("run.res") + " " + iris("iris.csv"));
    ASSERT_EQ(0, r.status) << r.err;
    int rows = 0;
    const auto bySpecies = clustersBySpecies(r.out, rows);
    EXPECT_EQ(150, rows) << r.out;
    std::set<int> used;
    for (const auto& [species, counts] : bySpecies) {
        for (const auto& [cluster, n] : counts) used.insert(cluster);
    }
    // maxClusters is an upper limit, so fewer than 3 clusters pass too.
    EXPECT_LE(used.size(), 3u);
    for (int cluster : used) {
        EXPECT_GE(cluster, 0);
        EXPECT_LT(cluster, 3);
    }
}

TEST_F(TrainedClusterModels, AKohonenResultFilePutsTheSpeciesOnThreeUnits) {
    demotraining::DemoRun training;
    training.useIris();
    demotraining::KohonenSettings k;
    k.options = "-winner 0.1";
    training.writeKohonen(k);
    ASSERT_EQ(0, zelNeuralClusteringRun(static_cast<int>(training.argc()), training.argv()));
    ZELMsg::exit();
    const NbxrunOutput r = run("--family cluster " + training.file("kmap.res") + " " + iris("iris.csv"));
    ASSERT_EQ(0, r.status) << r.err;
    int rows = 0;
    const auto bySpecies = clustersBySpecies(r.out, rows);
    EXPECT_EQ(150, rows);
    int agreeing = 0;
    std::set<int> majorities;
    for (const auto& [species, counts] : bySpecies) {
        // counts holds at least one entry, so best never stays -1; on a tie the lowest unit wins,
        // because the map is ordered and the comparison strict.
        int best = -1, most = 0;
        for (const auto& [unit, n] : counts) {
            if (n > most) best = unit, most = n;
        }
        agreeing += most;
        majorities.insert(best);
    }
    // Up to 30 of the 150 rows may lie off their species' most frequent unit.
    EXPECT_GE(agreeing, 120);
    // The sum alone is not enough: with every row on one unit each species would add 50 and
    // agreeing would reach 150, but majorities would hold a single unit.
    EXPECT_EQ(3u, majorities.size());
}

}  // namespace zel_cluster_training_nbxrun_test
