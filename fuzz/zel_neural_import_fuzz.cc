// fuzz/zel_neural_import_fuzz.cc
// The import of an old neural classification result file (the result, then
// the agent's network stream) on any file. A file that converts (status 0
// or a warning) must open in the neural engine: an import stores what the
// conversion writes.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engines/neural/zel_neural_classification.h"
#include "fuzz/zel_fuzz_support.h"

namespace {

std::string tempName(const char* role) {
    return "/tmp/zel_neural_import_fuzz." + std::to_string(getpid()) + "." + role;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    static const std::string input = tempName("in"), output = tempName("out");
    {
        std::ofstream in(input, std::ios::binary | std::ios::trunc);
        in.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::remove(output.c_str());
    const short status = zelNeuralClassifImportResultFile(input.c_str(), output.c_str());
    zelfuzz::require(status >= -3 && status <= 1, "the import answers a status");
    if (status >= 0) {
        std::ifstream in(output, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string pmml = text.str();
        ZELNeuralClassifHandle* handle = nullptr;
        const short opened = zelNeuralClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, "<row/>",
                                                       nullptr, &handle);
        (void)zelNeuralClassifModelFree(handle);
        zelfuzz::require(opened >= 0, "an imported neural result opens");
    }
    std::remove(output.c_str());
    return 0;
}
