// bench/zel_oraclassify_apply_bench.cc
// One statement of the Oracle classification library: the depth-10 tree of
// zel_nbx_apply_bench.cc (10 columns: 7 numeric, 3 categorical), in both
// predicate modes, applied row by row through oraclassify's
// applyClasModelAppAsChar over the stand-in, the rows prepared beforehand
// (bench/zel_bench_oracle.h). Reports rows per second and heap allocations
// per row, on one thread and on eight threads (one session and statement
// each). The engine's fetch alone is zel_tree_fetch_bench.
//
// Figures on a shared machine at load 18 on 8 cores (CPU time, one short
// run): split predicates 1.73 us per row, per-row predicates 1.89 us; 3
// allocations per row, all the stand-in's call (see
// zel_orapredict_apply_bench's BM_OraCallContextAlone); eight threads
// 1.09-1.26 M rows/s, 2.1-2.2 times one thread (no idle core to measure
// the scaling). The 1 us target is missed by about 0.7 us: the engine's
// fetch and the Oracle layer's call, as on the value-prediction road.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/zel_bench_oracle.h"
#include "bench/zel_bench_rows.h"
#include "bench/zel_bench_tree_document.h"
#include "oracle/zel_ora_procedures.h"

namespace {

using zelbench::OracleWorkload;

constexpr int kDepth = 10;

// Argument 1: predicates compiled into split conditions; 0: evaluated per row.
const OracleWorkload& tree(bool splitMode) {
    auto make = [](bool split) {
        return OracleWorkload{zelbench::importOracleModel(impClasModel, zelbench::treeDocument(split, kDepth)),
                              zelbench::rows({std::begin(zelbench::kCategories), std::end(zelbench::kCategories)}),
                              applyClasModelAppAsChar, applyClasModel};
    };
    static const OracleWorkload generic = make(false);
    static const OracleWorkload split = make(true);
    return splitMode ? split : generic;
}

void BM_OraApplyTreeText(benchmark::State& state) {
    zelbench::applyOracleRows(state, tree(state.range(0) != 0), false);
}
BENCHMARK(BM_OraApplyTreeText)->Arg(1)->Arg(0)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
