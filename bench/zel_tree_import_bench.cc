// bench/zel_tree_import_bench.cc
// Importing a tree model (the stored model built from its PMML text, as the
// import functions do) and importing then opening it, as a first statement
// after the import would: the open parses the stored UTF-16BE text. Depth-11
// documents (about 845 KB) in split-condition mode. Reports document bytes
// per second.
//
// Callgrind, instructions per zelBuildStoredModel of the depth-11 document
// (toggled on it, the first call's set-up left out): 100 M with one
// streaming parse (the scan 76 M, the conversion of the text 12 M), against
// 431 M while the import built a DOM. Times: the README's benchmark figures.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/zel_bench_tree_document.h"
#include "engines/tree/zel_tree_engine.h"
#include "kernel/foundation/zel_msg.h"
#include "stored/zel_stored_model.h"

namespace {

// The stored model of doc, or null (with length 0).
unsigned char* import(const std::string& doc, size_t& length) {
    ZELStoredModelSource source;
    source.bytes = doc.data();
    source.length = doc.size();
    unsigned char* model = nullptr;
    std::string detail;
    length = 0;
    if (zelBuildStoredModel(ZELStoredModelFamily::classification, source, model, length, detail) !=
        ZELStoredModelError::none)
        return nullptr;
    return model;
}

// Argument: the tree's depth.
void BM_TreeImport(benchmark::State& state) {
    const std::string doc = zelbench::treeDocument(true, static_cast<int>(state.range(0)));
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    state.counters["doc KB"] = benchmark::Counter(static_cast<double>(doc.size()) / 1024.0);
    for (auto _ : state) {
        size_t length = 0;
        unsigned char* model = import(doc, length);
        if (!model) state.SkipWithError("import failed");
        delete[] model;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    ZELMsg::exit();
}
BENCHMARK(BM_TreeImport)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_TreeImportAndOpen(benchmark::State& state) {
    const std::string doc = zelbench::treeDocument(true, static_cast<int>(state.range(0)));
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    ZELLangContext context;
    context.isUTF16BE = 1;
    for (auto _ : state) {
        size_t length = 0;
        unsigned char* model = import(doc, length);
        ZELStoredModelView view;
        TreeScoringHandle* handle = nullptr;
        if (!model || zelReadStoredModel(model, length, view) != 0 ||
            zelTreeClassifModelOpen(reinterpret_cast<const char*>(view.text), static_cast<long>(view.textBytes),
                                    0, nullptr, &context, &handle) != 0)
            state.SkipWithError("import or open failed");
        (void)zelTreeClassifModelFree(handle);
        delete[] model;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    ZELMsg::exit();
}
BENCHMARK(BM_TreeImportAndOpen)->Arg(11)->Unit(benchmark::kMillisecond);

}  // namespace
