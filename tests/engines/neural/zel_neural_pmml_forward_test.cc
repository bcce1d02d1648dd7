// The NeuralNetwork document that a classification model writes describes
// the network that scores: a forward pass over the document's elements alone
// (NeuralInputs, NeuralLayer, NeuralOutputs; logistic units without biases)
// gives the engine's class and confidence on the same rows, with and without
// normalisation of the inputs.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_classification.h"
#include "kernel/foundation/zel_dom_document.h"
#include "tests/engines/neural/zel_neural_test_model.h"

namespace zel_neural_pmml_forward_test {

using neuraltest::TestModel;
using neuraltest::TestModelOptions;
using zeltest::MessageScope;

// Scores the same rows in two independent ways and compares class and confidence. The test model
// writes its document once; the engine opens that text and is fed each row as XML, while Network
// parses the same text and computes the outputs itself from the elements it finds. The small
// helpers read attributes and elements and record a test failure when something is absent, so
// parsing goes on and the cause is reported. Each row of the grid then passes through both sides.
struct Row {
    double x1, x2;
    std::string colour;
};

// On failure the expectation is recorded and an empty string returned, so the caller goes on with
// a harmless default.
std::string text(const ZELDOMDocument& doc, const DOM_Node& node, const char* name) {
    ZELString value;
    EXPECT_EQ(0, doc.getAttributeValue(node, name, value)) << name;
    return std::string(value.c_str());
}

double number(const ZELDOMDocument& doc, const DOM_Node& node, const char* name) {
    double value = 0;
    EXPECT_EQ(0, doc.getAttributeValue(node, name, value)) << name;
    return value;
}

// The search is limited to what lies below the given node, which keeps the neurons of one layer
// and the connections of one neuron apart.
DOM_NodeList elements(const ZELDOMDocument& doc, const DOM_Node& node, const char* name) {
    DOM_NodeList list;
    EXPECT_EQ(0, doc.getElementsByTagName(node, name, list)) << name;
    return list;
}

// Piecewise linear through the LinearNorm points, extended beyond the ends
// along the outer segments.
double linearNorm(const std::vector<std::pair<double, double>>& points, double x) {
    // A single point has no slope, and the code below would read a second point that does not
    // exist. The list must not be empty; score calls this only for inputs with points.
    if (points.size() == 1) return points[0].second;
    // i is the upper end of the segment used. It starts at 1 and stops at the last point, so an x
    // outside the range takes the first or last segment and is extrapolated. Points must ascend
    // with distinct x values, or the division fails. With (0, 0), (5, 0.5), (10, 1) and x = 7.25,
    // i becomes 2 and the result is 0.5 + 2.25 x 0.5 / 5 = 0.725.
    size_t i = 1;
    while (i + 1 < points.size() && x > points[i].first) ++i;
    const auto& [x0, y0] = points[i - 1];
    const auto& [x1, y1] = points[i];
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// A NeuralNetwork document read into what a forward pass needs.
class Network {
public:
    explicit Network(const std::string& pmml) {
        ZELLangContext context;
        ZELDMemData data{pmml.data(), static_cast<unsigned>(pmml.size()), "pmml"};
        EXPECT_GE(ZELDOMDocument::parseDocument(data, 0, &context, doc), 0);
        const DOM_Element root = doc.getDOMDocumentElement();
        // This local node list hides the member of the same name; readInput appends to the member.
        DOM_NodeList inputs = elements(doc, root, "NeuralInput");
        for (unsigned i = 0; i < inputs.getLength(); ++i) readInput(inputs.item(i));
        DOM_NodeList layers = elements(doc, root, "NeuralLayer");
        for (unsigned l = 0; l < layers.getLength(); ++l) {
            std::vector<Neuron> layer;
            DOM_NodeList neurons = elements(doc, layers.item(l), "Neuron");
            for (unsigned n = 0; n < neurons.getLength(); ++n) {
                // Ids are read as numbers and cut to long, since they serve as keys that
                // connections and outputs refer to.
                Neuron neuron{static_cast<long>(number(doc, neurons.item(n), "id")), {}};
                DOM_NodeList cons = elements(doc, neurons.item(n), "Con");
                for (unsigned c = 0; c < cons.getLength(); ++c)
                    neuron.from.push_back({static_cast<long>(number(doc, cons.item(c), "from")),
                                           number(doc, cons.item(c), "weight")});
                layer.push_back(neuron);
            }
            // The qualifier is needed because the local node list named layers hides the member.
            this->layers.push_back(layer);
        }
        DOM_NodeList outputs = elements(doc, root, "NeuralOutput");
        for (unsigned i = 0; i < outputs.getLength(); ++i) {
            DOM_NodeList discrete = elements(doc, outputs.item(i), "NormDiscrete");
            EXPECT_EQ(1u, discrete.getLength());
            labels[static_cast<long>(number(doc, outputs.item(i), "outputNeuron"))] =
                text(doc, discrete.item(0), "value");
        }
    }

    // The winning label ("" below 0.5) and its output.
    std::pair<std::string, double> score(const Row& row) const {
        // Inputs and neurons share one table from id to output, so a connection need not know
        // which kind its source is.
        std::map<long, double> unit;
        for (const Input& in : inputs) {
            if (in.points.empty()) {
                // An indicator is 1 when the row has its category and 0 otherwise.
                unit[in.id] = in.field == "colour" && row.colour == in.category ? 1.0 : 0.0;
            } else {
                unit[in.id] = linearNorm(in.points, in.field == "x1" ? row.x1 : row.x2);
            }
        }
        // Layers run in document order, because the sources of a neuron must have their outputs
        // already; at() throws for an id not yet computed.
        for (const auto& layer : layers) {
            for (const Neuron& n : layer) {
                double sum = 0;
                for (const auto& [from, weight] : n.from) sum += weight * unit.at(from);
                // Logistic without bias: a sum of 0 gives exactly 0.5, a sum of 2 about 0.88.
                unit[n.id] = 1 / (1 + std::exp(-sum));
            }
        }
        std::string best;
        // Lies below every logistic output, so the first label is always taken. On a tie the
        // strict comparison keeps the lower id, as the map runs in ascending order.
        double output = -1;
        for (const auto& [id, label] : labels) {
            if (unit.at(id) > output) {
                output = unit.at(id);
                best = label;
            }
        }
        // The output is returned even without a decision, since the test compares the confidence
        // in that case as well.
        return {output >= 0.5 ? best : "", output};
    }

    size_t inputCount() const { return inputs.size(); }

private:
    // Either an indicator, with field and category set, or a continuous input, with field and
    // points set.
    struct Input {
        long id;
        std::string field, category;
        std::vector<std::pair<double, double>> points;   // empty: an indicator
    };
    struct Neuron {
        long id;
        // Pairs of source id and weight.
        std::vector<std::pair<long, double>> from;
    };

    // Exactly one NormDiscrete makes the input an indicator; anything else has to carry one
    // NormContinuous.
    void readInput(const DOM_Node& node) {
        Input in{static_cast<long>(number(doc, node, "id")), "", "", {}};
        DOM_NodeList discrete = elements(doc, node, "NormDiscrete");
        if (discrete.getLength() == 1) {
            in.field = text(doc, discrete.item(0), "field");
            in.category = text(doc, discrete.item(0), "value");
        } else {
            DOM_NodeList continuous = elements(doc, node, "NormContinuous");
            EXPECT_EQ(1u, continuous.getLength());
            in.field = text(doc, continuous.item(0), "field");
            DOM_NodeList points = elements(doc, continuous.item(0), "LinearNorm");
            for (unsigned p = 0; p < points.getLength(); ++p)
                in.points.push_back({number(doc, points.item(p), "orig"), number(doc, points.item(p), "norm")});
            // Without points score would mistake this continuous input for an indicator.
            EXPECT_FALSE(in.points.empty()) << in.field;
        }
        inputs.push_back(in);
    }

    ZELDOMDocument doc;
    std::vector<Input> inputs;
    std::vector<std::vector<Neuron>> layers;
    std::map<long, std::string> labels;
};

std::string rowText(const Row& r) {
    // to_chars ignores the locale and writes the shortest digits that read back to the same
    // double, so the engine gets exactly the value Network uses. It adds no terminating zero,
    // hence the string built from the end pointer.
    auto col = [](const char* name, double v) {
        char digits[32];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
        return std::string("<column name=\"") + name + "\">" + std::string(digits, end) + "</column>";
    };
    return "<row>" + col("x1", r.x1) + col("x2", r.x2) + "<column name=\"colour\">" + r.colour +
           "</column></row>";
}

// Rows over the fields' ranges (x1 0..10, x2 0..4), every colour.
std::vector<Row> rows(bool threeColours) {
    // Gives 5 x 4 x 3 = 60 rows with three colours and 40 with two. Blue is left out for the
    // two-colour model, which does not know it.
    std::vector<Row> all;
    std::vector<std::string> colours = {"red", "green"};
    if (threeColours) colours.push_back("blue");
    for (double x1 : {0.0, 1.5, 4.9, 7.25, 10.0})
        for (double x2 : {0.0, 1.0, 2.5, 4.0})
            for (const std::string& colour : colours) all.push_back({x1, x2, colour});
    return all;
}

TEST(NeuralPMMLForwardPass, TheWrittenNetworkScoresAsTheEngine) {
    // Without normalisation the inputs are raw, and three categories of an
    // input are refused: the two-colour model there.
    for (const TestModelOptions options : {TestModelOptions{1, true, 3}, TestModelOptions{1, false, 3},
                                           TestModelOptions{0, false, 3}}) {
        const std::string what = "normalize " + std::to_string(options.normalize) +
                                 (options.threeColours ? ", three colours" : ", two colours");
        MessageScope messages;
        TestModel model(options);
        const std::string pmml = model.pmml();
        const Network network(pmml);
        // Stops early when the document has more or fewer inputs than the network has cells, as
        // comparing scores would then say little.
        ASSERT_EQ(static_cast<size_t>(model.inputCells), network.inputCount()) << what;

        ZELNeuralClassifHandle* handle = nullptr;
        ASSERT_EQ(0, zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, "<row/>",
                                               nullptr, &handle))
            << what << ": " << messages.number();
        long differ = 0;
        for (const Row& r : rows(options.threeColours)) {
            ZELModelPredictedClass* record = nullptr;
            ASSERT_EQ(0, zelNeuralClassifModelFetch(handle, rowText(r).c_str(), &record)) << rowText(r);
            ASSERT_NE(nullptr, record);
            const auto [label, output] = network.score(r);
            // The label counts only when its flag is set; otherwise the empty string matches what
            // score returns for no decision.
            const std::string engine = record->classLabelSet ? record->classLabel : "";
            // Weights are written with 6 significant digits.
            const bool same = engine == label && std::fabs(record->confidence - output) < 1e-4;
            if (!same) ++differ;
            EXPECT_TRUE(same) << what << " " << rowText(r) << ": engine " << engine << " "
                              << record->confidence << ", document " << label << " " << output;
        }
        EXPECT_EQ(0, differ) << what;
        EXPECT_EQ(1, zelNeuralClassifModelFree(handle));
    }
}

}  // namespace zel_neural_pmml_forward_test
