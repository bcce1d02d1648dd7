// fuzz/zel_result_file_fuzz.cc
// Result-file recognition and the old result-file header and tail readers on
// any file. A file whose header reads is written back (header, rest and data
// samples rewritten in place) and must read back to the same type, offsets,
// rest and samples.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "fuzz/zel_fuzz_support.h"
#include "kernel/results/zel_result.h"
#include "kernel/results/zel_result_type.h"

namespace {

class FuzzResult : public ZELDResult {
public:
    using ZELDResult::getResultType;
    using ZELDResult::loadEmbeddedData;
    using ZELDResult::loadResultRest;
    using ZELDResult::readCommonHeader;
    using ZELDResult::saveEmbeddedData;
    using ZELDResult::saveResultRest;
    using ZELDResult::writeCommonHeader;
};

std::string tail(const char* text, long length) {
    if (text == nullptr) return std::string();
    return length >= 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text);
}

bool readFile(std::istream& in, FuzzResult& result) {
    if (result.readCommonHeader(in) < 0) return false;
    result.loadResultRest(in);
    result.loadEmbeddedData(in);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    std::string text(reinterpret_cast<const char*>(data), size);
    ZELDResTypeCheck check(text.data(), static_cast<long>(text.size()));
    {
        std::istringstream in(text);
        ZELDResTypeCheck fromStream(in);
    }
    {
        std::istringstream in(text);
        FuzzResult::getResultType(in);
    }

    std::istringstream in(text);
    FuzzResult result;
    if (!readFile(in, result)) return 0;
    if (result.dataSampleOffsets->size() > 0 && result.embeddedData == nullptr) return 0;

    // Written back to a file as a result's save writes it: a fresh header,
    // the rest, then the samples with the header rewritten in place.
    char path[] = "/tmp/zel_result_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    close(fd);
    short status = 0;
    {
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        result.writeCommonHeader(out);
        result.saveResultRest(out);
        status = result.saveEmbeddedData(out);
    }
    std::ifstream back(path, std::ios::binary);
    FuzzResult again;
    bool read = status == 0 && readFile(back, again);
    unlink(path);
    if (status != 0) return 0;   // refused, nothing rewritten
    zelfuzz::require(read, "a written-back file reads");
    zelfuzz::require(again.resultType == result.resultType, "the type reads back");
    zelfuzz::require(again.dataSampleOffsets->size() == result.dataSampleOffsets->size(), "the offsets read back");
    for (long i = 0; i < result.dataSampleOffsets->size(); ++i)
        zelfuzz::require(again.dataSampleOffsets->get(i) == result.dataSampleOffsets->get(i), "an offset reads back");
    zelfuzz::require(tail(again.resultRest, again.resultRestLength) == tail(result.resultRest, result.resultRestLength),
                     "the rest reads back");
    zelfuzz::require(tail(again.embeddedData, again.embeddedDataLength) ==
                         tail(result.embeddedData, result.embeddedDataLength),
                     "the data samples read back");
    return 0;
}
