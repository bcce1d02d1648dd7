// The clustering library orasegment as the agent calls it: Kohonen and
// demographic models imported into BLOBs (PMML, old result files, and the
// PMML that clusterconv writes) and applied, with the cluster getters and
// the model type; models and old results of other families.
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "tests/engines/cluster/zel_demo_field_order.h"
#include "tests/engines/cluster/zel_demo_old_files.h"
#include "tests/engines/zel_old_result_faults.h"
#include "tests/bindings/segment/zel_orasegment_test_util.h"
#include "stored/zel_result_string.h"

namespace zel_orasegment_apply_test {

using namespace orasegmenttest;
using orapredicttest::column;
using orapredicttest::expectImportRefused;
using orapredicttest::expectWrongFamilyThenNoEngine;
using orapredicttest::fileText;
using orapredicttest::importClob;
using orapredicttest::importFile;
using orapredicttest::numberOf;
using zel_ora_test::freeAtLogoff;
using zel_ora_test::OraTest;

const std::string kClusterData = ZEL_TEST_DATA_DIR "/engines/cluster/";

class OraSegment : public OraTest {
protected:
    void SetUp() override {
        OraTest::SetUp();
        ASSERT_NE(nullptr, library().applyClusModelAppAsChar) << "orasegment does not load: " << dlerror();
    }
    static std::vector<OCICallRecord> applyRows(OCITestSession& session, OCILobLocator* model,
                                                const std::vector<std::string>& rows) {
        return orapredicttest::applyRowsWith(library().applyClusModelAppAsChar, session, model, rows);
    }
    static std::string modelType(OCITestSession& session, OCILobLocator* model) {
        OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
            OCIInd indicator = -5;
            int length = -5;
            char* text = library().getClusterModelType(c, model, 0, &indicator, &length);
            return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
        });
        EXPECT_EQ("", r.fault);
        return r.indicator == -1 ? "NULL" : r.text;
    }
    // The five getters of a result string, "NULL" for each value it lacks.
    static std::vector<std::string> getters(OCITestSession& session, const std::string& result) {
        std::vector<std::string> values;
        for (ZELOraNumberGetterProc getter : {library().getClusterID, library().getClusScore,
                                              library().getClusterID2, library().getClusScore2,
                                              library().getClusConf}) {
            values.push_back(numberOf(getter, session, result));
        }
        return values;
    }
};

std::string colours(const char* x1, const char* x2, const char* colour) {
    return column("x1", x1) + column("x2", x2) + column("colour", colour);
}

TEST_F(OraSegment, AKohonenModelFromPmmlOrOldResultGivesItsStringsGettersAndType) {
    const std::string fromClob = importClob(library().impClusModel, fileText(kClusterData + "kohonen_colours.pmml"));
    const std::string fromOld = importFile(library().impClusFileE, kClusterData + "kohonen_colours.res");
    ASSERT_FALSE(fromClob.empty());
    ASSERT_FALSE(fromOld.empty());
    EXPECT_TRUE(tempFiles().empty());
    const std::vector<std::string> rows = {colours("1.25", "0.5", "red"), colours("8.75", "1", "green"),
                                           colours("2.5", "3", "blue"), colours("7.5", "3.5", "purple")};
    OCITestSession session;
    freeAtLogoff(session);
    OCILobLocator* pmmlModel = session.makeBlob(fromClob);
    OCILobLocator* oldModel = session.makeBlob(fromOld);
    const auto pmml = applyRows(session, pmmlModel, rows);
    const auto old = applyRows(session, oldModel, rows);
    EXPECT_EQ("<ClusID1>0</ClusID1><Score1>0</Score1><ClusID2>3</ClusID2><Score2>1.203125</Score2>"
              "<Conf>0.7452677108793573</Conf>",
              pmml[0].text);
    EXPECT_EQ((std::vector<std::string>{"0", "0", "3", "1.203125", "0.74526771087935728"}),
              getters(session, pmml[0].text));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(pmml[i].raised.empty()) << i << ": " << pmml[i].raised.front().text;
        EXPECT_NE(std::string::npos, pmml[i].text.find("<ClusID1>")) << i;
        EXPECT_EQ(pmml[i].text, old[i].text) << i;
    }
    EXPECT_EQ("centerBased", modelType(session, pmmlModel));
    EXPECT_EQ("centerBased", modelType(session, oldModel));
    EXPECT_EQ("", session.end());
}

// The old demographic result imported by orasegment, and the PMML that the
// program clusterconv writes from it imported both ways, score every row as
// the demographic engine scores the old file itself.
TEST_F(OraSegment, AnOldDemographicResultAndClusterconvsModelScoreLikeTheEngine) {
    const std::string oldPath = kClusterData + "demo_full_62.res";
    const std::string converted = (dir / "converted.pmml").string();
    const std::string command = std::string(ZEL_CLUSTERCONV_PATH) + " " + oldPath + " " + converted;
    const int exit = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << command;

    std::vector<std::pair<const char*, std::string>> stored = {
        {"old result", importFile(library().impClusFileE, oldPath)},
        {"converted file", importFile(library().impClusFileE, converted)},
        {"converted text", importClob(library().impClusModel, fileText(converted))},
    };
    EXPECT_TRUE(tempFiles().empty());

    // The engine's own scoring of the old file, as result strings.
    zeltest::MessageScope messages;
    zeldemofiles::LoadedFile engine(oldPath, 0);
    ASSERT_EQ(0, engine.status) << messages.number();
    std::vector<std::string> expected;
    for (const std::string& row : zeldemofiles::rows()) {
        const ZELModelAssignedCluster* record = engine.fetch(row);
        ASSERT_NE(nullptr, record) << row;
        std::unique_ptr<char[]> text(zelModelAssignedClusterSerialize(record));
        expected.push_back(text.get());
    }
    ASSERT_NE(std::string::npos, expected[0].find("<ClusID1>0</ClusID1>")) << expected[0];

    for (const auto& [name, model] : stored) {
        ASSERT_FALSE(model.empty()) << name;
        OCITestSession session;
        freeAtLogoff(session);
        OCILobLocator* blob = session.makeBlob(model);
        const auto records = applyRows(session, blob, zeldemofiles::rows());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_TRUE(records[i].raised.empty()) << name << " " << i << ": " << records[i].raised.front().text;
            EXPECT_EQ(expected[i], records[i].text) << name << " " << i;
        }
        const std::vector<std::string> first = getters(session, records[0].text);
        EXPECT_EQ("0", first[0]) << name;
        EXPECT_NE("NULL", first[4]) << name;
        EXPECT_EQ("distributionBased", modelType(session, blob)) << name;
        EXPECT_EQ("", session.end()) << name;
    }
}

// A stored model of another family opens no engine: 20003 at the first
// call, 20007 at the next; an old result of another family is refused at
// import with 20003 and leaves no temporary file.
// Each ClusteringField's weight, similarity scale and value weighting go to
// the field it names: the model scores alike whatever the order of those
// elements in the document.
TEST_F(OraSegment, ClusteringFieldsInAnyOrderScoreAlike) {
    const std::vector<std::string> rows = zeldemofieldorder::rowColumns();
    std::vector<std::string> expected;
    for (const auto& order : zeldemofieldorder::orders()) {
        const std::string label = order[0] + " " + order[1] + " " + order[2];
        const std::string stored = importClob(library().impClusModel, zeldemofieldorder::model(order));
        ASSERT_FALSE(stored.empty()) << label;
        OCITestSession session;
        freeAtLogoff(session);
        const auto records = applyRows(session, session.makeBlob(stored), rows);
        ASSERT_EQ(rows.size(), records.size()) << label;
        std::vector<std::string> results;
        for (const auto& r : records) {
            EXPECT_TRUE(r.raised.empty()) << label << ": " << r.raised.front().text;
            results.push_back(r.text);
        }
        if (expected.empty()) expected = results;
        EXPECT_EQ(expected, results) << label;
        EXPECT_EQ("", session.end());
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NE(std::string::npos, expected[i].find("<ClusID1>")) << i << ": " << expected[i];
    }
}

TEST_F(OraSegment, ModelsAndOldResultsOfOtherFamiliesAreRefused) {
    const std::string tree = importClob(library().impClasModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"));
    ASSERT_FALSE(tree.empty());
    OCITestSession session;
    freeAtLogoff(session);
    const std::string row = column("petal_width", "0.2");
    expectWrongFamilyThenNoEngine(applyRows(session, session.makeBlob(tree), {row, row}), "ORA-20003: ");
    EXPECT_EQ("", session.end());

    for (const char* old : {ZEL_TEST_DATA_DIR "/tree/convert/classification.txt",
                            ZEL_TEST_DATA_DIR "/engines/neural/test_model_colours.res"}) {
        expectImportRefused(library().impClusFileE, old, "ORA-20003: ");
        EXPECT_TRUE(tempFiles().empty()) << old;
    }
}

// Old results that convert into documents the engines do not open are
// refused on import with the message that names the file and its line (a
// file of another result type is read as PMML, which it is not), and leave
// no file behind.
TEST_F(OraSegment, OldResultsWhoseModelsWouldNotOpenAreRefused) {
    using namespace oldresultfaults;
    const std::string path = (dir / "faulty.res").string();
    for (const Fault& f : faults()) {
        if (!isClustering(f)) continue;
        ASSERT_TRUE(writeFault(f, path)) << f.name;
        if (f.recognised) {
            orapredicttest::expectOldResultRefused(library().impClusFileE, path, f.number, lineInMessage(f), f.name);
        } else {
            orapredicttest::expectImportRefused(library().impClusFileE, path, "ORA-20006: ");
        }
        EXPECT_TRUE(tempFiles().empty()) << f.name;
    }
}

}  // namespace zel_orasegment_apply_test
