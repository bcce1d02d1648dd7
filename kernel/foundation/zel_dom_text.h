// kernel/foundation/zel_dom_text.h
// Text between ZELString (narrow, in a converter's code page) and the DOM's
// UTF-16, for the XML reader. Plain ASCII text in a code page whose ASCII
// bytes are ASCII (UTF-8, the ISO-8859 and Windows code pages, ...) is
// widened and narrowed byte for unit without a conversion; everything else
// goes through the converter.
#ifndef ZEL_DOM_TEXT_H
#define ZEL_DOM_TEXT_H

#include <cstddef>
#include <string>

#include <unicode/ucnv.h>
#include <xercesc/util/XercesDefs.hpp>

#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMAttr;
XERCES_CPP_NAMESPACE_END

// Whether the converter writes every ASCII character as its own byte.
ZEL_EXPORT bool zelDOMAsciiConverter(UConverter& cnv);

ZEL_EXPORT std::u16string zelDOMUnitsOf(const ZELString& text, UConverter& cnv);
ZEL_EXPORT ZELString zelDOMNarrow(const XMLCh* units, size_t n, UConverter& cnv);
ZEL_EXPORT ZELString zelDOMNarrow(const XMLCh* units, UConverter& cnv);   // up to the NUL unit; null gives ""
// The n units as NUL-terminated bytes in to, which has room for size bytes,
// when they are plain ASCII without a NUL unit and fit; false otherwise
// (to is then unspecified). Such bytes are the narrow text in every
// ASCII-based code page, whatever the converter.
ZEL_EXPORT bool zelDOMAsciiBytes(const XMLCh* units, size_t n, char* to, size_t size);

// A number in n units, read as the XML reader reads every number text: plain
// ASCII from its bytes, anything else narrowed with cnv first. True when the
// text is a number. Integer: zelStringToInteger; value changes only on
// success. Real: zelStringToRealC, whose result is stored also when it
// rejects the text.
ZEL_EXPORT bool zelDOMReadInteger(const XMLCh* units, size_t n, UConverter& cnv, long& value);
ZEL_EXPORT bool zelDOMReadReal(const XMLCh* units, size_t n, UConverter& cnv, double& value);

// The attribute's value, as DOMAttr::getValue gives it. A value held in one
// text node (the usual case) is read without the library's run-time casts,
// which cost more than the rest of the lookup.
ZEL_EXPORT const XMLCh* zelDOMAttrValue(const XERCES_CPP_NAMESPACE::DOMAttr* attr);

// The UTF-16 form of a name for the duration of one call. It may point into
// the string's own cache, so the string must stay unchanged meanwhile.
class ZEL_EXPORT ZELDOMName {
public:
    ZELDOMName(const ZELString& name, UConverter& cnv);
    ZELDOMName(const ZELDOMName&) = delete;
    ZELDOMName& operator=(const ZELDOMName&) = delete;
    const XMLCh* units() const { return text; }

private:
    XMLCh small[32];
    std::u16string large;
    const XMLCh* text;
};

#endif
