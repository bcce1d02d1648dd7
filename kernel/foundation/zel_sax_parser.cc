// kernel/foundation/zel_sax_parser.cc
#include "kernel/foundation/zel_sax_parser.h"

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "kernel/foundation/zel_dom_text.h"
#include "kernel/foundation/zel_xml_parse_guard.h"

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

// The SAX2 reader with the settings of ZELDOMParser, keeping the encoding
// text of the XML declaration.
class HardenedSAXReader : public xml::SAX2XMLReaderImpl {
public:
    HardenedSAXReader(xml::MemoryManager* memory, bool validate) : xml::SAX2XMLReaderImpl(memory) {
        setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, false);
        setFeature(xml::XMLUni::fgSAX2CoreValidation, validate);
        // Dynamic validation would check only documents that name a grammar. With it off,
        // `validate` alone decides, so a validated document without a DTD reports errors.
        setFeature(xml::XMLUni::fgXercesDynamic, false);
        setFeature(xml::XMLUni::fgXercesSchema, false);
        setFeature(xml::XMLUni::fgXercesLoadSchema, false);
        setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
        setFeature(xml::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        setXMLEntityResolver(&resolver);
        // Validation makes the library load the external DTD whatever the
        // feature says: it is refused then (see ZELDOMParser::setValidating).
        resolver.setRefuseOutright(validate);
        securityManager.setEntityExpansionLimit(ZELDOMParser::cvEntityExpansionLimit);
        // The base reader keeps this pointer, not a copy, so the manager has to be a member that
        // lasts as long as the reader.
        setProperty(xml::XMLUni::fgXercesSecurityManager, &securityManager);
    }

    void XMLDecl(const XMLCh* versionStr, const XMLCh* encodingStr, const XMLCh* standaloneStr,
                 const XMLCh* actualEncodingStr) override {
        // The base call comes first so that the handlers set on the reader still get the
        // declaration.
        xml::SAX2XMLReaderImpl::XMLDecl(versionStr, encodingStr, standaloneStr, actualEncodingStr);
        encoding = zelDOMNarrow(encodingStr, ZELString::getDefaultConverter());
    }

    // Stays empty when the document has no XML declaration, since only XMLDecl fills it.
    ZELString encoding;

private:
    ZELDRefusingEntityResolver resolver;
    xml::SecurityManager securityManager;
};

}  // namespace

// Ties a budget to the memory of one parse for the parse's duration.
class ZELSAXBudgetBinding {
public:
    ZELSAXBudgetBinding(ZELSAXBudget* budget, ZELDParseMemory* memory) : budget(budget) {
        if (budget) budget->memory = memory;
    }
    ~ZELSAXBudgetBinding() {
        if (budget) budget->memory = nullptr;
    }
    ZELSAXBudgetBinding(const ZELSAXBudgetBinding&) = delete;
    ZELSAXBudgetBinding& operator=(const ZELSAXBudgetBinding&) = delete;

private:
    ZELSAXBudget* budget;
};

// Outside a parse no memory is bound and the charge has no effect.
void ZELSAXBudget::charge(std::size_t bytes) {
    if (memory) memory->charge(bytes);
}

short zelXMLParseSAX(const ZELDMemData& data, int validate, const ZELLangContext& context, bool report,
                     const ZELSAXHandlers& handlers, ZELString& declaredEncoding) {
    return zelXMLParseGuarded(
        data, context, report,
        [&](const std::shared_ptr<ZELDParseMemory>& memory, xml::InputSource& source,
            ZELDDOMErrorReporter& reporter) -> short {
            // Declared before the reader, so it is destroyed after it: the budget stays bound
            // until the reader is gone, also when an exception leaves the lambda.
            ZELSAXBudgetBinding binding(handlers.budget, memory.get());
            HardenedSAXReader reader(memory.get(), validate != 0);
            reader.setErrorHandler(&reporter);
            reader.setContentHandler(handlers.content);
            reader.setLexicalHandler(handlers.lexical);
            if (handlers.stop == nullptr) {
                reader.parse(source);
            } else {
                xml::XMLPScanToken token;
                // The progressive scan returns after each piece of markup, which lets the stop
                // flag, set by a handler, be tested between pieces.
                bool more = reader.parseFirst(source, token);
                while (more && !*handlers.stop && !reporter.fatalErrorOccured()) more = reader.parseNext(token);
                // `more` is still true only when the loop was left early; the unfinished scan must
                // then be reset to release what it holds open.
                if (more) reader.parseReset(token);
            }
            if (memory->overLimit()) throw xml::XMLErrs::EntityExpansionLimitExceeded;
            // With one plain error the result is 1 if `report` is set, else -2; a fatal error
            // gives -2 either way. On -2 `declaredEncoding` keeps its earlier value. A parse
            // halted by the stop flag without errors returns 0, like a complete one.
            if (reporter.fatalErrorOccured()) return -2;
            if (reporter.errorOccured() && !report) return -2;
            declaredEncoding = reader.encoding;
            return reporter.errorOccured() ? 1 : 0;
        });
}
