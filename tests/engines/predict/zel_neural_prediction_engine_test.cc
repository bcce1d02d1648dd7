// The neural value-prediction engine and its agent: open, fetch and free over
// the test model's PMML, the failures of open, the old result file import,
// the denormalisation, findInterval, the checked-in test model files, eight
// threads, and the library's exports.
#include "engines/predict/zel_neural_prediction_engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/params/zel_prediction_parameters.h"
#include "kernel/results/zel_result_type.h"
#include "tests/engines/predict/zel_neural_prediction_test_model.h"
#include "tests/engines/neural/zel_neural_stream_edit.h"
#include "tests/engines/neural/zel_neural_test_rows.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/kernel/zel_comma_locale.h"
#include "stored/zel_result_string.h"

namespace zel_neural_prediction_engine_test {

using neuralpredicttest::expectedValue;
using neuralpredicttest::kMissing;
using neuralpredicttest::TestModel;
using neuralpredicttest::TestModelOptions;
using neuraltest::replaceAll;
using neuraltest::withStream;
using zeltest::MessageScope;
using zeltest::TempFile;

// Row strings: a NaN number or an empty colour leaves the column out.
using neuraltest::numberText;
using neuraltest::rowString;

// One scoring input with the status its fetch must return. The expected value isn't stored: the
// tests compute it with expectedValue from the same three inputs, so a new row only needs its
// status.
struct Row {
    double x1, x2;
    const char* colour;
    short status;   // the feeder's: 1 when a column is missing
};
// Three rows lack a column (a kMissing number or the empty colour) and expect status 1. The purple
// row has all its columns and expects 0, and so does the last row, with its 20 and -4. Status 1
// still means a scored row, since the tests check the value of every row.
const Row kRows[] = {
    {0, 0, "red", 0},      {10, 4, "red", 0},    {5, 2, "green", 0},   {10, 0, "blue", 0},
    {0, 4, "blue", 0},     {7, 1, "green", 0},   {kMissing, 3, "red", 1}, {2, kMissing, "blue", 1},
    {3, 3, "", 1},         {4, 1, "purple", 0},  {20, -4, "green", 0},
};

std::string readAll(const std::string& path) { return zeltest::readFile(path); }

// Owns one open handle for the length of a test. A failed open leaves handle null and its status
// in the member, so a test checks status before it fetches.
struct Opened {
    ZELNeuralPredictionHandle* handle = nullptr;
    short status = 0;
    // The text may be a temporary: most tests pass model.pmml() directly and go on fetching after
    // that string is gone.
    explicit Opened(const std::string& pmml) {
        status = zelNeuralPredictionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0,
                                              "<row/>", nullptr, &handle);
    }
    // Free also answers 1 for a null handle, so this check holds after a failed open too.
    ~Opened() { EXPECT_EQ(1, zelNeuralPredictionModelFree(handle)); }
    // The record returned is the handle's own result member, so callers don't delete it, and the
    // next fetch on the same handle writes to the same place. It stays null if the call stored
    // nothing, which expectRecord then reports.
    ZELModelPredictedValue* fetch(const std::string& text, short expectedStatus) {
        ZELModelPredictedValue* record = nullptr;
        EXPECT_EQ(expectedStatus, zelNeuralPredictionModelFetch(handle, text.c_str(), &record)) << text;
        return record;
    }
};

// The value, a result string of <predVal> only, and the untouched members.
void expectRecord(const ZELModelPredictedValue* record, double expected, const std::string& what) {
    // A failing ASSERT leaves only this helper; the calling test carries on with its next row.
    ASSERT_NE(nullptr, record) << what;
    EXPECT_EQ(1, record->predictedValueSet) << what;
    EXPECT_NEAR(expected, record->predictedValue, 1e-12) << what;
    EXPECT_EQ(0, record->lowerQuantileSet) << what;
    EXPECT_EQ(0, record->upperQuantileSet) << what;
    EXPECT_EQ(0, record->regionIdSet) << what;
    // The serialised text is a new array that the caller must release, hence the array form of
    // unique_ptr.
    std::unique_ptr<char[]> text(zelModelPredictedValueSerialize(record));
    ASSERT_NE(nullptr, text) << what;
    const std::string s = text.get();
    EXPECT_EQ(0u, s.find("<predVal>")) << s;
    // The first closing tag must also be the end of the text, so nothing may follow the value. For
    // "<predVal>12</predVal>" the size is 21, the closing tag has 10 characters, and it is found
    // at 11.
    EXPECT_EQ(s.size() - std::strlen("</predVal>"), s.find("</predVal>")) << s;
}

TEST(NeuralPredictionEngine, ScoresRowsAsTheNetworkSemanticsSay) {
    MessageScope messages;
    TestModel model;
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status) << messages.number();
    // Start values beyond any expected result, so the first row replaces both.
    double lowest = 1e300, highest = -1e300;
    for (const Row& r : kRows) {
        const std::string text = rowString(r.x1, r.x2, r.colour);
        ZELModelPredictedValue* record = opened.fetch(text, r.status);
        // The same address for every row shows that fetch hands out the handle's record and
        // doesn't allocate one per call.
        EXPECT_EQ(&opened.handle->result, record) << text;
        const double expected = expectedValue(r.x1, r.x2, r.colour);
        expectRecord(record, expected, text);
        // The range is taken from the expected values, not the fetched ones: the two checks after
        // the loop are about the choice of kRows. Anyone who changes the rows must keep results on
        // both sides of 10.
        lowest = std::min(lowest, expected);
        highest = std::max(highest, expected);
    }
    // The rows reach both branches of the mapping back (the middle is 10).
    EXPECT_LT(lowest, 10.0);
    EXPECT_GT(highest, 10.0);
}

TEST(NeuralPredictionEngine, ARowThatCannotBeReadLeavesTheRecordAndTheOutArgument) {
    MessageScope messages;
    TestModel model;
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status);
    (void)opened.fetch(rowString(5, 2, "green"), 0);
    // A copy, not a reference: a reference would compare the record with itself below.
    const ZELModelPredictedValue before = opened.handle->result;
    // The cast gives both list elements the type const char*; with a bare nullptr the list's type
    // could not be deduced.
    for (const char* bad : {"", static_cast<const char*>(nullptr)}) {
        // Any recognisable non-null address will do; it is compared and never dereferenced.
        // Starting from null would not show whether a failing fetch had stored a null.
        auto* marker = reinterpret_cast<ZELModelPredictedValue*>(&messages);
        ZELModelPredictedValue* record = marker;
        // Restarted in each pass, so that the 2503 of the empty text does not stand in for that of
        // the null text.
        messages.restart();
        EXPECT_EQ(-2, zelNeuralPredictionModelFetch(opened.handle, bad, &record));
        EXPECT_EQ(marker, record);
        EXPECT_EQ(2503, messages.number());
        EXPECT_EQ(before.predictedValue, opened.handle->result.predictedValue);
        EXPECT_EQ(before.predictedValueSet, opened.handle->result.predictedValueSet);
    }
    // The next row scores again.
    expectRecord(opened.fetch(rowString(0, 4, "blue"), 0), expectedValue(0, 4, "blue"), "after");
    ZELModelPredictedValue* record = nullptr;
    // A good row with a null handle is refused with the same -2, and the out argument keeps its
    // null.
    EXPECT_EQ(-2, zelNeuralPredictionModelFetch(nullptr, rowString(0, 4, "blue").c_str(), &record));
    EXPECT_EQ(nullptr, record);
    // The destructor of Opened relies on this answer after a failed open.
    EXPECT_EQ(1, zelNeuralPredictionModelFree(nullptr));
}

// Without normalisation there is no filter: the cells hold the raw values
// (the colour in one cell: red 0, green 1) and the network's output comes
// back unchanged.
TEST(NeuralPredictionEngine, WithoutNormalisationTheOutputIsReturnedAsIs) {
    MessageScope messages;
    // The 3 agrees with the three input cells worked out by hand below: x1, x2 and a single cell
    // for the two-valued colour.
    TestModel model(TestModelOptions{0, 3, true, false});
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status) << messages.number();
    EXPECT_EQ(nullptr, opened.handle->agent->normalizeFilter);
    const double cells[3] = {1, 2, 1};   // x1 = 1, x2 = 2, green
    // The forward pass done by hand: each of the two hidden units takes the logistic of its
    // weighted sum of the cells, and out adds these up with the output weights. No constant term
    // enters either sum.
    double out = 0;
    for (int j = 0; j < 2; ++j) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += neuralpredicttest::kHiddenWeights[j][k] * cells[k];
        out += neuralpredicttest::kOutputWeights[j] * neuralpredicttest::logistic(sum);
    }
    // The output unit applies the logistic once more. That number is the expected prediction
    // itself, with no mapping to the target's scale after it.
    expectRecord(opened.fetch(rowString(1, 2, "green"), 0), neuralpredicttest::logistic(out), "raw");
}

TEST(NeuralPredictionEngine, DenormalizeMapsTheTargetScaleBack) {
    std::unique_ptr<ZELField> target(zeltest::continuousField("amount", 3, 0, 30, {0, 0, 30}));
    ZELDSingleRecordFeeder feeder;
    ZELNeuralNormalizeFilter filter(&feeder);
    // No input fields are given, since denormalize is only asked about the target; success is 1
    // here, not 0.
    ASSERT_EQ(1, filter.setFields(nullptr, 1, target.get(), 1));
    // The cases describe two straight lines that meet at 0.5, which maps to 10, the mean of 0, 0
    // and 30. Below it 0.1 to 0.5 covers 0 to 10, so 0.3 gives 10 - 0.2 * 25 = 5. Above it 0.5 to
    // 0.9 covers 10 to 30, so 0.7 gives 10 + 0.2 * 50 = 20.
    const struct { double x, value; } cases[] = {
        {0.5, 10}, {0.9, 30}, {0.1, 0}, {0.7, 20}, {0.3, 5},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.value, filter.denormalize(c.x), 1e-12) << c.x;
}

TEST(ValuePredictionAgent, FindIntervalTakesTheFirstIntervalWhoseUpperLimitIsNotBelow) {
    ValuePredictionAgent agent(IString("ValuePredictionAgent"));
    // Three limits bound two intervals, so there is one value fewer than limits: 0 to 10 has value
    // 7, and 10 to 20 has value 8.
    for (double limit : {0.0, 10.0, 20.0}) agent.intervalLimits.addAsLast(limit);
    for (int32_t value : {7, 8}) agent.intervalValues.addAsLast(value);
    // A value equal to an upper limit stays in the lower interval, as 10 does. Values outside the
    // limits go to the nearest interval: -3 is not above 10, so it gets interval 0, and 25 is
    // above every limit, so it gets the last one, 3 - 2 = 1.
    const struct { double x; int32_t value; int interval; } cases[] = {
        {5, 7, 0}, {10, 7, 0}, {15, 8, 1}, {25, 8, 1}, {-3, 7, 0},
    };
    for (const auto& c : cases) {
        // -9 is no expected interval, so a call that didn't set the argument would show.
        int interval = -9;
        EXPECT_EQ(c.value, agent.findInterval(c.x, interval)) << c.x;
        EXPECT_EQ(c.interval, interval) << c.x;
    }
    // One limit, or none: interval n - 2, outside the list: its default.
    ValuePredictionAgent one(IString("ValuePredictionAgent"));
    one.intervalLimits.addAsLast(3.0);
    // The stored 5 must not come back: with one limit the index is 1 - 2 = -1, which reaches no
    // element, so the answer is 0.
    one.intervalValues.addAsLast(5);
    int interval = -9;
    EXPECT_EQ(0, one.findInterval(4, interval));
    EXPECT_EQ(-1, interval);
    ValuePredictionAgent none(IString("ValuePredictionAgent"));
    EXPECT_EQ(0, none.findInterval(4, interval));
    EXPECT_EQ(-2, interval);
}

TEST(NeuralPredictionEngine, FailedOpensReportFreeAndStoreNoHandle) {
    TestModel model;
    const std::string pmml = model.pmml();
    // The colour predicted instead of the amount.
    const std::string categoricalTarget =
        replaceAll(replaceAll(pmml, " usageType=\"predicted\"", ""), "<MiningField name=\"colour\"",
                   "<MiningField name=\"colour\" usageType=\"predicted\"");
    // The edits work on the document's text, so this rules out that they changed nothing and the
    // case ran on the good model.
    ASSERT_NE(pmml, categoricalTarget);
    // Each case spoils one thing, and the message tells the stage that noticed it: 2497 for text
    // that does not parse, 4405 for a document or network that does not fit, 4002 for an agent
    // that cannot be restored from its stream. The last two cases expect 4405 although their
    // streams are not edited.
    struct Case {
        const char* what;
        std::string document;
        long message;
    } cases[] = {
        {"unparsable", "<PMML><broken", 2497},
        {"no NeuralNetwork", replaceAll(pmml, "NeuralNetwork", "TreeModel"), 4405},
        {"no predicted field", replaceAll(pmml, " usageType=\"predicted\"", ""), 4405},
        {"categorical predicted field", categoricalTarget, 4405},
        {"no extension", pmml.substr(0, pmml.find("<Extension>")) + "</PMML>\n", 4002},
        {"failing stream", withStream(pmml, [](const std::string& s) { return s.substr(0, s.size() / 2); }), 4002},
        {"unknown type", withStream(pmml, [](const std::string& s) { return s + " 4711 Odd"; }), 4002},
        {"no Import", withStream(pmml, [](const std::string& s) { return replaceAll(s, "1120 Import", "1120 Imp0rt"); }), 4002},
        {"no PredictionNetwork", withStream(pmml, [](const std::string& s) { return replaceAll(s, "PredictionNetwork", "OtherNetwork"); }), 4002},
        {"input count differs", TestModel(TestModelOptions{1, 4}).pmml(), 4405},
        {"network without layout", TestModel(TestModelOptions{1, 5, false}).pmml(), 4405},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        // As in the fetch test, a marker shows that a failing open leaves the out argument alone.
        // There is no handle to free afterwards, and the marker must not be passed to free.
        auto* marker = reinterpret_cast<ZELNeuralPredictionHandle*>(&messages);
        ZELNeuralPredictionHandle* handle = marker;
        const short status = zelNeuralPredictionModelOpen(c.document.data(), static_cast<long>(c.document.size()),
                                                          0, nullptr, nullptr, &handle);
        EXPECT_EQ(-2, status) << c.what;
        EXPECT_EQ(marker, handle) << c.what;
        EXPECT_EQ(c.message, messages.number()) << c.what;
        // Only the restore failure has its arguments checked. The second names the agent; the
        // third is the input result file, empty here because these cases set none.
        if (c.message == 4002) {
            EXPECT_EQ("", messages.arg(1)) << c.what;
            EXPECT_EQ("ValuePredictionAgent", messages.arg(2)) << c.what;
            EXPECT_EQ("", messages.arg(3)) << c.what;
        }
    }
}

// The restore failure names the input result file of the prediction
// parameters, read once per report.
TEST(NeuralPredictionEngine, RestoreFailureNamesTheInputResultFile) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = withStream(model.pmml(), [](const std::string& s) { return s + " 4711 Odd"; });
    // A writable array, because the parameter holds a char pointer and not a pointer to const.
    char name[] = "old/prediction.res";
    // The parameter is shared by the whole process, so the old pointer is kept and put back.
    char* previous = ZELPredictionParameters::pcvInputResultFile.exchange(name);
    ZELNeuralPredictionHandle* handle = nullptr;
    // EXPECT and not ASSERT, so that a failure still reaches the line that restores the parameter.
    EXPECT_EQ(-2, zelNeuralPredictionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                               nullptr, &handle));
    // Must happen before the test ends: name is a local array, and the parameter would otherwise
    // point to it after it is gone.
    ZELPredictionParameters::pcvInputResultFile.store(previous);
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(4002, messages.number());
    EXPECT_EQ("old/prediction.res", messages.arg(3));
}

// Failures thrown inside the entry points come back as this call's message.
TEST(NeuralPredictionEngine, TheGuardReportsThrownFailures) {
    TestModel model;
    const std::string pmml = model.pmml();
    {
        // The block closes the first fault and its message scope before the model is opened again
        // below, where the open has to succeed.
        MessageScope messages;
        InjectedFault fault("open", EngineFault::memory);
        ZELNeuralPredictionHandle* handle = nullptr;
        // A memory failure inside open gives the same -2 as an ordinary failure; only message 1003
        // tells them apart.
        EXPECT_EQ(-2, zelNeuralPredictionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                                   nullptr, &handle));
        EXPECT_EQ(nullptr, handle);
        EXPECT_EQ(1003, messages.number());
    }
    MessageScope messages;
    Opened opened(pmml);
    ASSERT_EQ(0, opened.status);
    // Set up after the model is open, so that it can only strike the fetch.
    InjectedFault fault("fetch", EngineFault::exception);
    ZELModelPredictedValue* record = nullptr;
    // An exception in fetch gives -3, unlike the -2 for an unreadable row or a null handle.
    EXPECT_EQ(-3, zelNeuralPredictionModelFetch(opened.handle, rowString(1, 1, "red").c_str(), &record));
    EXPECT_EQ(2530, messages.number());
    EXPECT_EQ(nullptr, record);
}

// The builder's PMML file and its old result file, converted by the import,
// score every row alike and as the network semantics say.
TEST(NeuralPredictionEngine, OldResultFileConvertsToTheSameModel) {
    MessageScope messages;
    TempFile pmmlFile(".pmml"), oldFile(".res"), converted(".pmml");
    TestModel model;
    ASSERT_EQ(0, model.writePMMLFile(pmmlFile.path));
    ASSERT_EQ(0, model.writeOldResultFile(oldFile.path)) << messages.number();
    ASSERT_EQ(0, zelNeuralPredictionImportResultFile(oldFile.path.c_str(), converted.path.c_str()))
        << messages.number();
    Opened direct(readAll(pmmlFile.path));
    Opened imported(readAll(converted.path));
    ASSERT_EQ(0, direct.status);
    ASSERT_EQ(0, imported.status) << messages.number();
    // Both models are compared with the computed value and not just with each other, so an error
    // common to the two files would still show. Each handle has its own record, so the two fetches
    // do not disturb one another.
    for (const Row& r : kRows) {
        const std::string text = rowString(r.x1, r.x2, r.colour);
        const double expected = expectedValue(r.x1, r.x2, r.colour);
        expectRecord(direct.fetch(text, r.status), expected, text);
        expectRecord(imported.fetch(text, r.status), expected, text);
    }
}

TEST(NeuralPredictionEngine, ImportOfAFileThatIsNoNeuralPredictionResultWritesNothing) {
    TempFile noAgent(".res");
    {
        TestModel model;
        // The result saves itself here without the step that appends the agent, which gives a
        // proper result file that lacks only the network's agent.
        ZELDNeuralPredictionResult* result = model.agent.model->networkResult;
        ASSERT_EQ(0, result->updateResultFile(noAgent.path.c_str()));
        ASSERT_EQ(0, result->save());
    }
    const std::string classification = std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/test_model_colours.res";
    struct Case {
        const char* what;
        std::string path;
        // The messages accepted for a case. The last two cases allow either number, so the test
        // does not fix at which stage the import gives up.
        std::vector<long> messages;
    } cases[] = {
        {"no file", "/nonexistent/old.res", {4405}},
        {"no agent appended", noAgent.path, {4002}},
        {"a classification result", classification, {4405, 4002}},
        {"a PMML file", std::string(ZEL_TEST_DATA_DIR) + "/engines/predict/neural_prediction_colours.pmml", {4405, 4002}},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        TempFile out(".pmml");
        EXPECT_EQ(-2, zelNeuralPredictionImportResultFile(c.path.c_str(), out.path.c_str())) << c.what;
        EXPECT_NE(c.messages.end(), std::find(c.messages.begin(), c.messages.end(), messages.number()))
            << c.what << ": " << messages.number();
        // Checks that no file exists at the output path, not even an empty one. This needs
        // TempFile to name a path without creating the file.
        EXPECT_NE(0, access(out.path.c_str(), F_OK)) << c.what;
    }
}

// The builder's two files, checked in for the scoring libraries' tests.
// Regenerate them with
//   ZEL_REGENERATE_NEURAL_MODELS=1 build/bin/engines_predict_tests --gtest_filter=NeuralPredictionTestModel.*
TEST(NeuralPredictionTestModel, CheckedInFilesAreWhatTheBuilderWrites) {
    MessageScope messages;
    const std::string dir = std::string(ZEL_TEST_DATA_DIR) + "/engines/predict/";
    const std::string pmmlPath = dir + "neural_prediction_colours.pmml";
    const std::string oldPath = dir + "neural_prediction_colours.res";
    // Regenerating does not skip the comparison: the test goes on and compares the fresh files
    // with a second model's output.
    if (std::getenv("ZEL_REGENERATE_NEURAL_MODELS") != nullptr) {
        TestModel model;
        ASSERT_EQ(0, model.writePMMLFile(pmmlPath));
        ASSERT_EQ(0, model.writeOldResultFile(oldPath));
    }
    TempFile pmmlFile(".pmml"), oldFile(".res");
    // Built anew, so after a regeneration the checks below also show that two builds write the
    // same bytes.
    TestModel model;
    ASSERT_EQ(0, model.writePMMLFile(pmmlFile.path));
    ASSERT_EQ(0, model.writeOldResultFile(oldFile.path));
    // Compared byte for byte, so any change in what the writers put out, even in spacing, calls
    // for new checked-in files.
    EXPECT_EQ(readAll(pmmlPath), readAll(pmmlFile.path));
    EXPECT_EQ(readAll(oldPath), readAll(oldFile.path));
    // The old file is a neural prediction result with CR LF line ends, the
    // agent's stream included.
    const std::string old = readAll(oldPath);
    // Makes sure the agent's part is in the file, so that the line end check below covers it as
    // well.
    ASSERT_NE(std::string::npos, old.find("TVKObject"));
    // Visits each line feed and wants a carriage return just before it. The search resumes at at +
    // 1, since starting at at would find the same one forever.
    for (size_t at = old.find('\n'); at != std::string::npos; at = old.find('\n', at + 1))
        ASSERT_EQ('\r', old[at - 1]) << at;
    EXPECT_EQ(ZELDResTypeCheck::ZEL_NEURAL_PREDICTION_FILE, ZELDResTypeCheck(old.data(), static_cast<long>(old.size())).resultTypeId);
}

TEST(NeuralPredictionEngine, EightThreadsGiveTheSingleThreadResults) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = model.pmml();
    // Expected values and row texts are prepared before any thread starts and are only read
    // afterwards, so the threads share them without a lock.
    std::vector<double> expected;
    for (const Row& r : kRows) expected.push_back(expectedValue(r.x1, r.x2, r.colour));
    std::vector<std::string> rows;
    for (const Row& r : kRows) rows.push_back(rowString(r.x1, r.x2, r.colour));
    std::atomic<bool> scoring{true};
    std::atomic<bool> readerReady{false};
    std::atomic<long> commaFailures{0};
    // Meanwhile a thread reads numbers in a decimal-comma locale: opening
    // models must not switch the locale under it. It sets its locale up
    // before the scoring threads start.
    std::thread reader([&] {
        ThreadCommaLocale comma;
        // Set before the check of the locale. If it came after the early return, a machine without
        // such a locale would leave the main thread waiting forever.
        readerReady = true;
        // Without a decimal-comma locale the reader has nothing to observe, and the test covers
        // the scoring alone.
        if (!comma.active()) return;
        while (scoring.load()) {
            // With a decimal comma the text reads as 2.5. If the locale were switched to a decimal
            // point, strtod would stop at the comma and give 2.
            if (std::strtod("2,5", nullptr) != 2.5) ++commaFailures;
        }
    });
    while (!readerReady.load()) std::this_thread::yield();
    // One slot per thread, and the size does not change while they run, so no two threads write
    // the same element and plain ints are enough.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Each thread opens its own handle in every round, since the record of a fetch
                // lives in the handle. That makes 5 rounds of 20 passes over 11 rows, or 1100
                // fetches per thread.
                ZELNeuralPredictionHandle* handle = nullptr;
                if (zelNeuralPredictionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                                 nullptr, &handle) != 0) {
                    // Marks a failed open, replacing any count so far, and ends this thread.
                    failures[static_cast<size_t>(t)] = 1000;
                    return;
                }
                for (int pass = 0; pass < 20; ++pass) {
                    for (size_t i = 0; i < rows.size(); ++i) {
                        ZELModelPredictedValue* record = nullptr;
                        (void)zelNeuralPredictionModelFetch(handle, rows[i].c_str(), &record);
                        // The null test comes first, as it guards the read of the value.
                        if (record == nullptr || std::abs(record->predictedValue - expected[i]) > 1e-12)
                            ++failures[static_cast<size_t>(t)];
                    }
                }
                (void)zelNeuralPredictionModelFree(handle);
            }
        });
    }
    // The order matters: the scoring threads are joined first so that the reader watches them to
    // the end, and the flag is cleared before the reader is joined, or its loop would not finish.
    for (std::thread& t : threads) t.join();
    scoring = false;
    reader.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, failures[static_cast<size_t>(t)]) << t;
    EXPECT_EQ(0, commaFailures.load());
}

// The library exports the four entry points, which score as the engine does.
TEST(NeuralPredictionLibrary, ExportsTheEntryPoints) {
    MessageScope messages;
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not in a
    // later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* library = dlopen(ZEL_NBPREDICT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    using Open = decltype(&zelNeuralPredictionModelOpen);
    using Fetch = decltype(&zelNeuralPredictionModelFetch);
    using Free = decltype(&zelNeuralPredictionModelFree);
    // The pointer types come from the header by decltype, because dlsym returns a bare address and
    // cannot check a signature.
    auto open = reinterpret_cast<Open>(dlsym(library, "zelNeuralPredictionModelOpen"));
    auto fetch = reinterpret_cast<Fetch>(dlsym(library, "zelNeuralPredictionModelFetch"));
    auto release = reinterpret_cast<Free>(dlsym(library, "zelNeuralPredictionModelFree"));
    ASSERT_NE(nullptr, open);
    ASSERT_NE(nullptr, fetch);
    ASSERT_NE(nullptr, release);
    EXPECT_NE(nullptr, dlsym(library, "zelNeuralPredictionImportResultFile"));
    // Internal helpers that must not be visible from outside; the last is a C++ function under its
    // mangled name. A null answer is the success here.
    for (const char* hidden : {"zelNeuralPredictValue", "zelNeuralPredictionHooks",
                               "_ZN16zelneuralpredict18zelNeuralBindAgentEP14ZELNeuralAgentP25ZELDBasicDescrStatsResultRSi"})
        EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
    TestModel model;
    const std::string pmml = model.pmml();
    ZELNeuralPredictionHandle* handle = nullptr;
    ASSERT_EQ(0, open(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle));
    ZELModelPredictedValue* record = nullptr;
    EXPECT_EQ(0, fetch(handle, rowString(5, 2, "green").c_str(), &record));
    ASSERT_NE(nullptr, record);
    EXPECT_NEAR(expectedValue(5, 2, "green"), record->predictedValue, 1e-12);
    // The handle is freed by the library's own function, and the record is read before that
    // because it is part of the handle.
    EXPECT_EQ(1, release(handle));
    // Comes last, since the three function pointers may not be used once the library is closed.
    dlclose(library);
}

}  // namespace zel_neural_prediction_engine_test
