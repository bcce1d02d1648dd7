// fuzz/zel_tree_open_fuzz.cc
// The tree engine's open on any document, then fetches of a few rows over
// the fields of the seed models, then free. Whatever open answers, the
// handle frees, and free gives the memory account back to where it was.
#include <cstdint>
#include <string>

#include "engines/tree/zel_tree_engine.h"
#include "engines/tree/zel_tree_settings.h"
#include "fuzz/zel_fuzz_support.h"

namespace {

const char* const kRows[] = {
    "<row><column name=\"AGE\">25</column><column name=\"COLOR\">red</column></row>",
    ("<row><column name=\"AGE\">50</column><column name=\"COLOR\">blue</column>"
     "<column name=\"REGION\">east</column><column name=\"INCOME\">5000</column></row>"),
    "<row><column name=\"petal_length\">4.5</column><column name=\"petal_width\">1.5</column></row>",
    "<row/>",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    const int64_t before = treeSettings().memory.memoryInUse.load();
    TreeScoringHandle* handle = nullptr;
    const short opened = zelTreeClassifModelOpen(data, static_cast<long>(size), 0, nullptr, nullptr, &handle);
    zelfuzz::require(opened >= -3 && opened <= 1, "open answers a status");
    if (opened >= 0) {
        for (const char* row : kRows) {
            ZELModelPredictedClass* result = nullptr;
            const short fetched = zelTreeClassifModelFetch(handle, row, &result);
            zelfuzz::require(fetched >= -3 && fetched <= 1, "fetch answers a status");
            zelfuzz::require(result != nullptr, "fetch gives a record");
            if (fetched >= 0 && result->classLabelSet) zelfuzz::require(result->classLabel != nullptr, "a set label has a text");
        }
    }
    (void)zelTreeClassifModelFree(handle);
    zelfuzz::require(treeSettings().memory.memoryInUse.load() == before, "free gives the memory back");
    return 0;
}
