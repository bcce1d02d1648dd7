// bench/zel_bench_oracle.h
// One statement of an Oracle scoring library over the stand-in, as the
// Oracle apply benchmarks run it: a stored model imported through the
// library's CLOB import, rows prepared beforehand (texts, or CLOBs), every
// iteration one call with its own call context as the agent makes one
// (ociepacm arena freed at the call's end). Reports rows per second and, on
// one thread, heap allocations per row (the stand-in's call included).
#ifndef ZEL_BENCH_ORACLE_H
#define ZEL_BENCH_ORACLE_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/zel_bench_allocations.h"
#include "platform/oci/oci_host.h"
#include "platform/oci/oci_procedures.h"

namespace zelbench {

// A stored model imported through the import procedure; "" when it does
// not import.
inline std::string importOracleModel(ZELOraImportClobProc import, const std::string& pmml) {
    OCITestSession session;
    OCILobLocator* clob = session.makeClob(pmml);
    OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
        OCIInd indicator = -1;
        OCILobLocator* blob = import(c, clob, 0, &indicator);
        return OCIProcedureResult{OCIProcedureResult::Kind::locator, blob, 0, indicator};
    });
    return r.indicator == 0 ? r.lobBytes : std::string();
}

// The stored model, its rows and the library's two apply procedures.
struct OracleWorkload {
    std::string model;
    std::vector<std::string> rows;
    ZELOraApplyCharProc applyText = nullptr;
    ZELOraApplyProc applyClob = nullptr;
};

// One session with one statement of the model; the first call is made.
struct OracleStatement {
    const OracleWorkload& work;
    OCITestSession session;
    OCILobLocator* model = nullptr;
    std::vector<OCILobLocator*> rowClobs;
    bool ok = false;

    OracleStatement(const OracleWorkload& w, bool clobs) : work(w) {
        model = session.makeBlob(work.model);
        if (clobs) {
            for (const std::string& row : work.rows) rowClobs.push_back(session.makeClob(row));
        }
        session.beginStatement();
        ok = call(0) > 0;
    }
    ~OracleStatement() { session.endStatement(); }

    // One call; the result's length (0 for NULL).
    int call(size_t i) {
        OCIExtProcContext* context = session.newCallContext();
        OCIInd indicator = -1;
        int length = 0;
        if (rowClobs.empty()) {
            const std::string& row = work.rows[i];
            benchmark::DoNotOptimize(
                work.applyText(context, model, 0, row.data(), static_cast<int>(row.size()), 0, &indicator, &length));
        } else {
            benchmark::DoNotOptimize(work.applyClob(context, model, 0, rowClobs[i], 0, &indicator, &length));
        }
        session.endCallContext(context);
        return indicator == 0 ? length : 0;
    }
};

inline void applyOracleRows(benchmark::State& state, const OracleWorkload& work, bool clobs) {
    if (work.model.empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    OracleStatement s(work, clobs);
    if (!s.ok) {
        state.SkipWithError("the first call gives no result");
        return;
    }
    size_t i = 0;
    const long before = zelBenchAllocations();
    for (auto _ : state) {
        s.call(i);
        if (++i == work.rows.size()) i = 0;
    }
    const long used = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs/row", used);
}

}  // namespace zelbench

#endif
