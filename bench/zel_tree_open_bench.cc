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

#include <string>

#include "bench/zel_bench_tree_document.h"
#include "engines/tree/zel_tree_engine.h"
#include "kernel/foundation/zel_msg.h"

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

}  // namespace
