// The engine table of bindings_predict_tests (see zel_predict_test_engines.h);
// a source of the test program, with no tests of its own.
#include "tests/bindings/predict/zel_predict_test_engines.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "bindings/predict/zel_predict_engines.h"
#include "engines/predict/zel_regression_engine.h"
#include "bindings/predict/zel_predict_engine_entries.h"
#include "kernel/foundation/zel_msg.h"

// Keeps two small engines behind the binding's table and counts what the binding does with them.
// An open allocates a TestHandle, a fetch writes the row's answer into that handle and gives back
// a pointer into it, and the free deletes it. The RBF and neural sides share freeWith and
// convertTo, to which they pass their own counts and document. The counts are globals that nothing
// here resets.
PredictTestCounts gPredictTestRbf;
PredictTestCounts gPredictTestNeural;

const char* const kTestRbfPMML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"1.1\"><DataDictionary>"
    "<DataField name=\"a\" optype=\"continuous\"/></DataDictionary><RBFModel modelName=\"rbf\">"
    "<MiningSchema><MiningField name=\"a\" usageType=\"predicted\"/></MiningSchema></RBFModel></PMML>";
const char* const kTestNeuralPMML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"1.1\"><DataDictionary>"
    "<DataField name=\"a\" optype=\"continuous\"/></DataDictionary><NeuralNetwork modelName=\"neural\">"
    "<MiningSchema><MiningField name=\"a\" usageType=\"predicted\"/></MiningSchema></NeuralNetwork></PMML>";

// Helpers of this file; the definitions that the header and the engine
// table declare stay in the global namespace.
namespace zel_predict_test_engines_test {

// Owns the answer of its last fetch: the pointer given out is good until the free, and the next
// fetch on the handle overwrites what it points to.
struct TestHandle {
    ZELModelPredictedValue result;
};

// Reads 16-bit units, high byte first: the bytes 00 6F give 'o'. A unit of 0x80 or more becomes
// '?', and an odd last byte is dropped.
std::string asciiOf(const void* text, long byteLength) {
    std::string ascii;
    const auto* bytes = static_cast<const unsigned char*>(text);
    for (long i = 0; i + 1 < byteLength; i += 2) {
        const unsigned unit = (bytes[i] << 8) | bytes[i + 1];
        ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return ascii;
}

short rbfOpen(const void* text, long byteLength, int, const char*, ZELLangContext*, void** handle) {
    *handle = nullptr;
    // Tested before the allocation, so a refused open leaves the handle null and opened unchanged.
    if (asciiOf(text, byteLength).find("odd-regions") != std::string::npos) {
        return ZELMsg::exception(-2, ZEL_KERNEL, 7506);
    }
    *handle = new TestHandle();
    ++gPredictTestRbf.opened;
    return 0;
}

short rbfFetch(void* handle, const char* row, ZELModelPredictedValue** result) {
    ++gPredictTestRbf.fetches;
    auto* h = static_cast<TestHandle*>(handle);
    *result = &h->result;
    // Clears the answer to the row before; without this, the row "none" would still carry an
    // earlier row's set flags.
    h->result = ZELModelPredictedValue{};
    if (std::strcmp(row, "none") == 0) {
        h->result.predictedValue = DBL_MIN;
        return 0;
    }
    h->result.predictedValue = static_cast<double>(std::strlen(row));
    h->result.predictedValueSet = 1;
    h->result.regionId = 7;
    h->result.regionIdSet = 1;
    return 0;
}

short neuralOpen(const void*, long, int, const char*, ZELLangContext*, void** handle) {
    *handle = new TestHandle();
    ++gPredictTestNeural.opened;
    return 0;
}

short neuralFetch(void* handle, const char* row, ZELModelPredictedValue** result) {
    ++gPredictTestNeural.fetches;
    auto* h = static_cast<TestHandle*>(handle);
    *result = &h->result;
    h->result = ZELModelPredictedValue{};
    h->result.predictedValue = static_cast<double>(std::strlen(row)) / 2;
    h->result.predictedValueSet = 1;
    // The value is already in place, so the warning comes with a result: "warn" has 4 characters
    // and gives 2.
    if (std::strcmp(row, "warn") == 0) return ZELMsg::exception(1, ZEL_KERNEL, 7504);
    return 0;
}

// A null handle changes neither count, so opened is back at 0 once every opened handle has been
// freed.
short freeWith(PredictTestCounts& counts, void* handle) {
    if (handle != nullptr) {
        --counts.opened;
        ++counts.frees;
    }
    delete static_cast<TestHandle*>(handle);
    return 1;   // the binding reads no status of a free
}

short rbfFree(void* handle) { return freeWith(gPredictTestRbf, handle); }
short neuralFree(void* handle) { return freeWith(gPredictTestNeural, handle); }

short convertTo(const char* pmml, const char* input, const char* output) {
    std::string text;
    if (std::FILE* in = std::fopen(input, "rb")) {
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
        std::fclose(in);
    }
    // Decided before the output is opened, so a refused input neither creates nor truncates the
    // output file.
    if (text.find("cannot convert") != std::string::npos) return ZELMsg::exception(-2, ZEL_KERNEL, 7506);
    std::FILE* out = std::fopen(output, "wb");
    if (out == nullptr) return -2;
    std::fputs(pmml, out);
    std::fclose(out);
    return 0;
}

short convertRbf(const char* input, const char* output) { return convertTo(kTestRbfPMML, input, output); }
short convertNeural(const char* input, const char* output) { return convertTo(kTestNeuralPMML, input, output); }

const ZELPredictEngine kRbf{rbfOpen, rbfFetch, rbfFree};
const ZELPredictEngine kNeural{neuralOpen, neuralFetch, neuralFree};

}  // namespace zel_predict_test_engines_test

const ZELPredictEngines& zelPredictEngines() {
    namespace t = zel_predict_test_engines_test;
    // Built on the first call and shared by later ones. The initialisers go by position: RBF,
    // neural and regression for the engines, then the same order for the converters.
    static const ZELPredictEngines engines{&t::kRbf, &t::kNeural, &zelRegressionPredictEngine,
                                           t::convertRbf, t::convertNeural, zelRegressionImportResultFile};
    return engines;
}
