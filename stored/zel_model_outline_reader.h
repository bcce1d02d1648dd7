// stored/zel_model_outline_reader.h
// Fills a ZELModelOutline (stored/zel_model_outline.h) from the events of one
// SAX2 parse of the document, keeping nothing else of it.
//
// It sees the document as the DOM reader builds it: an entity reference
// (an internal entity of the document's DTD) encloses what it expands to,
// so elements inside it are no siblings of the elements around it. That
// needs the lexical events: hand the reader to the parse as its content and
// its lexical handler. The declared encoding is the parse's to tell; the
// reader leaves it alone.
//
// Memory: the parse's bound covers the parse only. The reader charges to the
// parse's budget (give it to the parse as handlers.budget) every attribute of
// every element, as the DOM held them, and each text it keeps besides: a
// document the DOM could not hold within the bound is refused (-2, 2497) as
// it was, though the reader keeps only flags of its DataFields, the first of
// each name.
//
// One reader per parse, used by the parsing thread only.
#ifndef ZEL_MODEL_OUTLINE_READER_H
#define ZEL_MODEL_OUTLINE_READER_H

#include <xercesc/sax2/DefaultHandler.hpp>

#include "kernel/foundation/zel_sax_parser.h"
#include "stored/zel_model_outline.h"

class ZELModelOutlineReader : public XERCES_CPP_NAMESPACE::DefaultHandler {
public:
    // Numbers are read with cnv, as the document's context reads them.
    ZELModelOutlineReader(ZELModelOutline& outline, ZELSAXBudget& budget, UConverter& cnv)
        : outline(outline), budget(budget), cnv(cnv) {}

    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                      const XERCES_CPP_NAMESPACE::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName) override;
    void startEntity(const XMLCh* name) override;
    void endEntity(const XMLCh* name) override;

private:
    void leave();   // after an element or entity ends
    // The attribute's value (present also when empty), charged as kept.
    ZELModelOutline::Text attribute(const XERCES_CPP_NAMESPACE::Attributes& attributes, const char16_t* name);

    // Where the search for the model element stands.
    enum class Model { beforeDictionary, inDictionary, searching, inModel, done };

    ZELModelOutline& outline;
    ZELSAXBudget& budget;
    UConverter& cnv;
    long depth = 0;            // open elements and entity references
    long dictionaryDepth = 0;  // depth at the DataDictionary's start
    long modelDepth = 0;       // depth at the model element's start
    Model model = Model::beforeDictionary;
};

#endif
