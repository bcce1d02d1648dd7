// stored/zel_stored_model.cc
// The stored-model layout byte by byte (no struct is cast onto the bytes),
// its reader checks and its builder.
#include "stored/zel_stored_model.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include <unicode/ucnv.h>

#include "kernel/foundation/zel_dom_parser.h"
#include "kernel/foundation/zel_sax_parser.h"
#include "kernel/foundation/zel_string.h"
#include "stored/zel_model_outline.h"
#include "stored/zel_model_outline_reader.h"

namespace {

// The fourth byte is compared too. Upper case marks the file header and lower case the model
// block, so one cannot pass for the other.
constexpr unsigned char kHeaderMagic[4] = {'Z', 'E', 'L', 0};
constexpr unsigned char kBlockMagic[4] = {'z', 'e', 'l', 0};

// Header and block offsets.
constexpr size_t kKindAt = 8;
// The writer fills this field, the time, the block size and the stored byte count.
// zelReadStoredModel looks at none of them and accepts whatever they hold.
constexpr size_t kVersionAt = 10;
constexpr size_t kHeaderLengthAt = 12;
constexpr size_t kTimeAt = 20;
constexpr size_t kNameUnitsAt = 32;
// The name starts two bytes before ZEL_STORED_HEADER_BASE because the base also counts the zero
// unit behind the name. Three units fill bytes 34 to 39, the zero unit sits at 40 and the header
// is 42 bytes long.
constexpr size_t kNameAt = 34;
// From here on the offsets count from the start of the block, not of the stored model.
constexpr size_t kBlockSizeAt = 4;
constexpr size_t kTextBytesAt = 8;
constexpr size_t kStoredBytesAt = 12;
constexpr size_t kCompressedAt = 16;

// Bytes 0x01 0x2C give 300, on hosts of either byte order.
uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const unsigned char* p) {
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
// Units in host order to big-endian bytes.
void putUnits(unsigned char* p, const char16_t* units, size_t n) {
    // Surrogates get no special treatment: a pair is simply two units and counts as two in every
    // length.
    for (size_t i = 0; i < n; ++i) put16(p + 2 * i, static_cast<uint16_t>(units[i]));
}

// The first element of the document with that tag name; null when none.
DOM_Element firstElement(const ZELDOMDocument& document, const char* name) {
    // The search covers all depths in document order. Without a match, item(0) yields a null node,
    // so callers test isNull() before going on.
    return DOM_Element(document.getDOMDocument().getElementsByTagName(DOMString(name)).item(0));
}

// The attribute's value when the element has it (an empty value counts).
ZELModelOutline::Text attribute(const DOM_Element& element, const char* name) {
    DOMString n(name);
    if (!element.hasAttribute(n)) return std::nullopt;
    DOMString value = element.getAttribute(n);
    // The length is passed explicitly because a DOMString buffer need not end in a zero unit.
    return std::u16string(value.rawBuffer(), value.length());
}

// What the decisions need of a parsed document and its model element.
ZELModelOutline outlineOf(const ZELDOMDocument& document, const DOM_Element& model) {
    UConverter& cnv = zelXMLConverter(document.getLangContext());
    ZELModelOutline outline;
    outline.hasModel = true;
    DOMString tag = model.getTagName();
    outline.modelTag.assign(tag.rawBuffer(), tag.length());
    outline.modelName = attribute(model, "modelName");
    outline.modelType = attribute(model, "modelType");
    outline.modelClass = attribute(model, "modelClass");
    DOM_NodeList fields = model.getElementsByTagName(DOMString("MiningField"));
    const unsigned int miningFields = fields.getLength();
    // The loop ends at the first predicted field that has a name. One without a name leaves
    // outline.predicted unset, so a later predicted field can still supply it.
    for (unsigned int i = 0; i < miningFields && !outline.predicted; ++i) {
        DOM_Element field(fields.item(i));
        if (ZELModelOutline::Text usage = attribute(field, "usageType"); usage && *usage == u"predicted")
            outline.predicted = attribute(field, "name");
    }
    // hasDictionary keeps its initial value on this return, so here it says nothing about whether
    // the document has a dictionary.
    if (!outline.predicted) return outline;   // no field to look up

    DOM_Element dictionary = firstElement(document, "DataDictionary");
    outline.hasDictionary = !dictionary.isNull();
    if (!outline.hasDictionary) return outline;
    DOM_NodeList dataFields = dictionary.getElementsByTagName(DOMString("DataField"));
    const unsigned int count = dataFields.getLength();
    for (unsigned int i = 0; i < count; ++i) {
        DOM_Element field(dataFields.item(i));
        const ZELModelOutline::Text name = attribute(field, "name");
        // A field without a name can never match the predicted field.
        if (!name) continue;
        const ZELModelOutline::Text optype = attribute(field, "optype");
        const ZELModelOutline::Text isNumeric = attribute(field, "x-isNumeric");
        // An absent attribute is handed on as nullopt, which keeps it distinct from an empty one.
        // The views point into this iteration's locals and are valid only during the call.
        zelOutlineAddDataField(outline, *name, optype ? std::optional<std::u16string_view>(*optype) : std::nullopt,
                               isNumeric ? std::optional<std::u16string_view>(*isNumeric) : std::nullopt, cnv);
    }
    return outline;
}

// Lets unique_ptr close a converter on every way out of build(), exceptions included.
struct ConverterCloser {
    void operator()(UConverter* c) const { ZELString::deleteConverter(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The encoding of a document without a declaration: UTF-16 or UTF-32 after
// their byte-order marks, else UTF-8, as an XML parser reads it.
const char* undeclaredEncoding(const char* bytes, size_t length) {
    // Plain char may be signed, and then a byte of 0xFE would compare as -2 and match no mark.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    // UTF-32 has to be tested first: its little-endian mark FF FE 00 00 begins with FF FE, which
    // the next test would take for UTF-16.
    if (length >= 4 && ((b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) ||
                        (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)))
        return "UTF-32";
    if (length >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        return "UTF-16";
    return "UTF-8";
}

// Reads what the stored model needs in one streaming parse, which checks the
// whole document all the same, and decides the kind.
ZELStoredModelError analyse(ZELStoredModelFamily family, const ZELStoredModelSource& source,
                            const ZELString& parseEncoding, ZELModelOutline& outline,
                            int16_t& kind, std::string& versionText) {
    // ZELDMemData is given the length as an unsigned int, so a longer document would be cut short
    // by the cast below.
    if (source.length > UINT_MAX) return ZELStoredModelError::memory;
    ZELLangContext context;
    // Empty for the declared case, where build() has no requested converter to name.
    context.encodingName = parseEncoding;
    ZELDMemData data{source.bytes, static_cast<unsigned int>(source.length), nullptr};
    // Numbers are read as a document of this context reads them.
    UConverter& cnv = zelXMLConverter(context);
    ZELSAXBudget budget;
    ZELModelOutlineReader reader(outline, budget, cnv);
    // One reader serves both handler roles and fills the outline while the parse runs, so the
    // outline is complete only once the parse has succeeded.
    ZELSAXHandlers handlers;
    handlers.content = &reader;
    handlers.lexical = &reader;
    handlers.budget = &budget;
    if (zelXMLParseSAX(data, 0, context, true, handlers, outline.declaredEncoding) < 0)
        return ZELStoredModelError::parse;

    // The order decides which error is reported: a document with both a wrong version and no model
    // element is reported for its version. kind is meaningful only when all three steps give none.
    ZELStoredModelError error = zelOutlineVersion(outline, cnv, versionText);
    if (error == ZELStoredModelError::none) error = zelOutlineModel(outline);
    if (error == ZELStoredModelError::none) error = zelOutlineKind(outline, family, kind);
    return error;
}

ZELStoredModelError build(ZELStoredModelFamily family, const ZELStoredModelSource& source,
                          unsigned char*& model, size_t& length, std::string& versionText) {
    const uint32_t created = zelStoredModelTime();
    // Null bytes become an empty document of length 0, whatever length the source states, so the
    // code below never handles a null pointer.
    const char* bytes = source.bytes ? source.bytes : "";
    const size_t size = source.bytes ? source.length : 0;

    // The converter of the requested encoding: only its name is used for the
    // parse; the text is converted with it later.
    Converter requested;
    ZELString parseEncoding;
    if (source.encoding != ZELStoredModelEncoding::declared) {
        ZELString name = source.encoding == ZELStoredModelEncoding::named && source.encodingName
                             ? ZELString(source.encodingName)
                             : ZELString();
        // An empty name is what the platform default passes to createConverter, so a named
        // encoding without a name is refused here instead of silently becoming the default.
        if (source.encoding == ZELStoredModelEncoding::named && name.empty())
            return ZELStoredModelError::inputEncoding;
        requested.reset(ZELString::createConverter(name));
        if (!requested) return ZELStoredModelError::inputEncoding;
        // The parse gets the name of the converter actually opened, so parsing and text conversion
        // use the same code page.
        parseEncoding = ZELString::getConverterName(*requested);
    }

    ZELModelOutline found;
    int16_t kind = 0;
    ZELStoredModelSource parsed = source;
    parsed.bytes = bytes;
    parsed.length = size;
    ZELStoredModelError error = analyse(family, parsed, parseEncoding, found, kind, versionText);
    if (error != ZELStoredModelError::none) return error;

    std::u16string name = found.modelName ? std::move(*found.modelName) : std::u16string();
    // Moving the string out leaves the optional engaged, so this test still tells whether the
    // attribute was there. An empty modelName therefore wins over defaultName.
    if (!found.modelName && source.defaultName &&
        !ZELString::toUnits(ZELString::getDefaultConverter(), source.defaultName,
                            std::strlen(source.defaultName), name))
        return ZELStoredModelError::memory;
    // Checked before the text is converted, so an overlong name costs no further large allocation.
    if (name.size() > ZEL_STORED_MAX_NAME_UNITS) {
        versionText = std::to_string(name.size());
        return ZELStoredModelError::nameTooLong;
    }

    Converter textConverter;
    if (requested) {
        textConverter = std::move(requested);
    } else {
        // A declared encoding wins over a byte-order mark; the first bytes are examined only when
        // the parse found no declaration.
        ZELString declared = found.declaredEncoding.empty()
                                 ? ZELString(undeclaredEncoding(bytes, size))
                                 : found.declaredEncoding;
        textConverter.reset(ZELString::createConverter(declared));
        if (!textConverter) return ZELStoredModelError::textEncoding;
    }
    std::u16string text;
    if (!ZELString::toUnits(*textConverter, bytes, size, text)) return ZELStoredModelError::memory;

    // The name length has been checked already, so null here means a text too long for the 32-bit
    // length or exhausted memory; both are reported as memory.
    model = zelNewStoredModel(kind, created, name.data(), name.size(),
                              text.data(), text.size(), length);
    return model ? ZELStoredModelError::none : ZELStoredModelError::memory;
}

}  // namespace

// ------------------------------------------------------------------ reading

short zelReadStoredModel(const unsigned char* bytes, size_t length, ZELStoredModelView& view) {
    // Covers the reads of all fixed header fields below, the last of which ends at byte 34.
    if (!bytes || length < ZEL_STORED_HEADER_BASE) return -2;
    if (std::memcmp(bytes, kHeaderMagic, 4) != 0) return -2;
    const int16_t h = static_cast<int16_t>(get16(bytes + kHeaderLengthAt));
    const size_t n = get16(bytes + kNameUnitsAt);
    // A stored value of 0x8000 or more turns negative in h and fails here, before the conversion
    // to size_t could make it huge.
    if (h < static_cast<int16_t>(ZEL_STORED_HEADER_BASE)) return -2;
    const size_t header = static_cast<size_t>(h);
    // A header longer than its name needs is accepted; the block is found through h, not through
    // n.
    if (ZEL_STORED_HEADER_BASE + 2 * n > header) return -2;
    if (header + ZEL_STORED_BLOCK_LENGTH > length) return -2;
    const unsigned char* block = bytes + header;
    if (std::memcmp(block, kBlockMagic, 4) != 0) return -2;
    const uint32_t t = get32(block + kTextBytesAt);
    if (t % 2 != 0) return -2;
    // With an empty name h is 36 and the text starts at 58, so the smallest stored model has 60
    // bytes: no text, just the closing zero unit.
    const size_t textAt = header + ZEL_STORED_BLOCK_LENGTH;
    // Subtractions only: textAt <= length holds, so nothing overflows.
    if (length - textAt < 2 || static_cast<size_t>(t) > length - textAt - 2) return -2;
    if (bytes[textAt + t] != 0 || bytes[textAt + t + 1] != 0) return -2;
    if (get16(block + kCompressedAt) != 0) return -2;

    // The view is filled only after the last check, which keeps it untouched on failure. The kind
    // is passed on without a range check.
    view.kind = static_cast<int16_t>(get16(bytes + kKindAt));
    view.headerLength = h;
    // These are big-endian bytes at an address that may be odd, so readers must assemble the units
    // byte by byte.
    view.name = bytes + kNameAt;
    view.nameUnits = n;
    view.text = bytes + textAt;
    view.textBytes = t;
    return 0;
}

// ------------------------------------------------------------------ writing

uint32_t zelStoredModelTime() {
    return static_cast<uint32_t>(static_cast<unsigned long long>(std::time(nullptr)));
}

unsigned char* zelNewStoredModel(int16_t kind, uint32_t creationTime, const char16_t* name,
                                 size_t nameUnits, const char16_t* text, size_t textUnits,
                                 size_t& length) {
    length = 0;
    if (nameUnits > ZEL_STORED_MAX_NAME_UNITS) return nullptr;
    // The limit is 2147483646 units, giving T = 4294967292, which still leaves room for the zero
    // unit within 32 bits.
    if (textUnits > (UINT32_MAX - 2) / 2) return nullptr;
    const size_t h = ZEL_STORED_HEADER_BASE + 2 * nameUnits;
    const size_t t = 2 * textUnits;
    // Matters where size_t has 32 bits: the sum below could wrap and give too small an array.
    if (t > SIZE_MAX - h - ZEL_STORED_BLOCK_LENGTH - 2) return nullptr;
    // Five name units and 100 text units give h = 46 and t = 200, so 46 + 22 + 200 + 2 = 270
    // bytes.
    const size_t total = h + ZEL_STORED_BLOCK_LENGTH + t + 2;
    unsigned char* out = new (std::nothrow) unsigned char[total];
    if (!out) return nullptr;
    // Supplies the reserved fields, the compressed flag and the zero units after name and text;
    // none of them is written below.
    std::memset(out, 0, total);

    std::memcpy(out, kHeaderMagic, 4);
    put16(out + kKindAt, static_cast<uint16_t>(kind));
    put16(out + kVersionAt, 1);
    put16(out + kHeaderLengthAt, static_cast<uint16_t>(h));
    put32(out + kTimeAt, creationTime);
    put16(out + kNameUnitsAt, static_cast<uint16_t>(nameUnits));
    if (nameUnits) putUnits(out + kNameAt, name, nameUnits);

    unsigned char* block = out + h;
    std::memcpy(block, kBlockMagic, 4);
    put32(block + kBlockSizeAt, 16);
    // Both lengths are equal because the text is stored uncompressed.
    put32(block + kTextBytesAt, static_cast<uint32_t>(t));
    put32(block + kStoredBytesAt, static_cast<uint32_t>(t));
    if (textUnits) putUnits(block + ZEL_STORED_BLOCK_LENGTH, text, textUnits);
    length = total;
    return out;
}

ZELStoredModelError zelFindModelElement(const ZELDOMDocument& document, DOM_Element& model) {
    ZELModelOutline outline;
    DOM_Element dictionary = firstElement(document, "DataDictionary");
    outline.hasDictionary = !dictionary.isNull();
    // Without a dictionary this is a null node, and the loop condition stops before using it.
    DOM_Node at = dictionary;
    DOM_Node next;
    while (outline.hasDictionary && document.getNextElementSibling(at, next) == 0) {
        DOM_Element element(next);
        DOMString tag = element.getTagName();
        if (!zelOutlineSkipsBeforeModel(tag.rawBuffer(), tag.length())) {
            // The caller's model is assigned only here, so it stays as it was when no element
            // qualifies.
            model = element;
            outline.hasModel = true;
            break;
        }
        at = next;
    }
    // Turns the two flags into the result by the same rule the builder applies to its streamed
    // outline.
    return zelOutlineModel(outline);
}

ZELStoredModelError zelStoredModelKind(const ZELDOMDocument& document, const DOM_Element& model,
                                       ZELStoredModelFamily family, int16_t& kind) {
    // The PMML version is not checked on this path. The outline is gathered anew on each call,
    // walking the model's and the dictionary's fields.
    return zelOutlineKind(outlineOf(document, model), family, kind);
}

int zelHasCategoricalPredictor(const ZELDOMDocument& document, const DOM_Element& model) {
    return zelOutlineCategorical(outlineOf(document, model));
}

ZELStoredModelError zelBuildStoredModel(ZELStoredModelFamily family,
                                        const ZELStoredModelSource& source,
                                        unsigned char*& model, size_t& length,
                                        std::string& versionText) {
    // Cleared before build() runs, so the handler below can delete the array whether or not one
    // was assigned; delete[] of null does nothing.
    model = nullptr;
    length = 0;
    try {
        return build(family, source, model, length, versionText);
    } catch (const std::bad_alloc&) {   // ZELMemoryException included
        delete[] model;
        model = nullptr;
        length = 0;
        return ZELStoredModelError::memory;
    }
}
