// The Kohonen clustering engine: the test model's PMML opened and scored,
// the failures of open, a model without normalisation, the import of old
// result files, injected failures, and eight threads.
#include "engines/cluster/kohonen/zel_kohonen_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engines/cluster/kohonen/zel_kohonen_hooks.h"
#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "tests/engines/cluster/zel_kohonen_test_model.h"
#include "tests/engines/zel_engine_fault.h"
#include "stored/zel_result_string.h"

namespace zel_kohonen_engine_test {

using kohonentest::Expected;
using kohonentest::Row;
using kohonentest::TestModel;
using kohonentest::TestModelOptions;
using neuraltest::withStream;
using zeltest::MessageScope;

// Ends in a slash, so the tests append bare file names to it.
const std::string kDataDir = std::string(ZEL_TEST_DATA_DIR) + "/engines/cluster/";

// Ties one engine handle to a scope: the constructor opens the model and the destructor frees it.
// Pass it by reference, as expectSameRecords does, because a copy would free the same handle a
// second time.
struct Opened {
    ZELNeuralClusteringHandle* handle = nullptr;
    short status = 0;
    // The constructor keeps the status instead of asserting it, so each test must check status
    // itself before it fetches. firstRow is passed through to the open; null means that no row is
    // given.
    explicit Opened(const std::string& pmml, const char* firstRow = nullptr) {
        status = zelNeuralClusteringModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, firstRow,
                                              nullptr, &handle);
    }
    // After an open that stored no handle this frees null, which also has to answer 1.
    ~Opened() { EXPECT_EQ(1, zelNeuralClusteringModelFree(handle)); }
    // A wrong status is only a nonfatal failure here, and the returned pointer is still null when
    // the fetch stored no record. Callers therefore check the pointer before they read through it.
    ZELModelAssignedCluster* fetch(const Row& row, short expectedStatus) {
        ZELModelAssignedCluster* record = nullptr;
        const std::string text = kohonentest::rowString(row);
        EXPECT_EQ(expectedStatus, zelNeuralClusteringModelFetch(handle, text.c_str(), &record)) << text;
        return record;
    }
};

// Rows at every unit, between units, with a missing and an unknown value.
struct ScoredRow {
    Row row;
    short status;   // 1: the row lacks a column
};
// With normalisation the cells are x1 / 10 and x2 / 4. Row 3, for example, becomes 0.5, 0.5 and
// red, which scores 0.28125 at unit 0 and 0.453125 at unit 3, so 0 wins and 3 is second. Other
// tests pick rows by index (0, 1, 2, 3 and 7), so add new rows at the end.
const ScoredRow kRows[] = {
    {{"1.25", "0.5", "red"}, 0},     // unit 0 exactly
    {{"8.75", "1", "green"}, 0},     // unit 1 exactly
    {{"2.5", "3", "blue"}, 0},       // unit 2 exactly
    {{"5", "2", "red"}, 0},
    {{"0", "4", "blue"}, 0},
    {{"10", "0", "green"}, 0},
    {{"7.5", "3.5", "purple"}, 0},   // unknown colour: no colour cell set
    {{"7.5", "3.5", nullptr}, 1},    // missing colour
    {{nullptr, "1", "green"}, 1},    // missing x1: 0.5
};

// Both handles give every row of kRows the same record, byte for byte.
void expectSameRecords(Opened& one, Opened& other) {
    // Both records of a pair are in use at once, so the two handles must not be the same. The
    // ASSERTs leave only this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // The memcmp covers the whole struct, unset fields and padding included.
    for (const ScoredRow& r : kRows) {
        const ZELModelAssignedCluster* a = one.fetch(r.row, r.status);
        const ZELModelAssignedCluster* b = other.fetch(r.row, r.status);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof *a)) << kohonentest::rowString(r.row);
    }
}

// Compares with a small tolerance because the expected values come from a separate calculation,
// whose roundings may differ in the last digits. The null check ends only this helper, and the
// calling test goes on.
void expectRecord(const ZELModelAssignedCluster* record, const Expected& e, const std::string& what) {
    ASSERT_NE(nullptr, record) << what;
    EXPECT_EQ(e.winner, record->clusterId1) << what;
    EXPECT_EQ(e.second, record->clusterId2) << what;
    EXPECT_NEAR(e.winnerScore, record->score1, 1e-12) << what;
    EXPECT_NEAR(e.secondScore, record->score2, 1e-12) << what;
    EXPECT_NEAR(e.confidence, record->confidence, 1e-12) << what;
    // The five flags are summed, so a single flag left at 0 gives 4 and fails the check.
    EXPECT_EQ(5, record->clusterId1Set + record->score1Set + record->clusterId2Set + record->score2Set +
                     record->confidenceSet)
        << what;
}

TEST(KohonenEngine, ScoresTheModelsRowsAsTheMapSemanticsSay) {
    MessageScope messages;
    // Scores the checked-in document, while the expectations come from the weights in the test
    // model header. The two agree only as long as the file is what the builder writes, which
    // CheckedInFilesAreWhatTheBuilderWrites verifies.
    Opened opened(zeltest::readFile(kDataDir + "kohonen_colours.pmml"));
    ASSERT_EQ(0, opened.status) << messages.number();
    std::vector<int> winners;
    for (const ScoredRow& r : kRows) {
        const ZELModelAssignedCluster* record = opened.fetch(r.row, r.status);
        expectRecord(record, kohonentest::expectedCluster(r.row), kohonentest::rowString(r.row));
        // The null check is needed again because the ASSERT inside expectRecord does not end this
        // test.
        if (record != nullptr) winners.push_back(record->clusterId1);
    }
    // Every unit has to win at least once, or a map that never picks one of them could pass. Unit
    // 3 depends on the two rows with 7.5 and 3.5: their cells 0.75, 0.875, 0, 0, 0 differ from its
    // weights only in the red cell, by 0.5, which gives 0.25.
    for (int unit = 0; unit < 4; ++unit)
        EXPECT_NE(winners.end(), std::find(winners.begin(), winners.end(), unit)) << unit;

    // The record of a row at unit 0: exact scores, the second unit 3 at
    // (0.625^2 + 0.75^2 + 0.5^2), and its result string.
    const ZELModelAssignedCluster* record = opened.fetch(kRows[0].row, 0);
    ASSERT_NE(nullptr, record);
    // Plain equality works here because the cells and weights are multiples of 1/8, whose squares
    // and sums a double holds exactly.
    EXPECT_EQ(0.0, record->score1);
    EXPECT_EQ(1.203125, record->score2);
    // The caller owns the serialized text and releases it as an array.
    std::unique_ptr<char[]> text(zelModelAssignedClusterSerialize(record));
    EXPECT_STREQ("<ClusID1>0</ClusID1><Score1>0</Score1><ClusID2>3</ClusID2><Score2>1.203125</Score2>"
                 "<Conf>0.7452677108793573</Conf>",
                 text.get());
}

// A row that cannot be set is not scored: the record and the out-argument
// stay as they were (the feeder refuses an empty row always, text after the
// row on the statement's first row).
TEST(KohonenEngine, ARowThatCannotBeSetLeavesThePreviousRecord) {
    MessageScope messages;
    TestModel model;
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status) << messages.number();
    // The address of a local object serves as a recognisable non-null pointer. It is only
    // compared, never read through, and shows that a refused fetch writes nothing to the
    // out-argument, not even null.
    ZELModelAssignedCluster* untouched = reinterpret_cast<ZELModelAssignedCluster*>(&messages);
    ZELModelAssignedCluster* out = untouched;
    // This has to be the first fetch on the handle. Text after the row is refused only on the
    // first row, so moving the check below the good fetch would change its result.
    const std::string trailing = kohonentest::rowString(kRows[2].row) + " junk";
    EXPECT_EQ(-2, zelNeuralClusteringModelFetch(opened.handle, trailing.c_str(), &out));
    EXPECT_EQ(untouched, out);
    EXPECT_EQ(2500, messages.number());

    ZELModelAssignedCluster* record = opened.fetch(kRows[1].row, 0);
    ASSERT_NE(nullptr, record);
    // A copy by value, so that the memcmp after each refused row compares against the old contents
    // and not against the record itself.
    const ZELModelAssignedCluster before = *record;
    // The cast gives both list elements the type const char*. With a bare nullptr the compiler
    // could not deduce the type of the list.
    for (const char* row : {"", static_cast<const char*>(nullptr)}) {
        // Without the restart, the 2500 of the earlier refusal could satisfy the nonzero check at
        // the end of the pass.
        messages.restart();
        out = record;
        EXPECT_EQ(-2, zelNeuralClusteringModelFetch(opened.handle, row, &out));
        EXPECT_EQ(record, out);
        EXPECT_EQ(0, std::memcmp(&before, record, sizeof before));
        EXPECT_NE(0, messages.number());
    }
}

TEST(KohonenEngine, TheFirstRowChangesNothingAndFreeOfNullIsHarmless) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = model.pmml();
    Opened plain(pmml);
    // The row text is a temporary that ends with this declaration, while the fetches come later.
    // The same row is also fetched in expectSameRecords, so having been given at open must not
    // alter its score.
    Opened withRow(pmml, kohonentest::rowString(kRows[2].row).c_str());
    ASSERT_EQ(0, plain.status);
    ASSERT_EQ(0, withRow.status);
    ASSERT_NO_FATAL_FAILURE(expectSameRecords(plain, withRow));
    // The destructor of Opened relies on this answer whenever an open has failed.
    EXPECT_EQ(1, zelNeuralClusteringModelFree(nullptr));
}

// Replaces the first occurrence only. If the text is not found, the test fails but goes on with
// the unchanged text, so a change in the document's format shows up here and not as a puzzling
// result of the open.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(KohonenEngine, FailedOpensReportFreeAndStoreNoHandle) {
    TestModel model;
    const std::string pmml = model.pmml();
    // Edits the agent's stream inside the PMML document, where the plain replaced() used for the
    // model element works on the document text itself.
    auto inStream = [&](const std::string& from, const std::string& to) {
        return withStream(pmml, [&](const std::string& s) { return replaced(s, from, to); });
    };
    // A message of 0 marks a document that has to open. The model already holds two objects,
    // Import and KMapNetwork, so 9 extra ones make eleven and are refused, while 8 make ten and
    // are accepted. The last case keeps the number of weights, 4 x 1 x 5 = 20 as in 5 x 2 x 2, so
    // only the input count disagrees with the five cells of the fields.
    struct Case {
        const char* what;
        std::string document;
        long message;
    } cases[] = {
        {"not PMML", "<PMML><broken", 2497},
        {"no ClusteringModel", replaced(replaced(pmml, "<ClusteringModel ", "<TreeModel "), "</ClusteringModel", "</TreeModel"), 4405},
        {"no KMapNetwork", inStream("1011 KMapNetwork", "1011 OtherMap"), 4002},
        {"no Import", inStream("1120 Import", "1120 Imp0rt"), 4002},
        {"eleven objects", neuraltest::withExtraObjects(pmml, 9), 4002},
        {"ten objects open", neuraltest::withExtraObjects(pmml, 8), 0},
        {"stream cut short", withStream(pmml, [](const std::string& s) { return s.substr(0, s.size() / 2); }), 4002},
        {"map of four inputs", inStream("KohonenMapNetwork 5 2 2", "KohonenMapNetwork 4 1 5"), 4405},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDiagnosticCapture diagnostics;
        // A non-null marker, so that a handle left alone can be told from one set to null.
        auto* untouched = reinterpret_cast<ZELNeuralClusteringHandle*>(&messages);
        ZELNeuralClusteringHandle* handle = untouched;
        const short status = zelNeuralClusteringModelOpen(c.document.data(), static_cast<long>(c.document.size()),
                                                          0, nullptr, nullptr, &handle);
        if (c.message == 0) {
            EXPECT_EQ(0, status) << c.what << " " << messages.number();
            EXPECT_NE(untouched, handle) << c.what;
            // The marker must never reach the free function, since it points at the message scope.
            if (handle != untouched) {
                EXPECT_EQ(1, zelNeuralClusteringModelFree(handle));
            }
            continue;
        }
        EXPECT_EQ(-2, status) << c.what;
        EXPECT_EQ(untouched, handle) << c.what;
        EXPECT_EQ(c.message, messages.number()) << c.what;
        // The third argument is empty because no input result file is set in this test. The next
        // test sets one and expects its name there.
        if (c.message == 4002) {
            EXPECT_EQ("", messages.arg(1)) << c.what;
            EXPECT_EQ("SegmentationAgent", messages.arg(2)) << c.what;
            EXPECT_EQ("", messages.arg(3)) << c.what;
        }
    }
}

// Message 4002 names the input result file of the clustering parameters.
TEST(KohonenEngine, AnUnrestorableStreamNamesTheInputResultFile) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = withStream(model.pmml(), [](const std::string& s) { return s.substr(0, s.size() / 2); });
    char name[] = "segments.res";
    // The parameter is shared static state and here points into a local array. It is put back
    // before the checks, and nothing in between may leave the function early, or later tests would
    // see a dangling pointer.
    char* earlier = ZELClusteringParameters::pcvInputResultFile.exchange(name);
    ZELNeuralClusteringHandle* handle = nullptr;
    EXPECT_EQ(-2, zelNeuralClusteringModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle));
    ZELClusteringParameters::pcvInputResultFile.store(earlier);
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(4002, messages.number());
    EXPECT_EQ("segments.res", messages.arg(3));
}

// The normalize-data setting travels with the model: a map trained on raw
// values scores raw values, without a normalize filter.
TEST(KohonenEngine, AModelWithoutNormalisationScoresRawValues) {
    MessageScope messages;
    // Normalisation off and two colours, which gives three cells: x1, x2 and one colour index.
    const TestModelOptions raw{0, false};
    TestModel model(raw);
    const std::string pmml = model.pmml();
    ASSERT_NE(std::string::npos, pmml.find("normalizeData 0")) << "the setting is in the stream";
    Opened opened(pmml);
    ASSERT_EQ(0, opened.status) << messages.number();
    EXPECT_EQ(0, opened.handle->agent->getNormalizeData());
    EXPECT_EQ(nullptr, opened.handle->agent->normalizeFilter);
    // Raw distances exceed the cell count of 3, so these rows take the other confidence formula.
    // The purple row has the cells 7, 3, 0.5: unit 3 scores 1 + 0.25 + 0.25 = 1.5 and unit 1
    // scores 8.25. As 8.25 is not below 3, the confidence is 1 - sqrt(1.5) / sqrt(3), about 0.293.
    const Row rows[] = {{"1", "1", "red"}, {"9", "1.5", "green"}, {"2.5", "3", "red"}, {"8", "3", "red"},
                        {"7", "3", "purple"}, {nullptr, "3", "green"}};
    for (const Row& r : rows) {
        const Expected expected = kohonentest::expectedCluster(r, raw);
        // Only the last row lacks x1 and so expects status 1. Its cell holds 0.5 even among raw
        // values.
        expectRecord(opened.fetch(r, r.x1 == nullptr ? 1 : 0), expected, kohonentest::rowString(r));
    }
}

// A stream whose agent record carries no setting (written before the agent
// registered it) opens with normalisation.
TEST(KohonenEngine, AStreamWithoutTheSettingScoresNormalised) {
    MessageScope messages;
    TestModel model;
    // The number after TVKObject goes down from 1 to 0 together with the removed line, so the two
    // still agree.
    const std::string pmml =
        withStream(model.pmml(), [](const std::string& s) { return replaced(s, "TVKObject 1\nD normalizeData 1\nend", "TVKObject 0\nend"); });
    Opened opened(pmml);
    ASSERT_EQ(0, opened.status) << messages.number();
    EXPECT_EQ(1, opened.handle->agent->getNormalizeData());
    EXPECT_NE(nullptr, opened.handle->agent->normalizeFilter);
    // This row tells the two modes apart: normalised it has the cells 0.5 and 0.5, whereas a raw 5
    // would lie more than 4 away from each x1 weight.
    expectRecord(opened.fetch(kRows[3].row, 0), kohonentest::expectedCluster(kRows[3].row), "normalised");
}

// A scratch directory, removed with what it holds.
struct ScratchDir {
    std::string path;
    // mkdtemp replaces the six X characters in the string's own buffer with the name it created.
    // On failure the path is emptied, and each test asserts that it is not empty before using it.
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zel_kohonen_XXXXXX";
        if (mkdtemp(path.data()) == nullptr) path.clear();
    }
    ~ScratchDir() {
        // The overload with an error code keeps the destructor from throwing when the removal
        // fails.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    // Counts direct entries only, hidden names included, so a leftover temporary file would raise
    // the number.
    long entries() const {
        long n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            (void)entry;
            ++n;
        }
        return n;
    }
};

// The checked-in old result file, converted, scores every row as the
// checked-in PMML does.
TEST(KohonenImport, TheOldFileConvertsToAModelThatScoresAlike) {
    MessageScope messages;
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string converted = dir.path + "/converted.pmml";
    ASSERT_EQ(0, zelNeuralClusteringImportResultFile((kDataDir + "kohonen_colours.res").c_str(), converted.c_str()))
        << messages.number();
    Opened direct(zeltest::readFile(kDataDir + "kohonen_colours.pmml"));
    // The records are compared bit for bit, not within a tolerance, so the conversion must not
    // round a weight in a way that changes a score.
    Opened imported(zeltest::readFile(converted));
    ASSERT_EQ(0, direct.status);
    ASSERT_EQ(0, imported.status) << messages.number();
    ASSERT_NO_FATAL_FAILURE(expectSameRecords(direct, imported));
}

TEST(KohonenImport, AnUnreadableOldFileGivesNoOutput) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string notAResult = dir.path + "/not_a_result.res";
    { std::ofstream(notAResult, std::ios::binary) << "nothing of a result\r\n"; }
    // A path that does not exist and a file without a result in it must end the same way: -2,
    // message 4405 and no output file. Each input gets a message scope of its own.
    for (const std::string& input : {dir.path + "/missing.res", notAResult}) {
        MessageScope messages;
        const std::string output = dir.path + "/out.pmml";
        EXPECT_EQ(-2, zelNeuralClusteringImportResultFile(input.c_str(), output.c_str())) << input;
        EXPECT_EQ(4405, messages.number()) << input;
        EXPECT_FALSE(std::filesystem::exists(output)) << input;
    }
}

// A failure after the document was written leaves the file that stood at the
// output path byte for byte, and nothing beside it.
TEST(KohonenImport, AFailingOutputLeavesTheEarlierFile) {
    MessageScope messages;
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string output = dir.path + "/model.pmml";
    { std::ofstream(output, std::ios::binary) << "earlier model\r\n"; }
    {
        InjectedFault fault("convert", EngineFault::exception);
        EXPECT_EQ(-3, zelNeuralClusteringImportResultFile((kDataDir + "kohonen_colours.res").c_str(), output.c_str()));
    }
    EXPECT_EQ(2530, messages.number());
    EXPECT_EQ("earlier model\r\n", zeltest::readFile(output));
    // Only the earlier model is left, so the failed import has removed whatever it wrote beside
    // it.
    EXPECT_EQ(1, dir.entries());
    messages.restart();
    const std::string unwritable = dir.path + "/no-such-directory/model.pmml";
    EXPECT_EQ(-2, zelNeuralClusteringImportResultFile((kDataDir + "kohonen_colours.res").c_str(), unwritable.c_str()));
    EXPECT_EQ(2023, messages.number());
    EXPECT_EQ(unwritable, messages.arg(1));
}

// Failures inside open and fetch leave this call's message, not the
// previous row's warning.
TEST(KohonenEngine, EachInjectedFailureReportsItsOwnMessage) {
    TestModel model;
    const std::string pmml = model.pmml();
    // Row 7 lacks the colour, so a normal fetch answers 1. The fetch cases use it to put a warning
    // in place before the fault strikes.
    const std::string warningRow = kohonentest::rowString(kRows[7].row);
    for (const EngineFaultCase& c : engineFaultCases(1003)) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.message));
        MessageScope messages;
        ZELNeuralClusteringHandle* handle = nullptr;
        short status = 0;
        if (std::string(c.where) == "open") {
            // The fault is alive only inside its own branch, so the free after the branches runs
            // without it. The same holds for the open and the first fetch in the other branch.
            InjectedFault fault(c.where, c.fault);
            status = zelNeuralClusteringModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr,
                                                  &handle);
            EXPECT_EQ(nullptr, handle);
        } else {
            ASSERT_EQ(0, zelNeuralClusteringModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                                      nullptr, &handle));
            ZELModelAssignedCluster* record = nullptr;
            ASSERT_EQ(1, zelNeuralClusteringModelFetch(handle, warningRow.c_str(), &record));
            InjectedFault fault(c.where, c.fault);
            status = zelNeuralClusteringModelFetch(handle, warningRow.c_str(), &record);
        }
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.message, messages.number());
        // The worst severity has to equal the returned status, so the warning's 1 from the earlier
        // fetch must not show through.
        EXPECT_EQ(c.status, messages.worst());
        EXPECT_EQ(1, zelNeuralClusteringModelFree(handle));
    }
}

TEST(KohonenEngine, EightThreadsGiveTheSingleThreadResults) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = model.pmml();
    // Holds copies of the records, because the handle that produced them is freed at the end of
    // the next block, before the threads start.
    std::vector<ZELModelAssignedCluster> expected;
    {
        Opened single(pmml);
        ASSERT_EQ(0, single.status);
        for (const ScoredRow& r : kRows) expected.push_back(*single.fetch(r.row, r.status));
    }
    std::vector<std::string> rows;
    for (const ScoredRow& r : kRows) rows.push_back(kohonentest::rowString(r.row));
    // One counter for each thread. Each thread writes only its own element, so no lock is needed,
    // and the counters are read after the joins.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. Everything else is shared
        // by reference and only read, apart from the thread's own counter, and each thread opens a
        // handle of its own.
        threads.emplace_back([&, t] {
            ZELNeuralClusteringHandle* handle = nullptr;
            if (zelNeuralClusteringModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr,
                                             &handle) != 0) {
                // Marks a failed open. Fetch failures can reach only 50 passes x 9 rows = 450, so
                // 1000 cannot be mistaken for them.
                failures[t] = 1000;
                return;
            }
            for (int pass = 0; pass < 50; ++pass) {
                for (size_t i = 0; i < rows.size(); ++i) {
                    ZELModelAssignedCluster* record = nullptr;
                    // Status 1 is accepted, since some rows lack a column. The status is tested
                    // first, so a refused fetch, which leaves the record null, never gets to the
                    // memcmp.
                    if (zelNeuralClusteringModelFetch(handle, rows[i].c_str(), &record) < 0 ||
                        std::memcmp(record, &expected[i], sizeof *record) != 0)
                        ++failures[t];
                }
            }
            (void)zelNeuralClusteringModelFree(handle);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, failures[t]) << t;
}

// The builder's two files, checked in for the clustering libraries' tests.
// Regenerate them with
//   ZEL_REGENERATE_KOHONEN_MODELS=1 build/bin/engines_cluster_tests --gtest_filter=KohonenTestModel.*
TEST(KohonenTestModel, CheckedInFilesAreWhatTheBuilderWrites) {
    MessageScope messages;
    const std::string pmmlPath = kDataDir + "kohonen_colours.pmml";
    const std::string oldPath = kDataDir + "kohonen_colours.res";
    TestModel model;
    // With the variable set, the checked-in files are overwritten first, so the comparison below
    // then shows only that two writes by the builder give the same bytes.
    if (std::getenv("ZEL_REGENERATE_KOHONEN_MODELS") != nullptr) {
        ASSERT_EQ(0, model.writePMMLFile(pmmlPath));
        ASSERT_EQ(0, model.writeOldResultFile(oldPath));
    }
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(0, model.writePMMLFile(dir.path + "/model.pmml"));
    ASSERT_EQ(0, model.writeOldResultFile(dir.path + "/model.res"));
    EXPECT_EQ(zeltest::readFile(pmmlPath), zeltest::readFile(dir.path + "/model.pmml"));
    EXPECT_EQ(zeltest::readFile(oldPath), zeltest::readFile(dir.path + "/model.res"));
    // The agent's lines of the old file end with CR LF.
    const std::string old = zeltest::readFile(oldPath);
    const size_t agentAt = old.find("TVKObject");
    ASSERT_NE(std::string::npos, agentAt);
    // The search starts at the T of the first TVKObject, so a line feed found is at least one
    // place further on and old[at - 1] is always inside the string.
    for (size_t at = old.find('\n', agentAt); at != std::string::npos; at = old.find('\n', at + 1))
        ASSERT_EQ('\r', old[at - 1]) << at;
}

}  // namespace zel_kohonen_engine_test
