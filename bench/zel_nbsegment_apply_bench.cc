// bench/zel_nbsegment_apply_bench.cc
// One statement of the NBX clustering library: a stored clustering model
// over 10 columns (7 continuous with 10 inner buckets, 3 categorical of 4
// values) applied row by row through udf_applyClusterMdl of nbsegment and
// the stand-in's locators, the rows prepared as locators beforehand.
// Argument 0: the demographic model of 5 clusters; 1: the Kohonen model
// with a 3 x 3 map (the models of zel_demo_clustering_fetch_bench and
// zel_kohonen_fetch_bench, which measure the engines' fetch alone). Reports
// rows per second and heap allocations per row, on one thread and on eight
// threads (one statement each).
//
// Figures on a shared machine at load 17-20 on 8 cores (times vary by up to
// 2x from run to run; instruction counts from callgrind, toggled on
// udf_applyClusterMdl, the statements' opens and closes taken out, do not):
//   demographic, one thread: 2.8 us CPU per row (engine fetch alone 1.9 us),
//     0 allocations; about 21,300 instructions per row: engine fetch 16,400
//     (row-string feeder 5,100, Condorcet scoring of 5 clusters 11,300),
//     result string of five numbers 3,100, binding 300, locator reads,
//     header compare and call protocol 1,500;
//   Kohonen, one thread: 1.75 us CPU per row (engine fetch alone 0.96 us),
//     0 allocations; about 13,700 instructions per row: engine fetch 7,900
//     (feeder 4,500), result string 3,600, layer and binding 2,200;
//   eight threads: 0.47 M rows/s (demographic) and 0.86 M rows/s (Kohonen),
//     1.4 and 1.6 times one thread: the machine had no idle core; CPU time
//     per row stays that of one thread (no lock on the road).
// After the result strings' exact digits and the demographic record values
// read once per row (load 11-13): demographic 2.26-2.34 us CPU, about
// 17,000 instructions per row (fetch 13,500, of it scoring 9,900; result
// string 1,500); Kohonen 1.39-1.74 us CPU, about 10,100 instructions
// (result string 1,600).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/zel_bench_demo_model.h"
#include "bench/zel_bench_kohonen_model.h"
#include "bench/zel_bench_nbx.h"
#include "bench/zel_bench_nbx_rows.h"
#include "bench/zel_bench_rows.h"
#include "udf/zel_apply.h"
#include "udf/zel_model_import.h"

namespace {

// The stored models, imported once for the process.
const std::string& storedModel(bool kohonen) {
    static const std::string demographic = [] {
        std::string utf8;
        (void)zelbench::demoModel(&utf8);
        return zelbench::importStoredModel(udf_impClusterModel, utf8);
    }();
    static const std::string map = zelbench::importStoredModel(udf_impClusterModel, zelbench::kohonenModel());
    return kohonen ? map : demographic;
}

std::vector<std::string> rowTexts(bool kohonen) {
    return kohonen ? zelbench::rows(zelbench::kKohonenCategories) : zelbench::demoRows();
}

void BM_ApplyClusterRow(benchmark::State& state) {
    const bool kohonen = state.range(0) != 0;
    if (storedModel(kohonen).empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    const std::vector<std::string> rows = rowTexts(kohonen);
    zelbench::NbxStatement s(udf_applyClusterMdl, "DM_applyClusModel", storedModel(kohonen), rows);
    zelbench::applyStatement(state, s);
}
BENCHMARK(BM_ApplyClusterRow)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

// A statement's first call on each model, with its final call. Callgrind,
// instructions per statement (toggled on udf_applyClusterMdl, the
// difference of two runs): demographic 15,003,400 -> 14,276,000 and Kohonen
// 17,750,200 -> 17,170,800, once the unique-element lookups walk the
// document once instead of counting a node list (each getLength a walk
// by parent pointers); the DOM parse is 60 % of what is left. Messaging
// start then 39,300 -> 20,600 (the bundle taken back from the thread's
// statement before, no formatter for texts without braces): demographic
// 14,255,700-14,274,600 -> 14,259,200 and Kohonen 17,160,500-17,167,200
// -> 17,151,500 (runs of the same build differ by up to 20,000).
void BM_FirstCall(benchmark::State& state) {
    const bool kohonen = state.range(0) != 0;
    if (storedModel(kohonen).empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    zelbench::NbxStatement s(udf_applyClusterMdl, "DM_applyClusModel", storedModel(kohonen), rowTexts(kohonen));
    zelbench::firstCalls(state, s);
}
BENCHMARK(BM_FirstCall)->Arg(0)->Arg(1);

}  // namespace
