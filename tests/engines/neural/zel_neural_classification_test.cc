// The neural classification engine and its agent: open, fetch and free over
// the test model's PMML, the failures of open, the label order, the input
// chain's check without normalisation, the statistics lists, the library
// error handler, the old result file import, and eight threads.
#include "engines/neural/zel_neural_classification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/neural/zel_neural_fields.h"
#include "engines/neural/zel_neural_stream.h"
#include "tests/engines/neural/zel_neural_stream_edit.h"
#include "tests/engines/neural/zel_neural_test_rows.h"
#include "tests/engines/neural/zel_neural_test_model.h"
#include "stored/zel_result_string.h"

namespace zel_neural_classification_test {

using neuraltest::Expected;
using neuraltest::TestModel;
using neuraltest::TestModelOptions;
using neuraltest::replaceAll;
using neuraltest::withStream;
using zeltest::MessageScope;

using neuraltest::numberText;
using neuraltest::rowString;

// Binary mode keeps CR LF line ends as they are in the file, which the byte comparisons and the
// line end check in the old result file test rely on. A file that can't be opened gives an empty
// string, so a wrong path shows up in the later comparison or open and not here.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds one open model for the length of a test. The constructor records the status of the open
// without judging it, so a test must check status before it uses handle. The destructor expects 1
// from the free, also after a failed open, when handle is null.
struct Opened {
    ZELNeuralClassifHandle* handle = nullptr;
    short status = 0;
    explicit Opened(const std::string& pmml) {
        handle = reinterpret_cast<ZELNeuralClassifHandle*>(0x1);   // must stay untouched on failure
        // Starts null because a failed open stores nothing: handle then ends up null, and the
        // destructor frees null, for which the function answers 1 as well.
        ZELNeuralClassifHandle* h = nullptr;
        status = zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0,
                                           "<row/>", nullptr, &h);
        handle = h;
    }
    ~Opened() { EXPECT_EQ(1, zelNeuralClassifModelFree(handle)); }
    // Scores one row given as XML text. The status is part of the expectation: 0 for a complete
    // row, 1 for a row with a missing value, which still yields a record. The row text is added to
    // a failure message, and the pointer starts null so that expectRecord can tell that no record
    // came.
    ZELModelPredictedClass* fetch(const std::string& text, short expectedStatus = 0) {
        ZELModelPredictedClass* record = nullptr;
        EXPECT_EQ(expectedStatus, zelNeuralClassifModelFetch(handle, text.c_str(), &record)) << text;
        return record;
    }
};

struct Row {
    double x1, x2;
    const char* colour;
};
// The values span 0 to 10 for x1 and 0 to 4 for x2, with both corners and inner points. The last
// row has an empty colour, which stands for a missing value: tests that fetch it expect status 1,
// and the raw test leaves it out.
const Row kRows[] = {{0, 0, "red"}, {10, 0, "red"}, {0, 4, "green"}, {5, 2, "blue"},
                     {10, 4, "blue"}, {2, 3, "green"}, {7, 1, "red"}, {3, 3, ""}};

// An empty expected label means that the network made no decision: the class flag must then be 0,
// while the confidence is still set. The confidence is compared exactly, not within a tolerance,
// so the expected value has to go through the same arithmetic and the same narrowing as the
// record. The fatal assertions leave this helper, not the calling test.
void expectRecord(const ZELModelPredictedClass* record, const Expected& expected, const std::string& what) {
    ASSERT_NE(nullptr, record) << what;
    EXPECT_EQ(1, record->confidenceSet) << what;
    EXPECT_EQ(expected.confidence, record->confidence) << what;
    if (expected.label.empty()) {
        EXPECT_EQ(0, record->classLabelSet) << what;
    } else {
        ASSERT_EQ(1, record->classLabelSet) << what;
        EXPECT_STREQ(expected.label.c_str(), record->classLabel) << what;
    }
}

TEST(NeuralClassificationEngine, ScoresRowsAsTheNetworkSemanticsSay) {
    MessageScope messages;
    TestModel model;
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status) << messages.number();
    std::vector<std::string> labels;
    for (const Row& r : kRows) {
        const Expected expected = neuraltest::expectedClass(r.x1, r.x2, r.colour);
        // The labels collected here are the expected ones, so the check after the loop is about
        // the choice of rows: if a changed model or table no longer reached a, b and c, the row
        // comparisons would still pass but would say less.
        labels.push_back(expected.label);
        // A missing colour turns the status into 1 without stopping the scoring, so the row is
        // still compared in full.
        ZELModelPredictedClass* record = opened.fetch(rowString(r.x1, r.x2, r.colour), r.colour[0] == 0 ? 1 : 0);
        expectRecord(record, expected, rowString(r.x1, r.x2, r.colour));
    }
    // The rows reach every class, so the label order is exercised.
    for (const char* label : {"a", "b", "c"})
        EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), label)) << label;
}

TEST(NeuralClassificationEngine, AMissingNumericInputFeedsOneHalf) {
    MessageScope messages;
    TestModel model;
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status);
    // x2 missing: its cell holds 0.5 raw, which x2 = 2 normalises to.
    const std::string missing = "<row><column name=\"x1\">10</column><column name=\"colour\">blue</column></row>";
    ZELModelPredictedClass* record = opened.fetch(missing, 1);   // feeder warning passed on
    // The expectation is computed for x2 = 2, the middle of 0 to 4. The missing cell holds 0.5 and
    // 2 normalises to 2 / 4 = 0.5, so both ways feed the network the same cells and the
    // confidences must be equal to the last bit.
    expectRecord(record, neuraltest::expectedClass(10, 2, "blue"), missing);
}

TEST(NeuralClassificationEngine, WithoutNormalisationRawValuesAreScored) {
    MessageScope messages;
    // The 0 switches normalisation off and the false gives colour two categories in place of
    // three. Both are needed together, because an input chain without normalisation refuses a
    // field of three categories, as the agent test further down shows.
    const TestModelOptions raw{0, false};
    TestModel model(raw);
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status) << messages.number();
    // The setting travels inside the model's agent record. A null filter shows that the open read
    // it back and built the chain without the normalising step, so the scores below really come
    // from raw values.
    EXPECT_EQ(nullptr, opened.handle->agent->normalizeFilter);
    for (const Row& r : kRows) {
        // This model has no category blue, and the row without a colour would bring a warning
        // status, so both kinds are passed over. Five of the eight rows remain: (0, 0), (10, 0)
        // and (7, 1) in red, (0, 4) and (2, 3) in green.
        if (r.colour[0] == 0 || std::string(r.colour) == "blue") continue;
        ZELModelPredictedClass* record = opened.fetch(rowString(r.x1, r.x2, r.colour));
        expectRecord(record, neuraltest::expectedClass(r.x1, r.x2, r.colour, raw), rowString(r.x1, r.x2, r.colour));
    }
}

// Label order and the record built from the winner: with x1 = 10 and the
// colour missing only cell 0 is not 0, so output unit k is logistic of its
// first weight; unit w of 3 labels stands for label 2 - w, and a largest
// output below 0.5 is no decision.
TEST(NeuralClassificationEngine, WinnerUnitsMapToLabelsInReverseOrder) {
    MessageScope messages;
    TestModel model;
    Opened opened(model.pmml());
    ASSERT_EQ(0, opened.status);
    // The test reaches into the opened model and overwrites weights of its network, so the same
    // handle scores differently from case to case. The cast relies on the model's network being a
    // BackPropNetwork.
    auto* network = static_cast<BackPropNetwork*>(opened.handle->agent->model->network);
    // The inverse of the logistic function: log(0.75 / 0.25) = log 3, and 1 / (1 + 1/3) = 0.75. A
    // first weight of this size thus makes the unit's output 0.75, since the first cell is 1 for
    // x1 = 10. A weight of -5 gives about 0.007, which can't win.
    const double logit75 = std::log(0.75 / 0.25);
    const double logit70 = std::log(0.7 / 0.3);
    // In the first case unit 0 has the largest output, 0.75, and stands for label 2 - 0 = 2, which
    // is c. In the fourth case unit 2 wins with 0.25, below 0.5, so no class is set but the
    // confidence is still reported. The last case uses 0.7, which single precision can't hold
    // exactly, and so pins down the narrowing and the digits of the text form.
    struct Case {
        double first[3];   // first weight of units 0, 1, 2
        const char* label; // null: class not set
        double confidence;
        const char* resultString;
    } cases[] = {
        {{logit75, -5, -5}, "c", 0.75, "<ClassID>c</ClassID><Confidence>0.75</Confidence>"},
        {{-5, logit75, -5}, "b", 0.75, "<ClassID>b</ClassID><Confidence>0.75</Confidence>"},
        {{-5, -5, logit75}, "a", 0.75, "<ClassID>a</ClassID><Confidence>0.75</Confidence>"},
        {{-5, -5, -std::log(3.0)}, nullptr, 0.25, "<Confidence>0.25</Confidence>"},
        {{logit70, -5, -5}, "c", 0.699999988079071, "<ClassID>c</ClassID><Confidence>0.699999988079071</Confidence>"},
    };
    const std::string input = "<row><column name=\"x1\">10</column><column name=\"x2\">0</column></row>";
    for (const Case& c : cases) {
        // Fifteen weights are three output units with five weights each, so unit k starts at index
        // 5k: 0, 5 and 10. The others stay 0, which keeps the remaining cells from adding to an
        // output.
        std::vector<double> weights(15, 0.0);
        for (int k = 0; k < 3; ++k) weights[static_cast<size_t>(k) * 5] = c.first[k];
        ASSERT_EQ(0, network->setWeights(1, weights.data(), 15));
        // Status 1 is expected because the input has no colour column. The missing colour is what
        // leaves the first cell as the sole one that is not 0.
        ZELModelPredictedClass* record = opened.fetch(input, 1);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(1, record->confidenceSet);
        EXPECT_DOUBLE_EQ(c.confidence, record->confidence);
        if (c.label == nullptr) {
            EXPECT_EQ(0, record->classLabelSet);
        } else {
            ASSERT_EQ(1, record->classLabelSet);
            EXPECT_STREQ(c.label, record->classLabel);
        }
        // The serialised text is an array from new[] that the caller owns, hence the unique_ptr of
        // char[]. An unset class must leave out its whole element, not write an empty one.
        std::unique_ptr<char[]> text(zelModelPredictedClassSerialize(record));
        EXPECT_STREQ(c.resultString, text.get());
    }
    // 0.7 narrowed to single precision, as the record carries it.
    EXPECT_EQ(static_cast<double>(0.7f), 0.699999988079071);
    ASSERT_EQ(3, opened.handle->classCount);
    // The label list is one longer than classCount: three labels at 0 to 2 and a question mark at
    // index 3. Code that walks the labels must therefore stop at classCount and not at the size of
    // the list.
    ASSERT_EQ(4, opened.handle->classLabels->size());
    EXPECT_STREQ("?", opened.handle->classLabels->get(3));
}

TEST(NeuralClassificationEngine, FirstRowHandedToOpenChangesNothing) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = model.pmml();
    ZELNeuralClassifHandle* a = nullptr;
    ZELNeuralClassifHandle* b = nullptr;
    // One handle is opened without a first row and the other with (10, 4, blue). Both then score
    // the different row (2, 3, green), so a value left over from the open would show as a
    // difference between the two records.
    ASSERT_EQ(0, zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &a));
    ASSERT_EQ(0, zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0,
                                           rowString(10, 4, "blue").c_str(), nullptr, &b));
    ZELModelPredictedClass* ra = nullptr;
    ZELModelPredictedClass* rb = nullptr;
    ASSERT_EQ(0, zelNeuralClassifModelFetch(a, rowString(2, 3, "green").c_str(), &ra));
    ASSERT_EQ(0, zelNeuralClassifModelFetch(b, rowString(2, 3, "green").c_str(), &rb));
    EXPECT_EQ(ra->confidence, rb->confidence);
    EXPECT_EQ(ra->classLabelSet, rb->classLabelSet);
    (void)zelNeuralClassifModelFree(a);
    (void)zelNeuralClassifModelFree(b);
    // Freeing a null handle counts as success. The destructor of Opened depends on this after a
    // failed open.
    EXPECT_EQ(1, zelNeuralClassifModelFree(nullptr));
}

TEST(NeuralClassificationEngine, FailedOpensReportFreeAndStoreNoHandle) {
    TestModel model;
    const std::string pmml = model.pmml();
    // Each document breaks one step of the open. Damage to the PMML around the agent, or a network
    // that does not fit the fields, ends in 4405; damage within the agent's object stream ends in
    // 4002. Eleven objects are the model's own two plus nine added ones, one more than the agent's
    // table takes.
    struct Case {
        const char* what;
        std::string document;
        short status;
        long message;
    } cases[] = {
        {"unparsable", "<PMML><broken", -2, 2497},
        {"no NeuralNetwork", replaceAll(pmml, "NeuralNetwork", "TreeModel"), -2, 4405},
        {"no Import", withStream(pmml, [](const std::string& s) { return replaceAll(s, "1120 Import", "1120 Imp0rt"); }), -2, 4002},
        {"no network", withStream(pmml, [](const std::string& s) { return replaceAll(s, "ClassificationNetwork", "OtherNetwork"); }), -2, 4002},
        {"eleven objects", neuraltest::withExtraObjects(pmml, 9), -2, 4002},
        {"failing stream", withStream(pmml, [](const std::string& s) { return s.substr(0, s.size() / 2); }), -2, 4002},
        {"unknown type", withStream(pmml, [](const std::string& s) { return s + " 4711 Odd"; }), -2, 4002},
        {"layout mismatch", TestModel(TestModelOptions{1, true, 2}).pmml(), -2, 4405},
    };
    for (const Case& c : cases) {
        // A scope for each case keeps the message of one failed open from being taken for that of
        // the next.
        MessageScope messages;
        // The address of a live local object serves as a marker that is neither null nor a
        // possible handle. If the open stored null or a half-built handle on failure, the
        // comparison below would notice. The marker must not be dereferenced or freed.
        ZELNeuralClassifHandle* handle = reinterpret_cast<ZELNeuralClassifHandle*>(&messages);
        const short status = zelNeuralClassifModelOpen(c.document.data(), static_cast<long>(c.document.size()), 0,
                                                       nullptr, nullptr, &handle);
        EXPECT_EQ(c.status, status) << c.what;
        EXPECT_EQ(reinterpret_cast<ZELNeuralClassifHandle*>(&messages), handle) << c.what;
        EXPECT_EQ(c.message, messages.number()) << c.what;
        // The message for a stream that can't be restored carries the agent's name as its second
        // argument, which tells a user which part of the model failed.
        if (c.message == 4002) {
            EXPECT_EQ("ClassificationAgent", messages.arg(2)) << c.what;
        }
    }
}

// A model whose agent record carries no normalize-data setting (written
// before the agent registered it) opens with normalisation.
TEST(NeuralClassificationEngine, AStreamWithoutTheSettingScoresNormalised) {
    MessageScope messages;
    Opened opened(readAll(std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/classification_4_3_2.pmml"));
    ASSERT_EQ(0, opened.status) << messages.number();
    // The setting must read as 1, and the filter must exist as well: a default that was reported
    // but not acted on would score raw values without an error.
    EXPECT_EQ(1, opened.handle->agent->getNormalizeData());
    EXPECT_NE(nullptr, opened.handle->agent->normalizeFilter);
    EXPECT_EQ(2, opened.handle->classCount);
}

TEST(NeuralClassificationEngine, TenObjectsFillTheTableAndOpen) {
    MessageScope messages;
    TestModel model;
    // Eight added objects and the model's own two make ten, the largest number that opens.
    // Together with the case of eleven objects above, this fixes the limit from both sides.
    const std::string pmml = neuraltest::withExtraObjects(model.pmml(), 8);
    Opened opened(pmml);
    EXPECT_EQ(0, opened.status) << messages.number();
    // Fatal, because the next line reads through the handle.
    ASSERT_NE(nullptr, opened.handle);
    EXPECT_EQ(10, opened.handle->agent->getTVKObjectCount());
}

// The builder's PMML file and its old result file, converted by the import,
// score every row alike and as the network semantics say. The old file's
// agent stream keeps the file's CR LF line ends.
TEST(NeuralClassificationEngine, OldResultFileConvertsToTheSameModel) {
    MessageScope messages;
    zeltest::TempFile pmmlFile(".pmml"), oldFile(".res"), converted(".pmml");
    TestModel model;
    ASSERT_EQ(0, model.writePMMLFile(pmmlFile.path));
    ASSERT_EQ(0, model.writeOldResultFile(oldFile.path));
    const std::string old = readAll(oldFile.path);
    // The search starts at the agent's stream and not at the head of the file, so the check speaks
    // for the agent part alone. Since the first line end is found behind agentAt, the index at - 1
    // can't run below zero.
    const size_t agentAt = old.find("TVKObject");
    ASSERT_NE(std::string::npos, agentAt);
    for (size_t at = old.find('\n', agentAt); at != std::string::npos; at = old.find('\n', at + 1))
        ASSERT_EQ('\r', old[at - 1]) << at;

    ASSERT_EQ(0, zelNeuralClassifImportResultFile(oldFile.path.c_str(), converted.path.c_str()))
        << messages.number();
    Opened direct(readAll(pmmlFile.path));
    Opened imported(readAll(converted.path));
    ASSERT_EQ(0, direct.status);
    ASSERT_EQ(0, imported.status) << messages.number();
    for (const Row& r : kRows) {
        const std::string text = rowString(r.x1, r.x2, r.colour);
        // Both models must also agree on the warning status for the row without a colour, not just
        // on the record.
        const short status = r.colour[0] == 0 ? 1 : 0;
        const Expected expected = neuraltest::expectedClass(r.x1, r.x2, r.colour);
        // The two models are not compared with each other. Both records are held exactly against
        // the same expected values, which proves them equal and correct at once.
        expectRecord(direct.fetch(text, status), expected, text);
        expectRecord(imported.fetch(text, status), expected, text);
    }
}

// The builder's two files, checked in for the scoring libraries' tests.
// Regenerate them with
//   ZEL_REGENERATE_NEURAL_MODELS=1 build/bin/engines_neural_tests --gtest_filter=NeuralTestModel.*
TEST(NeuralTestModel, CheckedInFilesAreWhatTheBuilderWrites) {
    MessageScope messages;
    const std::string dir = std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/";
    const std::string pmmlPath = dir + "test_model_colours.pmml";
    const std::string oldPath = dir + "test_model_colours.res";
    TestModel model;
    // With the variable set the checked-in files are overwritten first, so the comparison that
    // follows holds fresh output against fresh output. Such a run proves just that two writes give
    // the same bytes. A real check against the stored files needs a run without the variable.
    if (std::getenv("ZEL_REGENERATE_NEURAL_MODELS") != nullptr) {
        ASSERT_EQ(0, model.writePMMLFile(pmmlPath));
        ASSERT_EQ(0, model.writeOldResultFile(oldPath));
    }
    zeltest::TempFile pmmlFile(".pmml"), oldFile(".res");
    ASSERT_EQ(0, model.writePMMLFile(pmmlFile.path));
    ASSERT_EQ(0, model.writeOldResultFile(oldFile.path));
    // The files are compared byte for byte, so the builder must write the same text on each run. A
    // change in number formatting or line ends fails here even where the model would score the
    // same.
    EXPECT_EQ(readAll(pmmlPath), readAll(pmmlFile.path));
    EXPECT_EQ(readAll(oldPath), readAll(oldFile.path));
}

TEST(NeuralClassificationEngine, ImportOfAnUnreadableFileFails) {
    MessageScope messages;
    zeltest::TempFile out(".pmml");
    EXPECT_EQ(-2, zelNeuralClassifImportResultFile("/nonexistent/old.res", out.path.c_str()));
    EXPECT_EQ(4405, messages.number());
}

TEST(NeuralAgent, InputChainWithoutNormalisationRefusesThreeCategories) {
    for (bool three : {true, false}) {
        MessageScope messages;
        // The loop changes one thing, the number of colour categories, while normalisation stays
        // off. That ties the refusal to the third category and not to the missing filter.
        TestModel model(TestModelOptions{0, three});
        ZELDSingleRecordFeeder feeder;
        // The feeder is both the base input and the head of the chain until buildInputChain stacks
        // filters over it. The build needs both pointers to be set first.
        model.agent.baseInput = &feeder;
        model.agent.chainHead = &feeder;
        const short status = model.agent.buildInputChain();
        if (three) {
            EXPECT_EQ(-2, status);
            EXPECT_EQ(4442, messages.number());
            // The message names the field and gives its number of categories as text, so a user
            // can see which field needs normalisation.
            EXPECT_EQ("colour", messages.arg(1));
            EXPECT_EQ("3", messages.arg(2));
        } else {
            // Zero and positive values both count as success here; a positive status is a warning.
            // The same reading applies to the other checks of the form 0 <= status.
            EXPECT_LE(0, status);
            EXPECT_EQ(nullptr, model.agent.normalizeFilter);
        }
    }
}

// Training chains: normalisation, then a lookaside buffer with a working
// directory, then a sample filter with a positive out-fraction; a second
// build replaces the filters (the sanitizer build sees no leak).
TEST(NeuralAgent, TrainingChainStacksTheFiltersOverTheBaseInput) {
    MessageScope messages;
    TestModel model;
    ZELDSingleRecordFeeder feeder;
    // The model hands out a new array that the caller must delete, hence the unique_ptr. The
    // feeder gets its fields before the chain is built over it.
    std::unique_ptr<ZELArray<ZELField*>> inputs(model.agent.model->getInputFields());
    ASSERT_EQ(0, feeder.setFields(inputs.get()));
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. The string is kept in a local because
    // workingDirectory is given a bare pointer into it, which has to stay valid through both
    // builds.
    const std::string dir = tmp != nullptr && *tmp ? tmp : "/tmp";
    model.agent.baseInput = &feeder;
    model.agent.workingDirectory = dir.c_str();
    model.agent.inFraction = 2;
    model.agent.outFraction = 1;
    for (int build = 0; build < 2; ++build) {
        EXPECT_LE(0, model.agent.buildInputChain()) << messages.number();
        ASSERT_NE(nullptr, model.agent.normalizeFilter);
        ASSERT_NE(nullptr, model.agent.lookasideBuffer);
        ASSERT_NE(nullptr, model.agent.sampleFilter);
        // The sample filter is stacked last, so records are pulled through it. After the second
        // round the head must point to the new filter, not to the one the rebuild replaced. The
        // cast compares the two as pointers to the common base.
        EXPECT_EQ(static_cast<ZELDataInput*>(model.agent.sampleFilter), model.agent.chainHead);
    }
    // Taking back the two settings and building again must remove the two filters that depend on
    // them. The pointers have to become null and the head has to fall back to the normalising
    // filter, or the chain would read through freed objects.
    model.agent.outFraction = 0;
    model.agent.workingDirectory = nullptr;
    EXPECT_LE(0, model.agent.buildInputChain());
    EXPECT_EQ(nullptr, model.agent.lookasideBuffer);
    EXPECT_EQ(nullptr, model.agent.sampleFilter);
    EXPECT_EQ(static_cast<ZELDataInput*>(model.agent.normalizeFilter), model.agent.chainHead);
}

TEST(NeuralAgent, ResultStatisticsListsTakeEachFieldWithItsIndicator) {
    MessageScope messages;
    std::unique_ptr<ZELField> numeric(zeltest::continuousField("n", 2, 0, 4, {0, 4}));
    std::unique_ptr<ZELField> categorical(zeltest::categoricalField("c", {"u", "v"}, {1, 1}, 0, 2));
    std::unique_ptr<ZELField> output(zeltest::continuousField("o", 2, 0, 1, {0, 1}));
    std::unique_ptr<ZELField> target(zeltest::categoricalField("t", {"a", "b"}, {1, 1}, 0, 2));
    // These lists hold plain pointers while the unique_ptrs above own the fields, so neither the
    // lists nor the result may delete a field.
    ZELArray<ZELField*> numerics(nullptr, 1), categoricals(nullptr, 1), outputs(nullptr, 1);
    numerics.addAsLast(numeric.get());
    categoricals.addAsLast(categorical.get());
    outputs.addAsLast(output.get());
    ZELDNeuralClassificationResult result;
    // Inputs come first in both lists and get the indicator 0. The network's output follows the
    // continuous inputs with -1, and the target follows the discrete inputs with the value passed
    // in last, here -4. Fields and indicators are parallel lists, so their order must stay in
    // step.
    ASSERT_EQ(0, ZELNeuralAgent::initResultStatistics(&result, &numerics, &categoricals, &outputs, target.get(), -4));
    ASSERT_EQ(2, result.continuousFields->size());
    EXPECT_EQ(numeric.get(), result.continuousFields->get(0));
    EXPECT_EQ(output.get(), result.continuousFields->get(1));
    EXPECT_EQ(0, result.continuousIndicators->get(0));
    EXPECT_EQ(-1, result.continuousIndicators->get(1));
    ASSERT_EQ(2, result.discreteFields->size());
    EXPECT_EQ(categorical.get(), result.discreteFields->get(0));
    EXPECT_EQ(target.get(), result.discreteFields->get(1));
    EXPECT_EQ(0, result.discreteIndicators->get(0));
    EXPECT_EQ(-4, result.discreteIndicators->get(1));
}

// The agent's wait lasts at least the seconds asked for; none or a negative
// number returns at once.
TEST(NeuralAgent, WaitLastsTheSecondsAskedFor) {
    const auto start = std::chrono::steady_clock::now();
    ZELNeuralAgent::wait(0);
    ZELNeuralAgent::wait(-3);
    // Half a second leaves room for a busy machine and is still well below 3 seconds, the time
    // that would pass if the sign of -3 were dropped. The steady clock is used because a change of
    // the system time must not disturb the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    const auto before = std::chrono::steady_clock::now();
    ZELNeuralAgent::wait(1);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST(NeuralAgent, ErrorHandlerReportsTheLibraryErrorAndFreesTheTexts) {
    MessageScope messages;
    // The handler takes over the five texts and frees them, so each has to be its own array from
    // new[]. String literals would break it, and the test must not delete the copies itself.
    auto copy = [](const char* t) {
        char* c = new char[std::strlen(t) + 1];
        std::strcpy(c, t);
        return c;
    };
    zelNeuralErrorHandler(1234, copy("a"), copy("b"), copy("c"), copy("d"), copy("e"));
    EXPECT_EQ(1234, messages.number());
    EXPECT_EQ(-2, messages.worst());
    EXPECT_EQ(2, static_cast<int>(ZELMsg::getLastComponent()));
    // Argument i must be the i-th letter: 1 gives a and 5 gives e. Five different texts make a
    // swapped or repeated argument visible.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(std::string(1, static_cast<char>('a' + i - 1)), messages.arg(i));
}

TEST(NeuralClassificationEngine, EightThreadsGiveTheSingleThreadResults) {
    MessageScope messages;
    TestModel model;
    const std::string pmml = model.pmml();
    std::vector<Expected> expected;
    // The expected values are computed before the first thread starts and are just read
    // afterwards, so they need no lock.
    for (const Row& r : kRows) expected.push_back(neuraltest::expectedClass(r.x1, r.x2, r.colour));
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // A thread opens, uses and frees its own handle; the threads share the PMML text, the rows
        // and the expected records, which none of them changes. What the test exercises is
        // therefore the state that the engine itself shares between handles.
        threads.emplace_back([&, t] {
            ZELNeuralClassifHandle* handle = nullptr;
            if (zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) != 0) {
                // The value marks a failed open. It can't be mistaken for counted mismatches,
                // since 50 passes over 8 rows give at most 400 of them.
                failures[t] = 1000;
                return;
            }
            for (int pass = 0; pass < 50; ++pass) {
                for (size_t i = 0; i < std::size(kRows); ++i) {
                    ZELModelPredictedClass* record = nullptr;
                    (void)zelNeuralClassifModelFetch(handle, rowString(kRows[i].x1, kRows[i].x2, kRows[i].colour).c_str(), &record);
                    const bool labelOk = expected[i].label.empty()
                                             ? record->classLabelSet == 0
                                             : record->classLabelSet == 1 && expected[i].label == record->classLabel;
                    // Mismatches are counted in the thread's own element and judged after the
                    // join, so the threads write to separate integers and make no test assertions
                    // themselves.
                    if (!labelOk || record->confidence != expected[i].confidence) ++failures[t];
                }
            }
            (void)zelNeuralClassifModelFree(handle);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, failures[t]) << t;
}

}  // namespace zel_neural_classification_test
