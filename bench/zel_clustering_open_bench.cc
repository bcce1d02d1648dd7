// bench/zel_clustering_open_bench.cc
// Opening a stored clustering model held as UTF-16BE text: 20 fields (10
// categorical with 6 values, 10 continuous with 30-bucket histograms) and 10
// clusters. The parse and the reading of the parsed document
// (ZELDClusteringResult::loadResults(doc)) are timed apart; the reading
// should take no longer than the parse.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_clustering_result.h"

namespace {

// The using-declaration lets modelText call saveResultsXML on an object of this type; reading goes
// through the base class directly.
class WritableClustering : public ZELDClusteringResult {
public:
    using ZELDClusteringResult::saveResultsXML;
};

// The model's document in UTF-8, written by the kernel's writer.
std::string modelText() {
    // Owns the fields, while the two arrays below hold plain pointers to them. It is declared
    // before result, so result is destroyed first and the fields outlive it.
    std::vector<std::unique_ptr<ZELField>> owned;
    ZELArray<ZELField*> discrete(nullptr, 2);
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    const char* values[] = {"north", "south", "east", "west", "centre", "abroad"};
    for (int f = 0; f < 10; ++f) {
        std::string name = "category" + std::to_string(f);
        auto* field = new ZELCategoricalField(name.c_str(), 10, ZEL_CATEGORICAL);
        ZELArray<char*> range(nullptr, 6);
        // The cast is there because the array holds char*; the values are string literals, so
        // nothing may write through these pointers.
        for (const char* v : values) range.addAsLast(const_cast<char*>(v));
        field->setValueRange(&range);
        ZELArray<long> frequencies(0, 6);
        for (long v = 0; v < 6; ++v) frequencies.addAsLast(10 + v + f);
        // The last argument is the sum of the six frequencies: 10 + v + f over v = 0 to 5 gives 75
        // + 6f, so f = 2 has 12 to 17 and the total 87. Change both together.
        field->setStatistics(&frequencies, 0, 75 + 6 * f);
        owned.emplace_back(field);
        discrete.addAsLast(field);
    }
    for (int f = 0; f < 10; ++f) {
        std::string name = "measure" + std::to_string(f);
        auto* field = new ZELNumericField(name.c_str(), 0, ZEL_CONTINUOUS);
        ZELContinuousStatistics stats(30, 0.0, 0.0, 300.0, ZEL_ABSOLUTE);
        // The values run from -5 to 304, so some lie below 0 and some above 300. As 37 and 310
        // have no common factor, the first 310 steps reach each value once; v = 1 with f = 0 gives
        // 32.
        for (int v = 0; v < 600; ++v) stats.update((v * 37 + f * 11) % 310 - 5, 1, 1);
        // Called after the last update and before the statistics are handed to the field.
        stats.complete1();
        field->setStatistics(stats);
        owned.emplace_back(field);
        continuous.addAsLast(field);
    }
    WritableClustering result;
    result.updateName("benchmark model");
    result.initialize(&continuous, &discrete, nullptr, nullptr);
    result.resultType = ZEL_DEMOGRAPHIC_CLUSTERING_RESULT;
    for (int c = 0; c < 10; ++c) {
        ZELArray<ZELDiscreteStatistics*> discreteStats(nullptr, 10);
        ZELArray<ZELContinuousStatistics*> continuousStats(nullptr, 10);
        std::vector<std::unique_ptr<ZELDiscreteStatistics>> d;
        std::vector<std::unique_ptr<ZELContinuousStatistics>> k;
        // The statistics are copied from the fields, so the ten clusters have equal distributions
        // and differ in name only. d and k own the copies and free them at the end of each pass of
        // the outer loop.
        for (int f = 0; f < 10; ++f) {
            d.emplace_back(new ZELDiscreteStatistics(*discrete.get(f)->getDiscrStatistics()));
            discreteStats.addAsLast(d.back().get());
            k.emplace_back(new ZELContinuousStatistics(*continuous.get(f)->contStatistics));
            continuousStats.addAsLast(k.back().get());
        }
        short status = 0;
        std::string name = "cluster " + std::to_string(c);
        new ZELDCluster(status, name.c_str(), &result, &continuousStats, &discreteStats, ZEL_CLUSTER_BOTH);
    }
    std::ostringstream text;
    // Raises the stream's default of 6 significant digits, before the writer is set on the stream.
    text.precision(16);
    {
        // The inner block destroys the writer before text.str() is read, so whatever it might
        // still write on destruction is in the text.
        ZELUXMLostream out(text);
        result.saveResultsXML(out);
    }
    return text.str();
}

// The model as UTF-16BE bytes, as the database hands it over.
struct Model {
    std::string utf16;
    Model() {
        std::string utf8 = modelText();
        ZELLangContext context;
        ZELDMemData in{utf8.data(), static_cast<unsigned>(utf8.size()), "model"};
        // Starts empty and is filled by the conversion. The buffer is copied into utf16 and then
        // released here with delete[]; when the conversion returns a negative code, utf16 stays
        // empty.
        ZELDMemData out{nullptr, 0, nullptr};
        ZELDOMDocument doc;
        if (ZELDOMDocument::saveAsUTF16BE(in, 0, &context, out, doc) >= 0) {
            utf16.assign(out.buffer, out.length);
            delete[] out.buffer;
        }
    }
};

// Built on the first call and then shared by both benchmarks, which call it ahead of their timing
// loops, so writing and converting the model is not measured.
const Model& model() {
    static const Model m;
    return m;
}

// The flag must match the byte order that Model produces; both benchmarks parse with this context.
ZELLangContext utf16Context() {
    ZELLangContext context;
    context.isUTF16BE = 1;
    return context;
}

void BM_ParseClusteringModel(benchmark::State& state) {
    const Model& m = model();
    ZELLangContext context = utf16Context();
    ZELDMemData data{m.utf16.data(), static_cast<unsigned>(m.utf16.size()), "model"};
    for (auto _ : state) {
        // A new document each time, so its destruction is timed along with the parse.
        ZELDOMDocument doc;
        if (ZELDOMDocument::parseDocument(data, 0, &context, doc) < 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(m.utf16.size()));
}
BENCHMARK(BM_ParseClusteringModel)->Unit(benchmark::kMicrosecond);

// Parses once ahead of the loop, so the time covers loadResults with the construction and
// destruction of its result. Each iteration reads the same document again.
void BM_ReadParsedClusteringModel(benchmark::State& state) {
    const Model& m = model();
    ZELLangContext context = utf16Context();
    ZELDMemData data{m.utf16.data(), static_cast<unsigned>(m.utf16.size()), "model"};
    ZELDOMDocument doc;
    ZELMsg::init(nullptr, "/dev/null", nullptr, 0, nullptr, nullptr, nullptr);   // warnings go nowhere
    if (ZELDOMDocument::parseDocument(data, 0, &context, doc) < 0) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        ZELDClusteringResult result;
        if (result.loadResults(doc) < 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(result.clustersForApplication);
    }
    ZELMsg::exit();
}
BENCHMARK(BM_ReadParsedClusteringModel)->Unit(benchmark::kMicrosecond);

}  // namespace
