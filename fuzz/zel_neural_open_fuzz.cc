// fuzz/zel_neural_open_fuzz.cc
// The neural classification engine's open on any document (the PMML
// NeuralNetwork and the network stream in its Extension), then fetches of a
// few rows over the fields of the seed models, then free.
#include <cstdint>

#include "engines/neural/zel_neural_classification.h"
#include "fuzz/zel_fuzz_support.h"

namespace {

const char* const kRows[] = {
    "<row><column name=\"x1\">3</column><column name=\"x2\">1</column><column name=\"colour\">red</column></row>",
    "<row><column name=\"x1\">30</column><column name=\"colour\">blue</column></row>",
    ("<row><column name=\"a\">1</column><column name=\"b\">0.5</column><column name=\"c\">2</column>"
     "<column name=\"d\">x</column></row>"),
    "<row/>",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    ZELNeuralClassifHandle* handle = nullptr;
    const short opened = zelNeuralClassifModelOpen(data, static_cast<long>(size), 0, "<row/>", nullptr, &handle);
    zelfuzz::require(opened >= -3 && opened <= 1, "open answers a status");
    if (opened >= 0) {
        for (const char* row : kRows) {
            ZELModelPredictedClass* result = nullptr;
            const short fetched = zelNeuralClassifModelFetch(handle, row, &result);
            zelfuzz::require(fetched >= -3 && fetched <= 1, "fetch answers a status");
            if (fetched >= 0 && result != nullptr && result->classLabelSet)
                zelfuzz::require(result->classLabel != nullptr, "a set label has a text");
        }
    }
    (void)zelNeuralClassifModelFree(handle);
    return 0;
}
