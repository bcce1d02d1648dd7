// kernel/foundation/zel_xml_input.h
// Reading an XML document straight from a file: an input source for the
// XML library that names a file, the byte stream it opens on the file, and a
// function that loads a whole file into memory.
//
// Files are read as they are, byte for byte: no line ends are translated.
// Parsing through these sources is hardened like every parse of the kernel
// only when the parser is a ZELDOMParser (kernel/foundation/zel_dom_parser.h).
#ifndef ZEL_XML_INPUT_H
#define ZEL_XML_INPUT_H

#include <cstddef>
#include <fstream>

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include "kernel/foundation/zel_export.h"

// An input source on a named file (narrow name in the thread's code page,
// which is also the source's system id). Constructing one initialises the
// XML library when needed.
class ZEL_EXPORT ZELDXMLInputSource : public XERCES_CPP_NAMESPACE::InputSource {
public:
    explicit ZELDXMLInputSource(const char* fileName);
    ~ZELDXMLInputSource() override;
    ZELDXMLInputSource(const ZELDXMLInputSource&) = delete;
    ZELDXMLInputSource& operator=(const ZELDXMLInputSource&) = delete;

    // A new stream on the file; the parser owns and deletes it. A file that
    // cannot be opened gives a stream that delivers nothing.
    XERCES_CPP_NAMESPACE::BinInputStream* makeStream() const override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

private:
    char* fileName;   // own copy
};

// The bytes of a file, in order.
class ZEL_EXPORT ZELDBinInputStream : public XERCES_CPP_NAMESPACE::BinInputStream {
public:
    explicit ZELDBinInputStream(const char* fileName);
    ~ZELDBinInputStream() override;

    XMLFilePos curPos() const override;   // bytes handed out so far
    // Up to maxToRead bytes; their number (0 at the end of the file or when
    // the file could not be opened).
    XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override;
    const XMLCh* getContentType() const override;   // null: unknown

    // Initialises the XML library, whose allocator the streams use.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

private:
    std::ifstream file;
    XMLFilePos position;
};

// The whole file in a new NUL-terminated array (the caller frees it with
// delete[]); *count receives the bytes stored, the NUL included. A file that
// cannot be opened gives null and *count 0.
ZEL_EXPORT char* zelTestFileToBuffer(const char* fileName, int* count);

#endif
