// bench/zel_neural_prediction_fetch_bench.cc
// Scores row strings through zelNeuralPredictionModelFetch on an open
// handle: a neural prediction model over 10 columns (7 numeric, 3
// categorical of 4 categories: 19 input cells), normalised, with one hidden
// layer of 8 units and one output (160 weights, 9 logistic units per row).
// The model is built as the test-model builder builds one (fields with
// statistics, an agent with an Import object and a BackPropNetwork
// "PredictionNetwork" of fixed weights) and written as PMML once. A fixed set
// of rows; about one row in ten lacks one column. Reports rows per second
// and the heap allocations per row on the steady path (feeder, normalisation
// and network included); the threaded run opens one handle per thread, as
// statements do.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/predict/zel_neural_prediction_engine.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_xml_ostream.h"

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_rows.h"

namespace {

const char* const kCategories[] = {"north", "south", "east", "west"};
constexpr long kHidden = 8;

using zelbench::columnName;
using zelbench::isNumeric;

std::unique_ptr<ZELField> numericField(const char* name) {
    auto field = std::make_unique<ZELNumericField>(name, 0, ZEL_CONTINUOUS);
    ZELContinuousStatistics stats(10, 0.0, 0.0, 100.0, ZEL_ABSOLUTE);
    for (double v : {0.0, 20.0, 45.0, 60.0, 100.0}) stats.update(v, 1, 1);
    stats.complete1();
    field->setStatistics(stats);
    return field;
}

std::unique_ptr<ZELField> categoricalField(const char* name) {
    auto field = std::make_unique<ZELCategoricalField>(name, 10, ZEL_CATEGORICAL);
    ZELArray<char*> range(nullptr, 4);
    for (const char* v : kCategories) range.addAsLast(const_cast<char*>(v));
    field->setValueRange(&range);
    ZELArray<long> frequencies(0, 4);
    for (long f : {3, 2, 4, 1}) frequencies.addAsLast(f);
    (void)field->setStatistics(&frequencies, 0, 10);
    return field;
}

// The model's PMML text (UTF-8).
std::string model() {
    std::vector<std::unique_ptr<ZELField>> fields;
    for (int c = 0; c < 10; ++c) fields.push_back(isNumeric(c) ? numericField(columnName(c)) : categoricalField(columnName(c)));
    fields.push_back(numericField("TARGET"));
    ValuePredictionAgent agent(IString("ValuePredictionAgent"));
    auto* result = new ZELDNeuralPredictionResult();
    ZELArray<ZELNumericField*> continuous(nullptr, 8);
    ZELArray<long> continuousUse(0, 8);
    ZELArray<ZELField*> discrete(nullptr, 3);
    for (size_t c = 0; c < fields.size(); ++c) {
        if (fields[c]->type == ZEL_CONTINUOUS) {
            continuous.addAsLast(static_cast<ZELNumericField*>(fields[c].get()));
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
    const long cells = 7 + 3 * 4;
    if (network->setNetArchitecture(cells, kHidden, 0, 0, 1, 0) != 0) return "";
    std::vector<double> hidden, output;
    for (long i = 0; i < kHidden * cells; ++i) hidden.push_back(((i * 37) % 19 - 9) / 10.0);
    for (long j = 0; j < kHidden; ++j) output.push_back((j % 2 == 0 ? 1 : -1) * 0.5 * (j + 1) / kHidden);
    (void)network->setWeights(1, hidden.data(), static_cast<long>(hidden.size()));
    (void)network->setWeights(2, output.data(), static_cast<long>(output.size()));
    (void)agent.addObject(network);

    agent.model = new ZELNeuralPredictionModel();
    agent.model->result = result;
    agent.model->networkResult = result;
    result->model = agent.model;
    agent.model->agent = &agent;
    agent.model->importObject = import;
    agent.model->network = network;
    agent.model->target = fields[10].get();
    ZELArray<ZELField*> inputs(nullptr, 10);
    for (int c = 0; c < 10; ++c) inputs.addAsLast(fields[static_cast<size_t>(c)].get());
    agent.setInputAndTargetFields(&inputs, 1, fields[10].get(), 1);
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        if (agent.model->writePMML(out) != 0) return "";
    }
    return text.str();
}

std::vector<std::string> rows() { return zelbench::rows({std::begin(kCategories), std::end(kCategories)}); }

void BM_NeuralPredictionFetch(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const std::string pmml = model();
    const std::vector<std::string> texts = rows();
    ZELNeuralPredictionHandle* handle = nullptr;
    if (zelNeuralPredictionModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) != 0)
        state.SkipWithError("model not opened");
    ZELModelPredictedValue* result = nullptr;
    for (const auto& text : texts) (void)zelNeuralPredictionModelFetch(handle, text.c_str(), &result);   // first rows report
    long before = zelBenchAllocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelNeuralPredictionModelFetch(handle, texts[i].c_str(), &result));
        if (++i == texts.size()) i = 0;
    }
    long after = zelBenchAllocations();
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1)
        state.counters["allocs_per_row"] =
            benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
    (void)zelNeuralPredictionModelFree(handle);
    ZELMsg::exit();
}

}  // namespace

BENCHMARK(BM_NeuralPredictionFetch)->UseRealTime();
BENCHMARK(BM_NeuralPredictionFetch)->Threads(8)->UseRealTime();
