// fuzz/zel_tree_convert_fuzz.cc
// The conversion of an old tree result file to PMML on any file. A
// classification tree that converts (status 0) must open in the tree engine:
// an import stores what the conversion writes, so a document that open
// refuses would be a stored model that never scores.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engines/tree/zel_tree_engine.h"
#include "fuzz/zel_fuzz_support.h"

namespace {

std::string tempName(const char* role) {
    return "/tmp/zel_tree_convert_fuzz." + std::to_string(getpid()) + "." + role;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    static const std::string input = tempName("in"), output = tempName("out");
    {
        std::ofstream in(input, std::ios::binary | std::ios::trunc);
        in.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const short status = zelTreeClassConvertV6XML(input.c_str(), output.c_str());
    zelfuzz::require(status == 0 || status == 1 || status == -2 || status == -3, "conversion answers a status");
    if (status == 0) {
        std::ifstream in(output, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string pmml = text.str();
        TreeScoringHandle* handle = nullptr;
        const short opened = zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                                     nullptr, &handle);
        (void)zelTreeClassifModelFree(handle);
        zelfuzz::require(opened >= 0, "a converted classification tree opens");
    }
    std::remove(output.c_str());
    return 0;
}
