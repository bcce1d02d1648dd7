// The clustering binding in the NBX layer with the real engines of nbsegment's
// table, through the stand-in's statement driver: scoring with both engines,
// the refusals and failed opens, warnings, the import of old result files,
// and statements on several threads.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/results/zel_result_type.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/cluster/zel_kohonen_test_model.h"
#include "tests/bindings/segment/zel_cluster_test_util.h"
#include "tests/udf/zel_binding_test_util.h"
#include "tests/udf/zel_apply_test_util.h"
#include "udf/zel_apply.h"
#include "udf/zel_binding.h"
#include "udf/zel_model_import.h"
#include "udf/zel_result_getters.h"
#include "stored/zel_stored_model.h"

namespace zel_cluster_binding_test {

using namespace clustertest;

// Takes clustering models from file to scored rows. A test builds or reads a model file, has the
// import turn it into a stored model, and gives that with its rows to the apply function, which is
// called once for each row and once more at the end. The records of these calls are then checked
// by result text, getters and SQLSTATE. Where engine kind or handles matter, an afterCall hook
// reads the scratchpad after each call. One test calls open, fetch and close directly, and some
// import tests stop at the text handed out.
const std::string kData = ZEL_TEST_DATA_DIR "/engines/cluster/";

// Gives one record more than there are rows: the last belongs to the final call, which ends the
// statement.
std::vector<NBXCallRecord> run(const std::string& model, const std::vector<std::string>& rows) {
    ApplyStatement s;
    s.models = {model};
    s.rows = rows;
    return runApply(udf_applyClusterMdl, s);
}

// The getters of a record: "id1 score1 id2 score2 conf".
std::string getters(const NBXCallRecord& r) {
    return integerOf(udf_getClusterId, r) + " " + realOf(udf_getClusterScore, r) + " " +
           integerOf(udf_getClusterId2, r) + " " + realOf(udf_getClusterScore2, r) + " " +
           realOf(udf_getClusterConf, r);
}

class ClusterBinding : public UdfTest {
protected:
    // A demographic model over one categorical field "color" (red 4, blue 2):
    // cluster 0 holds red 3, blue 1; cluster 1 red 1, blue 1. It has no
    // distance units and no continuous field, so its open does not warn.
    std::string demographicModel() {
        zelclustermodel::ModelBuilder b;
        b.categorical("color", {"red", "blue"}, {4, 2});
        b.begin();
        b.cluster("0", {{3, 1}});
        b.cluster("1", {{1, 1}});
        (void)b.utf16();
        const std::string path = file("demographic.pmml");
        // The temporary stream is closed at the end of this statement, so the import below reads a
        // complete file.
        std::ofstream(path, std::ios::binary) << b.utf8;
        return importFile(udf_impClusterFile, path);
    }
    std::string kohonenModel() { return importFile(udf_impClusterFile, kData + "kohonen_colours.pmml"); }
};

// The expected scores equal the share of a cluster's own records that have the row's color.
// Cluster 0 has 3 red of 4 records and cluster 1 has 1 red of 2, so red scores 0.75 and 0.5. For
// blue the shares are 0.25 and 0.5, and cluster 1 comes first.
TEST_F(ClusterBinding, ADemographicModelScoresEachRow) {
    const std::string model = demographicModel();
    ASSERT_FALSE(model.empty());
    EXPECT_EQ("distributionBased", modelText(udf_getClusterModelType, model));
    struct Row {
        std::string row;
        const char* result;
        const char* getters;
    } rows[] = {
        {zelclustermodel::column("color", "blue"),
         "<ClusID1>1</ClusID1><Score1>0.5</Score1><ClusID2>0</ClusID2><Score2>0.25</Score2><Conf>0.75</Conf>",
         "1 0.5 0 0.25 0.75"},
        {zelclustermodel::column("color", "red"),
         "<ClusID1>0</ClusID1><Score1>0.75</Score1><ClusID2>1</ClusID2><Score2>0.5</Score2><Conf>0.75</Conf>",
         "0 0.75 1 0.5 0.75"},
        // A value the model does not know: no field can be compared, so no
        // cluster, and no failure.
        {zelclustermodel::column("color", "green"), "", "NULL NULL NULL NULL NULL"},
    };
    std::vector<std::string> texts;
    for (const Row& r : rows) texts.push_back(r.row);
    const auto records = run(model, texts);
    ASSERT_EQ(std::size(rows) + 1, records.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ("", records[i].fault) << i;
        EXPECT_EQ("00000", records[i].sqlstate) << i << ": " << records[i].message;
        EXPECT_EQ(0, records[i].resultIndicator) << i;
        EXPECT_EQ(rows[i].result, records[i].result) << i;
        EXPECT_EQ(rows[i].getters, getters(records[i])) << i;
    }
    EXPECT_EQ("", records.back().fault);
}

// Here the smaller score is the better match, the reverse of the demographic model: the first row
// lies on unit 2, which wins with 0 before unit 3 with 1.515625.
TEST_F(ClusterBinding, AKohonenModelScoresEachRowAsItsMapSays) {
    const std::string model = kohonenModel();
    ASSERT_FALSE(model.empty());
    EXPECT_EQ("centerBased", modelText(udf_getClusterModelType, model));
    const kohonentest::Row rows[] = {
        {"2.5", "3", "blue"}, {"1", "0.5", "red"}, {"9", "1", "green"}, {"8", "3.5", "red"}, {"0", "4", "blue"},
    };
    std::vector<std::string> texts;
    for (const auto& r : rows) texts.push_back(kohonentest::rowString(r));
    const auto records = run(model, texts);
    ASSERT_EQ(std::size(rows) + 1, records.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const kohonentest::Expected e = kohonentest::expectedCluster(rows[i]);
        EXPECT_EQ("00000", records[i].sqlstate) << i << ": " << records[i].message;
        EXPECT_EQ(std::to_string(e.winner), integerOf(udf_getClusterId, records[i])) << i;
        EXPECT_EQ(std::to_string(e.second), integerOf(udf_getClusterId2, records[i])) << i;
        // realOf writes 17 significant digits, which bring a double back exactly, so its text adds
        // no error to the comparison. A NULL score would make std::stod throw and fail the test.
        EXPECT_NEAR(e.winnerScore, std::stod(realOf(udf_getClusterScore, records[i])), 1e-12) << i;
        EXPECT_NEAR(e.secondScore, std::stod(realOf(udf_getClusterScore2, records[i])), 1e-12) << i;
        EXPECT_NEAR(e.confidence, std::stod(realOf(udf_getClusterConf, records[i])), 1e-12) << i;
    }
    // The first row sits on unit 2 exactly.
    EXPECT_EQ("<ClusID1>2</ClusID1><Score1>0</Score1><ClusID2>3</ClusID2><Score2>1.515625</Score2>"
              "<Conf>0.7752839443193155</Conf>",
              records[0].result);
}

// Builds the stored tree model directly, since the clustering import refuses an old tree result
// with 38901 and so could not supply one.
TEST_F(ClusterBinding, AStoredModelOfAnotherKindIsRefusedAndTheStatementEndsCleanly) {
    std::u16string name = u"m", text = u"<PMML/>";
    size_t length = 0;
    // The caller owns the returned array, so its bytes are copied into a string before the
    // delete[]; the call fills in length.
    unsigned char* bytes = zelNewStoredModel(ZEL_TREE_CLASSIFICATION_RESULT, 7, name.data(), name.size(),
                                             text.data(), text.size(), length);
    const std::string tree(reinterpret_cast<char*>(bytes), length);
    delete[] bytes;
    ApplyStatement s;
    s.models = {tree};
    s.rows = {"a", "b"};
    // Calls 0 and 1 are the rows and call 2 is the final one. Engine kind 10 is what a failed open
    // leaves in the scratchpad, here and in the failed Kohonen open below; the opens that work
    // leave 1 or 2.
    s.afterCall = [](int i, NBXCallFrame& f) {
        const ZELApply_Scratchpad* pad = zelApplyScratchpad(f.scratchpad());
        if (i < 2) {
            EXPECT_EQ(10, pad->engineKind) << i;
        }
        EXPECT_EQ(nullptr, pad->demoClusteringHandle) << i;
        EXPECT_EQ(nullptr, pad->neuralClusteringHandle) << i;
    };
    const auto records = runApply(udf_applyClusterMdl, s);
    ASSERT_EQ(3u, records.size());
    // The refusal itself is reported on the first row only; the second row finds the statement
    // without an engine and gets 38905.
    EXPECT_EQ("38901", records[0].sqlstate);
    EXPECT_EQ(NBX_NULL, records[0].resultIndicator);
    EXPECT_EQ("38905", records[1].sqlstate);
    EXPECT_EQ(NBX_NULL, records[1].resultIndicator);
    EXPECT_EQ("", records[2].fault);
    const std::string log = readFile(errorLog());
    EXPECT_NE(std::string::npos, log.find("38901 (E)")) << log;
    EXPECT_NE(std::string::npos, log.find("38905 (S)")) << log;
}

// A Kohonen model whose stream lacks its map fails at open; no later row
// reaches the engine, and the final call frees nothing that is not there.
TEST_F(ClusterBinding, AFailedKohonenOpenLeavesEveryLaterRowWithoutAnEngine) {
    // The damage is done to the stored bytes, after the import has accepted the intact file. Both
    // names have 11 letters, so the length of the stored text does not change.
    const std::string model = replacedInStored(kohonenModel(), "KMapNetwork", "KMapNetworX");
    ApplyStatement s;
    s.models = {model};
    s.rows = {kohonentest::rowString({"1", "1", "red"}), kohonentest::rowString({"2", "2", "red"}), "c"};
    s.afterCall = [](int i, NBXCallFrame& f) {
        const ZELApply_Scratchpad* pad = zelApplyScratchpad(f.scratchpad());
        if (i < 3) {
            EXPECT_EQ(10, pad->engineKind) << i;
        }
        EXPECT_EQ(nullptr, pad->neuralClusteringHandle) << i;
    };
    const auto records = runApply(udf_applyClusterMdl, s);
    // A fatal failure inside the helper would only leave the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(expectFailedOpenStatement(records));
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("4002")) << readFile(errorLog());
}

// With one row, call 0 opens the engine and call 1 is the final call. The Kohonen engine is kind 2
// and uses neuralClusteringHandle, which must be null again after the final call;
// demoClusteringHandle stays null throughout.
TEST_F(ClusterBinding, TheFinalCallFreesTheStatementsHandle) {
    ApplyStatement s;
    s.models = {kohonenModel()};
    s.rows = {kohonentest::rowString({"1", "1", "red"})};
    s.afterCall = [](int i, NBXCallFrame& f) {
        const ZELApply_Scratchpad* pad = zelApplyScratchpad(f.scratchpad());
        if (i == 0) {
            EXPECT_EQ(2, pad->engineKind);
            EXPECT_NE(nullptr, pad->neuralClusteringHandle);
        } else {
            EXPECT_EQ(nullptr, pad->neuralClusteringHandle);
        }
        EXPECT_EQ(nullptr, pad->demoClusteringHandle) << i;
    };
    const auto records = runApply(udf_applyClusterMdl, s);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("00000", records[0].sqlstate) << records[0].message;
    EXPECT_EQ("", records[1].fault);
}

// A demographic model without distance units warns at open (3148) with a
// warning flag of the open's own: ZELModelOpen gives 1 and "01H00".
TEST_F(ClusterBinding, AnOpenWithoutDistanceUnitsWarns) {
    zelclustermodel::ModelBuilder b;
    // Cluster 0 gets the values 10 and 30 and cluster 1 gets 60 and 90, so the income 80 fetched
    // below belongs to cluster 1.
    b.continuousField("income", 4, 0, 100, {10, 30, 60, 90});
    b.begin();
    b.cluster("0", {}, {{10, 30}});
    b.cluster("1", {}, {{60, 90}});
    (void)b.utf16();
    const std::string path = file("income.pmml");
    std::ofstream(path, std::ios::binary) << b.utf8;
    const std::string model = importFile(udf_impClusterFile, path);
    ASSERT_FALSE(model.empty());
    ZELStoredModelView view;
    ASSERT_EQ(0, zelReadStoredModel(reinterpret_cast<const unsigned char*>(model.data()), model.size(), view));
    // The scratchpad keeps a plain pointer to these bytes, so the vector must live until
    // ZELModelClose has returned.
    std::vector<unsigned char> header(model.begin(), model.begin() + static_cast<long>(view.savedLength()));
    ZELApply_Scratchpad pad{};
    pad.savedModel = header.data();
    pad.savedLength = static_cast<int32_t>(header.size());
    // Set as if the statement had already shown a warning; the 01H00 below proves that the open
    // still reports its own.
    pad.warningIssued = 1;   // the open's flag is its own
    char sqlstate[NBX_SQLSTATE_SIZE] = "", message[NBX_MESSAGE_TEXT_SIZE] = "";
    // Status 1 is a warning and not a failure: the handle is there, and the fetch and close below
    // use it.
    EXPECT_EQ(1, ZELModelOpen(view.text, "", &pad, 0, nullptr, "DM_applyClusModel", sqlstate, message));
    EXPECT_STREQ("01H00", sqlstate);
    EXPECT_EQ(1, pad.engineKind);
    EXPECT_NE(nullptr, pad.demoClusteringHandle);
    char result[NBX_APPLY_RESULT_SIZE] = "";
    // sqlstate still holds 01H00 from the open, so the 00000 after this call shows that it was
    // written anew.
    EXPECT_EQ(0, ZELModelFetch(zelclustermodel::column("income", "80").c_str(), &pad, sqlstate, message, result,
                               sizeof result));
    EXPECT_STREQ("00000", sqlstate);
    EXPECT_EQ(0, std::string(result).find("<ClusID1>1</ClusID1>")) << result;
    EXPECT_EQ(0, ZELModelClose(&pad, sqlstate, message));
    EXPECT_EQ(nullptr, pad.demoClusteringHandle);
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("3148")) << readFile(errorLog());
}

// Fetch warnings (rows that lack a column of the model): "01H00" once per
// statement, then "00000" with no text.
TEST_F(ClusterBinding, FetchWarningsShowOncePerStatement) {
    // The null leaves the colour column out of both rows, so the second call shows whether a
    // repeated warning is held back.
    const std::string row = kohonentest::rowString({"2.5", "3", nullptr});
    const auto warned = run(kohonenModel(), {row, row});
    ASSERT_EQ(3u, warned.size());
    EXPECT_EQ("01H00", warned[0].sqlstate) << warned[0].message;
    EXPECT_NE("", warned[0].message);
    EXPECT_EQ(0, warned[0].resultIndicator);
    EXPECT_EQ("00000", warned[1].sqlstate);
    EXPECT_EQ("", warned[1].message);
    EXPECT_EQ(0, warned[1].resultIndicator);
    EXPECT_EQ(warned[0].result, warned[1].result);
}

TEST_F(ClusterBinding, StatementsOfBothEnginesOnEightThreadsScoreAsOne) {
    std::vector<std::string> rows;
    const char* colours[] = {"red", "blue", "green"};
    // Each row carries the columns of both models: color for the demographic one, and x1, x2 and
    // colour for the Kohonen one. Row 8 has x1 8, x2 3, color red and colour green. color takes i
    // % 2, and so only red and blue, because the demographic model does not know green.
    for (int i = 0; i < 40; ++i) {
        rows.push_back("<row>" + zelclustermodel::column("x1", std::to_string(i % 11).c_str()) +
                       zelclustermodel::column("x2", std::to_string(i % 5).c_str()) +
                       zelclustermodel::column("color", colours[i % 2]) +
                       zelclustermodel::column("colour", colours[i % 3]) + "</row>");
    }
    // Both models are imported before the threads start; the statements then only read these
    // strings and the rows.
    const std::string models[] = {demographicModel(), kohonenModel()};
    std::vector<std::vector<NBXCallRecord>> alone;
    expectSameOnEightThreads(2, [&](size_t s) { return run(models[s], rows); }, &alone);
    // Equal results would prove little if they were empty, so the first row must have found a
    // cluster in both models.
    for (const auto& records : alone) EXPECT_NE("", records[0].result);
}

// ---- zelImportResultFile ----------------------------------------------------

using bindingtest::Imported;

Imported importResult(const std::string& path, short* indicator = nullptr) {
    return bindingtest::importResultFile("DM_impClusFile", path, indicator);
}

TEST_F(ClusterBinding, ImportHandsOutPmmlUnchangedAndRefusesOtherFamilies) {
    const std::string pmml = readFile(kData + "kohonen_colours.pmml");
    const Imported same = importResult(kData + "kohonen_colours.pmml");
    EXPECT_EQ(0, same.status);
    EXPECT_EQ("00000", same.sqlstate);
    EXPECT_EQ(pmml, same.text);

    // Types 4 and 16 belong to other families and are refused by kind with 38901. Types 10 and 13
    // are clustering results, so their type is accepted and the damaged body is what fails, with
    // 38900.
    struct Case {
        const char* what;
        std::string text;
        const char* sqlstate;
    } cases[] = {
        {"old tree result", "ZEL-RESULT-TYPE 4\ntree\n", "38901"},
        {"old RBF result", "ZEL-RESULT-TYPE 16\nregions\n", "38901"},
        {"damaged old demographic result", "ZEL-RESULT-TYPE 10\nclusters\n", "38900"},
        {"damaged old Kohonen result", "ZEL-RESULT-TYPE 13\nmap\n", "38900"},
    };
    for (const Case& c : cases) {
        const std::string path = file("model.in");
        std::ofstream(path, std::ios::binary) << c.text;
        const Imported r = importResult(path);
        EXPECT_EQ(c.sqlstate, r.sqlstate) << c.what;
        EXPECT_EQ(-2, r.status) << c.what;
        EXPECT_EQ("", r.text) << c.what;
        EXPECT_TRUE(tempFiles().empty()) << c.what;
    }
    // This file was not created, so the import fails for want of a file and has a state of its
    // own.
    EXPECT_EQ("38906", importResult(file("missing.pmml")).sqlstate);
    EXPECT_TRUE(tempFiles().empty());
}

// Old results convert on import and score as their PMML twins: the Kohonen
// result beside its PMML file, the demographic result beside the engine's
// own conversion of it.
TEST_F(ClusterBinding, OldResultsImportAndScoreAsTheirPmmlTwins) {
    // The demographic twin comes from calling the engine's converter directly, so the import's
    // path is compared with the bare conversion.
    const std::string demoTwin = file("demo_twin.pmml");
    ASSERT_EQ(0, zelDemoClusteringImportResultFile((kData + "demo_full_62_part.res").c_str(), demoTwin.c_str()));
    struct Case {
        std::string old, twin;
        // Some rows leave out columns, so the handling of missing values is compared too: the
        // second demographic row has no income, and the second Kohonen row has no x2.
        std::vector<std::string> rows;
    } cases[] = {
        {kData + "demo_full_62_part.res", demoTwin,
         {zelclustermodel::column("rooms", "4") + zelclustermodel::column("color", "blue") +
              zelclustermodel::column("income", "88"),
          zelclustermodel::column("rooms", "1") + zelclustermodel::column("color", "red"),
          zelclustermodel::column("income", "12")}},
        {kData + "kohonen_colours.res", kData + "kohonen_colours.pmml",
         {kohonentest::rowString({"2.5", "3", "blue"}), kohonentest::rowString({"9", nullptr, "green"}),
          kohonentest::rowString({"1", "0.5", "red"})}},
    };
    for (const Case& c : cases) {
        std::string sqlstate;
        const std::string converted = importFile(udf_impClusterFile, c.old, &sqlstate);
        ASSERT_FALSE(converted.empty()) << c.old << " " << sqlstate;
        EXPECT_TRUE(tempFiles().empty()) << c.old;
        // The twin and the converted model run as separate statements with the same rows, so the
        // one warning that a statement shows should fall on the same row in both.
        const auto want = run(importFile(udf_impClusterFile, c.twin), c.rows);
        const auto got = run(converted, c.rows);
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(want[i].sqlstate, got[i].sqlstate) << c.old << " " << i << ": " << got[i].message;
            // Without this check, two empty results would pass as equal.
            EXPECT_NE("", got[i].result) << c.old << " " << i;
            EXPECT_EQ(want[i].result, got[i].result) << c.old << " " << i;
        }
    }
}

// The indicator starts at 0 and is -1 after the first import, which marks the warning 38917 as
// given; the second import gets the same variable and must not repeat it.
TEST_F(ClusterBinding, AnEncodingWithAnOldResultWarnsOnceForASharedIndicator) {
    short indicator = 0;
    const Imported first = importResult(kData + "kohonen_colours.res", &indicator);
    EXPECT_EQ(0, first.status);
    EXPECT_EQ("00000", first.sqlstate);   // the conversion's status follows the warning
    EXPECT_EQ(-1, indicator);
    const std::string log = readFile(errorLog());
    EXPECT_NE(std::string::npos, log.find("38917")) << log;
    const Imported second = importResult(kData + "demo_full_62_part.res", &indicator);
    EXPECT_EQ(0, second.status);
    EXPECT_EQ("00000", second.sqlstate);
    // No second 38917; the import opens the converted model, whose own
    // warnings (2507 for this file) follow.
    const std::string after = readFile(errorLog());
    // rfind from position 0 can match only at the start, so this checks that the earlier log is
    // unchanged and was only added to.
    EXPECT_EQ(0u, after.rfind(log, 0)) << after;
    // Searches just the part that the second import added; the first 38917 lies before log.size().
    EXPECT_EQ(std::string::npos, after.find("38917", log.size())) << after;
    EXPECT_NE(std::string::npos, second.text.find("ClusteringModel"));
    EXPECT_TRUE(tempFiles().empty());
}

}  // namespace zel_cluster_binding_test
