// kernel/foundation/zel_sax_parser.h
// A streaming parse of a document held in memory: the events of the document
// go to the caller's handlers, no tree is built. Everything else is as in
// the DOM parse (zelXMLParse, kernel/foundation/zel_dom_parser.h): the same
// input-encoding rules of the language context, the same hardening (no
// external DTD or entity read, entity expansion limited, no schema, memory
// bounded by the input's size), the same messages (2496, 2497 with the
// block's id, line, column and the library's text), and no exception of the
// XML library leaves it. An exception that a handler throws passes through.
//
// Character data may come in several calls of characters(); without
// validation there is no ignorable whitespace. Namespaces are off: names
// arrive as qnames (localname and uri empty).
//
// Threads: a parse uses only its own objects; parses run concurrently.
#ifndef ZEL_SAX_PARSER_H
#define ZEL_SAX_PARSER_H

#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax2/LexicalHandler.hpp>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_export.h"

struct ZELSAXHandlers {
    XERCES_CPP_NAMESPACE::ContentHandler* content = nullptr;   // elements and text
    XERCES_CPP_NAMESPACE::LexicalHandler* lexical = nullptr;   // DTD, comments, CDATA, entities
    // Read after each piece of the document the parser scans (a start tag,
    // an end tag, a run of text, ...): once true, the parse ends there.
    const bool* stop = nullptr;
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
