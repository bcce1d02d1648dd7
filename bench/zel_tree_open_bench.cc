// bench/zel_tree_open_bench.cc
// Opening a tree model, as a statement's first call does: parse, read the
// tree, compile, set up the feeder; and freeing the handle. Documents of
// depth 10 (1x, about 420 KB) and 12 (4x), in split-condition mode (the
// system's own documents) and generic predicate mode. Reports document
// bytes per second and the heap an open handle keeps, as a multiple of the
// document's size (mallinfo2, measured once outside the timing).
//
// Callgrind, instructions per open of the split-mode document (toggled on
// zelTreeClassifModelOpen; Xerces' initialisation, 15 M once, left out):
// through the DOM 1x 224 M, 4x 898 M (ratio 4.0), of which the XML
// parser's DOM building about 80 %; through the streaming parse
// (zel_tree_stream_reader.h) 1x 74 M, 4x 291 M (ratio 3.95), of which
// Xerces' SAX scan about two thirds. Generic mode went through the DOM:
// 241 M (it now takes the streaming road too: BM_GenericTreeOpen). Heap
// kept per open handle: split mode 0.30x the document, 4x 0.23x (the flat
// walk's arrays, fields and attributes; the node tree is released once the
// flat walk is built), generic mode 18.6x while the DOM stayed. Times at
// load 6-9: split mode 31-34 MB/s (through the DOM 9-10 MB/s).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/zel_bench_heap_peak.h"
#include "bench/zel_bench_nbx.h"
#include "bench/zel_bench_tree_document.h"
#include "engines/tree/zel_tree_engine.h"
#include "kernel/foundation/zel_msg.h"
#include "platform/nbx/nbx_host.h"
#include "platform/nbx/nbx_udf.h"
#include "udf/zel_apply.h"
#include "udf/zel_model_import.h"

namespace {

// Arguments: depth, then 1 for split-condition mode, 0 for generic predicates.
void BM_TreeOpen(benchmark::State& state) {
    const std::string doc = zelbench::treeDocument(state.range(1) != 0, static_cast<int>(state.range(0)));
    ZELLangContext context;
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    auto open = [&](TreeScoringHandle*& handle) {
        return zelTreeClassifModelOpen(doc.data(), static_cast<long>(doc.size()), 0, nullptr, &context, &handle);
    };
    TreeScoringHandle* kept = nullptr;
    std::size_t before = mallinfo2().uordblks;
    if (open(kept) != 0) {
        state.SkipWithError("open failed");
    } else {
        double held = static_cast<double>(mallinfo2().uordblks - before);
        state.counters["kept/doc"] = benchmark::Counter(held / static_cast<double>(doc.size()));
        state.counters["doc KB"] = benchmark::Counter(static_cast<double>(doc.size()) / 1024.0);
        for (auto _ : state) {
            TreeScoringHandle* handle = nullptr;
            if (open(handle) != 0) state.SkipWithError("open failed");
            (void)zelTreeClassifModelFree(handle);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    }
    (void)zelTreeClassifModelFree(kept);
    ZELMsg::exit();
}
BENCHMARK(BM_TreeOpen)->Args({10, 1})->Args({12, 1})->Args({10, 0})->Args({12, 0})->Unit(benchmark::kMillisecond);

// Another producer's tree of about 1.2 MB (compound and set predicates on
// every child): document bytes per second; the heap one open handle keeps
// ("kept MB", "kept/doc") and eight open handles keep, as a multiple of one
// ("kept8/kept1"). The allocator's per-thread cache of freed blocks counts
// as in use and shifts the first handle's figure by about 1 %: run with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0 for exact heap figures.
//
// Depth 11, 1.10 MB: through the DOM (predicates found by element, the
// document kept) 102 ms CPU, 10.3 MB/s, about 575 M instructions per open,
// 19.5 MB kept (17.7x the document); through the streaming parse with the
// predicates compiled into the nodes' program and no document kept
// 13-16 ms CPU, 65-80 MB/s at load 40, about 171 M instructions, 1.13 MB
// kept (1.02x), eight handles 8.0x one.
// Heap in use: small blocks and mapped large ones.
std::size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_GenericTreeOpen(benchmark::State& state) {
    const std::string doc = zelbench::genericTreeDocument(11);
    ZELLangContext context;
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    auto open = [&](TreeScoringHandle*& handle) {
        return zelTreeClassifModelOpen(doc.data(), static_cast<long>(doc.size()), 0, nullptr, &context, &handle);
    };
    TreeScoringHandle* handles[8] = {};
    // One open and free first, so that the allocator's caches of freed
    // blocks (counted as in use) are as full as they get.
    short status = open(handles[0]);
    (void)zelTreeClassifModelFree(handles[0]);
    handles[0] = nullptr;
    std::size_t before = heapInUse();
    if (status == 0) status = open(handles[0]);
    std::size_t one = heapInUse() - before;
    for (int i = 1; i < 8 && status == 0; ++i) status = open(handles[i]);
    std::size_t eight = heapInUse() - before;
    for (TreeScoringHandle* handle : handles) (void)zelTreeClassifModelFree(handle);
    if (status != 0) {
        state.SkipWithError("open failed");
    } else {
        state.counters["doc MB"] = benchmark::Counter(static_cast<double>(doc.size()) / 1e6);
        state.counters["kept MB"] = benchmark::Counter(static_cast<double>(one) / 1e6);
        state.counters["kept/doc"] = benchmark::Counter(static_cast<double>(one) / static_cast<double>(doc.size()));
        state.counters["kept8/kept1"] = benchmark::Counter(static_cast<double>(eight) / static_cast<double>(one));
        for (auto _ : state) {
            TreeScoringHandle* handle = nullptr;
            if (open(handle) != 0) state.SkipWithError("open failed");
            (void)zelTreeClassifModelFree(handle);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    }
    ZELMsg::exit();
}
BENCHMARK(BM_GenericTreeOpen)->Unit(benchmark::kMillisecond);

// The memory of opening another producer's tree of about 1.2 MB. Argument
// 0: the engine's open of the UTF-8 text; 1: of the UTF-16BE text (as the
// layers hand it); 2: the whole first call of an NBX statement (the stored
// model in a locator, read by the layer, then opened). Counters, measured
// once outside the timing, sizes as multiples of the UTF-8 document:
//   peak/doc     the highest heap one open holds above the heap before it,
//                the handle it keeps included (the caller's text is not);
//   rss8 MB      resident memory added per statement while eight threads
//                open the model at once, each keeping its handle: the
//                allocator keeps each thread's freed blocks in the thread's
//                arena, so the peak of every open may stay resident;
//   trim MB, trim ms  the same after malloc_trim(0) with the handles still
//                open, and what that call cost.
// The resident figures hold for the first benchmark of a process only (the
// arenas keep what earlier runs left): run one argument per process, e.g.
// --benchmark_filter='BM_TreeOpenMemory/2$'.
// Figures (1.10 MB document, load 35-80): peak/doc through the first call
// 6.48 -> 4.83, of the engine's open 4.47 -> 2.82 (UTF-16BE) and 3.47 ->
// 2.82 (UTF-8) once the parser read the text in place instead of a copy;
// then 4.48, 2.47 and 2.47 once the kept elements gave back the room their
// growth left; rss8 through the first call 5.0 -> 2.7-3.1 MB per statement.
// malloc_trim gives all back but costs 6-26 ms per call at load 35 (and
// 50-220 ms at load 80), process-wide: not used.
std::string utf16be(const std::string& ascii) {
    std::string out(2 * ascii.size(), '\0');
    for (std::size_t i = 0; i < ascii.size(); ++i) out[2 * i + 1] = ascii[i];
    return out;
}

double residentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// One statement's open of the model and its end, on the road of the argument.
class MemoryOpen {
public:
    MemoryOpen(int road, const std::string& utf8) : road(road) {
        if (road == 1) text = utf16be(utf8);
        else if (road == 0) text = utf8;
        else text = zelbench::importStoredModel(udf_impClassifModel, utf8);
    }
    bool valid() const { return !text.empty(); }

    struct Open {
        TreeScoringHandle* handle = nullptr;
        std::unique_ptr<zelbench::NbxStatement> statement;
    };
    // The database's side of a statement: the stored model and the row in
    // locators (not the statement's memory).
    void prepare(Open& o) const {
        if (road == 2)
            o.statement = std::make_unique<zelbench::NbxStatement>(udf_applyClassifMdl, "DM_applyClasModel", text,
                                                                   std::vector<std::string>{row()});
    }
    // False when the open failed.
    bool open(Open& o) const {
        if (road == 2) return o.statement->call(NBX_FIRST_CALL, 0);
        ZELLangContext context;
        context.isUTF16BE = road == 1 ? 1 : 0;
        return zelTreeClassifModelOpen(text.data(), static_cast<long>(text.size()), 0, nullptr, &context,
                                       &o.handle) == 0;
    }
    void close(Open& o) const {
        if (o.statement) {
            (void)o.statement->call(NBX_FINAL_CALL, 0);
            o.statement->pad = sqludf_scratchpad{};   // a new statement's, as the database gives it
            o.statement->pad.length = NBX_SCRATCHPAD_CAPACITY;
        }
        (void)zelTreeClassifModelFree(o.handle);
        o.handle = nullptr;
    }

private:
    static std::string row() {
        std::string text = "<row>";
        for (const zelbench::TreeColumn& c : zelbench::kColumns)
            text += std::string("<column name=\"") + c.name + "\">" + (c.numeric ? "7" : "north") + "</column>";
        return text + "</row>";
    }

    int road;
    std::string text;
};

void BM_TreeOpenMemory(benchmark::State& state) {
    const std::string utf8 = zelbench::genericTreeDocument(11);
    const MemoryOpen road(static_cast<int>(state.range(0)), utf8);
    if (!road.valid()) {
        state.SkipWithError("the model does not import");
        return;
    }
    const double docBytes = static_cast<double>(utf8.size());

    // Eight statements opening at once, first: the process's arenas are
    // then as a database server's are when its sessions open a model.
    constexpr int kStatements = 8;
    MemoryOpen::Open opens[kStatements];
    bool opened[kStatements] = {};
    for (MemoryOpen::Open& o : opens) road.prepare(o);
    const double residentBefore = residentMB();
    {
        std::latch start(kStatements);
        std::vector<std::thread> threads;
        for (int i = 0; i < kStatements; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                opened[i] = road.open(opens[i]);
                ZELMsg::exit();
            });
        }
        for (std::thread& t : threads) t.join();
    }
    const double residentOpen = residentMB();
    const auto trimStart = std::chrono::steady_clock::now();
    malloc_trim(0);
    const double trimMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - trimStart).count();
    const double residentTrimmed = residentMB();
    for (MemoryOpen::Open& o : opens) road.close(o);

    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    MemoryOpen::Open one;
    road.prepare(one);
    const long before = zelbench::heapMark();
    bool ok = road.open(one);
    const long peak = zelbench::heapPeakSinceMark() - before;
    road.close(one);
    for (bool b : opened) ok = ok && b;
    if (!ok) {
        state.SkipWithError("open failed");
    } else {
        state.counters["doc MB"] = benchmark::Counter(docBytes / 1e6);
        state.counters["peak/doc"] = benchmark::Counter(static_cast<double>(peak) / docBytes);
        state.counters["rss8 MB"] = benchmark::Counter((residentOpen - residentBefore) / kStatements);
        state.counters["trim MB"] = benchmark::Counter((residentTrimmed - residentBefore) / kStatements);
        state.counters["trim ms"] = benchmark::Counter(trimMs);
        MemoryOpen::Open o;
        road.prepare(o);
        for (auto _ : state) {
            if (!road.open(o)) state.SkipWithError("open failed");
            road.close(o);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(utf8.size()));
    }
    ZELMsg::exit();
}
BENCHMARK(BM_TreeOpenMemory)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
