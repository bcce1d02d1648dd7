// udf/zel_create_header.cc
// The NBX header builder over the stored-model builder.
#include "udf/zel_create_header.h"

#include <new>
#include <string>

#include "stored/zel_stored_model.h"
#include "udf/zel_udf_messages.h"

namespace {

// Builds a stored model from a document and turns the outcome into an SQLSTATE and message for the
// caller. zelCreateHeader maps the family number, chooses how the text's encoding is determined
// and hands both to zelBuildStoredModel. On success the caller gets the buffer; on failure it is
// deleted, the error becomes a message number here, and the status is -2.
long messageOf(ZELStoredModelError error) {
    switch (error) {
        case ZELStoredModelError::none: return 0;
        case ZELStoredModelError::parse: return 38904;
        case ZELStoredModelError::malformed:
        case ZELStoredModelError::nameTooLong: return 38909;
        case ZELStoredModelError::version: return 38910;
        case ZELStoredModelError::family: return 38911;
        case ZELStoredModelError::inputEncoding: return 38912;
        case ZELStoredModelError::textEncoding: return 38918;
        case ZELStoredModelError::memory: return 38920;
    }
    return 38920;
}

// Leaves out unassigned when it returns false, so the caller may read it only after true.
bool familyOf(int family, ZELStoredModelFamily& out) {
    switch (family) {
        case ZEL_FAMILY_CLUSTERING: out = ZELStoredModelFamily::clustering; return true;
        case ZEL_FAMILY_CLASSIFICATION: out = ZELStoredModelFamily::classification; return true;
        case ZEL_FAMILY_PREDICTION: out = ZELStoredModelFamily::prediction; return true;
        default: return false;
    }
}

}  // namespace

short zelCreateHeader(int family, const char* document, size_t documentLength,
                      char** storedModel, size_t* storedLength, const char* defaultName,
                      const char* encoding, long encodingIndicator,
                      const sqludf_dbinfo* /*dbinfo*/, char* sqlstate, char* message) {
    // Both outputs are cleared first, so a caller that gave them sees null and 0 after any
    // failure.
    if (storedModel) *storedModel = nullptr;
    if (storedLength) *storedLength = 0;
    // Starting from the family error makes an unknown family end in 38911 without a build being
    // tried.
    ZELStoredModelError error = ZELStoredModelError::family;
    std::string version;
    unsigned char* model = nullptr;
    size_t length = 0;
    ZELStoredModelFamily modelFamily;
    if (familyOf(family, modelFamily)) {
        ZELStoredModelSource source;
        source.bytes = document;
        source.length = document ? documentLength : 0;
        source.defaultName = defaultName;
        // The indicator is tested first: at -1 the encoding argument is not looked at, even if it
        // holds a name. A null or empty name with any other indicator selects the platform
        // default.
        if (encodingIndicator == -1) {
            source.encoding = ZELStoredModelEncoding::declared;
        } else if (!encoding || !*encoding) {
            source.encoding = ZELStoredModelEncoding::platformDefault;
        } else {
            source.encoding = ZELStoredModelEncoding::named;
            source.encodingName = encoding;
        }
        error = zelBuildStoredModel(modelFamily, source, model, length, version);
    }
    if (error == ZELStoredModelError::none && storedModel && storedLength) {
        *storedModel = reinterpret_cast<char*>(model);
        *storedLength = length;
        return 0;
    }
    // Covers a failed build as well as a finished model that lacks an output pointer; deleting
    // null does nothing.
    delete[] model;
    if (error == ZELStoredModelError::none) error = ZELStoredModelError::memory;   // nowhere to put it
    try {
        // Only the version error carries an argument, the version string filled in by the build.
        zelReportLayerMessage(messageOf(error), sqlstate, message,
                              error == ZELStoredModelError::version ? version.c_str() : nullptr);
    } catch (const std::bad_alloc&) {
        zelReportOutOfMemory(sqlstate, message);
    }
    return -2;
}
