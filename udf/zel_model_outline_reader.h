// udf/zel_model_outline_reader.h
// Fills a ZELModelOutline (udf/zel_model_outline.h) from the events of one
// SAX2 parse of the document, keeping nothing else of it.
//
// It sees the document as the DOM reader builds it: an entity reference
// (an internal entity of the document's DTD) encloses what it expands to,
// so elements inside it are no siblings of the elements around it. That
// needs the lexical events: hand the reader to the parse as its content and
// its lexical handler. The declared encoding is the parse's to tell; the
// reader leaves it alone.
//
// One reader per parse, used by the parsing thread only.
#ifndef ZEL_MODEL_OUTLINE_READER_H
#define ZEL_MODEL_OUTLINE_READER_H

#include <xercesc/sax2/DefaultHandler.hpp>

#include "udf/zel_model_outline.h"

class ZELModelOutlineReader : public XERCES_CPP_NAMESPACE::DefaultHandler {
public:
    explicit ZELModelOutlineReader(ZELModelOutline& outline) : outline(outline) {}

    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                      const XERCES_CPP_NAMESPACE::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName) override;
    void startEntity(const XMLCh* name) override;
    void endEntity(const XMLCh* name) override;

private:
    void leave();   // after an element or entity ends

    // Where the search for the model element stands.
    enum class Model { beforeDictionary, inDictionary, searching, inModel, done };

    ZELModelOutline& outline;
    long depth = 0;            // open elements and entity references
    long dictionaryDepth = 0;  // depth at the DataDictionary's start
    long modelDepth = 0;       // depth at the model element's start
    Model model = Model::beforeDictionary;
};

#endif
