// kernel/foundation/zel_dom_parser.h
// The DOM parser behind ZELDOMDocument, its error reporter, and the
// process-wide set-up of Xerces-C. Most code needs only
// kernel/foundation/zel_dom_document.h; this header is for code that drives
// Xerces-C itself.
//
// Xerces-C is initialised once per process by the first parse (or by
// zelXMLInitialize), and terminated when the kernel library unloads, unless a
// parsed document is still alive then.
//
// A ZELDOMParser is hardened from its construction on: no external DTD or
// entity is ever opened, default entity resolution is off, entity expansion
// is limited to ZELDOMParser::cvEntityExpansionLimit expansions per
// document, and schema processing and XInclude are off. Without validation
// the external DTD is skipped and external entities are empty text. With
// validation (which would need the external DTD) every external DTD or entity
// is a fatal error ("unable to open"): the document is validated against its
// internal subset only, or not parsed at all. Keep these settings.
#ifndef ZEL_DOM_PARSER_H
#define ZEL_DOM_PARSER_H

#include <cstddef>

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_export.h"

// The library's DOM parser.
using DOMParser = XERCES_CPP_NAMESPACE::XercesDOMParser;

// The library's allocator, initialising the library when needed (a plain
// new/delete allocator when it cannot be initialised), and an allocation from
// it for the operator new of the library's classes (std::bad_alloc when the
// library cannot be initialised).
ZEL_EXPORT XERCES_CPP_NAMESPACE::MemoryManager* zelXMLMemoryManager();
ZEL_EXPORT void* zelXMLAllocate(std::size_t size);

// Keeps everything outside the parsed block unread: each external entity
// becomes empty text, or, when refusing outright, cannot be opened (a fatal
// parse error that names it).
class ZEL_EXPORT ZELDRefusingEntityResolver : public XERCES_CPP_NAMESPACE::XMLEntityResolver {
public:
    XERCES_CPP_NAMESPACE::InputSource* resolveEntity(
        XERCES_CPP_NAMESPACE::XMLResourceIdentifier* resource) override;
    void setRefuseOutright(bool on) { refuseOutright = on; }
    long refused() const { return refusedCount; }   // requests answered so far

private:
    bool refuseOutright = false;
    long refusedCount = 0;
};

class ZEL_EXPORT ZELDOMParser : public DOMParser {
public:
    static constexpr XMLSize_t cvEntityExpansionLimit = 100;

    // Allocates from memory (null: the library's allocator).
    explicit ZELDOMParser(XERCES_CPP_NAMESPACE::MemoryManager* memory = nullptr);
    ~ZELDOMParser() override;
    static void* operator new(std::size_t size) { return zelXMLAllocate(size); }
    static void operator delete(void* p) { XERCES_CPP_NAMESPACE::XMemory::operator delete(p); }
    ZELDOMParser(const ZELDOMParser&) = delete;
    ZELDOMParser& operator=(const ZELDOMParser&) = delete;

    // Validation on (internal DTD subset only; externals refused) or off.
    void setValidating(bool on);

    // The XML declaration of the parsed document: keeps its encoding text,
    // converted with the thread's default converter.
    void XMLDecl(const XMLCh* versionStr, const XMLCh* encodingStr,
                 const XMLCh* standaloneStr, const XMLCh* actualEncStr) override;
    ZELString* getEncodingStr() { return &encodingStr; }
    long refusedEntities() const { return resolver.refused(); }

private:
    ZELString encodingStr;
    ZELDRefusingEntityResolver resolver;
    XERCES_CPP_NAMESPACE::SecurityManager securityManager;
};

// Error handler of a parse: keeps flags and reports errors as message 2497
// (component 0). warning: flag only. error: severity 1. fatalError: severity
// -2. Arguments: system id (or "0"), line, column, the library's text, all
// converted with the context's converter.
class ZEL_EXPORT ZELDDOMErrorReporter : public XERCES_CPP_NAMESPACE::ErrorHandler {
public:
    ZELDDOMErrorReporter();
    explicit ZELDDOMErrorReporter(const ZELLangContext* context);
    ~ZELDDOMErrorReporter() override;

    void warning(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
    void error(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
    void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
    void resetErrors() override;   // does nothing

    int warningOccured() const { return warningFlag ? 1 : 0; }
    int errorOccured() const { return errorFlag ? 1 : 0; }
    int fatalErrorOccured() const { return fatalErrorFlag ? 1 : 0; }
    int isInError() const { return (errorFlag || fatalErrorFlag) ? 1 : 0; }
    // Silent: keeps the flags and reports nothing.
    void setSilent(bool on) { silent = on; }

private:
    void report(short severity, const XERCES_CPP_NAMESPACE::SAXParseException& e);

    int warningFlag;
    int errorFlag;
    int fatalErrorFlag;
    bool silent = false;
    ZELLangContext langContext;
};

// Initialises Xerces-C once per process. 0; or -2 after message 2496
// (severity -2, component 0, the library's text converted with cnv, or the
// thread's default converter when cnv is null); the next call tries again.
ZEL_EXPORT short zelXMLInitialize(UConverter* cnv);

// The converter of a language context: its own, else the thread's default.
ZEL_EXPORT UConverter& zelXMLConverter(const ZELLangContext& context);

// The parse proper: hardened, with the context's encoding rules. On 0 or 1,
// document and declaredEncoding take the result; on -2 they are untouched.
// What the parse may allocate is bounded by a multiple of the input's size;
// a document that would take more fails with message 2497.
ZEL_EXPORT short zelXMLParse(const ZELDMemData& data, int validate, const ZELLangContext& context,
                  DOM_Document& document, ZELString& declaredEncoding);

#endif
