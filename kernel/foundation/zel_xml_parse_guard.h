// kernel/foundation/zel_xml_parse_guard.h
// What every parse of the kernel shares, whatever it builds: the bounded
// memory of one parse, and the guarded frame around it (initialisation, the
// check for zero characters, the input source with the context's encoding
// rules, the error reporter, and every exception of the library caught and
// reported). Used by the DOM parse (zel_dom_parser.cc) and the SAX parse
// (zel_sax_parser.cc); not exported from the kernel.
#ifndef ZEL_XML_PARSE_GUARD_H
#define ZEL_XML_PARSE_GUARD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "kernel/foundation/zel_dom_parser.h"

// The memory of one parse and of the document it makes. It keeps every block
// it hands out, so that a failed parse gives back even what the library loses
// while unwinding, and it bounds what the parse may take: the library's limit
// on entity expansions does not cover every place where entities are expanded
// (an attribute's default value in the DTD, for one), nor attribute defaults
// copied into many elements. Beyond the bound, every allocation fails with
// the exception by which the scanner ends a parse at a fatal error.
class ZELDParseMemory : public XERCES_CPP_NAMESPACE::MemoryManager {
public:
    // A parse may take a fixed amount plus a multiple of its input's size;
    // the trees of well-formed documents take well below that.
    explicit ZELDParseMemory(std::size_t inputBytes) : left((std::size_t(64) << 20) + 256 * inputBytes) {}
    ~ZELDParseMemory() override {
        while (head) {
            Block* b = head;
            head = b->next;
            ::operator delete(b);
        }
    }
    ZELDParseMemory(const ZELDParseMemory&) = delete;
    ZELDParseMemory& operator=(const ZELDParseMemory&) = delete;

    XERCES_CPP_NAMESPACE::MemoryManager* getExceptionMemoryManager() override {
        return XERCES_CPP_NAMESPACE::XMLPlatformUtils::fgMemoryManager;
    }
    void* allocate(XMLSize_t size) override {
        charge(size);
        if (size > SIZE_MAX - sizeof(Block)) throw XERCES_CPP_NAMESPACE::OutOfMemoryException();
        Block* b = static_cast<Block*>(::operator new(sizeof(Block) + size, std::nothrow));
        if (!b) throw XERCES_CPP_NAMESPACE::OutOfMemoryException();
        b->prev = nullptr;
        b->next = head;
        if (head) head->prev = b;
        head = b;
        return b + 1;
    }
    void deallocate(void* p) override {
        if (!p) return;
        Block* b = static_cast<Block*>(p) - 1;
        if (b->prev) b->prev->next = b->next;
        else head = b->next;
        if (b->next) b->next->prev = b->prev;
        ::operator delete(b);
    }

    // Counts size bytes taken elsewhere for the parse (copies a handler
    // keeps) against the bound, failing as an allocation beyond it fails.
    void charge(std::size_t size) {
        if (!limited) return;
        if (exceeded || size > left) {
            exceeded = true;
            throw XERCES_CPP_NAMESPACE::XMLErrs::EntityExpansionLimitExceeded;
        }
        left -= size;
    }

    void endLimit() { limited = false; }
    bool overLimit() const { return exceeded; }

private:
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
    };
    Block* head = nullptr;
    std::size_t left;
    bool limited = true;
    bool exceeded = false;
};


// One parse proper, run inside the frame: parses source with the memory and
// the reporter given and returns the parse's status.
using ZELXMLParseStep = std::function<short(const std::shared_ptr<ZELDParseMemory>& memory,
                                            XERCES_CPP_NAMESPACE::InputSource& source,
                                            ZELDDOMErrorReporter& reporter)>;

// Runs step inside the frame. With report, failures are reported as
// zelXMLParse reports them (2496, 2497); without, nothing is reported at all
// and every failure is -2.
short zelXMLParseGuarded(const ZELDMemData& data, const ZELLangContext& context, bool report,
                         const ZELXMLParseStep& step);

#endif
