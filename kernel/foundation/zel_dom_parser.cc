// kernel/foundation/zel_dom_parser.cc
#include "kernel/foundation/zel_dom_parser.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/internal/MemoryManagerImpl.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "kernel/foundation/zel_dom_text.h"
#include "kernel/foundation/zel_xml_parse_guard.h"
#include "kernel/foundation/zel_msg.h"

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

const long kMsgInitFailed = 2496;
const long kMsgParseError = 2497;

// Set once Xerces-C has been initialised; the terminator at unload reads it.
std::once_flag gInitOnce;
std::atomic<bool> gInitialised{false};

}  // namespace

// Terminates Xerces-C when the kernel library unloads. A document still alive
// then keeps the library initialised: releasing it later must not touch a
// terminated library.
class ZELXML4cTerminater {
public:
    ~ZELXML4cTerminater() {
        if (gInitialised.load() && DOM_Document::liveDocuments() == 0) {
            xml::XMLPlatformUtils::Terminate();
            gInitialised.store(false);
        }
    }
};

static ZELXML4cTerminater cvXML4cTerminater;

namespace {

// Initialises Xerces-C once per process; false (and the library's text in
// failure, when given) when it cannot. A throwing initialisation leaves the
// flag unset: the next call retries.
bool initialiseOnce(UConverter* cnv, ZELString* failure) {
    if (gInitialised.load(std::memory_order_acquire)) return true;
    try {
        std::call_once(gInitOnce, [] {
            xml::XMLPlatformUtils::Initialize();
            gInitialised.store(true, std::memory_order_release);
        });
    } catch (const xml::XMLException& e) {
        if (failure) *failure = zelDOMNarrow(e.getMessage(), cnv ? *cnv : ZELString::getDefaultConverter());
        return false;
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

short zelXMLInitialize(UConverter* cnv) {
    ZELString text;
    if (initialiseOnce(cnv, &text)) return 0;
    ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgInitFailed, text.c_str());
    return -2;
}

xml::MemoryManager* zelXMLMemoryManager() {
    static xml::MemoryManagerImpl fallback;
    if (zelXMLInitialize(nullptr) == 0 && xml::XMLPlatformUtils::fgMemoryManager)
        return xml::XMLPlatformUtils::fgMemoryManager;
    return &fallback;
}

void* zelXMLAllocate(std::size_t size) {
    if (zelXMLInitialize(nullptr) < 0) throw std::bad_alloc();
    return xml::XMemory::operator new(size);
}

// ---------------------------------------------------------------- resolver

xml::InputSource* ZELDRefusingEntityResolver::resolveEntity(xml::XMLResourceIdentifier* resource) {
    ++refusedCount;
    if (refuseOutright) return nullptr;
    static const XMLByte nothing[1] = {0};
    const XMLCh* id = resource ? resource->getSystemId() : nullptr;
    return new xml::MemBufInputSource(nothing, 0, id ? id : u"", false);
}

// ------------------------------------------------------------------ parser

ZELDOMParser::ZELDOMParser(xml::MemoryManager* memory)
    : DOMParser(nullptr, memory ? memory : zelXMLMemoryManager()) {
    setValidating(false);
    setLoadExternalDTD(false);
    setDisableDefaultEntityResolution(true);
    setXMLEntityResolver(&resolver);
    securityManager.setEntityExpansionLimit(cvEntityExpansionLimit);
    setSecurityManager(&securityManager);
    setDoNamespaces(false);
    setDoSchema(false);
    setLoadSchema(false);
    setDoXInclude(false);
    setCreateEntityReferenceNodes(true);
}

ZELDOMParser::~ZELDOMParser() = default;

void ZELDOMParser::setValidating(bool on) {
    // Validation makes the library load the external DTD whatever
    // setLoadExternalDTD says; it is refused then rather than given as empty
    // text (which would also leak the library's pseudo-entity of the DTD).
    setValidationScheme(on ? Val_Always : Val_Never);
    resolver.setRefuseOutright(on);
}

void ZELDOMParser::XMLDecl(const XMLCh* versionStr, const XMLCh* encodingStr,
                           const XMLCh* standaloneStr, const XMLCh* actualEncStr) {
    DOMParser::XMLDecl(versionStr, encodingStr, standaloneStr, actualEncStr);
    this->encodingStr = zelDOMNarrow(encodingStr, ZELString::getDefaultConverter());
}

// ---------------------------------------------------------- error reporter

ZELDDOMErrorReporter::ZELDDOMErrorReporter() : warningFlag(0), errorFlag(0), fatalErrorFlag(0) {}

ZELDDOMErrorReporter::ZELDDOMErrorReporter(const ZELLangContext* context)
    : warningFlag(0), errorFlag(0), fatalErrorFlag(0) {
    if (context) langContext = *context;
}

ZELDDOMErrorReporter::~ZELDDOMErrorReporter() = default;

void ZELDDOMErrorReporter::warning(const xml::SAXParseException&) {
    warningFlag = 1;
}

void ZELDDOMErrorReporter::error(const xml::SAXParseException& e) {
    errorFlag = 1;
    report(1, e);
}

void ZELDDOMErrorReporter::fatalError(const xml::SAXParseException& e) {
    fatalErrorFlag = 1;
    report(-2, e);
}

void ZELDDOMErrorReporter::resetErrors() {}

void ZELDDOMErrorReporter::report(short severity, const xml::SAXParseException& e) {
    if (silent) return;
    UConverter& cnv = zelXMLConverter(langContext);
    ZELString systemId = zelDOMNarrow(e.getSystemId(), cnv);
    if (systemId.empty()) systemId = "0";
    ZELString line = ZELString::fromNumber(static_cast<unsigned long>(e.getLineNumber()));
    ZELString column = ZELString::fromNumber(static_cast<unsigned long>(e.getColumnNumber()));
    ZELString text = zelDOMNarrow(e.getMessage(), cnv);
    ZELMsg::exception(severity, ZEL_DATA_ACCESS_API, kMsgParseError, systemId.c_str(), line.c_str(),
                      column.c_str(), text.c_str());
}

// ------------------------------------------------------------------- parse

namespace {

// Width in bytes of one code unit of the document: 2 for UTF-16, 4 for
// UTF-32 (named by the context, or seen from a byte-order mark or the first
// "<?" as an XML parser detects it), else 1.
size_t unitWidth(const unsigned char* b, size_t n, const ZELLangContext& context) {
    if (context.isUTF16BE) return 2;
    if (!context.encodingName.empty()) {
        std::string name = context.encodingName.c_str();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.find("UTF-32") != std::string::npos || name.find("UTF32") != std::string::npos ||
            name.find("UCS-4") != std::string::npos || name.find("UCS4") != std::string::npos)
            return 4;
        if (name.find("UTF-16") != std::string::npos || name.find("UTF16") != std::string::npos ||
            name.find("UCS-2") != std::string::npos || name.find("UCS2") != std::string::npos)
            return 2;
        return 1;
    }
    if (n >= 4 && ((b[0] == 0 && b[1] == 0 && (b[2] == 0xFE || b[2] == 0) && (b[3] == 0xFF || b[3] == 0x3C)) ||
                   ((b[0] == 0xFF || b[0] == 0x3C) && (b[1] == 0xFE || b[1] == 0) && b[2] == 0 && b[3] == 0)))
        return 4;
    if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE) ||
                   (b[0] == 0 && b[1] == 0x3C) || (b[0] == 0x3C && b[1] == 0)))
        return 2;
    return 1;
}

// Byte offset of the first zero character (a code unit of zero bytes) that
// has anything but zeros after it, or -1. XML allows no such character; the
// parser would take it for the end of the text and drop what follows. Zeros
// that only end the text (a terminator) are no content.
long embeddedZero(const ZELDMemData& data, const ZELLangContext& context) {
    if (data.buffer == nullptr || data.length == 0) return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(data.buffer);
    const size_t n = data.length;
    const size_t width = unitWidth(b, n, context);
    size_t end = n;
    while (end > 0 && b[end - 1] == 0) --end;   // the terminating zeros
    if (width == 1) {
        const void* zero = std::memchr(b, 0, end);
        return zero == nullptr ? -1 : static_cast<const unsigned char*>(zero) - b;
    }
    if (width == 2) {
        for (size_t at = 0; at + 2 <= end; at += 2) {
            uint16_t unit = 0;
            std::memcpy(&unit, b + at, 2);
            if (unit == 0) return static_cast<long>(at);
        }
        return -1;
    }
    for (size_t at = 0; at + width <= end; at += width) {
        bool zero = true;
        for (size_t k = 0; k < width && zero; ++k) zero = b[at + k] == 0;
        if (zero) return static_cast<long>(at);
    }
    return -1;
}

}  // namespace

UConverter& zelXMLConverter(const ZELLangContext& context) {
    return context.converter ? *context.converter : ZELString::getDefaultConverter();
}

namespace {

void reportParseFailure(const ZELDMemData& data, const char* text) {
    ZELString id = data.bufferId ? ZELString(data.bufferId) : ZELString("0");
    ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgParseError, id.c_str(), "0", "0", text);
}

}  // namespace

short zelXMLParseGuarded(const ZELDMemData& data, const ZELLangContext& context, bool report,
                         const ZELXMLParseStep& step) {
    UConverter& cnv = zelXMLConverter(context);
    if (report) {
        short status = zelXMLInitialize(&cnv);
        if (status < 0) return status;
    } else if (!initialiseOnce(&cnv, nullptr)) {
        return -2;
    }

    if (long zero = embeddedZero(data, context); zero >= 0) {
        if (report) {
            ZELString offset = ZELString::fromNumber(static_cast<unsigned long>(zero));
            reportParseFailure(data, (std::string("the text holds a zero character at byte ") + offset.c_str()).c_str());
        }
        return -2;
    }

    ZELString failure;
    std::shared_ptr<ZELDParseMemory> memory;
    try {
        memory = std::make_shared<ZELDParseMemory>(data.buffer ? data.length : 0);
        ZELDDOMErrorReporter reporter(&context);
        reporter.setSilent(!report);

        std::u16string id = data.bufferId ? zelDOMUnitsOf(ZELString(data.bufferId), cnv) : std::u16string();
        static const XMLByte nothing[1] = {0};
        const XMLByte* bytes = data.buffer ? reinterpret_cast<const XMLByte*>(data.buffer) : nothing;
        xml::MemBufInputSource source(bytes, data.buffer ? data.length : 0, id.c_str(), false);
        // The parser reads the caller's block where it lies: a copy would
        // hold the whole text twice while the document is built.
        source.setCopyBufToStream(false);
        if (context.isUTF16BE) {
            source.setEncoding(u"UTF-16BE");
        } else if (!context.encodingName.empty()) {
            std::u16string name = zelDOMUnitsOf(context.encodingName, ZELString::getDefaultConverter());
            source.setEncoding(name.c_str());
        }

        short status = step(memory, source, reporter);
        if (memory->overLimit()) throw xml::XMLErrs::EntityExpansionLimitExceeded;
        return status;
    } catch (const xml::XMLException& e) {
        failure = zelDOMNarrow(e.getMessage(), cnv);
    } catch (const xml::SAXException& e) {
        failure = zelDOMNarrow(e.getMessage(), cnv);
    } catch (const xml::DOMException& e) {
        failure = zelDOMNarrow(e.getMessage(), cnv);
    } catch (const xml::OutOfMemoryException&) {
        failure = "out of memory";
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    } catch (xml::XMLErrs::Codes) {
        // Only the memory bound throws a bare code past the scanner.
    }
    if (!report) return -2;
    if (memory && memory->overLimit()) {
        reportParseFailure(data, "the document expands beyond the memory allowed for its size");
        return -2;
    }
    ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgParseError, failure.c_str());
    return -2;
}

short zelXMLParse(const ZELDMemData& data, int validate, const ZELLangContext& context,
                  DOM_Document& document, ZELString& declaredEncoding) {
    return zelXMLParseGuarded(
        data, context, true,
        [&](const std::shared_ptr<ZELDParseMemory>& memory, xml::InputSource& source,
            ZELDDOMErrorReporter& reporter) -> short {
            ZELDParseMemory* bounded = memory.get();
            ZELDOMParser parser(bounded);
            parser.setValidating(validate != 0);
            parser.setErrorHandler(&reporter);
            parser.parse(source);
            if (bounded->overLimit()) throw xml::XMLErrs::EntityExpansionLimitExceeded;
            if (reporter.fatalErrorOccured()) return -2;
            bounded->endLimit();
            DOM_Document parsed = DOM_Document::adopt(parser.adoptDocument(), memory);
            if (parsed.isNull()) return -2;
            document = parsed;
            declaredEncoding = *parser.getEncodingStr();
            return reporter.errorOccured() ? 1 : 0;
        });
}
