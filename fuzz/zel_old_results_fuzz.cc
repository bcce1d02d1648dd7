// fuzz/zel_old_results_fuzz.cc
// Old result files of every kind that the kernel reads (classification,
// clustering, quantile statistics) on any file. A result that reads is
// written back by its family's writer; what is written must read again as a
// result of the same type, and write again the same bytes.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/zel_fuzz_support.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_classification_result.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_descr_stats_quant_result.h"

namespace {

std::string path() {
    static const std::string name = zelfuzz::tempName("zel_old_results_fuzz", "res");
    return name;
}

void writeFile(const std::string& text) { zelfuzz::writeFile(path(), text.data(), text.size()); }

std::string readFile() { return zelfuzz::readFile(path()); }

// The result written back by its family's writer into the file: false when
// the writer refuses it (a reported failure, such as incomplete statistics).
bool writeBack(ZELDBasicDescrStatsResult& result) {
    if (auto* classification = dynamic_cast<ZELDClassificationResult*>(&result)) {
        std::ostringstream out;
        if (classification->saveResultsV6(out) < 0) return false;
        writeFile(out.str());
        return true;
    }
    if (auto* clustering = dynamic_cast<ZELDClusteringResult*>(&result)) {
        std::ostringstream out;
        if (clustering->saveResultsV6(out) < 0) return false;
        writeFile(out.str());
        return true;
    }
    if (auto* quantiles = dynamic_cast<ZELDDescrStatsQuantResult*>(&result)) return quantiles->save() >= 0;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    writeFile(std::string(reinterpret_cast<const char*>(data), size));
    ZELDBasicDescrStatsResult* loaded = nullptr;
    ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
    const short status = ZELDBasicDescrStatsResult::load(path().c_str(), loaded, type);
    zelfuzz::require(status >= 0 || loaded == nullptr, "a failed read hands over no result");
    std::unique_ptr<ZELDBasicDescrStatsResult> first(loaded);
    if (!first || !writeBack(*first)) return 0;
    const std::string written = readFile();

    ZELDBasicDescrStatsResult* again = nullptr;
    ZEL_ResultType typeAgain = ZEL_NO_RESULT_TYPE;
    const short statusAgain = ZELDBasicDescrStatsResult::load(path().c_str(), again, typeAgain);
    std::unique_ptr<ZELDBasicDescrStatsResult> second(again);
    zelfuzz::require(statusAgain >= 0 && second != nullptr, "a written result reads back");
    zelfuzz::require(typeAgain == type, "a written result reads back as its type");
    zelfuzz::require(writeBack(*second), "a result read back writes again");
    zelfuzz::require(readFile() == written, "a result read back writes the same bytes again");
    return 0;
}
