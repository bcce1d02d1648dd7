// bench/zel_bench_neural_prediction_model.h
// The neural prediction model of the value-prediction benchmarks over the
// ten columns of zel_bench_rows.h (7 numeric, 3 categorical of 4
// categories: 19 input cells), normalised, with one hidden layer of 8 units
// and one output, built as the test-model builder builds one (fields with
// statistics, an agent with an Import object and a BackPropNetwork
// "PredictionNetwork" of fixed weights) and written as PMML; and its rows.
#ifndef ZEL_BENCH_NEURAL_PREDICTION_MODEL_H
#define ZEL_BENCH_NEURAL_PREDICTION_MODEL_H

#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/predict/zel_neural_prediction_agent.h"
#include "platform/tvk/tvk_backprop.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_xml_ostream.h"

#include "bench/zel_bench_rows.h"

namespace zelbench {

// Assembles a neural prediction model from fixed statistics and weights, without training, and
// supplies rows whose categories are the ones the model knows. neuralPredictionDocument makes ten
// input fields and a target, sorts them into the result's numeric and categorical lists, gives an
// agent its import object and network, links model, result and agent by hand, and writes the PMML.
// Only text leaves the function, since the model points at the local agent and fields.
inline const char* const kNeuralCategories[] = {"north", "south", "east", "west"};
// Sets the network's hidden layer and the length of both weight lists, so these change together.
inline constexpr long kNeuralHidden = 8;

inline std::unique_ptr<ZELField> neuralNumericField(const char* name) {
    auto field = std::make_unique<ZELNumericField>(name, 0, ZEL_CONTINUOUS);
    ZELContinuousStatistics stats(10, 0.0, 0.0, 100.0, ZEL_ABSOLUTE);
    // Five values with a mean of 225 / 5 = 45.
    for (double v : {0.0, 20.0, 45.0, 60.0, 100.0}) stats.update(v, 1, 1);
    stats.complete1();
    field->setStatistics(stats);
    return field;
}

inline std::unique_ptr<ZELField> neuralCategoricalField(const char* name) {
    auto field = std::make_unique<ZELCategoricalField>(name, 10, ZEL_CATEGORICAL);
    ZELArray<char*> range(nullptr, 4);
    for (const char* v : kNeuralCategories) range.addAsLast(const_cast<char*>(v));
    field->setValueRange(&range);
    ZELArray<long> frequencies(0, 4);
    // In the order of kNeuralCategories, so east is the most frequent with 4; they add up to the
    // 10 passed to setStatistics.
    for (long f : {3, 2, 4, 1}) frequencies.addAsLast(f);
    (void)field->setStatistics(&frequencies, 0, 10);
    return field;
}

// The model's PMML text (UTF-8); "" when it cannot be written.
inline std::string neuralPredictionDocument() {
    std::vector<std::unique_ptr<ZELField>> fields;
    for (int c = 0; c < 10; ++c) {
        fields.push_back(isNumeric(c) ? neuralNumericField(columnName(c)) : neuralCategoricalField(columnName(c)));
    }
    // The target takes index 10, right after the inputs; the code below relies on that position.
    fields.push_back(neuralNumericField("TARGET"));
    ValuePredictionAgent agent(IString("ValuePredictionAgent"));
    auto* result = new ZELDNeuralPredictionResult();
    ZELArray<ZELNumericField*> continuous(nullptr, 8);
    ZELArray<long> continuousUse(0, 8);
    ZELArray<ZELField*> discrete(nullptr, 3);
    for (size_t c = 0; c < fields.size(); ++c) {
        // Only neuralNumericField makes fields of this type, which is what makes the downcast
        // valid.
        if (fields[c]->type == ZEL_CONTINUOUS) {
            continuous.addAsLast(static_cast<ZELNumericField*>(fields[c].get()));
            // Kept parallel to continuous, one entry per numeric field; only TARGET gets a value
            // other than 0.
            continuousUse.addAsLast(c == 10 ? -2 : 0);
        } else {
            discrete.addAsLast(fields[c].get());
        }
    }
    result->updateName("bench");
    if (result->initialize(&continuous, &discrete, &continuousUse, nullptr) != 0) return "";
    result->setPredictedFieldName("TARGET");
    result->resultType = ZEL_NEURAL_PREDICTION_RESULT;

    auto* import = new Import(IString("Import"));
    (void)agent.addObject(import);
    auto* network = new BackPropNetwork(IString("PredictionNetwork"));
    // One cell per numeric column and one per category, 19 in all; it must follow the mix of
    // columns that isNumeric gives.
    const long cells = 7 + 3 * 4;
    if (network->setNetArchitecture(cells, kNeuralHidden, 0, 0, 1, 0) != 0) return "";
    std::vector<double> hidden, output;
    // The remainder is taken in integers, so weights run from -0.9 to 0.9 in steps of 0.1: i = 0
    // gives -0.9, i = 1 gives 0.9, i = 2 gives 0.8. The pattern repeats every 19 entries.
    for (long i = 0; i < kNeuralHidden * cells; ++i) hidden.push_back(((i * 37) % 19 - 9) / 10.0);
    for (long j = 0; j < kNeuralHidden; ++j) {
        // Signs alternate while the size grows: 0.0625, -0.125, and so on to -0.5 for the last
        // unit.
        output.push_back((j % 2 == 0 ? 1 : -1) * 0.5 * (j + 1) / kNeuralHidden);
    }
    (void)network->setWeights(1, hidden.data(), static_cast<long>(hidden.size()));
    (void)network->setWeights(2, output.data(), static_cast<long>(output.size()));
    (void)agent.addObject(network);

    agent.model = new ZELNeuralPredictionModel();
    // One result object serves as both the model's result and its network result, and points back
    // to the model.
    agent.model->result = result;
    agent.model->networkResult = result;
    result->model = agent.model;
    agent.model->agent = &agent;
    agent.model->importObject = import;
    agent.model->network = network;
    agent.model->target = fields[10].get();
    ZELArray<ZELField*> inputs(nullptr, 10);
    // Inputs keep the column order, and the target stays out because it is passed separately
    // below.
    for (int c = 0; c < 10; ++c) inputs.addAsLast(fields[static_cast<size_t>(c)].get());
    agent.setInputAndTargetFields(&inputs, 1, fields[10].get(), 1);
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        if (agent.model->writePMML(out) != 0) return "";
    }
    return text.str();
}

inline std::vector<std::string> neuralPredictionRows() {
    // The braces hold an iterator pair, so rows receives all four categories.
    return rows({std::begin(kNeuralCategories), std::end(kNeuralCategories)});
}

}  // namespace zelbench

#endif
