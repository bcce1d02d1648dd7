// fuzz/zel_tree_convert_fuzz.cc
// The conversion of an old tree result file to PMML on any file. A
// classification tree that converts (status 0) must open in the tree engine:
// an import stores what the conversion writes, so a document that open
// refuses would be a stored model that never scores.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engines/tree/zel_tree_engine.h"
#include "fuzz/zel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    static const std::string input = zelfuzz::tempName("zel_tree_convert_fuzz", "in"), output = zelfuzz::tempName("zel_tree_convert_fuzz", "out");
    zelfuzz::writeFile(input, data, size);
    const short status = zelTreeClassConvertV6XML(input.c_str(), output.c_str());
    zelfuzz::require(status == 0 || status == 1 || status == -2 || status == -3, "conversion answers a status");
    if (status == 0) {
        const std::string pmml = zelfuzz::readFile(output);
        TreeScoringHandle* handle = nullptr;
        const short opened = zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr,
                                                     nullptr, &handle);
        (void)zelTreeClassifModelFree(handle);
        zelfuzz::require(opened >= 0, "a converted classification tree opens");
    }
    std::remove(output.c_str());
    return 0;
}
