// bench/zel_nbx_apply_bench.cc
// One statement of the NBX classification library: a stored depth-10 tree
// over 10 columns (7 numeric, 3 categorical, as in the feeder benchmark)
// applied row by row through udf_applyClassifMdl of nbclassify and the
// stand-in's locators, the rows prepared as locators beforehand. Reports
// rows per second, nanoseconds per row and heap allocations per row, on one
// thread and on eight threads (one statement each). The pieces of a row's
// road are measured alone as well: the two locator reads of the layer
// (header compare and row), the serialization of a result, and the tree
// engine's fetch.
//
// Figures on a shared machine at load 16-24 on 8 cores, where times vary by
// up to 2x from run to run; instruction counts (callgrind, toggled on
// udf_applyClassifMdl, the first call's open left out) do not:
//   split mode, one thread: 1.0-1.8 us per row, 0 allocations, about 12,500
//     instructions per row: engine fetch 9,800 (row-string feeder 6,400, of
//     which number reading 3,100; record and walk 3,300), result string and
//     binding 950 (1,500 before the thread kept the texts of recent numbers),
//     locator reads, header compare and call protocol 1,750;
//   generic predicates, one thread: 1.2-2.1 us, 0 allocations, engine fetch
//     10,400 instructions (before the predicates were compiled at open:
//     9-17 us, 122 allocations, 114,000 instructions);
//   eight threads: 0.9-1.4 M rows/s in all (0.7-0.9 M while one lock guarded
//     every call of the stand-in's runtime).
// Later (callgrind toggled on ZELModelFetch, split mode, per row): 10,760
// instructions before, 10,650 once the thread's message object was found
// without a lock (worstExceptionCode 152 -> 48), 8,600 once well-formed
// numbers were read in one pass (number reading 3,100 -> 1,060 for 7
// numbers; row-string feeder 6,400 -> 4,400). Times at load 9-12, medians of
// 3, before and after run back to back: one thread 878 -> 746 ns per row;
// eight threads 1.73 M rows/s both (CPU per row 2.44 -> 2.30 us).
// Later (callgrind toggled on udf_applyClassifMdl, split mode, per row with
// the first and final calls left out): 10,452 before, 9,154 once the tree
// walked a flat node array (walk 351) and attributes found their dictionary
// without a cast; the open of the first call 283 M -> 233 M instructions.
// The stand-in's reads lost their process-wide lock and counter: the
// layer's locator reads cost 86 ns CPU per row on one thread and 197 ns on
// eight before, 81 ns and 102-123 ns after (load 22).
// Later (callgrind toggled on udf_applyClassifMdl, all calls less the open
// and the free, per row): 9,623 before, 8,215 once later rows of the
// writer's form were read in one pass with their numbers read in place
// (feeder 4,380 -> 3,137) and the record took categories in place (record
// build 1,532 -> 1,411).
// Later (callgrind per call of a loop of normal calls): 7,431 before, 6,377
// once the record was set straight from the fields (1,412 -> 1,051), a
// number read in place was stored inline (feeder 3,135 -> 2,916), the cost
// matrix was read in place, and the status, the locator reads and the
// stand-in's read path lost calls (1,192 + 832 -> 938 + 743); with the
// class getter (BM_ApplyRowToClass, --toggle-collect='*applyRowToClass*')
// 7,984 -> 6,860. CPU per row, both builds interleaved at load 4-20:
// 0.97-1.12 -> 0.78-0.95 us; eight threads at load 4: 5.8x one.
// Later: the stand-in's reads took the object's shared lock (a locked write
// on a line that every statement reading the model shares); they now take
// none. Layer's locator reads, CPU per row at load 57: one thread 96-102 ->
// 62-69 ns, eight threads 96 -> 67-73 ns. "cpu ns/row" is each thread's
// own CPU time per row, so that one thread and eight compare directly.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_engine.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "platform/nbx/nbx_host.h"
#include "platform/nbx/nbx_udf.h"
#include "udf/zel_apply.h"
#include "udf/zel_apply_scratchpad.h"
#include "udf/zel_model_import.h"
#include "udf/zel_result_getters.h"
#include "stored/zel_result_string.h"

#include "bench/zel_bench_fetch.h"
#include "bench/zel_bench_nbx.h"
#include "bench/zel_bench_nbx_rows.h"
#include "bench/zel_bench_tree_document.h"

namespace {

using zelbench::kCategories;
using zelbench::kColumns;
constexpr int kDepth = 10;
constexpr int kRows = 64;

std::string treeDocument(bool splitMode) { return zelbench::treeDocument(splitMode, kDepth); }

std::string rowText(int i) {
    std::string text = "<row>";
    for (int c = 0; c < 10; ++c) {
        text += "<column name=\"";
        text += kColumns[c].name;
        text += "\">";
        text += kColumns[c].numeric ? std::to_string((i * 13 + c * 29) % 100) + ".5"
                                    : std::string(kCategories[(i + c) % 4]);
        text += "</column>";
    }
    return text + "</row>";
}

std::vector<std::string> rowTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < kRows; ++i) texts.push_back(rowText(i));
    return texts;
}

// The stored models, imported once for the process.
const std::string& storedModel(bool splitMode) {
    static const std::string generic = zelbench::importStoredModel(udf_impClassifModel, treeDocument(false));
    static const std::string split = zelbench::importStoredModel(udf_impClassifModel, treeDocument(true));
    return splitMode ? split : generic;
}

// One statement of the tree model.
struct Statement : zelbench::NbxStatement {
    explicit Statement(bool splitMode)
        : NbxStatement(udf_applyClassifMdl, "DM_applyClasModel", storedModel(splitMode), rowTexts()) {}
};

// Argument: 1 split-condition mode, 0 generic predicates.
void BM_ApplyRow(benchmark::State& state) {
    bool splitMode = state.range(0) != 0;
    if (storedModel(splitMode).empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    Statement s(splitMode);
    zelbench::applyStatement(state, s);
}
BENCHMARK(BM_ApplyRow)->Arg(1)->Arg(0)->Threads(1)->Threads(8)->UseRealTime();

// A statement's first call on a small tree (depth 3, about 3 KB; argument 1
// split-condition mode, 0 generic predicates), with its final call.
// Callgrind, instructions per statement (toggled on udf_applyClassifMdl,
// the difference of two runs): generic predicates 2,737,800 -> 992,300
// once they open through the streaming parse and compile into the
// classifier's program (no DOM built); split mode 1,041,300 -> 1,041,600,
// of it the SAX parse 634,000 (the reader's set-up and release 110,000),
// the tree reader 233,000, messaging start 73,000, close and free 36,000.
// Then messaging start 39,300 -> 20,600 once a statement takes back the
// message bundle that the thread's statement before left (the bundle open
// 13,700) and a text without braces skips the message formatter (8,600 for
// the out-of-memory text): split 1,042,800 -> 1,025,400, generic 995,400 ->
// 978,700; the SAX reader's set-up and release is 88,600 per parse (its
// construction 24,700, release 36,600, scan reset 27,300), kept because the
// reader allocates through the parse's own bounded memory.
// CPU at load 40-60: generic 422 -> 135 us, split 181 -> 299 us (the
// machine's load doubled between the runs; the instructions did not move).
void BM_FirstCall(benchmark::State& state) {
    static const std::string small[] = {
        zelbench::importStoredModel(udf_impClassifModel, zelbench::treeDocument(false, 3)),
        zelbench::importStoredModel(udf_impClassifModel, zelbench::treeDocument(true, 3))};
    const std::string& stored = small[state.range(0) != 0 ? 1 : 0];
    if (stored.empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    zelbench::NbxStatement s(udf_applyClassifMdl, "DM_applyClasModel", stored, rowTexts());
    zelbench::firstCalls(state, s);
}
BENCHMARK(BM_FirstCall)->Arg(1)->Arg(0);

// One row from row string to class, as a query that selects the class
// does it: the apply call, then the class getter on its result string.
// Apart, so that callgrind can count exactly the rows
// (--toggle-collect='*applyRowToClass*': instructions per call).
[[gnu::noinline]] void applyRowToClass(Statement& s, size_t row, char* label) {
    s.call(NBX_NORMAL_CALL, row);
    sqludf_nullind in = s.resultNull, out = 0;
    udf_getPredClass(s.result.data(), label, &in, &out, s.sqlstate, "DM_getPredClass", "s", s.message);
}

// Split-condition mode, one thread.
void BM_ApplyRowToClass(benchmark::State& state) {
    if (storedModel(true).empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    Statement s(true);
    if (!zelbench::firstCall(state, s)) return;
    char label[NBX_GETTER_TEXT_SIZE] = "";
    size_t i = 0;
    for (auto _ : state) {
        applyRowToClass(s, i, label);
        if (++i == s.rows.size()) i = 0;
    }
    s.call(NBX_FINAL_CALL, 0);
    state.SetItemsProcessed(state.iterations());
    if (std::strcmp(s.sqlstate, "00000") != 0 || label[0] == '\0') state.SkipWithError("no class");
}
BENCHMARK(BM_ApplyRowToClass);

// The layer's two locator reads of a row: the header compare and the row;
// on eight threads, each with a statement of its own, the CPU time per row
// shows what the threads cost each other in the runtime.
void BM_LayerLocatorReads(benchmark::State& state) {
    Statement s(true);
    int32_t saved = 60;
    std::vector<unsigned char> header(static_cast<size_t>(saved) + 1), row(4096);
    int i = 0;
    long before = zelBenchAllocations();
    for (auto _ : state) {
        int32_t copied = 0, length = 0;
        sqludf_substr(&s.model, 1, saved, header.data(), &copied);
        sqludf_length(&s.rows[static_cast<size_t>(i)], &length);
        sqludf_substr(&s.rows[static_cast<size_t>(i)], 1, length, row.data(), &copied);
        benchmark::DoNotOptimize(header.data());
        i = (i + 1) % kRows;
    }
    const long made = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs/row", made);
}
BENCHMARK(BM_LayerLocatorReads)->Threads(1)->Threads(8);

void BM_SerializeResult(benchmark::State& state) {
    ZELModelPredictedClass record;
    record.classLabel = "fair";
    record.classLabelSet = 1;
    record.confidence = 0.4166666666666667;
    record.confidenceSet = 1;
    std::vector<char> result(NBX_APPLY_RESULT_SIZE);
    long before = zelBenchAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            zelModelPredictedClassSerializeInto(result.data(), result.size(), &record));
    }
    const long made = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs/row", made);
}
BENCHMARK(BM_SerializeResult);

// The tree engine's fetch alone, on the model text of the stored model.
void BM_TreeEngineFetch(benchmark::State& state) {
    const std::string& model = storedModel(state.range(0) != 0);
    if (model.empty()) {
        state.SkipWithError("the model does not import");
        return;
    }
    long bytes = 0;
    const char* text = zelbench::storedModelText(model, bytes);
    ZELLangContext context;
    context.isUTF16BE = 1;
    TreeScoringHandle* handle = nullptr;
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (zelTreeClassifModelOpen(text, bytes, 0, nullptr, &context, &handle) != 0) {
        state.SkipWithError("open failed");
    } else {
        ZELModelPredictedClass* result = nullptr;
        zelBenchFetchRows(
            state, rowTexts(), [&](const char* row) { return zelTreeClassifModelFetch(handle, row, &result); },
            "allocs/row");
    }
    (void)zelTreeClassifModelFree(handle);
    ZELMsg::exit();
}
BENCHMARK(BM_TreeEngineFetch)->Arg(1)->Arg(0);

}  // namespace
