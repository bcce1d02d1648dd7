// Neural classification runs: the settings rules as tables, the settings a
// parameter file gives, the refusals of initialize, the epoch loop's repeated
// endEpoch, a whole training run on the Iris data, and the best-network file.
#include "engines/neural/zel_neural_classif_training.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/params/zel_classification_parameters.h"
#include "tests/engines/neural/zel_neural_test_model.h"
#include "tests/engines/neural/zel_neural_training_test_util.h"

namespace zel_neural_classif_training_test {

using neuraltest::RunSettings;
using neuraltest::TrainingRun;

bool has(const std::vector<long>& numbers, long n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

TEST(NeuralTrainingSettings, RecordsSplitAndArchitectureEpochs) {
    // The training share is count * in / (in + out), rounded down, and the test share is the rest,
    // so no record is lost: 7 records at 1 to 1 give 3 and 4. Epochs are 100000 / training held
    // between 1 and 50: 120 training records would give 833 and get 50, 500000 would give 0 and
    // get 1.
    struct Case {
        long count, in, out, training, test, epochs;
    } cases[] = {
        {1000, 4, 1, 800, 200, 50},    // 100000 / 800 = 125, capped
        {3750, 4, 1, 3000, 750, 33},   // 100000 / 3000
        {150, 4, 1, 120, 30, 50},
        {7, 1, 1, 3, 4, 50},           // truncated
        {1000000, 1, 1, 500000, 500000, 1},   // at least 1
    };
    for (const Case& c : cases) {
        long training = 0, test = 0;
        zelNeuralSplitRecords(c.count, c.in, c.out, training, test);
        EXPECT_EQ(c.training, training) << c.count;
        EXPECT_EQ(c.test, test) << c.count;
        EXPECT_EQ(c.epochs, zelNeuralArchitectureEpochs(training)) << c.count;
    }
}

TEST(NeuralTrainingSettings, HiddenUnitsSqueezeOutZerosOrStartTheSearch) {
    // Zeros are dropped and the remaining sizes move forward in order. The exact triple 0 0 1 is
    // not a layer of one unit but the request for an architecture search; 0 0 7 is an ordinary
    // layer of 7, and 0 0 0 means no hidden layer and no search.
    struct Case {
        long given[3];
        long layers[3];
        int search;
    } cases[] = {
        {{0, 5, 0}, {5, 0, 0}, 0}, {{3, 0, 4}, {3, 4, 0}, 0}, {{0, 0, 1}, {0, 0, 0}, 1},
        {{0, 0, 0}, {0, 0, 0}, 0}, {{2, 3, 4}, {2, 3, 4}, 0}, {{0, 0, 7}, {7, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The -1 fill shows that all three entries get written, the zeros included.
        long layers[3] = {-1, -1, -1};
        EXPECT_EQ(c.search, zelNeuralHiddenLayers(c.given, layers));
        EXPECT_EQ(std::vector<long>(c.layers, c.layers + 3), std::vector<long>(layers, layers + 3))
            << c.given[0] << " " << c.given[1] << " " << c.given[2];
    }
}

TEST(NeuralTrainingSettings, ArchitectureCandidates) {
    // T is inputs plus outputs. Candidate 1 has no hidden layer and candidate 2 has one as large
    // as the output. For T = 10 candidates 3 to 5 start with T, 2T and T/2, that is 10, 20 and 5.
    // For T = 150 with d = 4 they start with T/2d, T/d and T/2d, rounded down: 18, 37 and 18.
    struct Case {
        long inputs, outputs;
        long first[5];
        long fifthSecond;
    } cases[] = {
        {6, 4, {0, 4, 10, 20, 5}, 4},      // T = 10 < 15, d = 2
        {30, 20, {0, 20, 12, 25, 12}, 20}, // T = 50, d = 2
        {100, 50, {0, 50, 18, 37, 18}, 50},   // T = 150, d = 4
        {3, 3, {0, 3, 6, 12, 3}, 3},
    };
    for (const Case& c : cases) {
        for (int k = 1; k <= 5; ++k) {
            long first = -1, second = -1;
            zelNeuralCandidateLayers(c.inputs, c.outputs, k, first, second);
            EXPECT_EQ(c.first[k - 1], first) << c.inputs << "+" << c.outputs << " candidate " << k;
            // Only the fifth candidate has a second hidden layer, and in each case of the table
            // its size equals the number of outputs.
            EXPECT_EQ(k == 5 ? c.fifthSecond : 0, second) << k;
        }
    }
    // The lowest value wins and the first of equals is kept: 20 stands at indexes 1, 2 and 4, and
    // 1 is returned. The result counts from 0, whereas candidate numbers above run from 1 to 5.
    const double tie[] = {30, 20, 20, 40, 20};
    EXPECT_EQ(1, zelNeuralPickCandidate(tie, 5));
    const double none[] = {100, 100, 120, 100, 100};
    EXPECT_EQ(0, zelNeuralPickCandidate(none, 5));
    const double last[] = {50, 40, 30, 20, 10};
    EXPECT_EQ(4, zelNeuralPickCandidate(last, 5));
}

// The last status the run wrote: phase, iteration, quality, message.
struct Status {
    long phase = 0, iteration = 0, measure = 0, message = 0;
    double progress = 0, quality = 0;
};
// The status belongs to no agent or run object, and later steps of a run replace it. Tests
// therefore read it directly after the step they check.
Status lastStatus() {
    Status s;
    ZELMsg::getStatus(s.phase, s.iteration, s.progress, s.measure, s.quality, s.message);
    return s;
}

// Rows of the three-field layout below: x in columns 1-5, y in 7-11, the
// class in 13-20 (blank: missing).
std::string rows(long count, const char* (*classOf)(long)) {
    std::string text;
    char line[64];
    for (long i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%-5.2f %-5.2f %s\n", static_cast<double>(i % 10) / 10.0,
                      static_cast<double>((i * 7) % 10) / 10.0, classOf(i));
        text += line;
    }
    return text;
}
const char* alternating(long i) { return i % 2 != 0 ? "yes" : "no"; }
// One labelled row in 150 is 0.67 percent, just below the 1 percent the refusal test needs.
const char* almostNone(long i) { return i == 0 ? "yes" : ""; }

// The common starting point, which tests change one setting at a time. The class has to remain the
// third field, since the refusal test changes its kind through fields[2]. Two hidden units and
// five passes keep the runs short.
RunSettings smallSettings() {
    RunSettings s;
    s.classField = "cls";
    s.fields = {{"x", "cont", 1, 5}, {"y", "cont", 7, 11}, {"cls", "cat", 13, 20}};
    s.inputs = {"x", "y"};
    s.hidden = "2 0 0";
    s.maxPasses = "5";
    return s;
}

TEST(NeuralTrainingSettings, ParameterFilesGiveTheSettings) {
    struct Case {
        const char* what;
        void (*change)(RunSettings&);
        short status;
        long message;   // expected among the messages, 0 for none
        long in, out, passes;
        double accuracy, limit;
        // The first row is the baseline and each later row changes one aspect. A fraction below 1
        // resets both fractions to 4 and 1, so the valid 3 is dropped too, with message 4412.
        // Negative class errors give 80 and 20, and zero passes become 500. In rows with status -2
        // the columns after the message are not compared.
        int zeroRate, search;
    } cases[] = {
        {"as given", [](RunSettings&) {}, 0, 0, 4, 1, 5, 90, 10, 0, 0},
        {"fractions below 1", [](RunSettings& s) { s.inFraction = "0"; s.outFraction = "3"; }, 0, 4412, 4, 1, 5, 90, 10, 0, 0},
        {"negative errors", [](RunSettings& s) { s.classErrors = "-1 -1"; }, 0, 0, 4, 1, 5, 80, 20, 0, 0},
        {"no passes", [](RunSettings& s) { s.maxPasses = "0"; }, 0, 0, 4, 1, 500, 90, 10, 0, 0},
        {"learning rate 0", [](RunSettings& s) { s.learnRate = "0"; }, 0, 0, 4, 1, 5, 90, 10, 1, 0},
        {"search", [](RunSettings& s) { s.hidden = "0 0 1"; }, 0, 0, 4, 1, 5, 90, 10, 0, 1},
        {"bad error weight", [](RunSettings& s) { s.options = "-errorWeight yes abc"; }, -2, 4443, 4, 1, 5, 90, 10, 0, 0},
        {"negative error weight", [](RunSettings& s) { s.options = "-errorWeight yes -1"; }, -2, 4443, 4, 1, 5, 90, 10, 0, 0},
        {"missing class field", [](RunSettings& s) { s.classField = "nothere"; }, -2, 4447, 4, 1, 5, 90, 10, 0, 0},
    };
    for (const Case& c : cases) {
        // A new run and agent for each case keep one case's messages and settings out of the next.
        TrainingRun run;
        run.writeData(rows(20, alternating));
        RunSettings s = smallSettings();
        // The change has to come before write, which puts the settings into the parameter file
        // that the agent reads.
        c.change(s);
        run.write(s);
        ClassificationAgent agent(IString("ClassificationAgent"));
        EXPECT_EQ(c.status, agent.readParameters(run.argc(), run.argv())) << c.what;
        const std::vector<long> messages = run.messages();
        if (c.message != 0) {
            EXPECT_TRUE(has(messages, c.message)) << c.what << "\n" << run.messageText();
        }
        if (c.message == 4443) {   // names the factor
            // The factor is the last word of the options, so the text from the last space on, such
            // as " abc", must turn up in the message.
            EXPECT_NE(std::string::npos, run.messageText().find(s.options.substr(s.options.rfind(' ')))) << c.what;
        }
        // After a refusal only the status and the message count, because reading stopped before
        // the settings were complete.
        if (c.status != 0) continue;
        EXPECT_EQ(c.in, agent.inFraction) << c.what;
        EXPECT_EQ(c.out, agent.outFraction) << c.what;
        EXPECT_EQ(c.passes, agent.maxPasses) << c.what;
        EXPECT_EQ(c.accuracy, agent.requiredAccuracy) << c.what;
        EXPECT_EQ(c.limit, agent.errorLimit) << c.what;
        EXPECT_EQ(c.zeroRate, agent.zeroLearningRate) << c.what;
        EXPECT_EQ(c.search, agent.architectureSearch) << c.what;
        // Sensitivity is on in each accepted case here; the test-mode run further down expects it
        // off.
        EXPECT_EQ(1, agent.sensitivity) << c.what;
    }
}

TEST(NeuralTrainingSettings, ErrorWeightAndSeedReachTheNetwork) {
    TrainingRun run;
    run.writeData(rows(40, alternating));
    RunSettings s = smallSettings();
    // Three options at once: -allPasses turns restoreBest off, the weight 2.5 applies to the class
    // "yes" only, and the seed has to arrive unchanged first in the agent and then in the network.
    s.options = "-allPasses -errorWeight yes 2.5 -seed 11";
    s.learnRate = "0";
    run.write(s);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv()));
    EXPECT_EQ(0, agent.restoreBest);
    EXPECT_EQ(11u, agent.randomSeed);
    // The network exists only after initialize, so the checks on it follow here while those on the
    // agent come before.
    ASSERT_EQ(0, agent.initialize()) << run.messageText();
    auto* network = static_cast<BackPropNetwork*>(agent.model->network);
    // Labels "no" (index 0) and "yes" (index 1): "yes" is output unit 0.
    EXPECT_EQ(2.5, network->getErrorFactor(0));
    EXPECT_EQ(1.0, network->getErrorFactor(1));
    // A learning rate of 0 in the parameter file is the request for adaptive learning, not a rate
    // to train with.
    EXPECT_EQ(1, network->getAdaptiveLearning());
    EXPECT_EQ(0.2, network->threshold);
    EXPECT_EQ(11u, network->getRandomSeed());
    // Two inputs, x and y, two hidden units and one output unit for each of the two labels. The
    // empty second and third hidden layers do not appear in the text.
    EXPECT_EQ(IString("2-2-2"), network->getArchitectureText());
}

TEST(NeuralTrainingRun, InitializeRefusesDataItCannotTrainOn) {
    // The parameters of each case are readable, so readParameters accepts them and the refusal
    // comes from initialize once it looks at the data. Four records at 4 to 1 leave 4 * 4 / 5 = 3
    // for training, and ten at 9 to 9 leave 5 on either side.
    struct Case {
        const char* what;
        long count;
        const char* (*classOf)(long);
        const char* classKind;
        const char* in;
        long message;
    } cases[] = {
        {"continuous target", 20, alternating, "cont", "4", 4440},
        {"too few records", 4, alternating, "cat", "4", 4411},   // 3 training records for 4
        {"too few test records", 10, alternating, "cat", "9", 4411},   // 5 and 5 for 9 and 9
        {"target under 1 percent", 150, almostNone, "cat", "4", 4449},
    };
    for (const Case& c : cases) {
        TrainingRun run;
        // A continuous target needs numbers in the class column. With "yes" and "no" the case
        // could fail on unreadable values instead of on the kind of the field.
        run.writeData(c.classOf == alternating && std::string(c.classKind) == "cont"
                          ? rows(c.count, [](long i) { return i % 2 != 0 ? "1" : "0"; })
                          : rows(c.count, c.classOf));
        RunSettings s = smallSettings();
        s.fields[2].kind = c.classKind;
        s.inFraction = c.in;
        s.outFraction = c.in;
        // The single figure in the table stands for two splits: "4" means 4 to 1, any other value
        // is used on both sides, as in 9 to 9.
        if (std::string(c.in) == "4") s.outFraction = "1";
        run.write(s);
        ClassificationAgent agent(IString("ClassificationAgent"));
        ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv())) << c.what << run.messageText();
        const short status = agent.initialize();
        EXPECT_EQ(-2, status) << c.what;
        EXPECT_TRUE(has(run.messages(), c.message)) << c.what << "\n" << run.messageText();
        // A refused run has to leave the directory as clean as a completed one, with no
        // best-network file behind.
        EXPECT_TRUE(run.tempFiles().empty()) << c.what;
    }
}

// A network that asks for endEpoch again a set number of times per epoch
// and counts the calls.
class AskingNetwork : public BackPropNetwork {
public:
    AskingNetwork(const char* name, int asks) : BackPropNetwork(IString(name)), asks(asks) {}
    // The count of requests starts afresh with each epoch, before the base class begins its own.
    int beginEpoch() override {
        left = asks;
        return BackPropNetwork::beginEpoch();
    }
    // A nonzero return asks for another round. With asks = 2 the first two calls return 99 and the
    // third falls through to the base class; with asks = 0 each call goes straight to the base
    // class.
    int endEpoch() override {
        ++calls;
        // The decrement happens even when the test fails, so left ends below zero; beginEpoch sets
        // it again before the next epoch.
        if (left-- > 0) return 99;
        return BackPropNetwork::endEpoch();
    }
    int asks;
    int left = 0;
    int calls = 0;
};

TEST(NeuralTrainingRun, ProcessEpochCallsEndEpochAgainWhileAnyNetworkAsks) {
    TrainingRun run;
    run.writeData(rows(40, alternating));
    RunSettings s = smallSettings();
    run.write(s);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv()));
    ASSERT_EQ(0, agent.initialize()) << run.messageText();
    // All networks of this test read from the one output buffer of the agent's import object, so a
    // single pass over the data feeds them together.
    TVKFloatBuffer* buffer = agent.model->importObject->getOutputBuffer();
    AskingNetwork none("a", 0), twice("b", 2);
    for (AskingNetwork* n : {&none, &twice}) {
        // The cell counts come from the agent, so the layers match the buffer that initialize
        // prepared. The network has to have its architecture before the buffer is linked.
        ASSERT_EQ(0, n->setNetArchitecture(agent.inputCells, 2, 0, 0, agent.outputCells, 0));
        ASSERT_EQ(0, n->linkInputBuffer(buffer));
        n->applyMode = 1;
    }
    BackPropNetwork* networks[] = {&none, &twice};
    // The training inside initialize has already read the data, so the chain must go back to the
    // first record before another epoch.
    ASSERT_GE(agent.chainHead->rewind(), 0);
    EXPECT_EQ(0, agent.processEpoch(2, networks));
    EXPECT_EQ(3, none.calls);    // asked along with the other: three rounds
    EXPECT_EQ(3, twice.calls);
    // No decision, right and wrong together cover the records, so they add up to about 100
    // percent; the bound of 99 leaves room for rounding. This also shows that the repeated rounds
    // did not spoil the counts.
    EXPECT_GT(none.getNoDecisionPercent() + none.getAccuracy() + none.getErrorPercent(), 99.0);

    // The library's own rule: adaptive learning asks once when the error rose.
    BackPropNetwork adaptive(IString("adaptive"));
    ASSERT_EQ(0, adaptive.setNetArchitecture(agent.inputCells, 2, 0, 0, agent.outputCells, 0));
    ASSERT_EQ(0, adaptive.linkInputBuffer(buffer));
    adaptive.applyMode = 0;
    adaptive.setAdaptiveLearning(1, 5.0, 0.9);   // far too fast: the error jumps about
    BackPropNetwork* one[] = {&adaptive};
    double rate = adaptive.getLearnRate();
    bool cut = false;
    // The rate is compared with that of the previous epoch and not with the first one. So cut has
    // to be worked out before rate is overwritten. The loop ends at the first reduction, and
    // thirty epochs without one fail the test.
    for (int e = 0; e < 30 && !cut; ++e) {
        ASSERT_GE(agent.chainHead->rewind(), 0);
        ASSERT_EQ(0, agent.processEpoch(1, one));
        cut = adaptive.getLearnRate() < rate;
        rate = adaptive.getLearnRate();
    }
    EXPECT_TRUE(cut);
}

TEST(NeuralTrainingRun, ArchitectureSearchPicksACandidateAndTrainsIt) {
    TrainingRun run;
    run.writeData(rows(40, alternating));
    RunSettings s = smallSettings();
    s.hidden = "0 0 1";
    run.write(s);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv()));
    ASSERT_EQ(0, agent.initialize()) << run.messageText();
    // Forty records at 4 to 1 leave 32 for training. 100000 / 32 is 3125, which is held at 50.
    EXPECT_EQ(50, agent.architectureEpochs);   // 100000 / 32, capped
    auto* network = static_cast<BackPropNetwork*>(agent.model->network);
    ASSERT_NE(nullptr, network);
    // The winner carries the same network name that a run without a search writes to its result
    // file, so later steps need not know that a search took place.
    EXPECT_EQ(IString("ClassificationNetwork"), network->getName());
    EXPECT_EQ(2, agent.getTVKObjectCount());   // Import and the winner
    EXPECT_TRUE(run.tempFiles().empty());
}

// The Iris data: a training run with fractions 4 and 1, required accuracy
// 90 and error limit 10, one hidden layer of 5 and seed 7 converges on the
// held-out fifth; the raw centimetres feed the network (without biases the
// units separate the normalised classes less well). The whole run writes the
// result file with the agent appended.
TEST(NeuralTrainingRun, IrisTrainsConvergesAndWritesTheResultFile) {
    TrainingRun run;
    run.writeIrisRun();
    ClassificationAgent agent(IString("ClassificationAgent"));
    ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv())) << run.messageText();
    ASSERT_EQ(0, agent.initialize()) << run.messageText();
    // Read before processRecord, which puts a status of its own in place of the one training left.
    const Status trained = lastStatus();
    EXPECT_EQ(4434, trained.message);
    EXPECT_EQ(4421, trained.phase);
    EXPECT_EQ(1.0, trained.progress);
    auto* network = static_cast<BackPropNetwork*>(agent.model->network);
    EXPECT_EQ(1, agent.converged);
    // Kept now because the pass over all 150 rows follows; the printed line below sets the two
    // figures side by side.
    const double heldOut = network->getAccuracy();   // the last test pass: the held-out fifth
    // getAccuracy gives a percentage, while the quality in the status is a fraction. Hence 90.0
    // here, 0.9 below and the factor 100 in the printed line.
    EXPECT_GE(heldOut, 90.0);
    EXPECT_EQ(150, agent.recordCount);
    // Four measurements, five hidden units and one output unit for each of the three species.
    EXPECT_EQ(IString("4-5-3"), network->getArchitectureText());
    EXPECT_TRUE(run.tempFiles().empty());

    // One call covers the whole data set, not a single record, so no loop is needed.
    ASSERT_EQ(0, agent.processRecord()) << run.messageText();
    const Status tested = lastStatus();
    EXPECT_EQ(4431, tested.message);
    EXPECT_GE(tested.quality, 0.9);   // all 150 rows
    std::printf("Iris: held-out accuracy %.2f %%, all rows %.2f %%, %ld epochs\n",
                heldOut, tested.quality * 100.0, network->getEpochCount());
    // The result file is read only after endRun, which closes the run and leaves the final status
    // 4436.
    agent.endRun();
    EXPECT_EQ(4436, lastStatus().message);

    // The result file: the classification result, then the agent with
    // CR LF line ends; it converts to PMML.
    const std::string text = readFile(run.resultFile());
    EXPECT_NE(std::string::npos, text.find("ZEL-CLASSIFICATION-RESULTS")) << text.substr(0, 200);
    // Position 0 is required, not just presence: the type line has to open the file.
    EXPECT_EQ(0u, text.find("ZEL-RESULT-TYPE       7\r\n"));   // none in the parameter file
    EXPECT_NE(std::string::npos, text.find("ClassificationNetwork\r\n"));
    // A name followed directly by a line feed would show a line end without its carriage return;
    // the CR LF form does not match this search.
    EXPECT_EQ(std::string::npos, text.find("ClassificationNetwork\n"));
    const std::string pmml = run.file("iris.pmml");
    EXPECT_EQ(0, zelNeuralClassifImportResultFile(run.resultFile().c_str(), pmml.c_str()));
    EXPECT_NE(std::string::npos, readFile(pmml).find("<NeuralNetwork"));
}

TEST(NeuralTrainingRun, TheDriverRunsTheStepsInOrder) {
    TrainingRun run;
    run.writeIrisRun();
    ClassificationAgent agent(IString("ClassificationAgent"));
    // The driver does in one call what the test above does step by step, and ends with the same
    // final status.
    EXPECT_EQ(0, zelNeuralClassifRun(agent, run.argc(), run.argv())) << run.messageText();
    EXPECT_EQ(4436, lastStatus().message);
    EXPECT_TRUE(std::ifstream(run.resultFile()).good());

    TrainingRun failing;
    failing.useIris();
    RunSettings s;
    s.classField = "nothere";
    failing.write(s);
    ClassificationAgent refused(IString("ClassificationAgent"));
    // The refusal of the parameter file comes back unchanged as the driver's result, and the run
    // stops before a result file is created.
    EXPECT_EQ(-2, zelNeuralClassifRun(refused, failing.argc(), failing.argv()));
    EXPECT_FALSE(std::ifstream(failing.resultFile()).good());
}

// Iris with a required accuracy of 100: the run never converges, the test
// accuracy wanders, and after six cycles without a better score a drop brings
// the best network back, unless "-allPasses" is given.
TEST(NeuralTrainingRun, ABadCycleRestoresTheBestNetworkUnlessAllPasses) {
    for (const char* options : {"", "-allPasses"}) {
        TrainingRun run;
        run.useIris();
        RunSettings s;
        // The first figure is the required accuracy and the second the error limit, the order the
        // settings table above shows. At 100 and 0 the run goes on without converging, which gives
        // the accuracy time to rise and fall.
        s.classErrors = "100 0";
        s.maxPasses = "200";
        s.options = std::string("-seed 7 ") + options;
        // The checks below search the trace, so tracing has to be on. The fixed seed makes both
        // runs start from the same weights.
        s.traceLevel = 1;
        run.write(s);
        ClassificationAgent agent(IString("ClassificationAgent"));
        ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv()));
        ASSERT_EQ(0, agent.initialize()) << run.messageText();
        EXPECT_EQ(0, agent.converged);
        const std::string trace = run.traceText();
        // Both runs name a best-network file in the trace, so -allPasses does not prevent the
        // file; it only prevents going back to it.
        EXPECT_NE(std::string::npos, trace.find("Temporary best network filename = ")) << trace;
        EXPECT_NE(std::string::npos, trace.find("Failure - network did not converge to desired accuracy"));
        // The left side is true for the empty option text only. Comparing two truth values checks
        // both directions: the restore must appear without -allPasses and must be absent with it.
        EXPECT_EQ(*options == 0, trace.find("Restoring best net, with accuracy=") != std::string::npos)
            << options << "\n" << trace;
        EXPECT_TRUE(run.tempFiles().empty());
    }
}

// With an output cursor every record is written with the output field, the
// predicted class and its strength; the counts agree with the result.
TEST(NeuralTrainingRun, TheRunWritesEveryRecordToTheOutputCursor) {
    TrainingRun run;
    run.useIris();
    RunSettings s;
    s.options = "-seed 7";
    s.output = true;
    run.write(s);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ASSERT_EQ(0, zelNeuralClassifRun(agent, run.argc(), run.argv())) << run.messageText();
    std::ifstream out(run.file("out.dat"), std::ios::binary);
    int lines = 0, right = 0;
    // The file is opened in binary and getline removes only the line feed. The carriage return
    // stays in line, which is the extra character in the length 15 + 16 + 10 + 1 = 42.
    for (std::string line; std::getline(out, line); ++lines) {
        // Widths: the species 15, its copy one more than the longest
        // label (16), the strength 10.
        ASSERT_EQ(15u + 16u + 10u + 1u, line.size()) << line;
        // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole text is erased and the result is empty.
        auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
        const std::string species = trimmed(line.substr(0, 15));
        const std::string predicted = trimmed(line.substr(15, 16));   // blank: no decision
        const double strength = std::stod(line.substr(31, 10));
        // A record without a decision still gets a strength, but one below 0.5.
        if (predicted.empty()) {
            EXPECT_LT(strength, 0.5) << line;
        }
        // The comparison binds tighter than the conditional, so this adds 1 for a match. A blank
        // prediction equals no species and counts as wrong.
        right += species == predicted ? 1 : 0;
        EXPECT_GE(strength, 0.0) << line;
        EXPECT_LE(strength, 1.0) << line;
        EXPECT_EQ('\r', line.back());
    }
    EXPECT_EQ(150, lines);
    // 135 of 150 is 90 percent, the same level the convergence test asks for.
    EXPECT_GE(right, 135);
    // The output cursor consists of two files: the data and a parameter file beside it.
    EXPECT_TRUE(std::ifstream(run.file("out.par")).good());
}

// A test-mode run trains as well (initialize does in every mode) and then
// classifies every record from the first.
TEST(NeuralTrainingRun, ATestModeRunClassifiesEveryRecord) {
    TrainingRun run;
    run.useIris();
    RunSettings s;
    s.useMode = "test";
    s.options = "-seed 7";
    run.write(s);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ASSERT_EQ(0, zelNeuralClassifRun(agent, run.argc(), run.argv())) << run.messageText();
    // Sensitivity is switched off in test mode, in contrast to the default settings checked above.
    EXPECT_EQ(0, agent.sensitivity);
    short status = 0;
    std::ifstream in(run.resultFile(), std::ios::binary);
    // The counts are taken from the result file read back from disk, not from the agent, so
    // writing and reading are covered too.
    ZELDClassificationResult result(status, in, run.resultFile().c_str());
    ASSERT_GE(status, 0);
    long counted = 0;
    for (long i = 0; i < result.classLabels->size(); ++i) {
        // Each label has a row of counts, one for each kind of prediction. A null row adds
        // nothing, so the total reaches 150 only if each record was counted once, those used for
        // training included.
        const ZELArray<long>* row = result.getPredictions(result.classLabels->get(i));
        for (long j = 0; row != nullptr && j < row->size(); ++j) counted += row->get(j);
    }
    EXPECT_EQ(150, counted);
}

// A read error in the middle of the data (a line longer than the record)
// fails the training pass; the best-network file is gone all the same.
TEST(NeuralTrainingRun, AFailedTrainingLeavesNoTemporaryFile) {
    TrainingRun run;
    run.useIris();
    std::string data = readFile(run.dataFile());
    size_t at = 0;
    for (int line = 0; line < 120; ++line) at = data.find('\n', at) + 1;
    data.insert(at, std::string(60, 'x') + "\n");
    // This replaces the data file that useIris set up; the field layout in the settings stays
    // valid for the good lines.
    run.writeData(data);
    RunSettings s;
    run.write(s);
    ClassificationAgent agent(IString("ClassificationAgent"));
    ASSERT_EQ(0, agent.readParameters(run.argc(), run.argv()));
    EXPECT_EQ(-2, agent.initialize());
    EXPECT_EQ(120, agent.recordCount);
    EXPECT_EQ(4421, lastStatus().phase);   // the training had begun
    EXPECT_TRUE(run.tempFiles().empty());
}

// to_string writes six decimals, so 10 becomes 10.000000, which reads back as the same number.
// Values go into the markup as they are, so a colour must not contain characters special to XML.
std::string colourRow(double x1, double x2, const char* colour) {
    auto col = [](const char* name, const std::string& value) {
        return std::string("<column name=\"") + name + "\">" + value + "</column>";
    };
    return "<row>" + col("x1", std::to_string(x1)) + col("x2", std::to_string(x2)) +
           col("colour", colour) + "</row>";
}

// While a training run reads its parameter file, trains and writes its
// result, four threads scoring the test model of the scoring engine get the
// results a single thread gets.
TEST(NeuralTrainingRun, ScoringOnFourThreadsIsUndisturbedByATrainingRun) {
    zeltest::MessageScope messages;
    neuraltest::TestModel model;
    const std::string pmml = model.pmml();
    struct Row {
        double x1, x2;
        const char* colour;
    } rowsToScore[] = {{0, 0, "red"}, {10, 0, "red"}, {0, 4, "green"}, {5, 2, "blue"}, {7, 1, "red"}};
    std::vector<neuraltest::Expected> expected;
    std::vector<std::string> texts;
    for (const Row& r : rowsToScore) {
        // The expected results are worked out before a thread starts. The threads only read them
        // and the row texts, so neither needs a lock.
        expected.push_back(neuraltest::expectedClass(r.x1, r.x2, r.colour));
        texts.push_back(colourRow(r.x1, r.x2, r.colour));
    }
    // Only this flag is shared while the threads run, so only it is atomic. The status and
    // messages are plain variables that the main thread reads after join, which makes them
    // visible.
    std::atomic<bool> trainingDone{false};
    // The starting value differs from 0, so the final check passes only if the driver really
    // reported success.
    short trainingStatus = 1;
    std::string trainingMessages;
    std::thread training([&] {
        TrainingRun run;
        run.writeIrisRun();
        ClassificationAgent agent(IString("ClassificationAgent"));
        trainingStatus = zelNeuralClassifRun(agent, run.argc(), run.argv());
        // The text is copied out because run ends with this thread, and its messages with it.
        if (trainingStatus != 0) trainingMessages = run.messageText();
        trainingDone = true;
    });
    // One element for each scorer: the threads write to separate elements and the vectors never
    // grow, so no lock is needed.
    std::vector<int> failures(4, 0), passes(4, 0);
    std::vector<std::thread> scorers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run; the
        // rest is captured by reference and outlives the threads, which are joined below.
        scorers.emplace_back([&, t] {
            // Each scorer opens a model of its own from the shared text, so what is tested is the
            // state the library shares between handles and with training.
            ZELNeuralClassifHandle* handle = nullptr;
            if (zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                          nullptr, &handle) != 0) {
                // A large figure, so that a model that could not be opened fails the test although
                // no row was scored.
                failures[t] = 1000;
                return;
            }
            // Scoring goes on for as long as training runs, so the two overlap. The minimum of 20
            // passes gives each thread enough work even if training ends early.
            while (!trainingDone || passes[t] < 20) {
                for (size_t i = 0; i < texts.size(); ++i) {
                    ZELModelPredictedClass* record = nullptr;
                    (void)zelNeuralClassifModelFetch(handle, texts[i].c_str(), &record);
                    // An empty expected label means no decision: the record must then say that no
                    // label is set, and the text in classLabel is not looked at.
                    const bool labelOk = expected[i].label.empty()
                                             ? record->classLabelSet == 0
                                             : record->classLabelSet == 1 && expected[i].label == record->classLabel;
                    // Confidence is compared exactly. The same model and row must give the same
                    // bits, so the smallest disturbance from another thread shows up.
                    if (!labelOk || record->confidence != expected[i].confidence) ++failures[t];
                }
                ++passes[t];
            }
            (void)zelNeuralClassifModelFree(handle);
        });
    }
    // The scorers stop only after training has set the flag, so their joins follow this one. The
    // results are examined when no thread is left running.
    training.join();
    for (std::thread& s : scorers) s.join();
    EXPECT_EQ(0, trainingStatus) << trainingMessages;
    for (int t = 0; t < 4; ++t) EXPECT_EQ(0, failures[t]) << t << " after " << passes[t] << " passes";
}

}  // namespace zel_neural_classif_training_test
