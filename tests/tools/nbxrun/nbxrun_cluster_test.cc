// The program nbxrun with the clustering library (--family cluster): both
// Iris clustering examples against their golden outputs, and how many rows
// each puts into their species' cluster.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/tools/nbxrun/zel_nbxrun_test_util.h"

namespace nbxrun_cluster_test {

using NbxrunCluster = NbxrunTest;

// Rows 1-50, 51-100 and 101-150 are the three species, whose clusters are 0,
// 1 and 2 in both models.
int rowsInTheirSpeciesCluster(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    int right = 0;
    while (std::getline(lines, line)) {
        const int row = std::stoi(line);
        const size_t at = line.find(" cluster=");
        if (at != std::string::npos && std::stoi(line.substr(at + 9)) == (row - 1) / 50) ++right;
    }
    return right;
}

TEST_F(NbxrunCluster, ScoresBothIrisModelsAsTheirGoldenOutputsSay) {
    struct Case {
        const char* model;
        const char* golden;
        int right;   // as the example's README says
    } cases[] = {
        {"iris_demographic.pmml", "/nbx/iris_demographic_nbxrun.txt", 144},
        {"iris_kohonen.pmml", "/nbx/iris_kohonen_nbxrun.txt", 139},
    };
    for (const Case& c : cases) {
        const NbxrunOutput r = run("--family cluster " + iris(c.model) + " " + iris("iris.csv"));
        EXPECT_EQ(0, r.status) << c.model << ": " << r.err;
        EXPECT_EQ(readFile(std::string(ZEL_TEST_DATA_DIR) + c.golden), r.out) << c.model;
        // The rows hold the species, which the model does not use; nothing else.
        EXPECT_EQ("nbxrun: warning (150 rows): 2502 (W): The row string has a column species that names no "
                  "input field of the model.\n",
                  r.err)
            << c.model;
        const int right = rowsInTheirSpeciesCluster(r.out);
        EXPECT_EQ(c.right, right) << c.model;
        EXPECT_GE(right, 120) << c.model;   // at least 80 % of the rows
    }
}

TEST_F(NbxrunCluster, AnUnknownFamilyIsRefusedWithItsName) {
    const NbxrunOutput r = run("--family segment " + iris("iris_kohonen.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(2, r.status);   // a wrong call
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("unknown family segment (classify, cluster or predict)")) << r.err;
}

// A tree model given to the clustering library imports as no clustering
// model: the import fails and nothing is scored.
TEST_F(NbxrunCluster, ATreeModelDoesNotImportIntoTheClusteringFamily) {
    const NbxrunOutput r = run("--family cluster " + iris("iris_tree.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("the model does not import")) << r.err;
}

}  // namespace nbxrun_cluster_test
