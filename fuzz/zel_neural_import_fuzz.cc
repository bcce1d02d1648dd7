// fuzz/zel_neural_import_fuzz.cc
// The import of an old neural classification result file (the result, then
// the agent's network stream) on any file. A file that converts (status 0
// or a warning) must open in the neural engine: an import stores what the
// conversion writes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engines/neural/zel_neural_classification.h"
#include "fuzz/zel_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    static const std::string input = zelfuzz::tempName("zel_neural_import_fuzz", "in"), output = zelfuzz::tempName("zel_neural_import_fuzz", "out");
    zelfuzz::writeFile(input, data, size);
    std::remove(output.c_str());
    const short status = zelNeuralClassifImportResultFile(input.c_str(), output.c_str());
    zelfuzz::require(status >= -3 && status <= 1, "the import answers a status");
    if (status >= 0) {
        const std::string pmml = zelfuzz::readFile(output);
        ZELNeuralClassifHandle* handle = nullptr;
        const short opened = zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, "<row/>",
                                                       nullptr, &handle);
        (void)zelNeuralClassifModelFree(handle);
        zelfuzz::require(opened >= 0, "an imported neural result opens");
    }
    std::remove(output.c_str());
    return 0;
}
