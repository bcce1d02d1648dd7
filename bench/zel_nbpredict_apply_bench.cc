// bench/zel_nbpredict_apply_bench.cc
// One statement of the NBX value-prediction library: a stored regression
// model over the ten columns of the fetch benchmarks (7 numeric predictors
// with exponents 1 and 2, 3 categorical predictors of 5 values, as in
// zel_regression_fetch_bench.cc) applied row by row through
// udf_applyRegressMdl of nbpredict and the stand-in's locators, the rows
// prepared as locators beforehand. Reports rows per second, nanoseconds per
// row and heap allocations per row, on one thread and on eight threads (one
// statement each); the engine's fetch is measured alone as well, so that the
// layer's share is the difference. The RBF and neural engines join the
// table (and this benchmark) once the library holds them.
//
// Figures on a shared machine at load 9-15 on 8 cores (medians of 3):
//   one thread: 1.2-1.4 us per row (CPU), 0 allocations per row; the
//     engine's fetch alone 1.1 us;
//   eight threads: 1.0 M rows/s in all (1.4 times one thread: the machine's
//     other load leaves no free cores to measure the scaling);
//   instructions per row (callgrind toggled on udf_applyRegressMdl, 870
//     rows, the open and the close left out): about 7,800, of which the
//     engine's fetch 5,540 (row-string feeder 4,400), binding and result
//     string 1,210, locator reads and call protocol 1,050. The road misses
//     the 1 us target by the engine's own cost; the layer adds about 30 %.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engines/predict/zel_regression_engine.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "udf/zel_apply.h"
#include "udf/zel_model_import.h"

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_nbx.h"
#include "bench/zel_bench_regression_model.h"

namespace {

const std::vector<std::string>& rowTexts() {
    static const std::vector<std::string> texts = zelbench::regressionRows();
    return texts;
}

// The stored model, imported once for the process.
const std::string& storedModel() {
    static const std::string model = zelbench::importStoredModel(udf_impRegressModel, zelbench::regressionDocument());
    return model;
}

// One statement of the regression model.
struct Statement : zelbench::NbxStatement {
    Statement() : NbxStatement(udf_applyRegressMdl, "DM_applyRegModel", storedModel(), rowTexts()) {}
};

void BM_ApplyRegressionRow(benchmark::State& state) {
    if (storedModel().empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    Statement s;
    if (!s.call(NBX_FIRST_CALL, 0)) {
        state.SkipWithError(("first call: " + std::string(s.sqlstate) + " " + s.message).c_str());
        return;
    }
    size_t i = 0;
    long before = zelBenchAllocations();
    for (auto _ : state) {
        s.call(NBX_NORMAL_CALL, i);
        if (++i == s.rows.size()) i = 0;
    }
    long perThread = zelBenchAllocations() - before;
    s.call(NBX_FINAL_CALL, 0);
    state.SetItemsProcessed(state.iterations());
    if (state.threads() == 1) {
        state.counters["allocs/row"] =
            benchmark::Counter(static_cast<double>(perThread) / static_cast<double>(state.iterations()));
    }
}
BENCHMARK(BM_ApplyRegressionRow)->Threads(1)->Threads(8)->UseRealTime();

// The regression engine's fetch alone, on the model text of the stored model.
void BM_RegressionEngineFetch(benchmark::State& state) {
    const std::string& model = storedModel();
    if (model.empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    long bytes = 0;
    const char* text = zelbench::storedModelText(model, bytes);
    ZELLangContext context;
    context.isUTF16BE = 1;
    ZELRegressionHandle* handle = nullptr;
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (zelRegressionModelOpen(text, bytes, 0, nullptr, &context, &handle) != 0) {
        state.SkipWithError("open failed");
    } else {
        const std::vector<std::string>& rows = rowTexts();
        size_t i = 0;
        long before = zelBenchAllocations();
        for (auto _ : state) {
            ZELModelPredictedValue* result = nullptr;
            benchmark::DoNotOptimize(zelRegressionModelFetch(handle, rows[i].c_str(), &result));
            if (++i == rows.size()) i = 0;
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["allocs/row"] = benchmark::Counter(
            static_cast<double>(zelBenchAllocations() - before) / static_cast<double>(state.iterations()));
    }
    (void)zelRegressionModelFree(handle);
    ZELMsg::exit();
}
BENCHMARK(BM_RegressionEngineFetch);

}  // namespace
