// kernel/foundation/zel_xml_input.cc
#include "kernel/foundation/zel_xml_input.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <string>


#include "kernel/foundation/zel_dom_parser.h"
#include "kernel/foundation/zel_dom_text.h"
#include "kernel/foundation/zel_string.h"

namespace xml = XERCES_CPP_NAMESPACE;

// ---------------------------------------------------------- input source

void* ZELDXMLInputSource::operator new(std::size_t size) {
    // Storage must suit XMemory's operator delete, which finds the memory manager through a header
    // in front of the block. Keep this function and operator delete as a pair.
    return zelXMLAllocate(size);
}

void ZELDXMLInputSource::operator delete(void* p) {
    xml::XMemory::operator delete(p);
}

ZELDXMLInputSource::ZELDXMLInputSource(const char* name)
    : xml::InputSource(zelXMLMemoryManager()), fileName(nullptr) {
    // A null name is treated as an empty one, so fileName is never null after construction.
    const char* text = name ? name : "";
    fileName = new char[std::strlen(text) + 1];
    std::strcpy(fileName, text);
    // The conversion uses the converter of the constructing thread. The local string may go away
    // afterwards because setSystemId makes its own copy.
    std::u16string id = zelDOMUnitsOf(ZELString(fileName), ZELString::getDefaultConverter());
    setSystemId(id.c_str());
}

ZELDXMLInputSource::~ZELDXMLInputSource() {
    delete[] fileName;
}

xml::BinInputStream* ZELDXMLInputSource::makeStream() const {
    // Running out of memory is reported to the parser as a null stream instead of an exception.
    try {
        return new ZELDBinInputStream(fileName);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ----------------------------------------------------------- byte stream

void* ZELDBinInputStream::operator new(std::size_t size) {
    return zelXMLAllocate(size);
}

void ZELDBinInputStream::operator delete(void* p) {
    xml::XMemory::operator delete(p);
}

ZELDBinInputStream::ZELDBinInputStream(const char* fileName)
    : file(fileName ? fileName : "", std::ios::in | std::ios::binary), position(0) {}

ZELDBinInputStream::~ZELDBinInputStream() = default;

XMLFilePos ZELDBinInputStream::curPos() const {
    return position;
}

XMLSize_t ZELDBinInputStream::readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) {
    // A short read sets the stream's end and fail bits, so the next call stops here and returns 0,
    // which tells the parser that the input is over.
    if (maxToRead == 0 || !file.is_open() || !file.good()) return 0;
    file.read(reinterpret_cast<char*>(toFill), static_cast<std::streamsize>(maxToRead));
    // gcount gives the bytes really delivered: asking for 100 with 30 left returns 30 and moves
    // position by 30.
    XMLSize_t n = static_cast<XMLSize_t>(file.gcount());
    position += n;
    return n;
}

const XMLCh* ZELDBinInputStream::getContentType() const {
    return nullptr;
}

// --------------------------------------------------------- whole file

char* zelTestFileToBuffer(const char* fileName, int* count) {
    // Set before any early return, so every null result comes with a count of 0.
    if (count) *count = 0;
    if (!fileName) return nullptr;
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The size plus the NUL has to fit in the int count, so INT_MAX - 1 bytes is the largest file
    // accepted.
    if (bytes.size() >= static_cast<size_t>(INT_MAX)) return nullptr;
    char* buffer = new char[bytes.size() + 1];
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    // An empty file gives a one-byte array and a count of 1, which tells it apart from a file that
    // could not be opened.
    if (count) *count = static_cast<int>(bytes.size() + 1);
    return buffer;
}
