// kernel/foundation/zel_dom_parser.cc
#include "kernel/foundation/zel_dom_parser.h"

#include <atomic>
#include <mutex>
#include <new>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/MemoryManagerImpl.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "kernel/foundation/zel_dom_text.h"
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

short zelXMLInitialize(UConverter* cnv) {
    if (gInitialised.load(std::memory_order_acquire)) return 0;
    try {
        // A throwing initialisation leaves the flag unset: the next call retries.
        std::call_once(gInitOnce, [] {
            xml::XMLPlatformUtils::Initialize();
            gInitialised.store(true, std::memory_order_release);
        });
    } catch (const xml::XMLException& e) {
        UConverter& c = cnv ? *cnv : ZELString::getDefaultConverter();
        ZELString text = zelDOMNarrow(e.getMessage(), c);
        ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgInitFailed, text.c_str());
        return -2;
    }
    return 0;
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

ZELDOMParser::ZELDOMParser() : DOMParser(nullptr, zelXMLMemoryManager()) {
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
    UConverter& cnv = langContext.converter ? *langContext.converter : ZELString::getDefaultConverter();
    ZELString systemId = zelDOMNarrow(e.getSystemId(), cnv);
    if (systemId.empty()) systemId = "0";
    ZELString line = ZELString::fromNumber(static_cast<unsigned long>(e.getLineNumber()));
    ZELString column = ZELString::fromNumber(static_cast<unsigned long>(e.getColumnNumber()));
    ZELString text = zelDOMNarrow(e.getMessage(), cnv);
    ZELMsg::exception(severity, ZEL_DATA_ACCESS_API, kMsgParseError, systemId.c_str(), line.c_str(),
                      column.c_str(), text.c_str());
}

// ------------------------------------------------------------------- parse

short zelXMLParse(const ZELDMemData& data, int validate, const ZELLangContext& context,
                  DOM_Document& document, ZELString& declaredEncoding) {
    UConverter& cnv = context.converter ? *context.converter : ZELString::getDefaultConverter();
    short status = zelXMLInitialize(&cnv);
    if (status < 0) return status;

    ZELString failure;
    try {
        ZELDDOMErrorReporter reporter(&context);
        ZELDOMParser parser;
        parser.setValidating(validate != 0);
        parser.setErrorHandler(&reporter);

        std::u16string id = data.bufferId ? zelDOMUnitsOf(ZELString(data.bufferId), cnv) : std::u16string();
        static const XMLByte nothing[1] = {0};
        const XMLByte* bytes = data.buffer ? reinterpret_cast<const XMLByte*>(data.buffer) : nothing;
        xml::MemBufInputSource source(bytes, data.buffer ? data.length : 0, id.c_str(), false);
        if (context.isUTF16BE) {
            source.setEncoding(u"UTF-16BE");
        } else if (!context.encodingName.empty()) {
            std::u16string name = zelDOMUnitsOf(context.encodingName, ZELString::getDefaultConverter());
            source.setEncoding(name.c_str());
        }

        parser.parse(source);
        if (reporter.fatalErrorOccured()) return -2;
        DOM_Document parsed = DOM_Document::adopt(parser.adoptDocument());
        if (parsed.isNull()) return -2;
        document = parsed;
        declaredEncoding = *parser.getEncodingStr();
        return reporter.errorOccured() ? 1 : 0;
    } catch (const xml::XMLException& e) {
        failure = zelDOMNarrow(e.getMessage(), cnv);
    } catch (const xml::SAXException& e) {
        failure = zelDOMNarrow(e.getMessage(), cnv);
    } catch (const xml::DOMException& e) {
        failure = zelDOMNarrow(e.getMessage(), cnv);
    } catch (const xml::OutOfMemoryException&) {
        failure = "out of memory";
    }
    ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, kMsgParseError, failure.c_str());
    return -2;
}
