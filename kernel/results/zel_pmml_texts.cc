// kernel/results/zel_pmml_texts.cc
#include "kernel/results/zel_pmml_texts.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <string>

#include "kernel/foundation/zel_dom_parser.h"
#include "kernel/foundation/zel_msg.h"

namespace {

struct Checked {
    const char* element;
    const char* attribute;
};

constexpr Checked kTexts[] = {
    {"DataField", "name"},           {"Value", "value"},
    {"MiningField", "name"},         {"UnivariateStats", "field"},
    {"Partition", "name"},           {"PartitionFieldStats", "field"},
    {"ClusteringField", "field"},    {"Cluster", "name"},
    {"ClusteringModel", "modelName"}, {"RBFModel", "modelName"},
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
    ucnv_setFromUCallBack(&cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, &oldAction, &oldContext, &status);
    if (U_FAILURE(status)) return false;
    ucnv_resetFromUnicode(&cnv);
    status = U_ZERO_ERROR;
    ucnv_fromUChars(&cnv, nullptr, 0, reinterpret_cast<const UChar*>(text.rawBuffer()),
                    static_cast<int32_t>(text.length()), &status);
    bool lossless = status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
                    U_SUCCESS(status);
    ucnv_resetFromUnicode(&cnv);
    UErrorCode restore = U_ZERO_ERROR;
    ucnv_setFromUCallBack(&cnv, oldAction, oldContext, nullptr, nullptr, &restore);
    return lossless;
}

}  // namespace

short zelCheckPMMLTexts(const ZELDOMDocument& doc) {
    DOM_Element root = doc.getDOMDocumentElement();
    if (root.isNull()) return 0;
    UConverter& cnv = zelXMLConverter(doc.getLangContext());
    DOM_NodeList all = root.getElementsByTagName(DOMString("*"));
    for (unsigned k = 0; k <= all.getLength(); ++k) {
        DOM_Element element(k == 0 ? DOM_Node(root) : all.item(k - 1));
        if (element.isNull()) continue;
        DOMString tag = element.getTagName();
        for (const Checked& checked : kTexts) {
            if (!tag.equals(DOMString(checked.element))) continue;
            DOMString name(checked.attribute);
            if (!element.hasAttribute(name)) continue;
            DOMString value = element.getAttribute(name);
            if (isAscii(value) || convertsWithoutLoss(cnv, value)) continue;
            UErrorCode status = U_ZERO_ERROR;
            const char* codePage = ucnv_getName(&cnv, &status);
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2517, checked.element,
                                                    checked.attribute, U_SUCCESS(status) ? codePage : "");
        }
    }
    return 0;
}
