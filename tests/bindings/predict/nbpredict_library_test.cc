// The shared library nbpredict as the database loads it (dlopen, entry points
// by name): its exports, models imported with its own import functions and
// applied with udf_applyRegressMdl through the stand-in's statement driver,
// and an old regression result converted on import.
#include <dlfcn.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bindings/predict/nbpredict_test_library.h"
#include "tests/engines/zel_old_result_faults.h"

namespace nbpredict_library_test {

using namespace nbpredicttest;

TEST(NbpredictLibrary, ExportsEveryEntryPointAndNothingElse) {
    void* lib = dlopen(ZEL_NBPREDICT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    std::vector<std::string> names = librarytest::layerEntryPoints();
    names.insert(names.end(), {
        // the regression engine
        "zelRegressionModelOpen", "zelRegressionModelOpenDefault", "zelRegressionModelFetch",
        "zelRegressionModelFree", "zelRegressionImportResultFile",
        // the RBF engine
        "zelRBFPredictionModelOpen", "zelRBFPredictionModelFetch", "zelRBFPredictionModelFree",
        "zelRBFPredictionImportResultFile",
        // the neural value-prediction engine
        "zelNeuralPredictionModelOpen", "zelNeuralPredictionModelFetch", "zelNeuralPredictionModelFree",
        "zelNeuralPredictionImportResultFile",
    });
    ASSERT_EQ(43u + 5u + 4u + 4u, names.size());
    for (const std::string& name : names) EXPECT_NE(nullptr, dlsym(lib, name.c_str())) << name;
    // The layer's, the binding's, the engines' and the kernel's own
    // functions stay inside: the engine table and its entries, the neural
    // hooks of value prediction and their table, the agent.
    for (const char* hidden : {
             "ZELModelOpen", "ZELModelFetch", "ZELModelClose", "zelImportResultFile", "zelModelGenericApply",
             "zelPredictEngines", "zelBindingImportResultFile", "zelRegressionPredictEngine",
             "zelRbfPredictEngine", "zelNeuralPredictEngine", "zelLoadPolynomialFit",
             "_ZN21ZELRegressionDocument14readResultFileEPKc", "zelNeuralPredictionHooks",
             "_ZN16zelneuralpredict18zelNeuralBindAgentEP14ZELNeuralAgentP25ZELDBasicDescrStatsResultRSi",
             "_ZN16zelneuralpredict26zelNeuralLoadAgentFromPMMLEP14ZELNeuralAgentPKvliPK14ZELLangContext",
             "_ZN16zelneuralpredict27zelNeuralLoadAgentFromModelEP14ZELNeuralAgentPKvliPK14ZELLangContext",
             "_ZN16zelneuralpredict31zelNeuralRestoreAgentFromStreamEP14ZELNeuralAgentRSiPKc",
             "_ZN20ValuePredictionAgentC1ERK7IString", "_ZTV20ValuePredictionAgent",
             "_Z21zelNeuralPredictValueP20ValuePredictionAgentP6ImportP15BackPropNetwork",
             "_ZN13ZELRBFNetwork7predictERiRd"}) {
        EXPECT_EQ(nullptr, dlsym(lib, hidden)) << hidden;
    }
    EXPECT_EQ(0, dlclose(lib));
}

TEST_F(NbpredictApply, ScoresTheIrisRegressionRowByRow) {
    std::string sqlstate;
    const std::string model =
        importFile(library().importRegression, ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml", &sqlstate);
    ASSERT_FALSE(model.empty()) << sqlstate;
    EXPECT_EQ("00000", sqlstate);
    struct Row {
        std::string row;
        const char* result;
        const char* value;
    } rows[] = {
        // Rows 1, 51 and 101 of the data.
        {irisRow("5.1", "3.5", "1.4", "Iris-setosa"), "<predVal>0.2396860931318309</predVal>",
         "0.2396860931318309"},
        {irisRow("7.0", "3.2", "4.7", "Iris-versicolor"), "<predVal>1.437834076873582</predVal>",
         "1.437834076873582"},
        {irisRow("6.3", "3.3", "6.0", "Iris-virginica"), "<predVal>2.240229131084101</predVal>",
         "2.2402291310841012"},
        // A missing measurement takes its mean term (0.2422 x 3.0573 for the
        // sepal width); a species the model does not list adds nothing.
        {irisRow("5.1", nullptr, "1.4", "Iris-setosa"), "<predVal>0.1324720189358036</predVal>",
         "0.1324720189358036"},
        {irisRow("5.1", "3.5", "1.4", "Iris-unknown"), "<predVal>0.2396860931318309</predVal>",
         "0.2396860931318309"},
        // No predictor has a value: no prediction.
        {irisRow(nullptr, nullptr, nullptr, nullptr), "", "NULL"},
    };
    ApplyStatement s;
    s.models = {model};
    for (const Row& r : rows) s.rows.push_back(r.row);
    for (bool values : {false, true}) {
        const auto records = values ? runApplyF(library().applyF, s) : runApply(library().apply, s);
        ASSERT_EQ(std::size(rows) + 1, records.size());
        for (size_t i = 0; i < std::size(rows); ++i) {
            EXPECT_EQ("", records[i].fault) << i;
            EXPECT_EQ("00000", records[i].sqlstate) << i << ": " << records[i].message;
            EXPECT_EQ(0, records[i].resultIndicator) << i;
            EXPECT_EQ(rows[i].value, value(records[i])) << i;
            EXPECT_EQ("NULL", region(records[i])) << i;
            EXPECT_EQ(rows[i].result, records[i].result) << i;
        }
    }
}

TEST_F(NbpredictApply, AStoredTreeModelIsRefused) {
    const std::string model = importFile(library().importClassification, ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml");
    ASSERT_FALSE(model.empty());
    ApplyStatement s;
    s.models = {model};
    s.rows = {irisRow("5.1", "3.5", "1.4", nullptr), irisRow("5.1", "3.5", "1.4", nullptr)};
    const auto records = runApply(library().apply, s);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("38903", records[0].sqlstate);
    EXPECT_EQ(NBX_NULL, records[0].resultIndicator);
    EXPECT_EQ("38905", records[1].sqlstate);
    EXPECT_EQ("", records[2].fault);
}

// An old polynomial regression result, converted on import, scores as the
// PMML form of its terms; an old clustering result is refused.
TEST_F(NbpredictApply, AnOldRegressionResultScoresAsItsPmmlTwin) {
    const std::string converted =
        importFile(library().importRegression, ZEL_TEST_DATA_DIR "/engines/predict/old_polynomial.sta");
    const std::string twin =
        importFile(library().importRegression, ZEL_TEST_DATA_DIR "/engines/predict/old_polynomial_twin.pmml");
    ASSERT_FALSE(converted.empty());
    ASSERT_FALSE(twin.empty());
    EXPECT_TRUE(tempFiles().empty());
    ApplyStatement s;
    for (const char* x : {"0", "1", "-2.5", "10"}) {
        for (const char* c : {"red", "blue"}) {
            s.rows.push_back("<row>" + column("x", x) + column("c", c) + "</row>");
        }
    }
    s.rows.push_back("<row>" + column("c", "red") + "</row>");
    s.rows.push_back("<row></row>");
    s.models = {twin};
    const auto expected = runApply(library().apply, s);
    s.models = {converted};
    const auto got = runApply(library().apply, s);
    ASSERT_EQ(s.rows.size() + 1, expected.size());
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < s.rows.size(); ++i) {
        EXPECT_EQ("00000", got[i].sqlstate) << i << ": " << got[i].message;
        EXPECT_EQ(expected[i].result, got[i].result) << i;
        EXPECT_EQ(expected[i].resultIndicator, got[i].resultIndicator) << i;
    }
    EXPECT_EQ("<predVal>0.75</predVal>", got[2].result);   // x = 1, red: -3 + 2 + 0.5 + 1.25

    const std::string path = file("old_clustering.res");
    std::ofstream(path, std::ios::binary) << "ZEL-RESULT-TYPE 10\nclusters\n";
    std::string sqlstate;
    EXPECT_EQ("", importFile(library().importRegression, path, &sqlstate));
    EXPECT_EQ("38903", sqlstate);
    EXPECT_TRUE(tempFiles().empty());
}

// Old results that convert into documents the engines do not open (a text
// that no PMML document carries, a number that is not finite, regions that
// form no tree) are refused on import with the message that names the file
// and its line; nothing is stored and no file is left behind.
TEST_F(NbpredictApply, OldResultsWhoseModelsWouldNotOpenAreRefused) {
    using namespace oldresultfaults;
    for (const Fault& f : faults()) {
        if (!isPrediction(f)) continue;
        const std::string path = file("faulty.res");
        ASSERT_TRUE(writeFault(f, path)) << f.name;
        std::string sqlstate, message;
        EXPECT_EQ("", predicttest::importFile(library().importRegression, path, &sqlstate, &message)) << f.name;
        EXPECT_EQ("38900", sqlstate) << f.name;
        EXPECT_EQ(0u, message.find("E" + std::to_string(f.number))) << f.name << ": " << message;
        const std::string log = readFile(errorLog());
        if (f.line > 0) {
            EXPECT_NE(std::string::npos, log.find(namedLine(f, path))) << f.name << ": " << log;
        }
        EXPECT_TRUE(tempFiles().empty()) << f.name;
        std::remove(errorLog().c_str());
    }
}

}  // namespace nbpredict_library_test
