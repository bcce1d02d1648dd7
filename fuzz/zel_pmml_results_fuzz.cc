// fuzz/zel_pmml_results_fuzz.cc
// The PMML results reader (DataDictionary, MiningSchema, ModelStats) on any
// document. What it reads is written and read again: the second reading must
// write the same document as the first (a written document reads back to the
// same statistics).
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/zel_fuzz_support.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_basic_descr_stats_result.h"

namespace {

class FuzzResult : public ZELDBasicDescrStatsResult {
public:
    using ZELDBasicDescrStatsResult::readDataDictionaryMiningSchemaModelStats;
    using ZELDBasicDescrStatsResult::saveResultsXML;
};

bool parse(const std::string& text, ZELDOMDocument& doc) {
    ZELLangContext context;
    ZELDMemData block{text.data(), static_cast<unsigned>(text.size()), "fuzz"};
    return ZELDOMDocument::parseDocument(block, 0, &context, doc) >= 0;
}

// The document that the result writes of itself; empty when it cannot
// write it whole (a line break in a name, incomplete statistics).
std::string written(const FuzzResult& result) {
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        out.startElemPrettyCompact("PMML");
        out.writeAttr("version", "1.1");
        if (result.writeDataDictionary(out) < 0) return std::string();
        out.startElemPrettyCompact("ClusteringModel");
        result.writeMiningSchema(out);
        if (result.saveResultsXML(out) < 0) return std::string();   // incomplete: reported
        out.endElem("ClusteringModel");
        out.endElem("PMML");
    }
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    ZELDOMDocument doc;
    if (!parse(std::string(reinterpret_cast<const char*>(data), size), doc)) return 0;
    FuzzResult first;
    if (first.readDataDictionaryMiningSchemaModelStats(doc) < 0) return 0;
    std::string once = written(first);
    if (once.empty()) return 0;

    ZELDOMDocument again;
    zelfuzz::require(parse(once, again), "a written document parses");
    FuzzResult second;
    zelfuzz::require(second.readDataDictionaryMiningSchemaModelStats(again) >= 0,
                     "a written document reads back");
    zelfuzz::require(written(second) == once, "a written document reads back to the same statistics");
    return 0;
}
