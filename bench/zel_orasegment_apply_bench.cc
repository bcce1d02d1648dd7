// bench/zel_orasegment_apply_bench.cc
// One statement of the Oracle clustering library: the models of
// zel_nbsegment_apply_bench.cc over 10 columns (argument 0: the demographic
// model of 5 clusters; 1: the Kohonen model with a 3 x 3 map) applied row by
// row through orasegment's applyClusModelAppAsChar over the stand-in, the
// rows prepared beforehand (bench/zel_bench_oracle.h). Reports rows per
// second and heap allocations per row, on one thread and on eight threads
// (one session and statement each). The engines' fetch alone is
// zel_demo_clustering_fetch_bench and zel_kohonen_fetch_bench.
//
// Figures on a shared machine at load 18 on 8 cores (CPU time, one short
// run): demographic 3.3 us per row (target 2 us; the engine's fetch alone
// is 1.9 us in zel_nbsegment_apply_bench's figures), Kohonen 2.35 us
// (target 1.5 us; fetch alone 0.96 us); 3 allocations per row, all the
// stand-in's call; eight threads 0.74 M (demographic) and 1.18 M (Kohonen)
// rows/s, 2.4 and 2.9 times one thread (no idle core to measure the
// scaling). After the result strings' exact digits and the demographic
// record values read once per row (load 11-13): demographic 2.57 us,
// Kohonen 1.83 us.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/zel_bench_demo_model.h"
#include "bench/zel_bench_kohonen_model.h"
#include "bench/zel_bench_oracle.h"
#include "bench/zel_bench_rows.h"
#include "oracle/zel_ora_procedures.h"

namespace {

using zelbench::OracleWorkload;

const OracleWorkload& workload(bool kohonen) {
    static const OracleWorkload demographic = [] {
        std::string utf8;
        (void)zelbench::demoModel(&utf8);
        return OracleWorkload{zelbench::importOracleModel(impClusModel, utf8), zelbench::demoRows(),
                              applyClusModelAppAsChar, applyClusModel};
    }();
    static const OracleWorkload map{zelbench::importOracleModel(impClusModel, zelbench::kohonenModel()),
                                    zelbench::rows(zelbench::kKohonenCategories), applyClusModelAppAsChar,
                                    applyClusModel};
    return kohonen ? map : demographic;
}

void BM_OraApplyClusterText(benchmark::State& state) {
    zelbench::applyOracleRows(state, workload(state.range(0) != 0), false);
}
BENCHMARK(BM_OraApplyClusterText)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
