// fuzz/zel_xml_reader_fuzz.cc
// The XML reader on any bytes: the parse, then every typed getter on every
// element of the document.
#include <cstdint>

#include "fuzz/zel_fuzz_support.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Walks the parsed document depth first from the root and calls the getters on each element it
// reaches, whatever the element holds. The values and statuses are dropped, so what is exercised
// is that the calls return and that what they allocate can be freed. Depth and sibling limits
// bound the walk.
void visit(const ZELDOMDocument& doc, const DOM_Node& node, int depth) {
    // The root has depth 0, so elements at depths 0 to 64 are visited and deeper ones are skipped.
    if (depth > 64) return;
    long l = 0;
    double d = 0.0;
    ZELString s;
    doc.getContent(node, l);
    doc.getContent(node, d);
    doc.getContent(node, s);
    // These start as null so that the deletes below do nothing for an array that a getter leaves
    // unset.
    ZELArray<long>* longs = nullptr;
    ZELArray<double>* doubles = nullptr;
    ZELArray<ZELString>* strings = nullptr;
    ZELArray<char*>* texts = nullptr;
    doc.getContentArray(node, longs);
    doc.getContentArray(node, doubles);
    doc.getContentArray(node, strings);
    doc.getContentArray(node, texts);
    delete longs;
    delete doubles;
    delete strings;
    if (texts != nullptr) {
        // The array holds bare pointers, so each string is freed before the array itself.
        for (long i = 0; i < texts->size(); ++i) delete[] texts->get(i);
        delete texts;
    }
    for (const char* name : {"value", "n", "type", "name", "x"}) {
        doc.getAttributeValue(node, ZELString(name), l);
        doc.getAttributeValue(node, ZELString(name), d);
        doc.getAttributeValue(node, ZELString(name), s);
        // Reset for each name; otherwise a getter that sets nothing would leave the pointer
        // already freed in the previous round.
        char* text = nullptr;
        doc.getAttributeValue(node, ZELString(name), text);
        delete[] text;
    }
    DOM_Node child;
    doc.getFirstElementChild(node, child);
    // At most 1000 children of one element are visited.
    for (int i = 0; !child.isNull() && i < 1000; ++i) {
        visit(doc, child, depth + 1);
        DOM_Node next;
        doc.getNextElementSibling(child, next);
        child = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    ZELDOMDocument doc;
    ZELLangContext context;
    ZELDMemData block{reinterpret_cast<const char*>(data), static_cast<unsigned>(size), "fuzz"};
    if (ZELDOMDocument::parseDocument(block, 0, &context, doc) < 0) return 0;
    visit(doc, doc.getDOMDocumentElement(), 0);
    doc.getUniqueElementByTagName(ZELString("Array"));
    return 0;
}
