// The value-prediction library orapredict as the agent calls it: models
// imported into BLOBs, statements of apply calls, the getters, and failures.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_diagnostics.h"
#include "libs/oraappdata/oraappdata.h"
#include "tests/engines/zel_old_result_faults.h"
#include "tests/bindings/predict/zel_orapredict_test_util.h"

namespace zel_orapredict_apply_test {

using namespace orapredicttest;
using zel_ora_test::freeAtLogoff;
using zel_ora_test::OraTest;

// Read both as text for the CLOB import and by path for the file import.
const std::string kIris = ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml";
const std::string kLinear = ZEL_TEST_DATA_DIR "/engines/predict/linear.pmml";

// Rows 1, 51 and 101 of the Iris data and their predicted petal widths.
struct IrisCase {
    // result is the text an apply call returns, and value is the number a getter reads from it,
    // printed again. They can differ in the last digit: the third case has ...4101 in the result
    // and ...41012 as the value.
    std::string row;
    const char* result;
    const char* value;
};
const std::vector<IrisCase>& irisCases() {
    // Built at the first use and kept to the end of the program, so pointers to the row texts stay
    // valid across calls.
    static const std::vector<IrisCase> cases = {
        {irisRow("5.1", "3.5", "1.4", "Iris-setosa"), "<predVal>0.2396860931318309</predVal>",
         "0.2396860931318309"},
        {irisRow("7.0", "3.2", "4.7", "Iris-versicolor"), "<predVal>1.437834076873582</predVal>",
         "1.437834076873582"},
        {irisRow("6.3", "3.3", "6.0", "Iris-virginica"), "<predVal>2.240229131084101</predVal>",
         "2.2402291310841012"},
    };
    return cases;
}

class OraPredict : public OraTest {
protected:
    void SetUp() override {
        OraTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null entry point.
        ASSERT_NE(nullptr, library().applyRegModel) << "orapredict does not load: " << dlerror();
    }
    // A statement of one apply call per row with one model (text rows).
    static std::vector<OCICallRecord> applyRows(OCITestSession& session, OCILobLocator* model,
                                                const std::vector<std::string>& rows) {
        // The rows go in as character data. The CLOB form of the entry point has a test loop of
        // its own below.
        return applyRowsWith(library().applyRegModelAppAsChar, session, model, rows);
    }
};

TEST_F(OraPredict, ThreeRowsOfOneStatementReadTheModelOnceWithEitherImportAndRowForm) {
    const std::string fromClob = importClob(library().impRegModel, fileText(kIris));
    const std::string fromFile = importFile(library().impRegFileE, kIris);
    ASSERT_FALSE(fromClob.empty());
    ASSERT_FALSE(fromFile.empty());
    // Two imports times two row forms make four statements. Each has a session of its own, so no
    // engine is carried from one to the next.
    for (const std::string* stored : {&fromClob, &fromFile}) {
        for (bool clobRows : {false, true}) {
            OCITestSession session;
            freeAtLogoff(session);
            OCILobLocator* model = session.makeBlob(*stored);
            std::vector<OCILobLocator*> rowClobs;
            // The row locators are made before the statement starts, so the calls inside it only
            // use them.
            for (const IrisCase& c : irisCases()) rowClobs.push_back(session.makeClob(c.row));
            // The call counter runs on through the four rounds, so the start value is kept and a
            // difference is checked below.
            const long compares = ociCallCount(OCIFunction::lobIsEqual);
            const auto records = session.runStatement(3, [&](OCIExtProcContext* c, int i) {
                // Text rows and CLOB rows use different entry points but must give the same
                // literals below.
                if (!clobRows) return applyText(c, model, irisCases()[i].row.c_str());
                OCIInd indicator = -5;
                int length = -5;
                char* text = library().applyRegModel(c, model, 0, rowClobs[i], 0, &indicator,
                                                     &length);
                return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
            });
            ASSERT_EQ(3u, records.size());
            for (size_t i = 0; i < records.size(); ++i) {
                const OCICallRecord& r = records[i];
                EXPECT_EQ("", r.fault) << i;
                EXPECT_TRUE(r.raised.empty()) << i << ": " << r.raised.front().text;
                EXPECT_EQ(0, r.indicator) << i;
                EXPECT_EQ(irisCases()[i].result, r.text) << i;
                EXPECT_EQ(irisCases()[i].value, numberOf(library().getPredValue, session, r.text));
                // A regression model writes no region and no quantiles, and a getter whose element
                // is absent gives NULL rather than 0.
                EXPECT_EQ("NULL", numberOf(library().getRBFRegionID, session, r.text));
                EXPECT_EQ("NULL", numberOf(library().getUpperQuant, session, r.text));
                EXPECT_EQ("NULL", numberOf(library().getLowerQuant, session, r.text));
            }
            // Three rows but one read of the model: the engine opened by the first call serves the
            // other two.
            EXPECT_EQ(1, ociLobReads(model));
            // The first call has no earlier locator to compare with, so three rows make two
            // compares.
            EXPECT_EQ(2, ociCallCount(OCIFunction::lobIsEqual) - compares);
            ASSERT_NE(nullptr, sessionObject(session));
            EXPECT_EQ(3, sessionObject(session)->callCount);
            EXPECT_EQ("", session.end());
        }
    }
}

// The RBF and neural engines of the library: a model imported from its PMML
// (CLOB and file) and from its old result file scores three rows of one
// statement alike, with the region of the RBF model.
TEST_F(OraPredict, RbfAndNeuralModelsScoreAlikeFromEveryImport) {
    const std::string data = ZEL_TEST_DATA_DIR "/engines/predict/";
    // The four lists run in parallel: index i is one row, its result text, the number read from it
    // and its region.
    struct Case {
        const char* pmml;
        const char* old;
        std::vector<std::string> rows;
        std::vector<const char*> results;
        std::vector<const char*> values;
        std::vector<const char*> regions;
    } cases[] = {
        {"rbf_twin.pmml", "rbf_twin_v61.res",
         {column("x", "0.25") + column("c", "red") + column("d", "1"),
          column("x", "60.25") + column("c", "blue") + column("d", "3"),
          column("x", "75.25") + column("c", "green") + column("d", "3")},
         {"<predVal>7.625</predVal><RegionID>3</RegionID>",
          "<predVal>4.286948284133634</predVal><RegionID>4</RegionID>",
          "<predVal>3.258822909629165</predVal><RegionID>4</RegionID>"},
         {"7.625", "4.2869482841336337", "3.2588229096291652"},
         {"3", "4", "4"}},
        {"neural_prediction_colours.pmml", "neural_prediction_colours.res",
         {column("x1", "0") + column("x2", "0") + column("colour", "red"),
          column("x1", "10") + column("x2", "4") + column("colour", "red"),
          column("x1", "5") + column("x2", "2") + column("colour", "green")},
         {"<predVal>23.75821254448821</predVal>", "<predVal>23.34857365195872</predVal>",
          "<predVal>6.117654947682443</predVal>"},
         {"23.75821254448821", "23.34857365195872", "6.1176549476824427"},
         {"NULL", "NULL", "NULL"}},
    };
    for (const Case& c : cases) {
        // The same model by three ways in. Each is held against the fixed literals, so the three
        // also agree with one another.
        const std::string imports[] = {importClob(library().impRegModel, fileText(data + c.pmml)),
                                       importFile(library().impRegFileE, data + c.pmml),
                                       importFile(library().impRegFileE, data + c.old)};
        for (const std::string& stored : imports) {
            ASSERT_FALSE(stored.empty()) << c.pmml;
            OCITestSession session;
            freeAtLogoff(session);
            OCILobLocator* model = session.makeBlob(stored);
            const auto records = applyRows(session, model, c.rows);
            // Exactly three rows belong to each case, so a new case needs three entries in each of
            // its lists.
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_TRUE(records[i].raised.empty()) << c.pmml << " " << i << ": "
                                                       << records[i].raised.front().text;
                EXPECT_EQ(c.results[i], records[i].text) << c.pmml << " " << i;
                EXPECT_EQ(c.values[i], numberOf(library().getPredValue, session, records[i].text));
                // The RBF rows fall into regions 3, 4 and 4. The neural results carry no RegionID,
                // so the getter gives NULL there.
                EXPECT_EQ(c.regions[i], numberOf(library().getRBFRegionID, session, records[i].text));
                EXPECT_EQ("NULL", numberOf(library().getUpperQuant, session, records[i].text));
                EXPECT_EQ("NULL", numberOf(library().getLowerQuant, session, records[i].text));
            }
            EXPECT_EQ(1, ociLobReads(model));
            EXPECT_EQ(3, sessionObject(session)->callCount);
            EXPECT_EQ("", session.end());
        }
    }
}

// What the RBF engine writes for a person watching (the model's regions at
// open, a row without a value) goes to the trace at level 2, never to the
// agent's standard streams; the thread's own sink is back after each call.
TEST_F(OraPredict, EngineNotesGoToTheTraceNotTheStandardStreams) {
    const std::string stored = importClob(
        library().impRegModel, fileText(ZEL_TEST_DATA_DIR "/engines/predict/rbf_twin.pmml"));
    ASSERT_FALSE(stored.empty());
    const std::string trace = (dir / "trace.log").string();
    // Both variables are set before the session makes its first call, and the last argument
    // replaces a value that is already there.
    setenv("ZEL_MX_TRACE", trace.c_str(), 1);
    setenv("ZEL_MX_TRACELEVEL", "2", 1);
    // Takes this thread's diagnostics from here on, so a note that the library let through to the
    // thread's own sink would appear in it.
    ZELDiagnosticCapture capture;
    OCITestSession session;
    freeAtLogoff(session);
    OCILobLocator* model = session.makeBlob(stored);
    // The first row has the model's columns. The second has only a column the model does not use,
    // which brings about the note on an invalid record.
    const auto records = applyRows(session, model, {column("x", "1") + column("c", "red") + column("d", "1"),
                                                    column("other", "1")});
    EXPECT_EQ("<predVal>7.625</predVal><RegionID>3</RegionID>", records[0].text);
    EXPECT_EQ(-1, records[1].indicator);   // too few values: no prediction
    EXPECT_TRUE(records[1].raised.empty());
    EXPECT_EQ("", capture.text());
    // The empty text above could also mean that the capture was no longer in place. Writing to it
    // now shows that the calls gave the thread its own sink back.
    zelDiagnostic("mine");
    EXPECT_EQ("mine", capture.text());
    EXPECT_EQ("", session.end());
    // The file is read after the session has ended. The first text comes from the open and the
    // second from the row without a value.
    const std::string written = fileText(trace);
    EXPECT_NE(std::string::npos, written.find("Number of nodes with name 'Region' = ")) << written;
    EXPECT_NE(std::string::npos, written.find("Fetch - record is invalid")) << written;
}

// An RBF model whose regions form no tree: the open fails (the engine's
// message as ORA-20001), and a later row finds no engine.
TEST_F(OraPredict, AFailedRbfOpenIsFollowedBy20007) {
    const std::string stored = importClob(
        library().impRegModel, fileText(ZEL_TEST_DATA_DIR "/engines/predict/rbf_odd_regions.pmml"));
    // The import accepts this document. The fault shows up only when the engine is opened by the
    // first apply call.
    ASSERT_FALSE(stored.empty());
    OCITestSession session;
    freeAtLogoff(session);
    OCILobLocator* model = session.makeBlob(stored);
    // Both calls use the same row, so the two different errors come from the state of the session
    // and not from the data.
    const std::string row = column("x", "1") + column("c", "red");
    const auto records = applyRows(session, model, {row, row});
    const char* expected[] = {"ORA-20001: ", "ORA-20007: "};
    for (int i : {0, 1}) {
        ASSERT_EQ(1u, records[i].raised.size()) << i;
        EXPECT_EQ(0u, records[i].raised[0].text.rfind(expected[i], 0)) << records[i].raised[0].text;
        EXPECT_EQ(-1, records[i].indicator);
    }
    // A failed open leaves the slot empty, and this is the state the second row met.
    EXPECT_EQ(nullptr, sessionObject(session)->rbfHandle);
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredict, AnotherLocatorOfTheSameBytesScoresAndAnotherModelIsRefused) {
    const std::string iris = importClob(library().impRegModel, fileText(kIris));
    const std::string linear = importClob(library().impRegModel, fileText(kLinear));
    ASSERT_FALSE(iris.empty());
    ASSERT_FALSE(linear.empty());
    OCITestSession session;
    freeAtLogoff(session);
    // Three different locators, the first two over equal bytes. This sets the locator apart from
    // the content it stands for.
    OCILobLocator* models[] = {session.makeBlob(iris), session.makeBlob(iris),
                               session.makeBlob(linear)};
    const std::string row = irisCases()[0].row;
    const auto records = session.runStatement(3, [&](OCIExtProcContext* c, int i) {
        return applyText(c, models[i], row.c_str());
    });
    // The second locator is not the first, but its bytes are the same, so the row is scored as if
    // the model had not changed.
    EXPECT_EQ(irisCases()[0].result, records[1].text);
    EXPECT_TRUE(records[1].raised.empty());
    EXPECT_EQ(1, ociLobReads(models[1]));   // the header and model block only
    // A different model in the middle of a statement is an error of that row: it is not opened in
    // place of the first one.
    ASSERT_EQ(1u, records[2].raised.size());
    EXPECT_EQ(0u, records[2].raised[0].text.rfind("ORA-20018: ", 0)) << records[2].raised[0].text;
    EXPECT_EQ(-1, records[2].indicator);
    EXPECT_TRUE(records[2].returnedNull);
    EXPECT_EQ("", records[2].fault);
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredict, ANullModelOrRowRaisesAndCountsNothingAndTheNextCallIsTheFirst) {
    const std::string iris = importClob(library().impRegModel, fileText(kIris));
    OCITestSession session;
    freeAtLogoff(session);
    OCILobLocator* model = session.makeBlob(iris);
    const std::string row = irisCases()[1].row;
    // Holds the session object as it was when calls 0 and 1 began. The second entry shows that the
    // null row of call 0 created none.
    const void* before[2] = {};
    const auto records = session.runStatement(3, [&](OCIExtProcContext* c, int i) {
        if (i < 2) before[i] = sessionObject(session);
        // Call 0 passes a null row and call 1 passes -1 as a null mark beside good arguments. Call
        // 2 is the first complete one.
        if (i == 0) return applyText(c, model, nullptr);
        if (i == 1) return applyText(c, model, row.c_str(), -1);
        return applyText(c, model, row.c_str());
    });
    for (int i : {0, 1}) {
        EXPECT_TRUE(records[i].raised.empty()) << i;
        EXPECT_EQ(-1, records[i].indicator) << i;
        EXPECT_EQ(nullptr, before[i]) << i;   // no call got as far as the first-call check
    }
    EXPECT_EQ(irisCases()[1].result, records[2].text);
    // Three calls were made, but only the last one counts, so null arguments leave no trace in the
    // session.
    EXPECT_EQ(1, sessionObject(session)->callCount);
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredict, EveryDamagedStoredModelIsRefusedWith20016) {
    const std::string iris = importClob(library().impRegModel, fileText(kIris));
    // Makes sure that the fixed offsets used for the cases below lie inside the object.
    ASSERT_GT(iris.size(), 60u);
    // Bytes 12 and 13 hold the header length, high byte first: 0x00 and 0x40 would give 64. The
    // casts keep a byte above 0x7F from turning negative.
    const size_t h = (static_cast<unsigned char>(iris[12]) << 8) | static_cast<unsigned char>(iris[13]);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"ten bytes", iris.substr(0, 10)},
        {"wrong magic", "ZEX" + iris.substr(3)},
        {"header length past the object", iris.substr(0, 12) + "\x7f\xff" + iris.substr(14)},
        {"compressed", iris.substr(0, h + 16) + std::string("\0\1", 2) + iris.substr(h + 18)},
    };
    // Each proper prefix, from one byte to all but the last. The full length is left out because
    // that model is good.
    for (size_t n = 1; n < iris.size(); ++n) cases.push_back({"prefix " + std::to_string(n), iris.substr(0, n)});
    OCITestSession session;
    freeAtLogoff(session);
    for (const auto& [what, bytes] : cases) {
        // An object of exactly these bytes: the sanitizers see any read past it.
        OCILobLocator* model = session.makeBlob(bytes);
        // Each object gets a statement of its own, so it is met by a first call. Later rows of a
        // statement whose model was refused can report 20007 instead, as the tree test shows.
        const OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
            return applyText(c, model, irisCases()[0].row.c_str());
        });
        ASSERT_EQ(1u, r.raised.size()) << what;
        EXPECT_EQ(0u, r.raised[0].text.rfind("ORA-20016: ", 0)) << what << ": " << r.raised[0].text;
        EXPECT_EQ(-1, r.indicator) << what;
    }
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredict, ATreeModelIsRefusedAtTheFirstCallAndFindsNoEngineLater) {
    // The tree is imported with the classification entry point, so the stored model itself is good
    // and only its family is wrong.
    const std::string tree =
        importClob(library().impClasModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml"));
    ASSERT_FALSE(tree.empty());
    OCITestSession session;
    freeAtLogoff(session);
    OCILobLocator* model = session.makeBlob(tree);
    expectWrongFamilyThenNoEngine(applyRows(session, model, {irisCases()[0].row, irisCases()[0].row}),
                                  "ORA-20005: ");
    // Both failing rows are counted, unlike calls with null arguments, which leave the count
    // alone.
    EXPECT_EQ(2, sessionObject(session)->callCount);
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredict, ARowWithoutAnyValueGivesNullAndNoError) {
    const std::string iris = importClob(library().impRegModel, fileText(kIris));
    OCITestSession session;
    freeAtLogoff(session);
    OCILobLocator* model = session.makeBlob(iris);
    // The first row has none of the model's columns. It gives NULL but keeps the engine open, so
    // the good row after it is still scored.
    const auto records = applyRows(session, model, {column("other", "1"), irisCases()[2].row});
    EXPECT_TRUE(records[0].raised.empty()) << records[0].raised.front().text;
    EXPECT_EQ(-1, records[0].indicator);
    // The row without a prediction counts as a call like the scored one.
    EXPECT_EQ(2, sessionObject(session)->callCount);
    EXPECT_EQ(irisCases()[2].result, records[1].text);
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredict, GettersTakeTheirElementApart) {
    struct Case {
        const char* getter;
        const char* result;
        const char* value;
    } cases[] = {
        {"getClusterID", "<ClusID1>x</ClusID1>", "0"},
        {"getClusterID", "<ClusID1>99999999999</ClusID1>", "2147483647"},
        {"getClusScore", "<Score1>x</Score1>", "NULL"},
        {"getConfidence", "<ClassID>A</ClassID><Confidence>0.5</Confidence>", "0.5"},
        {"getConfidence", "<ClassId>A</ClassId><Confidence>0.5</Confidence>", "0.5"},
        {"getPredValue", "<predVal>11.5</predVal>", "11.5"},
        {"getPredValue", "<predVal/>", "NULL"},
        {"getRBFRegionID", "<predVal>1</predVal><RegionID>12</RegionID>", "12"},
        {"getUpperQuant", "<predVal>1</predVal>", "NULL"},
    };
    OCITestSession session;
    // The integer getter for the cluster gives 0 for "x" and holds 99999999999 at 2147483647,
    // while the real getters give NULL when there is no number to read.
    for (const Case& c : cases) {
        // Looked up by name, so a getter that the library does not export fails here with its name
        // instead of being called through null.
        auto getter = symbol<ZELOraNumberGetterProc>(library().handle, c.getter);
        ASSERT_NE(nullptr, getter) << c.getter;
        EXPECT_EQ(c.value, numberOf(getter, session, c.result)) << c.getter << " " << c.result;
        // A result marked null with -1 gives NULL, even though the text passed beside it is
        // readable.
        EXPECT_EQ("NULL", numberOf(getter, session, c.result, -1)) << c.getter;
    }
    struct TextCase {
        const char* result;
        const char* value;   // null: NULL
    } texts[] = {
        {"<ClassID>A</ClassID>", nullptr},
        {"<ClassId>A</ClassId>", "A"},
        {"<ClassId></ClassId>", nullptr},
    };
    // getPredClass finds ClassId but not ClassID, so the case of the letters matters here. An
    // empty element gives NULL and not an empty text.
    for (const TextCase& t : texts) {
        const std::string result = t.result;
        OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
            OCIInd indicator = -5;
            int length = -5;
            char* text = library().getPredClass(c, result.c_str(), static_cast<int>(result.size()),
                                                0, &indicator, &length);
            return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
        });
        EXPECT_EQ("", r.fault) << t.result;
        EXPECT_EQ(t.value == nullptr ? -1 : 0, r.indicator) << t.result;
        // For a NULL the indicator is the whole answer, so the text is compared only where a class
        // is expected.
        if (t.value != nullptr) {
            EXPECT_EQ(t.value, r.text);
        }
    }
    // This entry point takes nothing but the context and must return 7. The lambda wraps its plain
    // number as a procedure result.
    OCICallRecord seven = session.runOneCall([&](OCIExtProcContext* c, int) {
        return OCIProcedureResult{OCIProcedureResult::Kind::number, library().apply(c), 0, 0};
    });
    EXPECT_EQ(7.0, seven.number);
    EXPECT_EQ("", seven.fault);
}

TEST_F(OraPredict, InjectedOciFailuresAreRaised) {
    const std::string iris = importClob(library().impRegModel, fileText(kIris));
    struct Case {
        const char* what;
        OCIFunction function;
        int call;          // the statement's call that meets the failure
        bool scores;       // the call still returns its result
        const char* raised;   // null: the injected OCI text
    } cases[] = {
        // A failed locator compare counts as a difference: the bytes decide.
        {"locator compare", OCIFunction::lobIsEqual, 1, true, nullptr},
        {"result memory", OCIFunction::ociepacm, 0, false, "ORA-20022: "},
        {"model read", OCIFunction::lobRead, 0, false, nullptr},
    };
    // The compare fails at call 1 because the first call has nothing to compare. Result memory and
    // the model read are both needed by call 0 already.
    for (const Case& c : cases) {
        OCITestSession session;
        freeAtLogoff(session);
        OCILobLocator* model = session.makeBlob(iris);
        const std::string row = irisCases()[0].row;
        const auto records = session.runStatement(2, [&](OCIExtProcContext* ctx, int i) {
            // The fault is set just before the chosen call and cleared right after it, so the
            // other call of the statement runs normally.
            if (i == c.call) ociInjectStatus(c.function, 1, OCI_ERROR);
            OCIProcedureResult r = applyText(ctx, model, row.c_str());
            ociClearFaults();
            return r;
        });
        const OCICallRecord& r = records[c.call];
        // One error is raised in each case, even where the row is still scored: a failed compare
        // is reported, but the result is returned with it.
        ASSERT_EQ(1u, r.raised.size()) << c.what;
        if (c.raised != nullptr) {
            EXPECT_EQ(0u, r.raised[0].text.rfind(c.raised, 0)) << c.what << ": " << r.raised[0].text;
        } else {
            EXPECT_EQ(ociInjectedErrorText(c.function), r.raised[0].text) << c.what;
        }
        // When the call cannot score, the error comes with an empty text and the indicator -1,
        // never with a partial result.
        EXPECT_EQ(c.scores ? irisCases()[0].result : "", r.text) << c.what;
        EXPECT_EQ(c.scores ? 0 : -1, r.indicator) << c.what;
        EXPECT_EQ("", r.fault) << c.what;
        EXPECT_EQ("", session.end()) << c.what;
    }
}

TEST_F(OraPredict, AnOldRegressionResultScoresAsItsPmmlTwinAndAnOldTreeResultIsRefused) {
    const std::string converted =
        importFile(library().impRegFileE, ZEL_TEST_DATA_DIR "/engines/predict/old_polynomial.sta");
    const std::string twin =
        importFile(library().impRegFileE, ZEL_TEST_DATA_DIR "/engines/predict/old_polynomial_twin.pmml");
    ASSERT_FALSE(converted.empty());
    ASSERT_FALSE(twin.empty());
    std::vector<std::string> rows;
    // Four values of x times two colours make eight rows, with zero, a negative and a fractional
    // value among them.
    for (const char* x : {"0", "1", "-2.5", "10"}) {
        for (const char* c : {"red", "blue"}) rows.push_back(column("x", x) + column("c", c));
    }
    OCITestSession session;
    freeAtLogoff(session);
    // Two statements of one session with different models. The second one's first call starts
    // over, so its model is not refused as another model within a statement would be.
    const auto expected = applyRows(session, session.makeBlob(twin), rows);
    const auto got = applyRows(session, session.makeBlob(converted), rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(got[i].raised.empty()) << i;
        // Without this check, two empty results would pass the comparison below as equal.
        EXPECT_FALSE(got[i].text.empty()) << i;
        EXPECT_EQ(expected[i].text, got[i].text) << i;
    }
    EXPECT_EQ("", session.end());

    expectImportRefused(library().impRegFileE, ZEL_TEST_DATA_DIR "/tree/convert/classification.txt", "ORA-20005: ");
    // A refused import must clear away its temporary files too, not only a successful one.
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(OraPredict, MemoryFreeOfTheApplicationDataLibraryFreesTheSessionsEngine) {
    const std::string iris = importClob(library().impRegModel, fileText(kIris));
    OCITestSession session;
    OCILobLocator* model = session.makeBlob(iris);
    // freeAtLogoff is left until the end of the test, so the session object is still there for
    // memoryFree to find.
    applyRows(session, model, {irisCases()[0].row});
    ASSERT_NE(nullptr, sessionObject(session));
    // Each use is a call of its own, so the two frees can be told apart by their records.
    auto freeCall = [&] {
        return session.runOneCall([](OCIExtProcContext* c, int) {
            memoryFree(c);
            return OCIProcedureResult{};
        });
    };
    EXPECT_TRUE(freeCall().raised.empty());
    // The free removes the whole session object and not just the engine handle, so the second free
    // finds no application data and raises 20500.
    EXPECT_EQ(nullptr, sessionObject(session));
    const OCICallRecord again = freeCall();
    ASSERT_EQ(1u, again.raised.size());
    EXPECT_EQ(0u, again.raised[0].text.rfind("ORA-20500: ", 0));
    // A later statement starts anew.
    EXPECT_EQ(irisCases()[0].result, applyRows(session, model, {irisCases()[0].row})[0].text);
    freeAtLogoff(session);
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredict, EightSessionsOnEightThreadsGiveTheSingleThreadResults) {
    const std::string data = ZEL_TEST_DATA_DIR "/engines/predict/";
    const std::string models[] = {
        importClob(library().impRegModel, fileText(kIris)),
        importClob(library().impRegModel, fileText(kLinear)),
        importClob(library().impRegModel, fileText(data + "rbf_twin.pmml")),
        importClob(library().impRegModel, fileText(data + "neural_prediction_colours.pmml"))};
    std::vector<std::string> rows;
    // Each row carries the columns of all four models, so one set of rows serves every thread. For
    // i = 8, v is "5.8" (4 + 8 % 7, then 8 % 10), d is "3", x2 is "3" and colour is "green".
    for (int i = 0; i < 40; ++i) {
        const std::string v = std::to_string(4 + i % 7) + "." + std::to_string(i % 10);
        rows.push_back(irisRow(v.c_str(), "3.1", v.c_str(), i % 2 ? "Iris-setosa" : "Iris-virginica") +
                       column("x", v) + column("y", v) + column("c", i % 3 ? "red" : "blue") +
                       column("d", std::to_string(1 + i % 3)) + column("x1", v) +
                       column("x2", std::to_string(i % 5)) + column("colour", i % 2 ? "red" : "green"));
    }
    // Errors are collected as text beside the results, so a difference between threads shows in
    // the final comparison. Three statements of 40 rows and the text from end() make 121 entries.
    auto run = [&](int which, std::vector<std::string>& out) {
        OCITestSession session;
        freeAtLogoff(session);
        OCILobLocator* model = session.makeBlob(models[which]);
        for (int statement = 0; statement < 3; ++statement) {
            for (const OCICallRecord& r : applyRows(session, model, rows)) {
                out.push_back(r.raised.empty() ? r.text : r.raised[0].text);
            }
        }
        out.push_back(session.end());
    };
    std::vector<std::string> single[4];
    // The reference runs finish on this thread before another one starts. The check for predVal
    // keeps four sets of equal errors from passing as agreement.
    for (int m = 0; m < 4; ++m) {
        ASSERT_FALSE(models[m].empty()) << m;
        run(m, single[m]);
        EXPECT_NE(std::string::npos, single[m].front().find("<predVal>")) << m << ": " << single[m].front();
    }
    // Each thread fills only its own element, and the elements are read after the joins, so the
    // vectors need no lock.
    std::vector<std::string> results[8];
    std::vector<std::thread> threads;
    // Threads t and t + 4 score the same model at the same time, each in its own session. t is
    // captured by value because the loop goes on changing it.
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { run(t % 4, results[t]); });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(single[t % 4], results[t]) << t;
}

// Old results that convert into documents the engines do not open are
// refused on import with the message that names the file and its line, and
// leave no file behind.
TEST_F(OraPredict, OldResultsWhoseModelsWouldNotOpenAreRefused) {
    using namespace oldresultfaults;
    // One path for all faults: each round writes the faulty file there anew.
    const std::string path = (dir / "faulty.res").string();
    for (const Fault& f : faults()) {
        // The list also holds faults of results that are not predictions, and these do not belong
        // to this import function.
        if (!isPrediction(f)) continue;
        ASSERT_TRUE(writeFault(f, path)) << f.name;
        // The expected message number and line come from the fault itself, so a new prediction
        // fault in the list is tested without a change here.
        orapredicttest::expectOldResultRefused(library().impRegFileE, path, f.number, lineInMessage(f), f.name);
        // Checked within the loop, so a file left behind is reported with the fault that caused
        // it.
        EXPECT_TRUE(tempFiles().empty()) << f.name;
    }
}

}  // namespace zel_orapredict_apply_test
