// fuzz/zel_stored_model_fuzz.cc
// The stored-model reader on any bytes, and the header builder on any
// document. The first byte chooses the builder's model family; the rest is
// read as a stored model and built into one. A view that reads lies within
// the bytes; a model that builds reads back with its kind, name and text.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/zel_fuzz_support.h"
#include "stored/zel_stored_model.h"

namespace {

void checkView(const unsigned char* bytes, size_t length, const ZELStoredModelView& view) {
    const unsigned char* end = bytes + length;
    zelfuzz::require(view.headerLength >= 36 && view.savedLength() <= length, "the header lies within the bytes");
    zelfuzz::require(view.name >= bytes && view.name + 2 * view.nameUnits <= end, "the name lies within the bytes");
    zelfuzz::require(view.text >= bytes && view.text + view.textBytes + 2 <= end, "the text lies within the bytes");
    zelfuzz::require(view.textBytes % 2 == 0 && view.text[view.textBytes] == 0 && view.text[view.textBytes + 1] == 0,
                     "the text ends with a zero unit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    if (size == 0) return 0;
    const unsigned char* bytes = data + 1;
    const size_t length = size - 1;

    ZELStoredModelView view;
    if (zelReadStoredModel(bytes, length, view) == 0) checkView(bytes, length, view);

    const ZELStoredModelFamily families[] = {ZELStoredModelFamily::clustering, ZELStoredModelFamily::classification,
                                             ZELStoredModelFamily::prediction};
    ZELStoredModelSource source;
    source.bytes = reinterpret_cast<const char*>(bytes);
    source.length = length;
    source.encoding = (data[0] & 4) != 0 ? ZELStoredModelEncoding::platformDefault : ZELStoredModelEncoding::declared;
    source.defaultName = "fuzz";
    unsigned char* model = nullptr;
    size_t modelLength = 0;
    std::string versionText;
    const ZELStoredModelError error = zelBuildStoredModel(families[data[0] % 3], source, model, modelLength, versionText);
    if (error != ZELStoredModelError::none) {
        zelfuzz::require(model == nullptr && modelLength == 0, "a failed build leaves nothing");
        return 0;
    }
    ZELStoredModelView built;
    const short read = zelReadStoredModel(model, modelLength, built);
    if (read == 0) checkView(model, modelLength, built);
    delete[] model;
    zelfuzz::require(read == 0, "a built model reads back");
    return 0;
}
