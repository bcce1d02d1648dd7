// kernel/foundation/zel_sax_parser.h
// A streaming parse of a document held in memory: the events of the document
// go to the caller's handlers, no tree is built. Everything else is as in
// the DOM parse (zelXMLParse, kernel/foundation/zel_dom_parser.h): the same
// input-encoding rules of the language context, the same hardening (no
// external DTD or entity read, entity expansion limited, no schema, memory
// bounded by the input's size), the same messages (2496, 2497 with the
// block's id, line, column and the library's text), and no exception of the
// XML library leaves it.
//
// An exception that a handler throws ends the parse:
// - an XMLException the library reports as a fatal error where the parse
//   stands: -2, 2497 with the block's id, line, column and its text;
// - a SAXException, DOMException, OutOfMemoryException or std::bad_alloc:
//   -2, 2497 with its text ("out of memory" for the last two);
// - the memory bound's (ZELSAXBudget::charge): -2, 2497 "the document
//   expands beyond the memory allowed for its size", as the DOM parse;
// - any other passes through to the caller.
// Without report, the first three give -2 and nothing is reported.
//
// The bound covers the parse's own memory only. A handler that keeps texts
// of the document charges them to the parse's budget (handlers.budget), so
// that it cannot be made to keep more than the DOM parse of the same text
// could have built: attribute defaults of the DTD, for one, arrive in every
// element that lacks the attribute, though the document holds them once.
//
// Character data may come in several calls of characters(); without
// validation there is no ignorable whitespace. Namespaces are off: names
// arrive as qnames (localname and uri empty).
//
// Threads: a parse uses only its own objects; parses run concurrently.
#ifndef ZEL_SAX_PARSER_H
#define ZEL_SAX_PARSER_H

#include <cstddef>

#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax2/LexicalHandler.hpp>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_export.h"

class ZELDParseMemory;

// The memory bound of the parse a budget is handed to, for its handlers.
class ZEL_EXPORT ZELSAXBudget {
public:
    // Counts bytes a handler keeps against the bound of the running parse
    // (outside a parse, nothing). Beyond the bound it throws the exception by
    // which the bound ends a parse; let it pass: the parse then gives -2 and,
    // when reporting, 2497 as the DOM parse does.
    void charge(std::size_t bytes);

private:
    friend class ZELSAXBudgetBinding;   // zel_sax_parser.cc: ties it to a parse
    ZELDParseMemory* memory = nullptr;
};

struct ZELSAXHandlers {
    XERCES_CPP_NAMESPACE::ContentHandler* content = nullptr;   // elements and text
    XERCES_CPP_NAMESPACE::LexicalHandler* lexical = nullptr;   // DTD, comments, CDATA, entities
    // Read after each piece of the document the parser scans (a start tag,
    // an end tag, a run of text, ...): once true, the parse ends there.
    const bool* stop = nullptr;
    // Tied to the parse's memory bound while the parse runs.
    ZELSAXBudget* budget = nullptr;
};

// Parses data (validation on when validate is nonzero) into handlers.
// report: failures are reported as zelXMLParse reports them; without it,
// nothing is reported and any error (also a non-fatal one) gives -2.
// Statuses: 0; 1 (reporting, non-fatal errors); -2. A parse ended through
// handlers.stop gives the status of what it read until then. On 0 or 1
// declaredEncoding takes the encoding of the XML declaration, converted with
// the thread's default converter (empty without one).
ZEL_EXPORT short zelXMLParseSAX(const ZELDMemData& data, int validate, const ZELLangContext& context,
                                bool report, const ZELSAXHandlers& handlers, ZELString& declaredEncoding);

#endif
