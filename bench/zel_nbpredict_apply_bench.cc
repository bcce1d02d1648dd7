// bench/zel_nbpredict_apply_bench.cc
// One statement of the NBX value-prediction library per model: the models of
// the three engines' fetch benchmarks (regression: 7 numeric predictors with
// exponents 1 and 2 and 3 categorical of 5 values; RBF: 19 dimensions, 31
// regions with centres; neural: 19 input cells, 8 hidden units), imported
// once with udf_impRegressModel and applied row by row through
// udf_applyRegressMdl of nbpredict and the stand-in's locators, the rows
// prepared as locators beforehand. Reports rows per second, time per row and
// heap allocations per row, on one thread and on eight threads (one
// statement each); each engine's fetch is measured alone as well, so that
// the layer's share is the difference.
//
// Figures on a shared machine at load 18-20 on 8 cores (CPU per row, one
// thread; instructions per row by callgrind toggled on udf_applyRegressMdl,
// the open left out; 0 allocations per row on every road):
//   regression 1.05 us (engine fetch 0.73 us); about 7,850 instructions:
//     engine 5,520, binding and result string 1,190, locators and call 1,130;
//   RBF 2.47 us (engine 1.94 us); about 21,300: engine 16,680, binding and
//     result string 1,420, locators, call and the final call's free 3,190;
//   neural 1.43 us (engine 1.03 us); about 11,000: engine 8,530, binding and
//     result string 1,170, locators and call 1,300.
// Neural meets its 1.5 us target; regression (1 us) and RBF (2 us) miss by
// the engines' own cost, the layer adding 0.3-0.5 us. Eight threads gave
// 3.7 to 4.5 times one thread's rows per second: the machine's other load
// leaves no free cores to measure the scaling.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engines/predict/zel_neural_prediction_engine.h"
#include "engines/predict/zel_rbf_engine.h"
#include "engines/predict/zel_regression_engine.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "udf/zel_apply.h"
#include "udf/zel_model_import.h"

#include "bench/zel_bench_fetch.h"
#include "bench/zel_bench_nbx.h"
#include "bench/zel_bench_nbx_rows.h"
#include "bench/zel_bench_neural_prediction_model.h"
#include "bench/zel_bench_rbf_model.h"
#include "bench/zel_bench_regression_model.h"

namespace {

enum Model { kRegression, kRbf, kNeural };

// A model of the engine benchmarks: its stored form, imported once for the
// process, and its rows.
struct BenchModel {
    std::string stored;
    std::vector<std::string> rows;
};

BenchModel makeModel(int which) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    std::string document;
    std::vector<std::string> rows;
    switch (which) {
        case kRegression:
            document = zelbench::regressionDocument();
            rows = zelbench::regressionRows();
            break;
        case kRbf:
            document = zelbench::rbfDocument(31, 0);
            rows = zelbench::rbfRows();
            break;
        default:
            document = zelbench::neuralPredictionDocument();
            rows = zelbench::neuralPredictionRows();
            break;
    }
    ZELMsg::exit();
    return {zelbench::importStoredModel(udf_impRegressModel, document), rows};
}

const BenchModel& benchModel(int which) {
    static const BenchModel models[] = {makeModel(kRegression), makeModel(kRbf), makeModel(kNeural)};
    return models[which];
}

// One statement of a model.
struct Statement : zelbench::NbxStatement {
    explicit Statement(const BenchModel& m) : NbxStatement(udf_applyRegressMdl, "DM_applyRegModel", m.stored, m.rows) {}
};

// A statement's first call on each model (the regression model's text is
// about 3 KB), with its final call. Callgrind, instructions per statement
// (toggled on udf_applyRegressMdl; the difference of two runs over their
// difference in statements, so that once-per-process work drops out):
//   regression 2,771,600 -> 1,832,200 once the DataFields' significances
//     were read once for all terms and the predictor lists walked once
//     (a node list's getLength walks the document each time); of what is
//     left the DOM parse 1,199,000 (Xerces' DOM building 815,000, of it
//     655,000 in its own node casts), the terms' attribute reads 297,000,
//     the table copy 55,000, the PMML text check 47,000, messaging start
//     76,000, close and free 57,000;
//   RBF 44,583,800 -> 43,200,400 and neural 11,525,300 -> 11,268,900 (the
//     unique-element lookups by one walk; the DOM parse is two thirds).
// Then 1,834,400 -> 1,816,300 (regression), 43,198,800 -> 43,187,600 (RBF)
// and 11,269,900 -> 11,254,500 (neural) once messaging start takes back the
// bundle the thread's statement before left and texts without braces skip
// the message formatter (messaging start 39,300 -> 20,600).
// CPU at load 40-60: regression 264 -> 220 us, RBF 7.5 -> 11 ms and neural
// 0.9 -> 1.5 ms (the machine's load doubled between the runs).
void BM_FirstCall(benchmark::State& state) {
    const BenchModel& model = benchModel(static_cast<int>(state.range(0)));
    if (model.stored.empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    Statement s(model);
    zelbench::firstCalls(state, s);
}
BENCHMARK(BM_FirstCall)->ArgName("model")->Arg(kRegression)->Arg(kRbf)->Arg(kNeural);

void BM_ApplyRow(benchmark::State& state) {
    const BenchModel& model = benchModel(static_cast<int>(state.range(0)));
    if (model.stored.empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    Statement s(model);
    zelbench::applyStatement(state, s);
}
BENCHMARK(BM_ApplyRow)->ArgName("model")->Arg(kRegression)->Arg(kRbf)->Arg(kNeural)->Threads(1)->Threads(8)
    ->UseRealTime();

// An engine's fetch alone, on the model text of the stored model, through
// the library's entry points.
template <class Handle>
struct Entry {
    short (*open)(const void*, long, int, const char*, ZELLangContext*, Handle**);
    short (*fetch)(Handle*, const char*, ZELModelPredictedValue**);
    short (*free)(Handle*);
};

template <class Handle>
void engineFetch(benchmark::State& state, int which, Entry<Handle> entry) {
    const BenchModel& model = benchModel(which);
    if (model.stored.empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    long bytes = 0;
    const char* text = zelbench::storedModelText(model.stored, bytes);
    ZELLangContext context;
    context.isUTF16BE = 1;
    Handle* handle = nullptr;
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    zelSetThreadDiagnosticSink([](std::string_view) {});
    if (entry.open(text, bytes, 0, nullptr, &context, &handle) < 0 || handle == nullptr) {
        state.SkipWithError("open failed");
    } else {
        ZELModelPredictedValue* result = nullptr;
        zelBenchFetchRows(
            state, model.rows, [&](const char* row) { return entry.fetch(handle, row, &result); }, "allocs/row");
    }
    (void)entry.free(handle);
    zelSetThreadDiagnosticSink(nullptr);
    ZELMsg::exit();
}

void BM_EngineFetch(benchmark::State& state) {
    switch (state.range(0)) {
        case kRegression:
            engineFetch<ZELRegressionHandle>(
                state, kRegression, {zelRegressionModelOpen, zelRegressionModelFetch, zelRegressionModelFree});
            break;
        case kRbf:
            engineFetch<ZELRBFPredictionHandle>(
                state, kRbf, {zelRBFPredictionModelOpen, zelRBFPredictionModelFetch, zelRBFPredictionModelFree});
            break;
        default:
            engineFetch<ZELNeuralPredictionHandle>(
                state, kNeural,
                {zelNeuralPredictionModelOpen, zelNeuralPredictionModelFetch, zelNeuralPredictionModelFree});
            break;
    }
}
BENCHMARK(BM_EngineFetch)->ArgName("model")->Arg(kRegression)->Arg(kRbf)->Arg(kNeural);

}  // namespace
