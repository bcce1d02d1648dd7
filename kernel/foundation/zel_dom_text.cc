// kernel/foundation/zel_dom_text.cc
#include "kernel/foundation/zel_dom_text.h"

#include <cstring>
#include <string>

#include <xercesc/dom/DOMAttr.hpp>

#include "kernel/foundation/zel_thread_slot.h"

namespace {

bool isAscii(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    }
    return true;
}

bool isAscii(const XMLCh* units, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (units[i] >= 0x80) return false;
    }
    return true;
}

// Converts U+0000 to U+007F in one call and compares each byte with its index, so a single
// remapped character gives false. An EBCDIC page fails this way, since 'A' (65) comes out as byte
// 193.
bool probeAscii(UConverter& cnv) {
    UChar units[128];
    char bytes[512];
    for (int i = 0; i < 128; ++i) units[i] = static_cast<UChar>(i);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(&cnv, bytes, sizeof bytes, units, 128, &status);
    // Hands the caller's converter back in its initial state, whatever the probe's outcome.
    ucnv_reset(&cnv);
    if (U_FAILURE(status) || n != 128) return false;
    for (int i = 0; i < 128; ++i) {
        if (static_cast<unsigned char>(bytes[i]) != i) return false;
    }
    return true;
}

}  // namespace

namespace {

// The answer for the converter asked last on a thread; keyed by the
// converter's name too, since a closed converter's address can return.
struct LastAsciiAnswer {
    const UConverter* converter = nullptr;
    std::string name;
    bool answer = false;
};
ZELThreadSlot<LastAsciiAnswer> lastAsciiAnswer;

}  // namespace

bool zelDOMAsciiConverter(UConverter& cnv) {
    LastAsciiAnswer& last = lastAsciiAnswer.get();
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getName(&cnv, &status);
    // Without a name the answer cannot be keyed, so the caller takes the converting path and the
    // stored answer stays as it was.
    if (U_FAILURE(status) || !name) return false;
    if (&cnv == last.converter && last.name == name) return last.answer;
    last.answer = probeAscii(cnv);
    last.converter = &cnv;
    last.name = name;
    return last.answer;
}

std::u16string zelDOMUnitsOf(const ZELString& text, UConverter& cnv) {
    if (text.empty()) return std::u16string();
    if (isAscii(text.c_str(), text.length()) && zelDOMAsciiConverter(cnv)) {
        // Each byte is below 0x80 here, so widening keeps its value even where char is signed.
        return std::u16string(text.c_str(), text.c_str() + text.length());
    }
    // Copied at once: the string's cache may be swapped or replaced later.
    const UChar* units = text.asUTF16(cnv);
    return std::u16string(units, ZELString::wcslen(units));
}

ZELString zelDOMNarrow(const XMLCh* units, size_t n, UConverter& cnv) {
    if (!units || n == 0) return ZELString();
    if (isAscii(units, n) && zelDOMAsciiConverter(cnv)) {
        std::string bytes(units, units + n);
        return ZELString(bytes.data(), static_cast<unsigned>(n));
    }
    return ZELString(ZELUTF16ptr(units), static_cast<unsigned>(n), cnv);
}

ZELString zelDOMNarrow(const XMLCh* units, UConverter& cnv) {
    if (!units) return ZELString();
    return zelDOMNarrow(units, std::char_traits<XMLCh>::length(units), cnv);
}

// The NUL needs a byte of its own: with size 64, 63 units fit and 64 do not. A NUL unit is refused
// because it would end the text early for a reader of C strings.
bool zelDOMAsciiBytes(const XMLCh* units, size_t n, char* to, size_t size) {
    if (n >= size) return false;
    for (size_t i = 0; i < n; ++i) {
        if (units[i] >= 0x80 || units[i] == 0) return false;
        to[i] = static_cast<char>(units[i]);
    }
    to[n] = '\0';
    return true;
}

namespace {

// Parses a stack copy when the text is ASCII of at most 63 units, and builds a ZELString
// otherwise. The result is assigned even when ok stays 0, so a caller that must keep its old value
// passes a temporary.
template <class T, class Parse>
bool readNumber(const XMLCh* units, size_t n, UConverter& cnv, T& value, Parse parse) {
    char small[64];
    int ok = 0;
    if (zelDOMAsciiBytes(units, n, small, sizeof small)) {
        value = parse(small, ok);
    } else {
        ZELString text = zelDOMNarrow(units, n, cnv);
        value = parse(text.c_str(), ok);
    }
    return ok != 0;
}

}  // namespace

bool zelDOMReadInteger(const XMLCh* units, size_t n, UConverter& cnv, long& value) {
    // Takes the result of rejected text in place of the caller's value.
    long v = 0;
    if (!readNumber(units, n, cnv, v, [](const char* s, int& ok) { return zelStringToInteger(s, ok); }))
        return false;
    value = v;
    return true;
}

bool zelDOMReadReal(const XMLCh* units, size_t n, UConverter& cnv, double& value) {
    return readNumber(units, n, cnv, value, [](const char* s, int& ok) { return zelStringToRealC(s, ok); });
}

// The text starts as a static empty string, so an empty name gives a valid pointer, not null. It
// may later point into small, which is why copying is deleted: a copy would point into the
// original.
ZELDOMName::ZELDOMName(const ZELString& name, UConverter& cnv) : text(u"") {
    size_t n = name.length();
    if (n == 0) return;
    if (isAscii(name.c_str(), n) && zelDOMAsciiConverter(cnv)) {
        XMLCh* to = small;
        // With its NUL, a name of 31 bytes just fits in small; one of 32 goes to large, which has
        // room for the terminator behind its n units.
        if (n >= sizeof small / sizeof small[0]) {
            large.resize(n);
            to = large.data();
        }
        for (size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(name.c_str()[i]);
        to[n] = 0;
        text = to;
    } else {
        text = name.asUTF16(cnv);
    }
}

// No child means an empty value. Several children, or a single one that is not text, such as an
// entity reference, are left to getValue.
const XMLCh* zelDOMAttrValue(const XERCES_CPP_NAMESPACE::DOMAttr* attr) {
    const XERCES_CPP_NAMESPACE::DOMNode* text = attr->getFirstChild();
    if (!text) return u"";
    if (text->getNodeType() == XERCES_CPP_NAMESPACE::DOMNode::TEXT_NODE && !text->getNextSibling())
        return text->getNodeValue();
    return attr->getValue();
}
