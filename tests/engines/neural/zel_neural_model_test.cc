// The classification model container and the neural classification result:
// the PMML NeuralNetwork document (golden file), its normalized fields and
// layers, the serialised network in its Extension read back, late write
// failures, and the reader of the document.
#include "engines/neural/zel_neural_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "engines/neural/zel_neural_buffer_link.h"
#include "engines/neural/zel_neural_results.h"
#include "engines/neural/zel_neural_stream.h"
#include "kernel/results/zel_result.h"
#include "tests/engines/neural/zel_neural_test_util.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_neural_model_test {

using zeltest::MessageScope;

// An agent whose contained objects the tests can add.
class TestAgent : public TVKAgent {
public:
    // Opens appendTVKObject to the tests through add(). The objects passed in are made with new,
    // and the tests do not delete them.
    explicit TestAgent(const char* name = "ClassificationAgent") : TVKAgent(IString(name), ZEL_NEURAL_TYPE_AGENT) {}
    int add(TVKObject* object) { return appendTVKObject(object); }
    // The agent's own record, then the object records of the layer.
    int restoreAll(std::istream& in) {
        // The agent's record stands first in the stream and has to be read before the object
        // records can follow. The result is 0 on failure, and the lambda hands the outcome of each
        // append back to the reader.
        if (!TVKObject::restore(in)) return 0;
        return zelNeuralRestoreObjects(in, [this](TVKObject* object) { return appendTVKObject(object); }, this);
    }
};

// The four input fields of the test models: pair {x, y}, single {z}, n
// (continuous 0, 0, 0, 20: mean 5) and m (discrete numeric 1, 3).
void addInputFields(std::vector<std::unique_ptr<ZELField>>& fields) {
    // The order of the four fields matters, as both models pick them by position: 0, 1 and 3 are
    // discrete, 2 is continuous, and position 4 is left for the target. The frequencies agree on 4
    // records: 1 + 3, 4, four numbers, 2 + 2.
    fields.emplace_back(zeltest::categoricalField("pair", {"x", "y"}, {1, 3}, 0, 4));
    fields.emplace_back(zeltest::categoricalField("single", {"z"}, {4}, 0, 4));
    fields.emplace_back(zeltest::continuousField("n", 2, 0, 20, {0, 0, 0, 20}));
    fields.emplace_back(zeltest::discreteNumericField("m", {1, 3}, {2, 2}, 4));
}

// Adds an Import object and the network, of 4 inputs, the given hidden layer
// and outputs, with weights that need all digits, to the agent; the Import
// object.
Import* addImportAndNetwork(TestAgent& agent, BackPropNetwork* network, long hidden, long outputs) {
    // The Import object is added before the network, and the tests that read the stream back
    // expect it at position 0. Each of the four input fields takes one cell here, which gives the
    // network its 4 inputs.
    auto* import = new Import(IString("Import"));
    EXPECT_EQ(0, agent.add(import));
    EXPECT_EQ(0, network->setNetArchitecture(4, hidden, 0, 0, outputs, 0));
    // Weights belong to the layer they lead into, so the loop starts at 1. Subtracting a third
    // gives values without a finite binary or decimal form, such as 1 - 1/3 for the first weight
    // of layer 1. A stream that drops digits then fails the exact comparison after reading back.
    for (int l = 1; l < network->getLayerCount(); ++l) {
        std::vector<double> weights(static_cast<size_t>(network->getWeightCount(l)));
        for (size_t w = 0; w < weights.size(); ++w) weights[w] = l + 0.125 * static_cast<double>(w) - 1.0 / 3.0;
        EXPECT_EQ(0, network->setWeights(l, weights.data(), static_cast<long>(weights.size())));
    }
    EXPECT_EQ(0, agent.add(network));
    return import;
}

// The PMML document the container writes.
std::string documentOf(ZELNeuralModel& container) {
    // The XML stream lives in an inner block, so it is destroyed before the text is taken, and
    // whatever it writes at its end is part of the returned document.
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        EXPECT_EQ(0, container.writePMML(out));
    }
    return text.str();
}

// A classification model over the inputs pair {x, y}, single {z}, n
// (continuous 0, 0, 0, 20: mean 5) and m (discrete numeric 1, 3), and the
// class field "class" (categories given), with a network of 4 inputs, the
// given hidden layer and one output per category.
struct Model {
    // Members are destroyed in reverse order, so the container and the agent go before the fields
    // they were set up with. Keep fields declared first. The raw pointers result and network are
    // not deleted here; the network is handed to the agent and the result to linkNeuralContainer.
    std::vector<std::unique_ptr<ZELField>> fields;
    TestAgent agent;
    ZELNeuralClassificationModel container;
    ZELDNeuralClassificationResult* result = new ZELDNeuralClassificationResult();
    BackPropNetwork* network = new BackPropNetwork(IString("ClassificationNetwork"));

    explicit Model(long hidden = 3, std::initializer_list<const char*> classes = {"a", "b"}) {
        addInputFields(fields);
        std::vector<long> counts(classes.size(), 1);
        // The class frequencies must add up to the 4 records of the input fields. Each class gets
        // 1 and the first one takes the rest: 3, 1 for two classes and 2, 1, 1 for three. The list
        // of classes must hold one to four names, as an empty one has no counts[0].
        counts[0] = 4 - static_cast<long>(classes.size()) + 1;
        auto* target = new ZELCategoricalField("class", 10, ZEL_CATEGORICAL);
        ZELArray<char*> range(nullptr, 2);
        for (const char* c : classes) range.addAsLast(const_cast<char*>(c));
        target->setValueRange(&range);
        ZELArray<long> frequencies(0, 2);
        for (long c : counts) frequencies.addAsLast(c);
        EXPECT_EQ(0, target->setStatistics(&frequencies, 0, 4));
        fields.emplace_back(target);

        ZELArray<ZELField*> discrete(nullptr, 2);
        // Discrete and continuous fields are handed over in separate lists. Here that is pair,
        // single, m and class, with n alone in the other list.
        for (int i : {0, 1, 3, 4}) discrete.addAsLast(fields[i].get());
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(static_cast<ZELNumericField*>(fields[2].get()));
        // Holds one entry per field of the discrete list, in the same order. The entry that is not
        // 0 belongs to class, the field the model predicts.
        std::unique_ptr<ZELArray<long>> discreteUse(zeltest::array<long>({0, 0, 0, -4}));
        result->updateName("credit");
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, nullptr, discreteUse.get()));
        result->resultType = ZEL_NEURAL_CLASSIFICATION_RESULT;

        Import* import = addImportAndNetwork(agent, network, hidden, static_cast<long>(classes.size()));

        linkNeuralContainer(container, result, &agent, import, network);
        ZELArray<ZELField*> inputs(nullptr, 2);
        // The target is left out of the inputs and passed on its own. The order of this list gives
        // the NeuralInput ids 0 to 3 in the document.
        for (int i : {0, 1, 2, 3}) inputs.addAsLast(fields[i].get());
        container.setInputAndTargetFields(&inputs, 1, target, 0);
    }

    std::string document() { return documentOf(container); }
};

// The search moves on by one character after a hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// text with every from replaced by to.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. This matters where the new text contains the
    // old one, as when an element is put before <Extension>: starting again at the same place
    // would find the same <Extension> forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(NeuralClassificationModel, DocumentMatchesTheGoldenFile) {
    MessageScope messages;
    Model model;
    const std::string document = model.document();
    // The comparison covers the whole document, so a change in spacing or number format fails here
    // as well. The checks below state the structure separately, which helps to tell a wrong
    // network from a changed layout.
    EXPECT_EQ(zeltest::readFile(std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/classification_4_3_2.pmml"),
              document);
    // Inputs 0 to 3, hidden units 4 to 6 fed by the inputs, outputs 7 and 8
    // fed by the hidden units; output 7 stands for the last class.
    for (int id = 0; id < 4; ++id) EXPECT_EQ(1u, count(document, "<NeuralInput id=\"" + std::to_string(id) + "\""));
    for (int id = 4; id < 9; ++id) EXPECT_EQ(1u, count(document, "<Neuron id=\"" + std::to_string(id) + "\""));
    // A connection is written in the unit that receives it. An input therefore appears once in
    // each of the 3 hidden units, and a hidden unit once in each of the 2 outputs.
    for (int from = 0; from < 4; ++from) EXPECT_EQ(3u, count(document, "<Con from=\"" + std::to_string(from) + "\""));
    for (int from = 4; from < 7; ++from) EXPECT_EQ(2u, count(document, "<Con from=\"" + std::to_string(from) + "\""));
    EXPECT_NE(std::string::npos, document.find("<NeuralOutput outputNeuron=\"7\"><NormDiscrete field=\"class\" value=\"b\""));
    EXPECT_NE(std::string::npos, document.find("<NeuralOutput outputNeuron=\"8\"><NormDiscrete field=\"class\" value=\"a\""));
    const size_t networkEnd = document.find("</NeuralNetwork>");
    const size_t extension = document.find("<Extension>");
    ASSERT_NE(std::string::npos, networkEnd);
    EXPECT_LT(networkEnd, extension);
    EXPECT_LT(extension, document.find("</PMML>"));
    EXPECT_EQ(1u, count(document, "]]>"));   // the stream holds none of its own
}

// A field with two categories takes one input, written for its second value, and a field with a
// single category has an empty value. The number n is mapped through three points: minimum 0 to 0,
// mean 5 to 0.5 and maximum 20 to 1. With three classes the outputs 7, 8 and 9 stand for c, b and
// a.
TEST(NeuralClassificationModel, NormalizedFieldsDescribeEachCell) {
    MessageScope messages;
    Model model(3, {"a", "b", "c"});
    const std::string document = model.document();
    struct Case { const char* text; } cases[] = {
        {"<NeuralInput id=\"0\"><NormDiscrete field=\"pair\" value=\"y\"/></NeuralInput>"},
        {"<NeuralInput id=\"1\"><NormDiscrete field=\"single\" value=\"\"/></NeuralInput>"},
        {"<NeuralInput id=\"2\"><NormContinuous field=\"n\"><LinearNorm orig=\"0\" norm=\"0\"/>"
         "<LinearNorm orig=\"5\" norm=\"0.5\"/><LinearNorm orig=\"20\" norm=\"1\"/></NormContinuous></NeuralInput>"},
        {"<NeuralOutput outputNeuron=\"7\"><NormDiscrete field=\"class\" value=\"c\"/></NeuralOutput>"},
        {"<NeuralOutput outputNeuron=\"8\"><NormDiscrete field=\"class\" value=\"b\"/></NeuralOutput>"},
        {"<NeuralOutput outputNeuron=\"9\"><NormDiscrete field=\"class\" value=\"a\"/></NeuralOutput>"},
    };
    for (const Case& c : cases) EXPECT_NE(std::string::npos, document.find(c.text)) << c.text;

    // A numeric target maps onto 0.1 .. 0.9.
    ZELArray<ZELField*> inputs(nullptr, 2);
    inputs.addAsLast(model.fields[0].get());
    // This second call on the same container has to replace the first layout: the class fields are
    // gone and a numeric target takes their place. The points 0, 5 and 20 now map to 0.1, 0.5 and
    // 0.9, where an input field would get 0, 0.5 and 1.
    model.container.setInputAndTargetFields(&inputs, 1, model.fields[2].get(), 1);
    ASSERT_NE(nullptr, model.container.targetNumericField);
    EXPECT_EQ(nullptr, model.container.targetCategoryFields);
    double y = 0;
    ASSERT_EQ(0, model.container.targetNumericField->normNum(20, &y));
    EXPECT_DOUBLE_EQ(0.9, y);
    ASSERT_EQ(0, model.container.targetNumericField->normNum(0, &y));
    EXPECT_DOUBLE_EQ(0.1, y);
    ASSERT_EQ(0, model.container.targetNumericField->normNum(5, &y));
    EXPECT_DOUBLE_EQ(0.5, y);
}

// With no hidden units the outputs take the ids right after the inputs, 4 and 5, in a single
// layer. Input 3 then has two connections, one to each output.
TEST(NeuralClassificationModel, WithoutHiddenLayerTheOutputsConnectToTheInputs) {
    MessageScope messages;
    Model model(0);
    const std::string document = model.document();
    EXPECT_EQ(1u, count(document, "<NeuralLayer>"));
    EXPECT_EQ(1u, count(document, "<Neuron id=\"4\""));
    EXPECT_EQ(1u, count(document, "<Neuron id=\"5\""));
    EXPECT_EQ(2u, count(document, "<Con from=\"3\""));
    EXPECT_NE(std::string::npos, document.find("<NeuralOutput outputNeuron=\"4\""));
}

TEST(NeuralClassificationModel, TheExtensionRestoresTheSameObjects) {
    MessageScope messages;
    Model model;
    const std::string document = model.document();
    ZELDOMDocument doc = zeltest::parse(document);
    // The section comes back as a character array that the caller must free, hence the array form
    // of unique_ptr.
    std::unique_ptr<char[]> section(getnewV6Section(doc));
    ASSERT_NE(nullptr, section);
    std::istringstream in(section.get());
    TestAgent back;
    ASSERT_EQ(1, back.restoreAll(in)) << messages.number();
    ASSERT_EQ(2, back.getTVKObjectCount());
    EXPECT_STREQ("Import", back.getTVKObjectAt(0)->getName().c_str());
    EXPECT_EQ(ZEL_NEURAL_TYPE_IMPORT, back.getTVKObjectAt(0)->getType());
    // The network is looked up by its name, and the cast also checks that the stream restored an
    // object of the right class and not just one with that name.
    auto* network = dynamic_cast<BackPropNetwork*>(back.getTVKObject(IString("ClassificationNetwork"), 0));
    ASSERT_NE(nullptr, network);
    for (int l = 1; l < model.network->getLayerCount(); ++l) {
        ASSERT_EQ(model.network->getWeightCount(l), network->getWeightCount(l));
        for (long w = 0; w < network->getWeightCount(l); ++w) {
            // The weights are compared for exact equality, without a tolerance, because a restored
            // network must compute the same results as the saved one.
            EXPECT_EQ(model.network->getWeights(l)[w], network->getWeights(l)[w]) << l << " " << w;
        }
    }

    // The reader takes the model name and the class field.
    ZELDNeuralClassificationResult read;
    EXPECT_EQ(0, zelNeuralReadClassificationPMML(&read, doc));
    EXPECT_STREQ("credit", read.name);
    EXPECT_STREQ("class", read.classFieldName);
}

// Without a predicted field or a NeuralNetwork element the reader returns -2. A second network is
// no error: the reader returns 0, gives message 2498 and keeps the name of the first. In the table
// a message of 0 or a null name means that the row does not check it.
TEST(NeuralClassificationModel, ReaderNeedsANeuralNetworkAndAPredictedField) {
    MessageScope messages;
    Model model;
    const std::string document = model.document();
    auto replaced = [&](const std::string& from, const std::string& to) { return replacedAll(document, from, to); };
    struct Case { const char* name; std::string text; short status; long message; const char* modelName; } cases[] = {
        {"no predicted field", replaced(" usageType=\"predicted\"", ""), -2, 0, nullptr},
        {"no NeuralNetwork", replaced("NeuralNetwork", "NeuralNet"), -2, 0, nullptr},
        {"two NeuralNetworks",
         replaced("<Extension>", "<NeuralNetwork modelName=\"second\"/><Extension>"), 0, 2498, "credit"},
    };
    for (const Case& c : cases) {
        // Messages are cleared for each row, so that the number compared below comes from this
        // document and not from an earlier one.
        messages.restart();
        ZELDOMDocument doc = zeltest::parse(c.text);
        ZELDNeuralClassificationResult read;
        EXPECT_EQ(c.status, zelNeuralReadClassificationPMML(&read, doc)) << c.name;
        if (c.message != 0) {
            EXPECT_EQ(c.message, messages.number()) << c.name;
        }
        if (c.modelName != nullptr) {
            EXPECT_STREQ(c.modelName, read.name) << c.name;
        }
    }
}

// Writes the document once for each length k below its full size, into a buffer made with that
// limit, and expects -2 each time. One hidden unit keeps the document short, which matters as the
// work grows with the square of its size.
TEST(NeuralClassificationModel, AnOutputThatFailsAnywhereIsReported) {
    MessageScope messages;
    Model model(1);
    const size_t size = model.document().size();
    for (size_t k = 0; k < size; k += 1) {
        LimitedBuffer buffer(k);
        std::ostream stream(&buffer);
        short status = 0;
        {
            ZELUXMLostream out(stream);
            // The status is taken while the XML stream still exists. A failure on the very last
            // bytes must therefore be noticed by writePMML itself, not when the stream is
            // destroyed.
            status = model.container.writePMML(out);
        }
        EXPECT_EQ(-2, status) << "after " << k << " bytes";
    }
    // The counterpart at the boundary: room for exactly the full size must be enough.
    LimitedBuffer whole(size);
    std::ostream stream(&whole);
    ZELUXMLostream out(stream);
    EXPECT_EQ(0, model.container.writePMML(out));
}

// Neither result has been linked to a container here. The footer must then return -2 and leave the
// output empty, with no opening tag already written. Both result classes are called through their
// common base.
TEST(NeuralClassificationModel, FooterWithoutContainerWritesNothing) {
    MessageScope messages;
    ZELDNeuralClassificationResult classification;
    ZELDNeuralPredictionResult prediction;
    for (const ZELDResult* result : {static_cast<const ZELDResult*>(&classification),
                                     static_cast<const ZELDResult*>(&prediction)}) {
        std::ostringstream text;
        {
            ZELUXMLostream out(text);
            EXPECT_EQ(-2, result->writePMMLFooterExtensions(out));
        }
        EXPECT_EQ("", text.str());
    }
}

// A value-prediction model over the four inputs of the classification model
// and the predicted field "amount" (continuous 0, 0, 0, 20: mean 5), with a
// network of 4 inputs, the given hidden layer and one output.
struct PredictionModel {
    // As in Model, the fields are declared first so that they are destroyed last, after the
    // container and the agent.
    std::vector<std::unique_ptr<ZELField>> fields;
    TestAgent agent{"ValuePredictionAgent"};
    ZELNeuralPredictionModel container;
    ZELDNeuralPredictionResult* result = new ZELDNeuralPredictionResult();
    BackPropNetwork* network = new BackPropNetwork(IString("PredictionNetwork"));

    explicit PredictionModel(long hidden = 3) {
        addInputFields(fields);
        fields.emplace_back(zeltest::continuousField("amount", 2, 0, 20, {0, 0, 0, 20}));
        ZELArray<ZELField*> discrete(nullptr, 2);
        for (int i : {0, 1, 3}) discrete.addAsLast(fields[i].get());
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        // The predicted field is a number, so it goes into the continuous list behind n, and the
        // use array below has its entry that is not 0 in the second place.
        for (int i : {2, 4}) continuous.addAsLast(static_cast<ZELNumericField*>(fields[i].get()));
        std::unique_ptr<ZELArray<long>> continuousUse(zeltest::array<long>({0, -2}));
        result->updateName("spend");
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, continuousUse.get(), nullptr));
        result->resultType = ZEL_NEURAL_PREDICTION_RESULT;

        Import* import = addImportAndNetwork(agent, network, hidden, 1);
        linkNeuralContainer(container, result, &agent, import, network);
        // The target is also stored in the container directly, before the call that builds the
        // maps for the inputs and the target.
        container.target = fields[4].get();
        ZELArray<ZELField*> inputs(nullptr, 2);
        for (int i : {0, 1, 2, 3}) inputs.addAsLast(fields[i].get());
        container.setInputAndTargetFields(&inputs, 1, fields[4].get(), 1);
    }

    std::string document() { return documentOf(container); }
};

// Follows one model all the way round: written and compared with the golden file, restored from
// the Extension with the same weights, and read again for the model name and the predicted field.
TEST(NeuralPredictionModel, DocumentMatchesTheGoldenFileAndReadsBack) {
    MessageScope messages;
    PredictionModel model;
    const std::string document = model.document();
    EXPECT_EQ(zeltest::readFile(std::string(ZEL_TEST_DATA_DIR) + "/engines/neural/prediction_4_3_1.pmml"),
              document);
    // One output unit, 7, fed by the hidden units 4 to 6, holding the
    // target's map onto 0.1 .. 0.9.
    EXPECT_EQ(1u, count(document, "<NeuralOutput "));
    EXPECT_NE(std::string::npos,
              document.find("<NeuralOutput outputNeuron=\"7\"><NormContinuous field=\"amount\">"
                            "<LinearNorm orig=\"0\" norm=\"0.1\"/><LinearNorm orig=\"5\" norm=\"0.5\"/>"
                            "<LinearNorm orig=\"20\" norm=\"0.9\"/></NormContinuous></NeuralOutput>"));
    for (int from = 4; from < 7; ++from) EXPECT_EQ(1u, count(document, "<Con from=\"" + std::to_string(from) + "\""));
    EXPECT_NE(std::string::npos, document.find("<NeuralNetwork modelName=\"spend\""));
    const size_t extension = document.find("<Extension>");
    EXPECT_LT(document.find("</NeuralNetwork>"), extension);
    EXPECT_LT(extension, document.find("</PMML>"));

    ZELDOMDocument doc = zeltest::parse(document);
    std::unique_ptr<char[]> section(getnewV6Section(doc));
    ASSERT_NE(nullptr, section);
    std::istringstream in(section.get());
    TestAgent back("ValuePredictionAgent");
    ASSERT_EQ(1, back.restoreAll(in)) << messages.number();
    ASSERT_EQ(2, back.getTVKObjectCount());
    EXPECT_STREQ("Import", back.getTVKObjectAt(0)->getName().c_str());
    auto* network = dynamic_cast<BackPropNetwork*>(back.getTVKObject(IString("PredictionNetwork"), 0));
    ASSERT_NE(nullptr, network);
    // The layer counts must agree before the loop, since it runs over the restored layers and uses
    // the same index on the original network.
    ASSERT_EQ(model.network->getLayerCount(), network->getLayerCount());
    for (int l = 1; l < network->getLayerCount(); ++l) {
        ASSERT_EQ(model.network->getWeightCount(l), network->getWeightCount(l));
        for (long w = 0; w < network->getWeightCount(l); ++w) {
            EXPECT_EQ(model.network->getWeights(l)[w], network->getWeights(l)[w]) << l << " " << w;
        }
    }

    ZELDNeuralPredictionResult read;
    EXPECT_EQ(0, zelNeuralReadPredictionPMML(&read, doc));
    EXPECT_STREQ("spend", read.name);
    EXPECT_STREQ("amount", read.getPredictedFieldName());
    // A null result is refused with -2 even though the document itself is valid.
    EXPECT_EQ(-2, zelNeuralReadPredictionPMML(nullptr, doc));
}

// The model starts with a numeric target, and each pass replaces it with one that has no numeric
// map. The document is still written without error, but it must not contain the word NeuralOutput
// anywhere.
TEST(NeuralPredictionModel, WithoutNumericTargetThereAreNoOutputs) {
    MessageScope messages;
    PredictionModel model;
    ZELArray<ZELField*> inputs(nullptr, 2);
    inputs.addAsLast(model.fields[2].get());
    // Neither a categorical target nor no target gives a numeric map.
    for (ZELField* target : {model.fields[0].get(), static_cast<ZELField*>(nullptr)}) {
        model.container.setInputAndTargetFields(&inputs, 1, target, 1);
        const std::string document = model.document();
        EXPECT_EQ(std::string::npos, document.find("NeuralOutput")) << (target != nullptr);
        // The space after the name keeps a longer element name that starts the same way from being
        // counted. One input remains, as the list holds just n.
        EXPECT_EQ(1u, count(document, "<NeuralInput "));
    }
}

// The same three documents as for the classification reader, with the same outcomes. The names are
// checked in the last row, where the reader succeeds and must keep those of the first network.
TEST(NeuralPredictionModel, ReaderNeedsANeuralNetworkAndAPredictedField) {
    MessageScope messages;
    PredictionModel model;
    const std::string document = model.document();
    struct Case { const char* name; std::string text; short status; long message; } cases[] = {
        {"no predicted field", replacedAll(document, " usageType=\"predicted\"", ""), -2, 0},
        {"no NeuralNetwork", replacedAll(document, "NeuralNetwork", "NeuralNet"), -2, 0},
        {"two NeuralNetworks",
         replacedAll(document, "<Extension>", "<NeuralNetwork modelName=\"second\"/><Extension>"), 0, 2498},
    };
    for (const Case& c : cases) {
        messages.restart();
        ZELDOMDocument doc = zeltest::parse(c.text);
        ZELDNeuralPredictionResult read;
        EXPECT_EQ(c.status, zelNeuralReadPredictionPMML(&read, doc)) << c.name;
        if (c.message != 0) {
            EXPECT_EQ(c.message, messages.number()) << c.name;
            EXPECT_STREQ("spend", read.name) << c.name;
            EXPECT_STREQ("amount", read.getPredictedFieldName()) << c.name;
        }
    }
}

// Without a hidden layer the document is shorter still. As above, each length below the full size
// has to give -2 from writePMML itself, while the XML stream is still open.
TEST(NeuralPredictionModel, AnOutputThatFailsAnywhereIsReported) {
    MessageScope messages;
    PredictionModel model(0);
    const size_t size = model.document().size();
    for (size_t k = 0; k < size; k += 1) {
        LimitedBuffer buffer(k);
        std::ostream stream(&buffer);
        ZELUXMLostream out(stream);
        EXPECT_EQ(-2, model.container.writePMML(out)) << "after " << k << " bytes";
    }
}

// A container of a clustering model's agent, for the result's footer.
class AgentOnly : public ZELNeuralModel {
public:
    // The clustering test binds an agent but no network of its own, and the Extension is expected
    // all the same, so the footer has to work from the agent when this returns null.
    TVKObject* getNetwork() const override { return nullptr; }
};

// The clustering result writes its document through saveResultsXMLFile, first without and then
// with a container. The network stream appears in the second document alone, after the clustering
// model and inside the PMML element.
TEST(NeuralClusteringResult, ClusteringDocumentCarriesTheSerialisedNetwork) {
    MessageScope messages;
    std::unique_ptr<ZELNumericField> age(zeltest::continuousField("age", 2, 0, 100, {10, 30, 70}));
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    continuous.addAsLast(age.get());
    ZELDNeuralClusteringResult result;
    result.updateName("segments");
    ASSERT_EQ(0, result.initialize(&continuous, nullptr, nullptr, nullptr));
    result.resultType = ZEL_NEURAL_CLUSTERING_RESULT;
    short status = 0;
    // The cluster gets the result it belongs to in its constructor and reports failure through
    // status, so the test keeps no pointer to it.
    new ZELDCluster(status, "one", &result, ZEL_CLUSTER_BOTH);
    ASSERT_EQ(0, status);

    zeltest::TempFile file(".pmml");
    // Without a bound agent saving still succeeds and the Extension is just left out, whereas the
    // footers of the other two results return -2 when called without a container.
    ASSERT_EQ(0, result.saveResultsXMLFile(file.path.c_str()));
    EXPECT_EQ(std::string::npos, zeltest::readFile(file.path).find("<Extension"));   // no agent bound

    TestAgent agent;
    ASSERT_EQ(0, agent.add(new ZELNeuralNullFilter(IString("Null"))));
    AgentOnly container;
    container.agent = &agent;
    result.model = &container;
    ASSERT_EQ(0, result.saveResultsXMLFile(file.path.c_str()));
    const std::string document = zeltest::readFile(file.path);
    const size_t extension = document.find("<Extension");
    ASSERT_NE(std::string::npos, extension);
    EXPECT_LT(document.find("</ClusteringModel"), extension);
    EXPECT_LT(extension, document.find("</PMML"));

    ZELDOMDocument doc = zeltest::parse(document);
    std::unique_ptr<char[]> section(getnewV6Section(doc));
    ASSERT_NE(nullptr, section);
    std::istringstream in(section.get());
    TestAgent back;
    // One null filter is enough to show that the stream in the file is complete: the agent's own
    // record and the object record behind it are both read back, and the object keeps its name.
    ASSERT_EQ(1, back.restoreAll(in));
    ASSERT_EQ(1, back.getTVKObjectCount());
    EXPECT_STREQ("Null", back.getTVKObjectAt(0)->getName().c_str());
}

}  // namespace zel_neural_model_test
