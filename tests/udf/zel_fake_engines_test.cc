// The test engine of udf_tests (see zel_fake_engines.h); a source of the
// test program, with no tests of its own.
#include "tests/udf/zel_fake_engines.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "bindings/classify/zel_classify_engines.h"

// Stands in for a scoring engine by echoing each row back as its label and by failing on chosen
// texts. The layer reaches it through zelClassifEngines(): fakeOpen makes a FakeHandle, fakeFetch
// fills the result inside it and fakeFree deletes it. The two counters are atomic, while the last
// opened text and the converter name share gLastMutex, so tests may read them from another thread.
std::atomic<int> gFakeOpenHandles{0};
std::atomic<int> gFakeConversions{0};

const char* const kFakeConvertedPMML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML version=\"1.1\"><DataDictionary>"
    "<DataField name=\"a\" optype=\"continuous\"/><DataField name=\"c\" optype=\"categorical\"/>"
    "</DataDictionary><TreeModel modelName=\"converted\"><MiningSchema>"
    "<MiningField name=\"c\" usageType=\"predicted\"/></MiningSchema></TreeModel></PMML>";

// Helpers of this file; the definitions that zel_fake_engines.h and the
// engine table declare stay in the global namespace.
namespace zel_fake_engines_test {

std::mutex gLastMutex;
std::string gLastText;
std::string gConverterDuringConversion;

// result.classLabel points into label, so a fetched result is valid only until the next fetch on
// the same handle or its release.
struct FakeHandle {
    ZELModelPredictedClass result;
    std::string label;
};

short fakeOpen(const void* text, long byteLength, int, const char*, ZELLangContext* context,
               void** handle) {
    auto* made = new FakeHandle();
    *handle = made;
    // The handle is handed out and counted before any check, so a caller must free it even after a
    // failed open, or the count stays above zero.
    ++gFakeOpenHandles;
    std::string utf8;
    const auto* bytes = static_cast<const unsigned char*>(text);
    // Joins two bytes into one unit, high byte first: 00 61 gives "a". Units from 0x80 up become
    // "?", and an odd last byte is dropped.
    for (long i = 0; i + 1 < byteLength; i += 2) {
        unsigned unit = (bytes[i] << 8) | bytes[i + 1];
        utf8 += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    {
        std::lock_guard<std::mutex> lock(gLastMutex);
        gLastText = utf8;
    }
    if (utf8.find("fail-open") != std::string::npos) {
        return ZELMsg::exception(-2, ZEL_KERNEL, 8660);
    }
    if (context == nullptr || context->isUTF16BE == 0) {
        return ZELMsg::exception(-2, ZEL_KERNEL, 2497, "not UTF-16BE");
    }
    return 0;
}

short fakeFetch(void* handle, const char* row, ZELModelPredictedClass** result) {
    auto* h = static_cast<FakeHandle*>(handle);
    *result = &h->result;
    // Clears what the previous row left, so a row that fails or throws does not show an older
    // label.
    h->result = ZELModelPredictedClass{};
    if (std::strcmp(row, "fail") == 0) return ZELMsg::exception(-2, ZEL_KERNEL, 8651);
    if (std::strcmp(row, "throw") == 0) throw std::runtime_error("the test engine threw");
    if (std::strncmp(row, "long:", 5) == 0) {
        // Only the label grows: "long:40" gives 40 characters, but the confidence still comes from
        // the 7 characters of the row, 0.07.
        h->label.assign(static_cast<size_t>(std::atoi(row + 5)), 'x');
    } else {
        h->label = row;
    }
    // The pointer is taken after the assignment, which may move the string's memory.
    h->result.classLabel = h->label.c_str();
    h->result.classLabelSet = 1;
    h->result.confidence = static_cast<double>(std::strlen(row)) / 100.0;
    h->result.confidenceSet = 1;
    // The warning is raised last, so its row still returns a complete result.
    if (std::strcmp(row, "warn") == 0) return ZELMsg::exception(1, ZEL_KERNEL, 8651);
    return 0;
}

short fakeFree(void* handle) {
    if (handle != nullptr) --gFakeOpenHandles;
    delete static_cast<FakeHandle*>(handle);
    return 0;
}

short fakeConvert(const char* input, const char* output) {
    ++gFakeConversions;
    {
        std::lock_guard<std::mutex> lock(gLastMutex);
        gConverterDuringConversion = ZELString::getConverterName(ZELString::getDefaultConverter()).c_str();
    }
    std::FILE* in = std::fopen(input, "rb");
    std::string text;
    char buffer[512];
    // An input that cannot be opened reads as empty text, and the conversion goes on.
    for (size_t n; in != nullptr && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        text.append(buffer, n);
    }
    if (in != nullptr) std::fclose(in);
    if (text.find("cannot convert") != std::string::npos) {
        // Returns before the output is opened, so a refused conversion leaves no output file
        // behind.
        return ZELMsg::exception(-2, ZEL_KERNEL, 8402, input, "zelTreeClassConvertV6XML");
    }
    std::FILE* out = std::fopen(output, "wb");
    if (out == nullptr) return -2;
    std::fputs(kFakeConvertedPMML, out);
    std::fclose(out);
    return 0;
}

const ZELClassifEngine kFakeEngine{fakeOpen, fakeFetch, fakeFree};

}  // namespace zel_fake_engines_test

std::string fakeLastOpenedText() {
    std::lock_guard<std::mutex> lock(zel_fake_engines_test::gLastMutex);
    return zel_fake_engines_test::gLastText;
}

std::string fakeConverterDuringConversion() {
    std::lock_guard<std::mutex> lock(zel_fake_engines_test::gLastMutex);
    return zel_fake_engines_test::gConverterDuringConversion;
}

const ZELClassifEngines& zelClassifEngines() {
    // A local static is built once, on the first call, and the returned reference stays valid
    // while the program runs.
    static const ZELClassifEngines engines{&zel_fake_engines_test::kFakeEngine, nullptr, zel_fake_engines_test::fakeConvert, nullptr};
    return engines;
}
