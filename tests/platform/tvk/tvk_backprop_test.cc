// The back-propagation network: forward pass, input link, stream, damaged
// streams and threads.
#include "platform/tvk/tvk_backprop.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/tvk/tvk_test_util.h"

namespace tvk_backprop_test {

// Chosen because sigma(ln 3) = 3/4 and sigma(-ln 3) = 1/4, so a weighted sum of plus or minus kLn3
// gives an output that can be written down exactly.
const double kLn3 = std::log(3.0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// sizes needs all five entries, with 0 for an absent hidden layer, while weights has an entry only
// for layers that exist. Inside an entry the weights are grouped by receiving unit: for 2 inputs
// and 3 outputs, elements 0 and 1 feed output 0, elements 2 and 3 output 1, elements 4 and 5
// output 2. There are no bias weights.
struct Net {
    std::vector<long> sizes;                  // inputs, h1, h2, h3, outputs
    std::vector<std::vector<double>> weights; // per weighted layer
};

// A network with the given layout and weights, linked to its own buffer.
struct LinkedNet {
    // The order matters. The handler goes in first so that a refused setup call is recorded. The
    // architecture precedes the weights because it fixes how many each layer takes and gives the
    // layers fresh starting weights, which would replace any set earlier.
    explicit LinkedNet(const Net& n) : net(IString("net")), buffer(IString("OutputBuffer")) {
        net.setErrHandler(recordError);
        EXPECT_EQ(0, net.setNetArchitecture(n.sizes[0], n.sizes[1], n.sizes[2], n.sizes[3],
                                            n.sizes[4], 0));
        for (size_t l = 0; l < n.weights.size(); ++l)
            EXPECT_EQ(0, net.setWeights(static_cast<int>(l + 1), n.weights[l].data(),
                                        static_cast<long>(n.weights[l].size())));
        buffer.setSize(n.sizes[0] + 1);   // one more cell, as a target cell
        EXPECT_EQ(0, net.linkInputBuffer(&buffer));
    }
    // Writes into the linked buffer itself, which process() reads in place, so no new link is
    // needed between runs. The inputs fill the first cells; the extra last cell is left as it was.
    // inputs must not be longer than the buffer.
    void run(const std::vector<double>& inputs) {
        for (size_t i = 0; i < inputs.size(); ++i) buffer.getData()[i] = inputs[i];
        EXPECT_EQ(0, net.process());
    }
    BackPropNetwork net;
    TVKFloatBuffer buffer;
};

// 2-2-2: hidden (0.75, 0.5) for the inputs (1, 2).
const std::vector<double> kHidden22 = {kLn3, 0, 0, 0};

// Every expected output is sigma(ln r) = r / (1 + r) by construction.
TEST(BackPropNetwork, ForwardPassGivesOutputsWinnerDecisionAndConfidence) {
    // Example, first case: the hidden values are 0.75 and 0.5, so output 0 is sigma(0) = 0.5 and
    // output 1 is sigma(-4/3 * ln 3 * 0.75) = sigma(-ln 3) = 0.25. Output 0 wins, and 0.5 at
    // threshold 0.5 counts as a decision, so the comparison includes equality. The third and
    // fourth cases share one network and differ only in threshold: 0.4 is no decision at 0.5 but
    // is one at 0.2. Winner and confidence are reported even without a decision.
    struct Case {
        const char* what;
        Net net;
        std::vector<double> inputs;
        double threshold;
        std::vector<double> outputs;
        long winner;
        int decision;
        double confidence;
    } cases[] = {
        {"2-2-2 above 0.5", {{2, 2, 0, 0, 2}, {kHidden22, {0, 0, -4 * kLn3 / 3, 0}}},
         {1, 2}, 0.5, {0.5, 0.25}, 0, 1, 0.5},
        {"2-2-2 output 0.75 at 0.5", {{2, 2, 0, 0, 2}, {kHidden22, {0, 0, 4 * kLn3 / 3, 0}}},
         {1, 2}, 0.5, {0.5, 0.75}, 1, 1, 0.75},
        {"2-2-2 below 0.5", {{2, 2, 0, 0, 2}, {kHidden22, {0, -2 * kLn3, 0, 2 * std::log(2.0 / 3)}}},
         {1, 2}, 0.5, {0.25, 0.4}, 1, 0, 0.4},
        {"2-2-2 same at 0.2", {{2, 2, 0, 0, 2}, {kHidden22, {0, -2 * kLn3, 0, 2 * std::log(2.0 / 3)}}},
         {1, 2}, 0.2, {0.25, 0.4}, 1, 1, 0.4},
        {"no hidden layer", {{2, 0, 0, 0, 3}, {{std::log(4.0), 0, 0, -2 * std::log(4.0), 0, 0}}},
         {1, 0.5}, 0.5, {0.8, 0.2, 0.5}, 0, 1, 0.8},
        {"three hidden layers", {{1, 1, 2, 1, 2}, {{kLn3}, {4 * kLn3 / 3, 0}, {4 * kLn3 / 3, 0},
                                                 {-4 * kLn3 / 3, 4 * kLn3 / 3}}},
         {1}, 0.5, {0.25, 0.75}, 1, 1, 0.75},
        {"tie goes to the lowest position", {{2, 0, 0, 0, 3}, {{0, 0, kLn3, 0, kLn3, 0}}},
         {1, 7}, 0.5, {0.5, 0.75, 0.75}, 1, 1, 0.75},
        {"all outputs below the threshold", {{2, 0, 0, 0, 2}, {{-kLn3, 0, 0, -std::log(4.0)}}},
         {1, 1}, 0.3, {0.25, 0.2}, 0, 0, 0.25},
        {"a NaN output never wins", {{2, 0, 0, 0, 2}, {{0, 0, 1, 0}}},
         {kInf, 1}, 0.5, {kNaN, 1.0}, 1, 1, 1.0},
        {"only NaN outputs: no winner", {{2, 0, 0, 0, 2}, {{1, 1, 1, 1}}},
         {kNaN, 1}, 0.0, {kNaN, kNaN}, -1, 0, 0.0},
    };
    for (const Case& c : cases) {
        LinkedNet n(c.net);
        // Must be set before run, since process() derives the decision from it.
        n.net.threshold = c.threshold;
        n.run(c.inputs);
        // Stops here on a wrong count, because the loop below indexes outputValues by the expected
        // size.
        ASSERT_EQ(c.outputs.size(), n.net.outputValues.size()) << c.what;
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            // NaN compares unequal to everything, itself included, so EXPECT_NEAR would fail even
            // where NaN is the right answer. In the first NaN case output 0 is 0 * infinity = NaN,
            // while output 1 is sigma(infinity) = 1.
            if (std::isnan(c.outputs[i]))
                EXPECT_TRUE(std::isnan(n.net.outputValues[i])) << c.what << " " << i;
            else
                EXPECT_NEAR(c.outputs[i], n.net.outputValues[i], 1e-12) << c.what << " " << i;
        }
        // With nothing but NaN outputs the winner is -1 and decision and confidence are 0, even
        // though the threshold of that case is 0.0.
        EXPECT_EQ(c.winner, n.net.winnerPosition) << c.what;
        EXPECT_EQ(c.decision, n.net.decision) << c.what;
        EXPECT_NEAR(c.confidence, n.net.confidence, 1e-12) << c.what;
    }
    EXPECT_TRUE(takeErrorNumbers().empty());
}

// Units are numbered through all layers without gaps. In 4-3-2 the inputs are 0 to 3, the hidden
// units 4 to 6 and the outputs 7 and 8, so layer 1 starts at 4 and layer 2 at 7. The skipped
// hidden size takes up no layer index. Weight counts are products of neighbouring layers: 4 * 3 =
// 12 and 3 * 2 = 6.
TEST(BackPropNetwork, LayoutNumbersUnitsFromTheInputs) {
    BackPropNetwork net(IString("n"));
    ASSERT_EQ(0, net.setNetArchitecture(4, 0, 3, 0, 2, 0));   // a zero hidden size is no layer
    ASSERT_EQ(3, net.getLayerCount());
    EXPECT_EQ(1, net.getHiddenLayerCount());
    EXPECT_EQ(IString("4-3-2"), net.getArchitectureText());
    EXPECT_EQ(4, net.getFirstUnit(1));
    EXPECT_EQ(7, net.getFirstUnit(2));
    EXPECT_EQ(12, net.getWeightCount(1));
    EXPECT_EQ(6, net.getWeightCount(2));
    EXPECT_EQ(2u, net.outputValues.size());
}

TEST(BackPropNetwork, RefusesBadArchitecturesAndKeepsTheOldOne) {
    // The last row has sizes that are each within the unit limit; only their product is too large,
    // hence the different error number. The row before it shows that the third hidden size is
    // checked even when the first two are 0.
    struct Case {
        long sizes[5];
        long error;
    } cases[] = {
        {{0, 0, 0, 0, 1}, TVK_ERR_ARCHITECTURE},
        {{1, 0, 0, 0, 0}, TVK_ERR_ARCHITECTURE},
        {{1, -1, 0, 0, 1}, TVK_ERR_ARCHITECTURE},
        {{TVK_MAX_LAYER_UNITS + 1, 0, 0, 0, 1}, TVK_ERR_ARCHITECTURE},
        {{1, 0, 0, TVK_MAX_LAYER_UNITS + 1, 1}, TVK_ERR_ARCHITECTURE},
        {{TVK_MAX_LAYER_UNITS, TVK_MAX_LAYER_UNITS, 0, 0, 1}, TVK_ERR_WEIGHT_COUNT},
    };
    BackPropNetwork net(IString("n"));
    net.setErrHandler(recordError);
    // The layout that has to survive every refusal below; its text form is 2-1.
    ASSERT_EQ(0, net.setNetArchitecture(2, 0, 0, 0, 1, 0));
    for (const Case& c : cases) {
        EXPECT_NE(0, net.setNetArchitecture(c.sizes[0], c.sizes[1], c.sizes[2], c.sizes[3],
                                            c.sizes[4], 0));
        // Exactly one error per refusal. takeErrorNumbers also empties the record, so each round
        // sees only its own errors.
        EXPECT_EQ(std::vector<long>{c.error}, takeErrorNumbers());
        EXPECT_EQ(IString("2-1"), net.getArchitectureText());
    }
    // The surviving 2-1 network has one output, so 0 is the only valid index, and layer 1 takes
    // exactly two weights. Three weights for layer 1 and any weights for layer 2 are therefore
    // refused, which with the two bad indexes makes the four errors counted at the end.
    EXPECT_NE(0, net.setErrorFactor(1, 2.0));
    EXPECT_NE(0, net.setErrorFactor(-1, 2.0));
    EXPECT_EQ(0, net.setErrorFactor(0, 2.0));
    EXPECT_EQ(2.0, net.getErrorFactor(0));
    const double three[] = {1, 2, 3};
    EXPECT_NE(0, net.setWeights(1, three, 3));
    EXPECT_NE(0, net.setWeights(2, three, 2));
    EXPECT_EQ(4u, takeErrorNumbers().size());
}

TEST(BackPropNetwork, InputLinkNeedsAtLeastAsManyCellsAsInputs) {
    BackPropNetwork net(IString("n"));
    net.setErrHandler(recordError);
    TVKFloatBuffer small(IString("small")), exact(IString("exact"));
    small.setSize(2);
    exact.setSize(3);
    EXPECT_NE(0, net.process());   // no architecture
    ASSERT_EQ(0, net.setNetArchitecture(3, 0, 0, 0, 1, 0));
    EXPECT_NE(0, net.process());   // no buffer
    EXPECT_NE(0, net.linkInputBuffer(&small));
    // A refused link leaves the network unlinked instead of holding the buffer that is too small.
    EXPECT_EQ(nullptr, net.getInputBuffer());
    EXPECT_NE(0, net.linkInputBuffer(nullptr));
    // In call order: process() without architecture, process() without buffer, the small buffer,
    // the null buffer. Null is reported as not ready, not as a bad buffer.
    EXPECT_EQ((std::vector<long>{TVK_ERR_NOT_READY, TVK_ERR_NOT_READY, TVK_ERR_INPUT_BUFFER,
                                 TVK_ERR_NOT_READY}),
              takeErrorNumbers());
    ASSERT_EQ(0, net.linkInputBuffer(&exact));
    EXPECT_EQ(0, net.process());
    // The size check at link time is not enough, because the network refers to a buffer its owner
    // can still resize. process() has to check again, or it would read past the one remaining
    // cell.
    exact.setSize(1);   // shrunk behind the network's back
    EXPECT_NE(0, net.process());
    EXPECT_EQ(std::vector<long>{TVK_ERR_INPUT_BUFFER}, takeErrorNumbers());
}

// A 3-4-2-2 network: 3 * 4 = 12, 4 * 2 = 8 and 2 * 2 = 4 weights. Values such as 1.0 / 3 have no
// short decimal form, so they show whether the text stream keeps full precision.
Net sampleNet() {
    return {{3, 4, 2, 0, 2},
            {{0.1, -0.2, 0.3, 1.0 / 3, 2.5, -1.5, 0.7, 0.01, -0.9, 0.4, 0.6, -0.33},
             {0.5, -0.25, 1.75, -2.0, 0.125, 3.0, -0.6, 0.2},
             {1.1, -1.2, -0.8, 0.9}}};
}

// Builds the stream shared by the round trip, cut and thread tests. The sample network reaches the
// agent's object through its own save and restore. The name does not travel with it: the source is
// called "net", yet the object is later found as ClassificationNetwork.
std::string savedAgent() {
    TestAgent agent("ClassificationAgent");
    LinkedNet a(sampleNet());
    auto* first = new BackPropNetwork(IString("ClassificationNetwork"));
    std::stringstream s;
    a.net.save(s);
    first->restore(s);
    // These settings come after restore, which would overwrite them with the values in the stream.
    first->threshold = 0.2;
    first->applyMode = 0;
    first->setErrorFactor(1, 3.5);
    agent.append(first);
    auto* second = new BackPropNetwork(IString("Network2"));
    // The flag 7 differs from the 0 used for the other network, so a flag that is lost or mixed up
    // between the two objects shows.
    second->setNetArchitecture(1, 0, 0, 0, 1, 7);
    agent.append(second);
    std::ostringstream out;
    EXPECT_EQ(1, agent.save(out));
    return out.str();
}

TEST(BackPropNetworkStream, RoundTripKeepsLayoutWeightsAndSettings) {
    std::istringstream in(savedAgent());
    TestAgent agent("ClassificationAgent");
    // save and restore answer 1 for success and 0 for failure, the reverse of the setters and
    // process(), which answer 0 for success.
    ASSERT_EQ(1, agent.restore(in));
    auto* net = dynamic_cast<BackPropNetwork*>(agent.getTVKObject(IString("ClassificationNetwork"), 0));
    ASSERT_NE(nullptr, net);
    Net expected = sampleNet();
    ASSERT_EQ(4, net->getLayerCount());
    for (int l = 1; l < 4; ++l) {
        ASSERT_EQ(static_cast<long>(expected.weights[l - 1].size()), net->getWeightCount(l));
        // Compared for equality, without a tolerance: the saved text must give back the same
        // doubles.
        for (long i = 0; i < net->getWeightCount(l); ++i)
            EXPECT_EQ(expected.weights[l - 1][i], net->getWeights(l)[i]) << l << " " << i;
    }
    EXPECT_EQ(0.2, net->threshold);
    EXPECT_EQ(0, net->applyMode);
    EXPECT_EQ(3.5, net->getErrorFactor(1));
    auto* second = dynamic_cast<BackPropNetwork*>(agent.getTVKObject(IString("Network2"), 0));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(7, second->getArchitectureFlag());
    EXPECT_TRUE(takeErrorNumbers().empty());
}

// Each cut ends the stream early. Only a cut just after a whole record (with
// or without its line end) restores, and then with the whole records only.
TEST(BackPropNetworkStream, AStreamCutAtEveryByteFailsWithAnErrorUnlessRecordsAreWhole) {
    expectCutsFailUnlessRecordsAreWhole<BackPropNetwork>(savedAgent());
}

TEST(BackPropNetworkStream, DamagedStreamsFailWithALibraryError) {
    const std::string agentRecord = "TVKObject 0\nend\n";
    const std::string netRecord = "TVKObject 0\nend\n";
    const std::string tail = "layer 1 2\n0.5 0.25\nerrorFactors 1 1\nend\n";
    // Puts a network entry together in stream order: the agent's own record, a line with type and
    // name, the network's empty parameter record, the header line, then layers and error factors.
    // Each case can so damage one part and leave the rest valid.
    auto net = [&](const std::string& header, const std::string& rest) {
        return agentRecord + "1010 net\n" + netRecord + header + "\n" + rest;
    };
    const std::string good = net("BackPropNetwork 2 0 0 0 1 0 1 0.5", tail);
    // The error tells which check stopped the read. Where long has 64 bits, 99999999999999 can be
    // read and fails the range check, while the 23-digit number cannot be read and is a bad word.
    // 10000 by 10000 passes the size checks but fails on the product of 100 million weights.
    struct Case {
        const char* what;
        std::string stream;
        long error;
    } cases[] = {
        {"over-long name", agentRecord + "1010 " + std::string(128, 'n') + "\n", TVK_ERR_LONG_WORD},
        {"garbage type word", agentRecord + "net 1010\n", TVK_ERR_BAD_WORD},
        {"unknown type", agentRecord + "4242 thing\n" + netRecord, TVK_ERR_UNKNOWN_TYPE},
        {"negative input count", net("BackPropNetwork -2 0 0 0 1 0 1 0.5", tail), TVK_ERR_OUT_OF_RANGE},
        {"huge input count", net("BackPropNetwork 99999999999999 0 0 0 1 0 1 0.5", tail),
         TVK_ERR_OUT_OF_RANGE},
        {"number beyond long", net("BackPropNetwork 99999999999999999999999 0 0 0 1 0 1 0.5", tail),
         TVK_ERR_BAD_WORD},
        {"weights beyond the limit", net("BackPropNetwork 10000 10000 0 0 1 0 1 0.5", tail),
         TVK_ERR_WEIGHT_COUNT},
        {"negative hidden size", net("BackPropNetwork 2 -5 0 0 1 0 1 0.5", tail), TVK_ERR_OUT_OF_RANGE},
        {"run mode out of range", net("BackPropNetwork 2 0 0 0 1 0 7 0.5", tail), TVK_ERR_OUT_OF_RANGE},
        {"weight count differs", net("BackPropNetwork 2 0 0 0 1 0 1 0.5",
                                     "layer 1 3\n0.5 0.25 1\nerrorFactors 1 1\nend\n"),
         TVK_ERR_OUT_OF_RANGE},
        {"garbage weight", net("BackPropNetwork 2 0 0 0 1 0 1 0.5",
                               "layer 1 2\n0.5 0,25\nerrorFactors 1 1\nend\n"), TVK_ERR_BAD_WORD},
        {"missing end", net("BackPropNetwork 2 0 0 0 1 0 1 0.5",
                            "layer 1 2\n0.5 0.25\nerrorFactors 1 1\n1010 next\n"), TVK_ERR_BAD_WORD},
        {"parameters the object lacks", agentRecord + "1010 net\nTVKObject 1\nD Count 5\nend\n",
         TVK_ERR_PARAMETER_TABLE},
        {"huge parameter count", "TVKObject 2000000000\n", TVK_ERR_OUT_OF_RANGE},
        {"eleven objects", [&] {
             // good without its leading agent record is one network entry, so this gives one agent
             // record followed by eleven entries. They all have the same name, and the error
             // expected is still the full agent.
             std::string s = agentRecord;
             for (int i = 0; i < 11; ++i) s += good.substr(agentRecord.size());
             return s;
         }(), TVK_ERR_AGENT_FULL},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.stream);
        TestAgent agent;
        EXPECT_EQ(0, agent.restore(in)) << c.what;
        // One error only: a failure deep inside a network must not be reported again by the agent
        // around it.
        EXPECT_EQ(std::vector<long>{c.error}, takeErrorNumbers()) << c.what;
    }
    // The undamaged stream restores, which shows that the cases above fail because of their damage
    // and not because of the shared parts.
    std::istringstream in(good);
    TestAgent agent;
    EXPECT_EQ(1, agent.restore(in));
}

// A parameter table with a text, a bounded number and a buffer.
class Params : public TVKObject {
public:
    Params() : TVKObject(IString("Params"), 4242),
               text(IString("Delimiters"), IString(""), 1, 1212, 3),
               count(IString("NumFieldsPerRecord"), 0, 0, 10, 1, 1211, 1),
               buffer(IString("OutputBuffer")) {
        // The registration order is the order of the records in the stream: S, D, F. A stream that
        // starts with the D record is refused. The object registers pointers to its own members,
        // so they stay valid only as long as it does.
        registerParameter(&text);
        registerParameter(&count);
        registerParameter(&buffer);
        setErrHandler(recordError);
    }
    TVKStringParameter text;
    TVKDiscreteParameter count;
    TVKFloatBuffer buffer;
};

TEST(TVKObjectStream, DamagedParameterRecordsFailWithALibraryError) {
    // The records before the damaged one are valid, so the reader gets as far as the damage. A
    // text is read by its stated length: with 2 and "abc" a character is left where the line
    // should end, and with 5 and "ab" the stream runs out.
    struct Case {
        const char* what;
        const char* stream;
        long error;
    } cases[] = {
        {"discrete value above its range", "TVKObject 3\nS Delimiters 0 \nD NumFieldsPerRecord 11\n",
         TVK_ERR_OUT_OF_RANGE},
        {"discrete value below its range", "TVKObject 3\nS Delimiters 0 \nD NumFieldsPerRecord -1\n",
         TVK_ERR_OUT_OF_RANGE},
        {"negative buffer size", "TVKObject 3\nS Delimiters 0 \nD NumFieldsPerRecord 1\nF OutputBuffer -3\n",
         TVK_ERR_OUT_OF_RANGE},
        {"huge buffer size",
         "TVKObject 3\nS Delimiters 0 \nD NumFieldsPerRecord 1\nF OutputBuffer 1000000000000\n",
         TVK_ERR_OUT_OF_RANGE},
        {"text longer than said", "TVKObject 3\nS Delimiters 2 abc\n", TVK_ERR_BAD_TEXT},
        {"text shorter than said", "TVKObject 3\nS Delimiters 5 ab", TVK_ERR_STREAM_END},
        {"bad escape", "TVKObject 3\nS Delimiters 1 %G0\n", TVK_ERR_BAD_TEXT},
        {"raw CDATA end in a text", "TVKObject 3\nS Delimiters 3 ]]>\n", TVK_ERR_BAD_TEXT},
        {"huge text length", "TVKObject 3\nS Delimiters 99999999 x\n", TVK_ERR_OUT_OF_RANGE},
        {"parameters in another order", "TVKObject 3\nD NumFieldsPerRecord 1\n", TVK_ERR_BAD_WORD},
        {"wrong record word", "TVKObjekt 3\n", TVK_ERR_BAD_WORD},
        {"empty stream", "", TVK_ERR_STREAM_END},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.stream);
        Params p;
        EXPECT_EQ(0, p.restore(in)) << c.what;
        EXPECT_EQ(std::vector<long>{c.error}, takeErrorNumbers()) << c.what;
    }
    // The text is there, but the stream has already failed before the first read. This must give
    // the same error as an empty stream.
    std::istringstream failed("TVKObject 3");
    failed.setstate(std::ios::failbit);
    Params p;
    EXPECT_EQ(0, p.restore(failed));
    EXPECT_EQ(std::vector<long>{TVK_ERR_STREAM_END}, takeErrorNumbers());
}

TEST(BackPropNetworkThreads, EightThreadsScoringTheirOwnNetworksMatchOneThread) {
    std::string stream = savedAgent();
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({std::sin(i * 0.3), std::cos(i * 0.7), (i % 7) / 7.0});

    // Each call restores its own agent, network and buffer; the threads share only stream and
    // rows, which they just read. An early return leaves results short, so the comparisons at the
    // end fail instead of passing unnoticed.
    auto score = [&](std::vector<double>& results) {
        std::istringstream in(stream);
        TestAgent agent("ClassificationAgent");
        if (agent.restore(in) != 1) return;
        auto* net = dynamic_cast<BackPropNetwork*>(agent.getTVKObject(IString("ClassificationNetwork"), 0));
        TVKFloatBuffer buffer(IString("OutputBuffer"));
        buffer.setSize(3);
        if (net == nullptr || net->linkInputBuffer(&buffer) != 0) return;
        // The saved agent carries run mode 0 and threshold 0.2. Mode 1 leaves the weights
        // unchanged, so a row's result does not depend on the rows before it.
        net->applyMode = 1;
        net->threshold = 0.5;
        for (const auto& row : rows) {
            for (int k = 0; k < 3; ++k) buffer.getData()[k] = row[k];
            net->process();
            results.push_back(net->outputValues[0]);
            results.push_back(net->outputValues[1]);
            results.push_back(static_cast<double>(net->winnerPosition));
            results.push_back(net->decision);
            results.push_back(net->confidence);
        }
    };
    std::vector<double> single;
    score(single);
    // 200 rows with five figures each, 1000 in all. Without this check two empty results would
    // compare equal.
    ASSERT_EQ(rows.size() * 5, single.size());

    // Sized before any thread starts and never resized, so the references handed out stay valid.
    // std::ref is needed because std::thread copies its arguments.
    std::vector<std::vector<double>> perThread(8);
    std::vector<std::thread> threads;
    for (auto& r : perThread) threads.emplace_back(score, std::ref(r));
    // All threads must be joined before the results are read, and before the locals they refer to
    // go out of scope.
    for (auto& t : threads) t.join();
    for (const auto& r : perThread) EXPECT_EQ(single, r);
}

}  // namespace tvk_backprop_test
