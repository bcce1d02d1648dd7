// bench/zel_orapredict_apply_bench.cc
// One statement of the Oracle value-prediction library: the stored
// regression model of zel_nbpredict_apply_bench.cc (10 columns: 7 numeric
// predictors with exponents 1 and 2, 3 categorical predictors of 5 values)
// applied row by row through orapredict's applyRegModelAppAsChar (row text)
// and applyRegModel (row CLOBs) over the stand-in, the rows prepared
// beforehand. Every iteration is one call with its own call context, as the
// agent makes one (ociepacm arena freed at the call's end). Reports rows per
// second and heap allocations per row (the stand-in's call context and
// arena included), on one thread and on eight threads (one session and
// statement each). The engine's fetch alone is zel_nbpredict_apply_bench's
// BM_RegressionEngineFetch.
//
// Figures on a shared machine at load 15-20 on 8 cores (CPU time):
//   regression, text rows, one thread: 1.3-1.5 us per row; 3 allocations
//     per row, all of them the stand-in's call (BM_OraCallContextAlone:
//     context and arena block), none of the layer's; the engine's fetch
//     alone 0.8-1.1 us (zel_nbpredict_apply_bench's BM_RegressionEngineFetch);
//   regression, CLOB rows: 2.4-2.7 us per row, one allocation more (the row
//     read);
//   RBF, text rows (31 regions with centres): 2.8 us per row; the engine's
//     fetch alone 2.1 us (zel_rbf_fetch_bench's BM_RBFFetch);
//   eight threads: 0.7-1.2 M regression rows/s in all, 1.0-1.75 times one
//     thread (the machine's other load leaves no free cores to measure the
//     scaling);
//   instructions per regression row (callgrind toggled on
//     applyRegModelAppAsChar, the statements' first calls left out): about
//     8,800, of which the engine's fetch 5,540, serialization and traces
//     1,140, the first-call check 770 (two context-value lookups), the
//     locator compare 290, the arena copy 260, the handles 190, the row copy
//     100, the worker itself 260 and the messaging check and reset of every
//     call about 550. The text form misses the 1 us target, and the RBF road
//     the 2 us target, by the engines' own cost; the layer adds about 35 %,
//     as the NBX layer does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/oci/oci_host.h"
#include "platform/oci/oci_procedures.h"
#include "oracle/zel_ora_procedures.h"

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_oracle.h"
#include "bench/zel_bench_rbf_model.h"
#include "bench/zel_bench_regression_model.h"

namespace {

using zelbench::applyOracleRows;
using zelbench::importOracleModel;
using zelbench::OracleWorkload;

const OracleWorkload& regression() {
    static const OracleWorkload w{importOracleModel(impRegModel, zelbench::regressionDocument()),
                                  zelbench::regressionRows(), applyRegModelAppAsChar, applyRegModel};
    return w;
}

const OracleWorkload& rbf() {
    static const OracleWorkload w{importOracleModel(impRegModel, zelbench::rbfDocument(31, 0)), zelbench::rbfRows(),
                                  applyRegModelAppAsChar, applyRegModel};
    return w;
}

void BM_OraApplyRegressionText(benchmark::State& state) { applyOracleRows(state, regression(), false); }
BENCHMARK(BM_OraApplyRegressionText)->Threads(1)->Threads(8)->UseRealTime();

void BM_OraApplyRegressionClob(benchmark::State& state) { applyOracleRows(state, regression(), true); }
BENCHMARK(BM_OraApplyRegressionClob)->Threads(1)->UseRealTime();

// The RBF road over the same columns (zel_rbf_fetch_bench.cc's model of 31
// regions with centres).
void BM_OraApplyRbfText(benchmark::State& state) { applyOracleRows(state, rbf(), false); }
BENCHMARK(BM_OraApplyRbfText)->Threads(1)->UseRealTime();

// The stand-in's share of a call alone: a call context, one ociepacm block
// of a result's size, the context's end.
void BM_OraCallContextAlone(benchmark::State& state) {
    OCITestSession session;
    const long before = zelBenchAllocations();
    for (auto _ : state) {
        OCIExtProcContext* context = session.newCallContext();
        benchmark::DoNotOptimize(ociepacm(context, 40));
        session.endCallContext(context);
    }
    const long made = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs/row", made);
}
BENCHMARK(BM_OraCallContextAlone);

}  // namespace
