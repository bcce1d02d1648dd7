// kernel/results/zel_pmml_texts.cc
#include "kernel/results/zel_pmml_texts.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <string>
#include <string_view>

#include "kernel/foundation/zel_dom_parser.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// Looks for names and values in a PMML document that the document's converter cannot represent,
// and reports the first one found. zelCheckPMMLTexts walks the element tree against a table of
// element and attribute pairs, while zelCheckPMMLContent tests the text directly under one node.
// Both try a cheap ASCII test first and run a trial conversion only when that fails. The converter
// is shared state, so the trial conversion has to leave its callback as it found it.
struct Checked {
    const char* element;
    const char* attribute;
    std::u16string_view tag;
};

// The element name is held twice: as char for the message and as UTF-16 for comparing with the DOM
// tag. Both must agree in each row. A second attribute of the same element needs a row of its own,
// as Region has.
constexpr Checked kTexts[] = {
    {"DataField", "name", u"DataField"},
    {"Value", "value", u"Value"},
    {"MiningField", "name", u"MiningField"},
    {"UnivariateStats", "field", u"UnivariateStats"},
    {"Partition", "name", u"Partition"},
    {"PartitionFieldStats", "field", u"PartitionFieldStats"},
    {"ClusteringField", "field", u"ClusteringField"},
    {"Cluster", "name", u"Cluster"},
    {"ClusteringModel", "modelName", u"ClusteringModel"},
    {"RBFModel", "modelName", u"RBFModel"},
    {"Region", "name", u"Region"},
    {"Region", "parentName", u"Region"},
};

bool isAscii(const DOMString& text) {
    for (unsigned i = 0; i < text.length(); ++i) {
        if (text.charAt(i) >= 0x80) return false;
    }
    return true;
}

// True when every unit of text has a form in the converter's code page.
bool convertsWithoutLoss(UConverter& cnv, const DOMString& text) {
    UErrorCode status = U_ZERO_ERROR;
    UConverterFromUCallback oldAction = nullptr;
    const void* oldContext = nullptr;
    // With the STOP action an unmappable character ends the conversion with an error instead of
    // being replaced, which is what makes the loss visible in status.
    ucnv_setFromUCallBack(&cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, &oldAction, &oldContext, &status);
    if (U_FAILURE(status)) return false;
    ucnv_resetFromUnicode(&cnv);
    status = U_ZERO_ERROR;
    // A null target of size 0 makes this a dry run. Convertible text ends in
    // U_BUFFER_OVERFLOW_ERROR because its bytes have no room, so that error counts as success
    // below.
    ucnv_fromUChars(&cnv, nullptr, 0, reinterpret_cast<const UChar*>(text.rawBuffer()),
                    static_cast<int32_t>(text.length()), &status);
    bool lossless = status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
                    U_SUCCESS(status);
    ucnv_resetFromUnicode(&cnv);
    UErrorCode restore = U_ZERO_ERROR;
    ucnv_setFromUCallBack(&cnv, oldAction, oldContext, nullptr, nullptr, &restore);
    return lossless;
}

short reportLoss(UConverter& cnv, const char* element, const char* attribute) {
    UErrorCode status = U_ZERO_ERROR;
    const char* codePage = ucnv_getName(&cnv, &status);
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2517, element, attribute,
                                            U_SUCCESS(status) ? codePage : "");
}

}  // namespace

short zelCheckPMMLTexts(const ZELDOMDocument& doc) {
    DOM_Element root = doc.getDOMDocumentElement();
    if (root.isNull()) return 0;
    UConverter& cnv = zelXMLConverter(doc.getLangContext());
    // Depth-first through the element tree (a node list of all elements
    // would cost a walk from its start for every item).
    DOM_Node node = root;
    while (!node.isNull()) {
        bool isElement = node.getNodeType() == DOM_Node::ELEMENT_NODE;
        DOM_Element element = isElement ? DOM_Element(node) : DOM_Element();
        // The next node: first child, else the next sibling of the nearest
        // node on the way up that has one.
        DOM_Node next = node.getFirstChild();
        if (next.isNull()) {
            // The climb stops at root, so its siblings are never visited. For a root A holding B
            // and C, leaving C finds no sibling, reaches A and ends the walk.
            for (DOM_Node up = node; !up.isNull() && !(up == root); up = up.getParentNode()) {
                next = up.getNextSibling();
                if (!next.isNull()) break;
            }
        }
        // The walk advances before the element is examined, so the continue below cannot revisit
        // the same node.
        node = next;
        if (element.isNull()) continue;
        DOMString tagName = element.getTagName();
        std::u16string_view tag(reinterpret_cast<const char16_t*>(tagName.rawBuffer()), tagName.length());
        for (const Checked& checked : kTexts) {
            // The view points into tagName's buffer, which must stay alive throughout this loop.
            if (tag != checked.tag) continue;
            DOMString name(checked.attribute);
            if (!element.hasAttribute(name)) continue;
            DOMString value = element.getAttribute(name);
            if (isAscii(value) || convertsWithoutLoss(cnv, value)) continue;
            return reportLoss(cnv, checked.element, checked.attribute);
        }
    }
    return 0;
}

short zelCheckPMMLContent(const ZELDOMDocument& doc, const DOM_Node& node, const char* element) {
    if (node.isNull()) return 0;
    UConverter& cnv = zelXMLConverter(doc.getLangContext());
    // Looks at direct children only, and tests each text or CDATA node separately.
    for (DOM_Node child = node.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        if (child.getNodeType() != DOM_Node::TEXT_NODE && child.getNodeType() != DOM_Node::CDATA_SECTION_NODE) continue;
        DOMString value = child.getNodeValue();
        if (isAscii(value) || convertsWithoutLoss(cnv, value)) continue;
        return reportLoss(cnv, element, "content");
    }
    return 0;
}
