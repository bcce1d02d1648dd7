// bindings/common/zel_nbx_binding_support.cc
#include "bindings/common/zel_nbx_binding_support.h"

#include <fstream>
#include <new>
#include <vector>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_result_type.h"
#include "stored/zel_import_file.h"

namespace {

constexpr long kTraceMessage = 2099;

// Number of UTF-16 units before the terminating zero unit.
size_t unitCount(const unsigned char* text) {
    // Steps by whole 16-bit units, so a zero byte inside a character does not end the count: the
    // bytes 00 41 00 00 give 1. The text must end in a zero unit at an even offset, since there is
    // no other bound.
    size_t n = 0;
    while (text[2 * n] != 0 || text[2 * n + 1] != 0) ++n;
    return n;
}

// The model text in the thread's code page, for the trace.
void traceModelText(const unsigned char* text, size_t units) {
    // The text arrives as plain bytes, so it is copied into storage aligned for UChar. The bytes
    // keep their order, and the extra element stays zero as terminator.
    std::vector<UChar> copy(units + 1, 0);
    std::memcpy(copy.data(), text, 2 * units);
    ZELString converted(ZELUTF16BEptr(copy.data()), static_cast<unsigned>(units),
                        ZELString::getDefaultConverter());
    zelBindingTrace(1, converted.c_str());
}

// Frees the language context on each early return of the import and when an exception unwinds it;
// an open, by contrast, leaves its context in use for the statement.
struct ContextRelease {
    ZELLangContext* context = nullptr;
    ~ContextRelease() { zelFreeLangContext(context); }
};

short readWholeFile(const char* path, char* sqlstate, char* message, char** bytes, size_t* length) {
    switch (zelReadWholeFile(path, *bytes, *length)) {
        case ZELFileReadError::none: return 0;
        case ZELFileReadError::memory: return zelReportOutOfMemory(sqlstate, message);
        case ZELFileReadError::open: break;
    }
    return zelReportLayerMessage(38906, sqlstate, message, path);
}

short importResultFile(const char* path, short* encodingIndicator, char* sqlstate, char* message,
                       const char* functionName, const sqludf_dbinfo* dbinfo, char** bytes, size_t* length,
                       const ZELImportFamilies& families) {
    ContextRelease release;
    short status = ZELInitializeMessagingAndTrace(functionName, nullptr, nullptr, dbinfo, sqlstate, message,
                                                  &release.context);
    if (status != 0) return status;

    int family = 0;
    {
        // The inner block closes the stream before the converter or the final read opens the same
        // path.
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) return zelReportLayerMessage(38906, sqlstate, message, path);
        family = ZELDResTypeCheck(in).resultTypeId;
    }
    // Declared outside the conversion block because the converted file must still exist when it is
    // read back below.
    ZELImportTempFile temp;
    const char* source = path;
    if (family >= ZELDResTypeCheck::ZEL_DEMOGRAPHIC_CLUSTERING_FILE &&
        family <= ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE) {
        // An indicator of -1 means that no encoding was given. The result of the report is not
        // used, so the import goes on after this warning.
        if (encodingIndicator != nullptr && *encodingIndicator != -1) {
            zelReportLayerMessage(38917, sqlstate, message);
            *encodingIndicator = -1;
        }
        if (!temp.create("ZEL")) return zelReportLayerMessage(38907, sqlstate, message, "NULL");
        const ZELResultConverter convert = families.converterOf(family);
        if (convert == nullptr) return zelReportLayerMessage(families.refusal, sqlstate, message);
        // Lives to the end of this block: it covers the conversion, while the read back runs after
        // it is gone.
        ZELDefaultConverterSwitch platformDefault;
        if (!platformDefault.switched()) {
            zelWriteSqlState(sqlstate, ZEL_SQLSTATE_CODEPAGE);
            zelWriteMessageText(message, ZEL_CODEPAGE_FAILURE_TEXT);
            return ZEL_STATUS_ERROR;
        }
        int32_t warningFlag = 0;
        status = ZELGenerateKernelMessage(convert(path, temp.name()), sqlstate, message, warningFlag);
        if (status < 0) return status;
        source = temp.name();
    }
    // Replaces the converter's status, so a conversion that ended with a warning still returns 0
    // once the file is read.
    status = readWholeFile(source, sqlstate, message, bytes, length);
    if (status < 0 && source != path) {
        // The converted file could not be read back: name the model file.
        zelReportLayerMessage(38906, sqlstate, message, path);
    }
    return status < 0 ? status : 0;
}

}  // namespace

bool zelBindingTracing(long level) {
    // Read once, so both tests see the same value. With a current level of 2, entries of levels 1
    // and 2 are written and those of level 3 are not; 0 turns all off.
    long current = ZELMsg::cvTraceLevel.load();
    return current > 0 && current >= level;
}

void zelBindingTrace(long level, const char* text) {
    if (zelBindingTracing(level)) ZELMsg::trace(ZEL_SQL_FUNCTION, level, kTraceMessage, text);
}

int zelBindingOpen(const unsigned char* modelText, const char* row, ZELApply_Scratchpad* pad,
                   const sqludf_dbinfo* dbinfo, const char* functionName, char* sqlstate, char* message,
                   ZELBindingEngine (*choose)(int storedKind, ZELApply_Scratchpad& pad), long refusal) {
    ZELLangContext* context = nullptr;
    short status = ZELInitializeMessagingAndTrace(functionName, pad, nullptr, dbinfo, sqlstate, message, &context);
    if (status != 0) return status;
    context->isUTF16BE = 1;
    const size_t units = unitCount(modelText);
    if (zelBindingTracing(1)) traceModelText(modelText, units);
    // Set before the engine is chosen, so a refused kind also leaves the statement without an open
    // engine.
    pad->engineKind = ZEL_ENGINE_OPENING;
    pad->warningIssued = 0;
    // The stored kind is a big-endian 16-bit number at bytes 8 and 9 of the saved model: 00 07
    // gives 7.
    const int storedKind = (pad->savedModel[8] << 8) | pad->savedModel[9];
    const ZELBindingEngine engine = choose(storedKind, *pad);
    if (engine.open == nullptr) return zelReportLayerMessage(refusal, sqlstate, message);
    // The length is in bytes and leaves out the terminating zero unit: 3 units give 6. The slot
    // lies in the scratchpad, so a handle left by a failed open is still found at the close.
    status = engine.open(modelText, static_cast<long>(2 * units), 0, row, context, engine.slot);
    // A handle whose open failed is kept for the close only: later rows of
    // the statement find no open engine (38905) instead of fetching with it.
    pad->engineKind = status < 0 ? ZEL_ENGINE_OPENING : engine.engineKind;
    int32_t warningFlag = 0;
    return ZELGenerateKernelMessage(status, sqlstate, message, warningFlag);
}

void zelBindingEndStatement(ZELApply_Scratchpad* pad) {
    ZELMsg::exit();
    zelFreeLangContext(pad->langContext);
    // Cleared so that the scratchpad keeps no pointer to the freed context.
    pad->langContext = nullptr;
}

short zelBindingImportResultFile(const char* path, short* encodingIndicator, char* sqlstate, char* message,
                                 const char* functionName, const sqludf_dbinfo* dbinfo, char** bytes,
                                 size_t* length, const ZELImportFamilies& families) {
    *bytes = nullptr;
    *length = 0;
    try {
        return importResultFile(path, encodingIndicator, sqlstate, message, functionName, dbinfo, bytes, length,
                                families);
    } catch (const std::bad_alloc&) {
        // Valid wherever the exception arose, because the pointer was set to null before the try
        // and deleting null does nothing.
        delete[] *bytes;
        *bytes = nullptr;
        *length = 0;
        return zelReportOutOfMemory(sqlstate, message);
    }
}
