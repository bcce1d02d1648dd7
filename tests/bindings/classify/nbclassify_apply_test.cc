// End-to-end tests of nbclassify with the tree and neural engines: a PMML model
// imported through the library's own import function and applied through
// its apply functions, as the database calls them (the stand-in's statement
// driver), and an old tree result file converted on import (the program
// nbxrun is tested in nbxrun_test.cc).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engines/neural/zel_neural_classif_training.h"
#include "engines/tree/zel_tree_engine.h"
#include "tests/engines/neural/zel_neural_training_test_util.h"
#include "tests/engines/neural/zel_neural_test_expected.h"
#include "tests/engines/zel_old_result_faults.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_library_test_util.h"
#include "tests/udf/zel_udf_test_util.h"
#include "udf/zel_binding.h"

namespace nbclassify_apply_test {

using ModelImport = void (*)(const sqludf_locator*, sqludf_locator*, const sqludf_nullind*,
                             sqludf_nullind*, char*, const char*, const char*, char*,
                             const sqludf_dbinfo*);
using FileImport = void (*)(const char*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*,
                            char*, const char*, const char*, char*, const sqludf_dbinfo*);
using TextGetter = void (*)(const char*, char*, const sqludf_nullind*, sqludf_nullind*, char*,
                            const char*, const char*, char*);
using NumberGetter = void (*)(const char*, double*, const sqludf_nullind*, sqludf_nullind*, char*,
                              const char*, const char*, char*);

struct Library : librarytest::LoadedLibrary {
    Library() : LoadedLibrary(ZEL_NBCLASSIFY_PATH) {}
    ModelImport importModel = symbol<ModelImport>("udf_impClassifModel");
    FileImport importFile = symbol<FileImport>("udf_impClassifFile");
    ApplyLocatorFn apply = symbol<ApplyLocatorFn>("udf_applyClassifMdl");
    ApplyValueFn applyF = symbol<ApplyValueFn>("udf_applyClassifMdlF");
    TextGetter predictedClass = symbol<TextGetter>("udf_getPredClass");
    NumberGetter confidence = symbol<NumberGetter>("udf_getClassifConf");
};

Library& library() {
    static Library lib;
    return lib;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string column(const char* name, const std::string& value) {
    return "<column name=\"" + std::string(name) + "\">" + value + "</column>";
}
std::string irisRow(const char* petalLength, const char* petalWidth) {
    return "<row>" + column("sepal_length", "5.0") + column("sepal_width", "3.0") +
           column("petal_length", petalLength) + column("petal_width", petalWidth) + "</row>";
}

class NbclassifyApply : public UdfTest {
protected:
    void SetUp() override {
        UdfTest::SetUp();
        ASSERT_NE(nullptr, library().apply) << "nbclassify does not load";
    }
    std::string import(const std::string& pmml) {
        NBXCallFrame frame;
        sqludf_locator text = nbxMakeLocator(pmml), result = -1;
        NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                        sqludf_call_type, int) {
            library().importModel(&text, &result, &ind[0], &f.resultIndicator, f.sqlstate(),
                                  f.functionName, f.specificName, f.message(), f.dbinfo());
        });
        nbxDropLocator(text);
        std::string model;
        EXPECT_EQ(0, r.resultIndicator) << r.sqlstate << " " << r.message;
        if (r.resultIndicator == 0) {
            nbxReadLocator(result, model);
            nbxDropLocator(result);
        }
        return model;
    }
    // One call of the library's file import; result is the model's locator.
    static NBXCallRecord importFileCall(const std::string& path, sqludf_locator& result) {
        NBXCallFrame frame;
        return nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type, int) {
            library().importFile(path.c_str(), &result, &ind[0], &f.resultIndicator, f.sqlstate(),
                                 f.functionName, f.specificName, f.message(), f.dbinfo());
        });
    }
    std::string importFile(const std::string& path) {
        sqludf_locator result = -1;
        NBXCallRecord r = importFileCall(path, result);
        std::string model;
        EXPECT_EQ("00000", r.sqlstate) << path << ": " << r.message;
        EXPECT_EQ(0, r.resultIndicator) << path;
        if (r.resultIndicator == 0) {
            nbxReadLocator(result, model);
            nbxDropLocator(result);
        }
        return model;
    }
    static std::string label(const NBXCallRecord& r) {
        char text[NBX_GETTER_TEXT_SIZE] = "";
        sqludf_nullind in = r.resultIndicator, out = 0;
        char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
        library().predictedClass(r.result.c_str(), text, &in, &out, sqlstate, "f", "s", message);
        return out == NBX_NULL ? "NULL" : text;
    }
    static double confidence(const NBXCallRecord& r) {
        double value = -1;
        sqludf_nullind in = r.resultIndicator, out = 0;
        char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
        library().confidence(r.result.c_str(), &value, &in, &out, sqlstate, "f", "s", message);
        return out == NBX_NULL ? -1 : value;
    }
};

TEST_F(NbclassifyApply, ScoresATreeModelRowByRow) {
    std::string model = import(fileText(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"));
    ASSERT_FALSE(model.empty());
    struct Row {
        const char* petalLength;
        const char* petalWidth;
        const char* result;
        const char* label;
        double confidence;
    } rows[] = {
        // The engine computes the leaf's share of the class in 32-bit floats.
        {"1.4", "0.2", "<ClassID>Iris-setosa</ClassID><Confidence>1</Confidence>", "Iris-setosa", 1.0},
        {"4.0", "1.2", "<ClassID>Iris-versicolor</ClassID><Confidence>0.9791666865348816</Confidence>",
         "Iris-versicolor", 47.0f / 48.0f},
        {"5.5", "1.5", "<ClassID>Iris-virginica</ClassID><Confidence>0.6666666865348816</Confidence>",
         "Iris-virginica", 4.0f / 6.0f},
        {"5.5", "2.2", "<ClassID>Iris-virginica</ClassID><Confidence>0.97826087474823</Confidence>",
         "Iris-virginica", 45.0f / 46.0f},
    };
    ApplyStatement s;
    s.models = {model};
    for (const Row& r : rows) s.rows.push_back(irisRow(r.petalLength, r.petalWidth));
    for (bool values : {false, true}) {
        auto records = values ? runApplyF(library().applyF, s) : runApply(library().apply, s);
        ASSERT_EQ(5u, records.size());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ("", records[i].fault) << i;
            EXPECT_EQ("00000", records[i].sqlstate) << i << ": " << records[i].message;
            EXPECT_EQ(0, records[i].resultIndicator) << i;
            EXPECT_EQ(rows[i].result, records[i].result) << i;
            EXPECT_EQ(rows[i].label, label(records[i])) << i;
            EXPECT_NEAR(rows[i].confidence, confidence(records[i]), 1e-12) << i;
        }
        EXPECT_EQ(0, records[4].resultIndicator);
    }
}

TEST_F(NbclassifyApply, StatementsOnEightThreadsScoreAsOne) {
    std::string model = import(fileText(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"));
    ASSERT_FALSE(model.empty());
    ApplyStatement s;
    s.models = {model};
    const char* lengths[] = {"1.4", "4.0", "5.5", "4.9", "6.1"};
    const char* widths[] = {"0.2", "1.2", "1.5", "1.8", "2.3"};
    for (int i = 0; i < 100; ++i) s.rows.push_back(irisRow(lengths[i % 5], widths[(i / 5) % 5]));
    auto expected = runApply(library().apply, s);
    std::vector<std::vector<NBXCallRecord>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            got[t] = t % 2 ? runApplyF(library().applyF, s) : runApply(library().apply, s);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(expected.size(), got[t].size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].result, got[t][i].result) << t << " " << i;
            EXPECT_EQ(expected[i].sqlstate, got[t][i].sqlstate) << t << " " << i;
        }
    }
}

// <row> of the churn tree's columns; a null value leaves the column out.
std::string churnRow(const char* age, const char* color, const char* region, const char* income) {
    std::string text = "<row>";
    if (age != nullptr) text += column("AGE", age);
    if (color != nullptr) text += column("COLOR", color);
    if (region != nullptr) text += column("REGION", region);
    if (income != nullptr) text += column("INCOME", income);
    return text + "</row>";
}

#define ZEL_CONVERT_DIR ZEL_TEST_DATA_DIR "/tree/convert/"

TEST_F(NbclassifyApply, AnOldTreeResultScoresAsItsPmmlForm) {
    std::string converted = importFile(ZEL_CONVERT_DIR "classification.txt");
    std::string pmml = import(fileText(ZEL_CONVERT_DIR "classification.xml"));
    ASSERT_FALSE(converted.empty());
    ASSERT_FALSE(pmml.empty());
    EXPECT_TRUE(tempFiles().empty());
    ApplyStatement s;
    // Every branch of the tree, and rows that stop at an inner node for a
    // missing value or a category the tree does not know.
    s.rows = {
        churnRow("25", "blue", "east", "5000"),      churnRow("50", "red", "west", "5000"),
        churnRow("50", "green", "north", "5000"),    churnRow("50", "blue", "east", "1000"),
        churnRow("50", "blue", "west", "2000000"),   churnRow(nullptr, "red", "north", "5000"),
        churnRow("50", nullptr, "east", "1000"),     churnRow("50", "green", nullptr, nullptr),
        churnRow("50", "purple", "south", "1000"),   churnRow(nullptr, nullptr, nullptr, nullptr),
    };
    s.models = {pmml};
    auto expected = runApply(library().apply, s);
    s.models = {converted};
    auto got = runApply(library().apply, s);
    ASSERT_EQ(s.rows.size() + 1, expected.size());
    ASSERT_EQ(expected.size(), got.size());
    std::vector<std::string> labels;
    for (size_t i = 0; i < s.rows.size(); ++i) {
        EXPECT_EQ("00000", expected[i].sqlstate) << i << ": " << expected[i].message;
        EXPECT_EQ(0, expected[i].resultIndicator) << i;
        EXPECT_EQ(expected[i].sqlstate, got[i].sqlstate) << i << ": " << got[i].message;
        EXPECT_EQ(expected[i].resultIndicator, got[i].resultIndicator) << i;
        EXPECT_EQ(expected[i].result, got[i].result) << i;
        labels.push_back(label(got[i]));
    }
    // The rows reach leaves of both classes.
    EXPECT_EQ("no", labels[0]);
    EXPECT_EQ("yes", labels[1]);
}

TEST_F(NbclassifyApply, ImportResultFileConvertsAnOldTreeResultIntoPmml) {
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    char* bytes = nullptr;
    size_t length = 0;
    short indicator = 0;   // an encoding given: ignored for an old result file
    ASSERT_EQ(0, zelImportResultFile(ZEL_CONVERT_DIR "classification.txt", "ISO-8859-1", &indicator,
                                     sqlstate, message, "DM_impClasFile", nullptr, &bytes, &length,
                                     nullptr))
        << sqlstate << " " << message;
    std::string text(bytes, length);
    delete[] bytes;
    EXPECT_STREQ("00000", sqlstate) << message;
    EXPECT_EQ(-1, indicator);
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("38917"));
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_EQ(fileText(ZEL_CONVERT_DIR "classification.xml"), text);

    TreeScoringHandle* tree = nullptr;
    ASSERT_EQ(0, zelTreeClassifModelOpen(text.data(), static_cast<long>(text.size()), 0, nullptr,
                                         nullptr, &tree));
    ZELModelPredictedClass* result = nullptr;
    EXPECT_EQ(0, zelTreeClassifModelFetch(tree, churnRow("50", "red", "west", "5000").c_str(), &result));
    ASSERT_NE(nullptr, result);
    EXPECT_STREQ("yes", result->classLabel);
    EXPECT_EQ(0, zelTreeClassifModelFree(tree));
}

std::string colourRow(const char* x1, const char* x2, const char* colour) {
    std::string text = "<row>" + column("x1", x1) + column("x2", x2);
    if (*colour != 0) text += column("colour", colour);
    return text + "</row>";
}

// The neural test model (stored kind 7) through the import and both apply
// functions; the expected classes come from the network's semantics.
// Old tree result files whose tree the engine could not open are refused by
// the conversion: the import stores nothing, and its message names the file's
// line and what is wrong (the whole text in the error log).
TEST_F(NbclassifyApply, AnOldTreeThatCannotScoreIsRefusedOnImport) {
    struct Case {
        const char* file;
        const char* number;
        long line;
        const char* detail;   // in the log's text
    } cases[] = {
        {"split_not_a_feature", "8681", 24, "field SALARY"},
        {"split_on_class_field", "8681", 24, "field CHURN"},
        {"category_set_on_continuous", "8682", 24, "attribute AGE"},
        {"threshold_on_categorical", "8683", 30, "attribute COLOR"},
        {"two_class_attributes", "8684", 21, "declares RISK"},
        {"empty_score", "8685", 28, "is empty"},
        {"empty_class_label", "8685", 20, "is empty"},
        {"latin1_class_label", "8686", 20, "code page UTF-8"},
        {"control_byte_in_name", "8687", 13, "character 1"},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(ZEL_CONVERT_DIR "refused/") + c.file + ".txt";
        sqludf_locator result = -1;
        NBXCallRecord r = importFileCall(path, result);
        EXPECT_EQ(-1, r.resultIndicator) << c.file;   // no model stored
        EXPECT_EQ("38900", r.sqlstate) << c.file;
        EXPECT_EQ(0u, r.message.find(std::string("E") + c.number)) << c.file << ": " << r.message;
        EXPECT_NE(std::string::npos, r.message.find(" %2=" + std::to_string(c.line) + " ")) << c.file << ": " << r.message;
        const std::string log = readFile(errorLog());
        const std::string text = "line " + std::to_string(c.line) + " ";
        EXPECT_NE(std::string::npos, log.find(path)) << c.file << ": " << log;
        EXPECT_NE(std::string::npos, log.find(text)) << c.file << ": " << log;
        EXPECT_NE(std::string::npos, log.find(c.detail)) << c.file << ": " << log;
        EXPECT_TRUE(tempFiles().empty()) << c.file;
        std::remove(errorLog().c_str());
    }
    // The same tree without the fault imports and scores.
    std::string converted = importFile(ZEL_CONVERT_DIR "churn_small.txt");
    ASSERT_FALSE(converted.empty());
    ApplyStatement s;
    s.rows = {churnRow("25", "red", nullptr, nullptr), churnRow("50", "red", nullptr, nullptr),
              churnRow("50", "blue", nullptr, nullptr)};
    s.models = {converted};
    auto got = runApply(library().apply, s);
    ASSERT_EQ(s.rows.size() + 1, got.size());
    EXPECT_EQ("no", label(got[0]));
    EXPECT_EQ("yes", label(got[1]));
    EXPECT_EQ("no", label(got[2]));
}

// Old neural result files whose model could not open (found by fuzzing the
// import): texts a PMML document cannot carry as the file has them (a byte
// that is no UTF-8 in the model name, a control character in a category), a
// class field that names no field, three categories of an input without
// normalisation. The import refuses them and stores nothing, where it
// stored a model that never opened.
TEST_F(NbclassifyApply, AnOldNeuralResultThatCannotOpenIsRefusedOnImport) {
    struct Case {
        const char* file;
        const char* number;
        const char* detail;   // in the log's text
        bool namesFile;
    } cases[] = {
        {"latin1_model_name", "8686", "line 5 is not text in the code page UTF-8", true},
        {"control_byte_category", "8687", "line 15 holds the control character 1,", true},
        // Documents that parse but do not open: open's own message.
        {"unknown_class_field", "4405", "predicted field", false},
        {"raw_mode_three_categories", "4405", "predicted field", false},   // 3 input cells for 5
    };
    for (const Case& c : cases) {
        const std::string path = std::string(ZEL_TEST_DATA_DIR "/engines/neural/fuzz/") + c.file + ".res";
        sqludf_locator result = -1;
        NBXCallRecord r = importFileCall(path, result);
        EXPECT_EQ(-1, r.resultIndicator) << c.file;
        EXPECT_EQ("38900", r.sqlstate) << c.file;
        EXPECT_EQ(0u, r.message.find(std::string("E") + c.number)) << c.file << ": " << r.message;
        const std::string log = readFile(errorLog());
        if (c.namesFile) {
            EXPECT_NE(std::string::npos, log.find(path)) << c.file << ": " << log;
        }
        EXPECT_NE(std::string::npos, log.find(c.detail)) << c.file << ": " << log;
        EXPECT_TRUE(tempFiles().empty()) << c.file;
        std::remove(errorLog().c_str());
    }
}

// Old tree and neural classification results with a damaged line (a zero
// byte or a carriage return inside it) are refused on import: 2038 names the
// file and the line (the neural import then reports its own failure); nothing
// is stored and no file is left.
TEST_F(NbclassifyApply, AnOldResultWithADamagedLineIsRefusedOnImport) {
    using namespace oldresultfaults;
    for (const Fault& f : faults()) {
        if (!isClassification(f)) continue;
        const std::string path = file("faulty.res");
        ASSERT_TRUE(writeFault(f, path)) << f.name;
        sqludf_locator result = -1;
        NBXCallRecord r = importFileCall(path, result);
        EXPECT_EQ(-1, r.resultIndicator) << f.name;
        EXPECT_EQ("38900", r.sqlstate) << f.name;
        EXPECT_EQ(0u, r.message.find("E" + std::to_string(f.number))) << f.name << ": " << r.message;
        EXPECT_NE(std::string::npos, readFile(errorLog()).find(namedLine(f, path))) << f.name << ": "
                                                                                   << readFile(errorLog());
        EXPECT_TRUE(tempFiles().empty()) << f.name;
        std::remove(errorLog().c_str());
    }
}

TEST_F(NbclassifyApply, ScoresANeuralModelRowByRow) {
    std::string model = import(fileText(ZEL_TEST_DATA_DIR "/engines/neural/test_model_colours.pmml"));
    ASSERT_FALSE(model.empty());
    struct Row {
        const char* x1;
        const char* x2;
        const char* colour;
    } rows[] = {{"0", "0", "red"}, {"10", "0", "red"}, {"0", "4", "green"}, {"5", "2", "blue"},
                {"10", "4", "blue"}, {"2", "3", "green"}};
    ApplyStatement s;
    s.models = {model};
    for (const Row& r : rows) s.rows.push_back(colourRow(r.x1, r.x2, r.colour));
    for (bool values : {false, true}) {
        auto records = values ? runApplyF(library().applyF, s) : runApply(library().apply, s);
        ASSERT_EQ(std::size(rows) + 1, records.size());
        for (size_t i = 0; i < std::size(rows); ++i) {
            const neuraltest::Expected expected =
                neuraltest::expectedClass(std::stod(rows[i].x1), std::stod(rows[i].x2), rows[i].colour);
            EXPECT_EQ("", records[i].fault) << i;
            EXPECT_EQ("00000", records[i].sqlstate) << i << ": " << records[i].message;
            EXPECT_EQ(expected.label.empty() ? "NULL" : expected.label, label(records[i])) << i;
            EXPECT_EQ(expected.confidence, confidence(records[i])) << i;
        }
    }
}

// Tree and neural statements on eight threads at once score as each alone.
// The old neural classification result file of the test model, imported
// through the library's file import (converted to PMML on the way), scores
// row by row as the model's own PMML form.
TEST_F(NbclassifyApply, AnOldNeuralResultScoresAsItsPmmlForm) {
    std::string converted = importFile(ZEL_TEST_DATA_DIR "/engines/neural/test_model_colours.res");
    std::string pmml = import(fileText(ZEL_TEST_DATA_DIR "/engines/neural/test_model_colours.pmml"));
    ASSERT_FALSE(converted.empty());
    ASSERT_FALSE(pmml.empty());
    EXPECT_TRUE(tempFiles().empty());
    ApplyStatement s;
    s.rows = {colourRow("0", "0", "red"),   colourRow("10", "0", "red"),  colourRow("0", "4", "green"),
              colourRow("5", "2", "blue"),  colourRow("10", "4", "blue"), colourRow("2", "3", "green"),
              colourRow("2", "3", "")};   // the last row lacks a column: a feeder warning
    s.models = {pmml};
    auto expected = runApply(library().apply, s);
    s.models = {converted};
    auto got = runApply(library().apply, s);
    ASSERT_EQ(s.rows.size() + 1, expected.size());
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < s.rows.size(); ++i) {
        EXPECT_EQ(i + 1 < s.rows.size() ? "00000" : "01H00", expected[i].sqlstate) << i << ": " << expected[i].message;
        EXPECT_EQ(expected[i].sqlstate, got[i].sqlstate) << i << ": " << got[i].message;
        EXPECT_EQ(0, got[i].resultIndicator) << i;
        EXPECT_EQ(expected[i].result, got[i].result) << i;
    }
}

TEST_F(NbclassifyApply, TreeAndNeuralStatementsOnEightThreads) {
    ApplyStatement tree, neural;
    tree.models = {import(fileText(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"))};
    neural.models = {import(fileText(ZEL_TEST_DATA_DIR "/engines/neural/test_model_colours.pmml"))};
    ASSERT_FALSE(tree.models[0].empty());
    ASSERT_FALSE(neural.models[0].empty());
    const char* numbers[] = {"0", "1.5", "4", "7", "10"};
    const char* colours[] = {"red", "green", "blue"};
    for (int i = 0; i < 60; ++i) {
        tree.rows.push_back(irisRow(numbers[i % 5], numbers[(i / 5) % 5]));
        neural.rows.push_back(colourRow(numbers[i % 5], numbers[(i / 3) % 5], colours[i % 3]));
    }
    const auto expectedTree = runApply(library().apply, tree);
    const auto expectedNeural = runApply(library().apply, neural);
    std::vector<std::vector<NBXCallRecord>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] { got[t] = runApply(library().apply, t % 2 ? neural : tree); });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) {
        const auto& expected = t % 2 ? expectedNeural : expectedTree;
        ASSERT_EQ(expected.size(), got[t].size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].result, got[t][i].result) << t << " " << i;
            EXPECT_EQ(expected[i].sqlstate, got[t][i].sqlstate) << t << " " << i;
        }
    }
}

// The rows of the Iris data file and their species.
struct IrisRows {
    std::vector<std::string> rows;
    std::vector<std::string> species;
};
IrisRows irisRows() {
    IrisRows r;
    std::ifstream in(ZEL_TEST_DATA_DIR "/engines/neural/iris.dat");
    for (std::string line; std::getline(in, line);) {
        std::istringstream values(line);
        std::string sl, sw, pl, pw, species;
        values >> sl >> sw >> pl >> pw >> species;
        r.rows.push_back("<row>" + column("sepal_length", sl) + column("sepal_width", sw) +
                         column("petal_length", pl) + column("petal_width", pw) + "</row>");
        r.species.push_back(species);
    }
    return r;
}

// A network trained on the Iris data from a parameter file (in this
// process, through the neural layer's driver), its result file imported
// through the library's file import and applied to all 150 rows: at least
// 90 % right, on all rows and on the fifth held out of the training.
TEST_F(NbclassifyApply, ANetworkTrainedOnIrisScoresThroughTheLibrary) {
    const std::string resultFile = file("iris.res");
    {
        neuraltest::TrainingRun run;
        run.writeIrisRun();
        ClassificationAgent agent(IString("ClassificationAgent"));
        ASSERT_EQ(0, zelNeuralClassifRun(agent, run.argc(), run.argv())) << run.messageText();
        ASSERT_EQ(1, agent.converged);
        std::ofstream(resultFile, std::ios::binary) << fileText(run.resultFile());
    }
    const std::string model = importFile(resultFile);
    ASSERT_FALSE(model.empty());
    const IrisRows iris = irisRows();
    ASSERT_EQ(150u, iris.rows.size());
    ApplyStatement s;
    s.models = {model};
    s.rows = iris.rows;
    const auto records = runApply(library().apply, s);
    ASSERT_EQ(iris.rows.size() + 1, records.size());
    int correct = 0, heldOutCorrect = 0;
    for (size_t i = 0; i < iris.rows.size(); ++i) {
        EXPECT_EQ("00000", records[i].sqlstate) << i << ": " << records[i].message;
        const bool right = label(records[i]) == iris.species[i];
        correct += right ? 1 : 0;
        if (i % 5 == 4) heldOutCorrect += right ? 1 : 0;   // the sample filter's 4 in, 1 out
    }
    std::printf("Iris through nbclassify: %d of 150 right, %d of 30 held out\n", correct,
                heldOutCorrect);
    EXPECT_GE(correct, 135);
    EXPECT_GE(heldOutCorrect, 27);
    EXPECT_TRUE(tempFiles().empty());
}

#undef ZEL_CONVERT_DIR

}  // namespace nbclassify_apply_test
