// statres/zel_pmml_extension.cc
#include "statres/zel_pmml_extension.h"

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"

// Gives PMML extension readers one way to report a missing item, to read a numeric attribute and
// to fetch trimmed cell text.
short zelPMMLExtensionMissing(const char* name) {
    return ZELMsg::exception(-2, ZEL_KERNEL, 7500, name);
}

short zelPMMLExtensionReal(const ZELDOMDocument& document, const DOM_Node& element,
                           const char* name, double& value) {
    ZELString text;
    if (document.getAttributeValue(element, name, text) != 0) return zelPMMLExtensionMissing(name);
    int ok = 0;
    double read = zelStringToRealC(text.c_str(), ok);
    // Parsing goes to a local first, so that value is assigned only after success.
    if (!ok) return zelPMMLExtensionMissing(name);
    value = read;
    return 0;
}

ZELString zelPMMLExtensionCellText(const ZELDOMDocument& document, const DOM_Node& element) {
    ZELString text;
    DOM_Node child = element.getFirstChild();
    // Only the first child counts: text that follows another kind of node is not found, and the
    // result is empty.
    if (child.isNull() || child.getNodeType() != DOM_Node::TEXT_NODE) return text;
    if (document.getContent(child, text) != 0) return ZELString();
    text.stripTrailingBlanks();
    text.stripLeadingBlanks();
    return text;
}
