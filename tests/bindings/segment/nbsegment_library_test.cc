// The shared library nbsegment as the database loads it (dlopen, entry points
// by name): its exports, and a Kohonen and a demographic model imported with
// its own import function and applied through the stand-in's driver.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bindings/segment/zel_cluster_test_util.h"
#include "tests/engines/cluster/zel_demo_field_order.h"
#include "tests/engines/zel_old_result_faults.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_library_test_util.h"

namespace nbsegment_library_test {

using namespace clustertest;

TEST(NbsegmentLibrary, ExportsEveryEntryPointAndNothingElse) {
    void* lib = dlopen(ZEL_NBSEGMENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    std::vector<std::string> names = librarytest::layerEntryPoints();
    names.insert(names.end(), {
        // the engines
        "zelDemoClusteringModelOpen", "zelDemoClusteringModelFetch", "zelDemoClusteringModelFree",
        "zelDemoClusteringImportResultFile", "zelNeuralClusteringModelOpen", "zelNeuralClusteringModelFetch",
        "zelNeuralClusteringModelFree", "zelNeuralClusteringImportResultFile",
    });
    ASSERT_EQ(43u + 8u, names.size());
    for (const std::string& name : names) EXPECT_NE(nullptr, dlsym(lib, name.c_str())) << name;
    // The layer's, the binding's, the engine table's, the hooks' and the
    // agent's names stay inside.
    for (const char* hidden : {"ZELModelOpen", "ZELModelFetch", "ZELModelClose", "zelImportResultFile",
                               "zelModelGenericApply", "zelBindingOpen", "zelBindingImportResultFile",
                               "zelClusterEngines", "zelDemographicClusterEngine", "zelKohonenClusterEngine",
                               "zelNeuralClusteringHooks", "_ZN17SegmentationAgentC1ERK7IString",
                               "_ZTV17SegmentationAgent", "zelNeuralRestoreAgentFromStream"}) {
        EXPECT_EQ(nullptr, dlsym(lib, hidden)) << hidden;
    }
    EXPECT_EQ(0, dlclose(lib));
}

struct Library : librarytest::LoadedLibrary {
    Library() : LoadedLibrary(ZEL_NBSEGMENT_PATH) {}
    FileImport import = symbol<FileImport>("udf_impClusterFile");
    ApplyLocatorFn apply = symbol<ApplyLocatorFn>("udf_applyClusterMdl");
    IntegerGetter clusterId = symbol<IntegerGetter>("udf_getClusterId");
};

using NbsegmentApply = UdfTest;

// Both kinds of model, and an old Kohonen result, score through the library.
TEST_F(NbsegmentApply, ImportsAndScoresBothKindsOfModel) {
    Library lib;
    ASSERT_NE(nullptr, lib.apply) << dlerror();
    const std::string data = ZEL_TEST_DATA_DIR;
    struct Case {
        std::string file;
        std::string row;
        const char* cluster;
    } cases[] = {
        {data + "/results/clustering_type10.pmml", "<row><column name=\"color\">red</column><column name=\"size\">2</column>"
         "<column name=\"age\">30</column><column name=\"income\">5</column></row>",
         "0"},
        {data + "/engines/cluster/kohonen_colours.pmml",
         "<row><column name=\"x1\">2.5</column><column name=\"x2\">3</column><column name=\"colour\">blue</column></row>",
         "2"},
        {data + "/engines/cluster/kohonen_colours.res",
         "<row><column name=\"x1\">9</column><column name=\"x2\">1</column><column name=\"colour\">green</column></row>",
         "1"},
    };
    for (const Case& c : cases) {
        std::string sqlstate;
        const std::string model = importFile(lib.import, c.file, &sqlstate);
        ASSERT_FALSE(model.empty()) << c.file << " " << sqlstate;
        ApplyStatement s;
        s.models = {model};
        s.rows = {c.row};
        const auto records = runApply(lib.apply, s);
        ASSERT_EQ(2u, records.size()) << c.file;
        EXPECT_EQ("", records[0].fault) << c.file;
        EXPECT_EQ(0, records[0].resultIndicator) << c.file << " " << records[0].sqlstate;
        EXPECT_EQ(c.cluster, integerOf(lib.clusterId, records[0])) << c.file << " " << records[0].result;
        EXPECT_EQ("", records[1].fault) << c.file;
    }
    EXPECT_TRUE(tempFiles().empty());
}

// Each ClusteringField's weight, similarity scale and value weighting go to
// the field it names: the model scores alike whatever the order of those
// elements in the document.
TEST_F(NbsegmentApply, ClusteringFieldsInAnyOrderScoreAlike) {
    Library lib;
    ASSERT_NE(nullptr, lib.apply) << dlerror();
    ApplyStatement s;
    for (const std::string& columns : zeldemofieldorder::rowColumns()) s.rows.push_back("<row>" + columns + "</row>");
    std::vector<std::string> expected;
    for (const auto& order : zeldemofieldorder::orders()) {
        const std::string label = order[0] + " " + order[1] + " " + order[2];
        const std::string path = file("model.pmml");
        std::ofstream(path, std::ios::binary) << zeldemofieldorder::model(order);
        std::string sqlstate;
        s.models = {importFile(lib.import, path, &sqlstate)};
        ASSERT_FALSE(s.models[0].empty()) << label << " " << sqlstate;
        const auto records = runApply(lib.apply, s);
        ASSERT_EQ(s.rows.size() + 1, records.size()) << label;
        std::vector<std::string> results;
        for (size_t i = 0; i < s.rows.size(); ++i) {
            EXPECT_EQ(0, records[i].resultIndicator) << label << " row " << i << " " << records[i].sqlstate;
            results.push_back(records[i].result);
        }
        if (expected.empty()) expected = results;
        EXPECT_EQ(expected, results) << label;
    }
    // Every row finds a cluster (rooms=3 alone too).
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NE(std::string::npos, expected[i].find("<ClusID1>")) << i << ": " << expected[i];
    }
}

// Old clustering results that convert into documents the engines do not
// open are refused on import with the message that names the file and its
// line (a file of another result type is read as PMML, which it is not);
// nothing is stored and no file is left behind.
TEST_F(NbsegmentApply, OldResultsWhoseModelsWouldNotOpenAreRefused) {
    using namespace oldresultfaults;
    Library lib;
    ASSERT_NE(nullptr, lib.import) << dlerror();
    for (const Fault& f : faults()) {
        if (!isClustering(f)) continue;
        const std::string path = file("faulty.res");
        ASSERT_TRUE(writeFault(f, path)) << f.name;
        std::string sqlstate, message;
        EXPECT_EQ("", importFile(lib.import, path, &sqlstate, &message)) << f.name;
        if (!f.recognised) {
            EXPECT_EQ("38904", sqlstate) << f.name;
            EXPECT_EQ("The PMML text cannot be parsed as XML; see the error log.", message) << f.name;
        } else {
            EXPECT_EQ("38900", sqlstate) << f.name;
            EXPECT_EQ(0u, message.find("E" + std::to_string(f.number))) << f.name << ": " << message;
        }
        if (f.recognised && f.line > 0) {
            EXPECT_NE(std::string::npos, readFile(errorLog()).find(namedLine(f, path)))
                << f.name << ": " << readFile(errorLog());
        }
        EXPECT_TRUE(tempFiles().empty()) << f.name;
        std::remove(errorLog().c_str());
    }
}

}  // namespace nbsegment_library_test
