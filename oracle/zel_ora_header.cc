// oracle/zel_ora_header.cc
// The Oracle build's front of the stored-model builder.
#include "oracle/zel_ora_header.h"

#include <cstring>
#include <new>
#include <string>

#include "kernel/foundation/zel_status.h"
#include "oracle/zel_ora_errors.h"
#include "stored/zel_stored_model.h"

namespace {

// Turns PMML text of one family into a stored model, or into a pending error on the ContextObject.
// Control goes from zelGenericCreateHeader into build, which maps the family number and the
// encoding name to the builder's own types before it calls the builder. A failure leaves build as
// an exception, with failureOf pairing the builder's error with a code and its number. The catch
// blocks stand only in zelGenericCreateHeader, which turns the exception into the message and the
// status.
struct Failure {
    const char* code;
    long number;
};

Failure failureOf(ZELStoredModelError error) {
    switch (error) {
        case ZELStoredModelError::parse: return {"20006", 20006};
        case ZELStoredModelError::malformed:
        case ZELStoredModelError::nameTooLong: return {"20011", 20011};
        case ZELStoredModelError::version: return {"20012", 20012};
        case ZELStoredModelError::family: return {"20013", 20013};
        case ZELStoredModelError::inputEncoding: return {"20014", 20014};
        case ZELStoredModelError::textEncoding: return {"20020", 20020};
        case ZELStoredModelError::none:
        case ZELStoredModelError::memory: break;
    }
    // none and memory leave the switch and share this pair, so a builder that reports memory ends
    // with the same 20022 as one that throws std::bad_alloc.
    return {"20022", ZEL_ORA_NO_MEMORY};
}

bool familyOf(int family, ZELStoredModelFamily& out) {
    switch (family) {
        case ZEL_ORA_FAMILY_CLUSTERING: out = ZELStoredModelFamily::clustering; return true;
        case ZEL_ORA_FAMILY_CLASSIFICATION: out = ZELStoredModelFamily::classification; return true;
        case ZEL_ORA_FAMILY_PREDICTION: out = ZELStoredModelFamily::prediction; return true;
        default: return false;
    }
}

// The builder's result, or a ZELZELException naming the failure.
void build(int family, const char* text, size_t textLength, const char* defaultName,
           const char* encodingName, unsigned char*& storedModel, size_t& storedLength) {
    ZELStoredModelFamily modelFamily;
    if (!familyOf(family, modelFamily)) throw ZELZELException("20013", 20013, ZEL_STATUS_ERROR, nullptr);
    ZELStoredModelSource source;
    source.bytes = text;
    // A null text counts as zero bytes whatever textLength says, so the builder gets no length for
    // bytes that do not exist.
    source.length = text == nullptr ? 0 : textLength;
    source.defaultName = defaultName;
    if (encodingName == nullptr || *encodingName == '\0') {
        source.encoding = ZELStoredModelEncoding::declared;
    } else if (std::strcmp(encodingName, "SYSTEM") == 0) {
        source.encoding = ZELStoredModelEncoding::platformDefault;
    } else {
        source.encoding = ZELStoredModelEncoding::named;
        source.encodingName = encodingName;
    }
    std::string detail;
    ZELStoredModelError error =
        zelBuildStoredModel(modelFamily, source, storedModel, storedLength, detail);
    if (error == ZELStoredModelError::none) return;
    Failure f = failureOf(error);
    const char* argument = nullptr;
    // argument points into detail, which is destroyed when the throw leaves build; the handler
    // therefore reads the text from the exception, not through this pointer.
    if (error == ZELStoredModelError::version || error == ZELStoredModelError::nameTooLong) {
        argument = detail.c_str();
    } else if (error == ZELStoredModelError::inputEncoding) {
        argument = encodingName;
    }
    throw ZELZELException(f.code, f.number, ZEL_STATUS_ERROR, argument);
}

}  // namespace

short zelGenericCreateHeader(ContextObject& object, int family, const char* text,
                             size_t textLength, unsigned char*& storedModel,
                             size_t& storedLength, const char* defaultName,
                             const char* encodingName, int /*codePage*/) {
    // Cleared before anything can throw, so the delete[] in the handler meets either null or an
    // array from the builder.
    storedModel = nullptr;
    storedLength = 0;
    try {
        try {
            build(family, text, textLength, defaultName, encodingName, storedModel, storedLength);
            return 0;
        } catch (const std::bad_alloc&) {   // ZELMemoryException included
            throw ZELZELException("20022", ZEL_ORA_NO_MEMORY, ZEL_STATUS_ERROR, nullptr);
        }
    } catch (const ZELZELException& e) {
        delete[] storedModel;
        storedModel = nullptr;
        storedLength = 0;
        // Making the message can run out of memory too. The fallback keeps the first error's code,
        // so a 20012 stays 20012 but carries the fixed text and no argument.
        try {
            zelGenerateSqlZelException(object, e.code.c_str(), e.number, e.severity,
                                       e.hasArgument ? e.argument.c_str() : nullptr);
        } catch (const std::bad_alloc&) {
            zel2sqlMessage(object, e.code.c_str(), "Memory is exhausted", 0, nullptr);
        }
    } catch (const std::bad_alloc&) {
        // Reached when the inner handler cannot even make its ZELZELException for lack of memory.
        zel2sqlMessage(object, "20022", "Memory is exhausted", 0, nullptr);
    }
    return ZEL_STATUS_ERROR;
}
