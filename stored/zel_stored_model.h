// stored/zel_stored_model.h
// The stored model: the one binary form in which a model lives in a database
// column, written and read alike by the NBX and the Oracle builds. This module
// knows no database type: each build maps the errors below to its own
// messages and hands the bytes to its own large objects.
//
// Layout (every integer big-endian, offsets in bytes from the start):
//   header, h = 36 + 2n bytes (n: UTF-16 code units of the model name)
//     0  "ZEL" and a zero byte      4  0 (16 bits)       6  0 (16 bits)
//     8  model kind (16 bits, a ZEL_ResultType value)    10 1 (16 bits)
//     12 h (signed 16 bits)         14 six zero bytes
//     20 creation time (32 bits): the low 32 bits of the seconds since
//        1970-01-01 00:00:00 UTC, read unsigned, so good until 2106
//     24 0 (32 bits)   28 0 (32 bits)   32 n (16 bits)
//     34 the name, n UTF-16BE units    34 + 2n  a zero unit
//   model block, 22 bytes at h
//     0  "zel" and a zero byte   4  16 (32 bits)   8  T (32 bits)
//     12 T (32 bits)             16 compressed flag, always 0 (16 bits)
//     18 0 (16 bits)             20 0 (16 bits)
//   text at h + 22: the PMML document, T bytes of UTF-16BE, then a zero unit.
// The whole stored model is h + T + 24 bytes. The text is the imported
// document converted character by character; its XML declaration is kept as
// written, so readers parse it as UTF-16BE whatever it declares.
//
// Threads: every function works on the calling thread's converter and
// message object only.
#ifndef ZEL_STORED_MODEL_H
#define ZEL_STORED_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/foundation/zel_dom_document.h"

inline constexpr size_t ZEL_STORED_HEADER_BASE = 36;   // header without the name
inline constexpr size_t ZEL_STORED_BLOCK_LENGTH = 22;  // the model block
// The longest name whose header length still fits a signed 16-bit value.
inline constexpr size_t ZEL_STORED_MAX_NAME_UNITS = 16365;

// A checked stored model, pointing into the caller's bytes (which must stay
// alive and unchanged while the view is used).
struct ZELStoredModelView {
    int16_t kind = 0;               // ZEL_ResultType value from offset 8
    int16_t headerLength = 0;       // h: the block starts here, the text at h + 22
    const unsigned char* name = nullptr;   // nameUnits UTF-16BE units
    size_t nameUnits = 0;
    const unsigned char* text = nullptr;   // textBytes bytes of UTF-16BE, then a zero unit
    uint32_t textBytes = 0;

    // Header and block: the bytes that identify a model within a statement.
    size_t savedLength() const { return static_cast<size_t>(headerLength) + ZEL_STORED_BLOCK_LENGTH; }
};

// The checks of every reader: at least 36 bytes; the header magic; h (signed)
// at least 36 and 36 + 2n <= h; h + 22 <= length and the block magic at h;
// T even, h + 22 + T + 2 <= length and a zero unit after the text; the
// compressed flag 0. Returns 0 and fills view, or -2 (view untouched) when
// any check fails; the caller reports "not a stored model" in its own build's
// terms. Reads nothing outside bytes[0, length); null bytes give -2.
[[nodiscard]] short zelReadStoredModel(const unsigned char* bytes, size_t length,
                         ZELStoredModelView& view);

// ---- writing ------------------------------------------------------------

// Model families as the builder knows them; each build maps its own numbers.
enum class ZELStoredModelFamily { clustering, classification, prediction };

// Why a stored model could not be built.
enum class ZELStoredModelError {
    none,
    parse,           // the document cannot be parsed
    malformed,       // no PMML, no numeric version, no DataDictionary, or a
                     // missing or unknown modelType / modelClass
    nameTooLong,     // more than ZEL_STORED_MAX_NAME_UNITS units
    version,         // PMML version other than 1.1 (argument: the version)
    family,          // no model element after DataDictionary, or one that does
                     // not fit the family
    inputEncoding,   // no converter for the requested encoding
    textEncoding,    // no converter for the encoding of the text
    memory,          // memory exhausted
};

// How the document's encoding is found, for the parse and for the conversion
// of the text.
enum class ZELStoredModelEncoding {
    declared,          // the document's own declaration (UTF-8 without one,
                       // UTF-16 when the bytes start with a byte-order mark)
    platformDefault,   // the platform's default code page
    named,             // the code page named by encodingName
};

struct ZELStoredModelSource {
    const char* bytes = nullptr;   // the document in its own encoding
    size_t length = 0;             // its bytes, zero bytes included
    ZELStoredModelEncoding encoding = ZELStoredModelEncoding::declared;
    const char* encodingName = nullptr;   // for `named`
    // Name used when the model element has no modelName attribute, in the
    // thread's default code page; null or "" gives an empty name.
    const char* defaultName = nullptr;
};

// Parses the document in one streaming pass (hardened: no external DTD or
// entity is read, no validation; the whole document must be well-formed)
// that keeps only its outline (stored/zel_model_outline.h), requires PMML
// version 1.1, finds the model element (the first element after
// DataDictionary that is not an Extension), decides the kind for the family,
// and builds the stored model with the current time.
// On none: model is a new[] array of length bytes that the caller frees with
// delete[]. On any error: model null, length 0, nothing left allocated, and
// versionText holds the version for `version` (15 significant digits, C
// locale) and the name's length in UTF-16 units for `nameTooLong`. Parse
// errors are also reported by the kernel's XML reader through the thread's
// message object; nothing else is reported here. Never throws.
ZELStoredModelError zelBuildStoredModel(ZELStoredModelFamily family,
                                        const ZELStoredModelSource& source,
                                        unsigned char*& model, size_t& length,
                                        std::string& versionText);

// The builder's decisions for readers of a document that is parsed already
// (into a DOM); they apply the builder's own rules (stored/zel_model_outline.h).

// The model element: the first element after the document's first
// DataDictionary that is not an Extension. malformed without DataDictionary,
// family without such an element.
ZELStoredModelError zelFindModelElement(const ZELDOMDocument& document,
                                        DOM_Element& model);
// The kind (ZEL_ResultType value) of the model element for the family:
// none, malformed (modelType / modelClass) or family.
ZELStoredModelError zelStoredModelKind(const ZELDOMDocument& document,
                                       const DOM_Element& model,
                                       ZELStoredModelFamily family, int16_t& kind);
// 1 when the model's predicted field (its first MiningField with usageType
// "predicted" and a name) is a DataField of the document's DataDictionary with
// optype "categorical" and x-isNumeric 0 (or absent); else 0.
int zelHasCategoricalPredictor(const ZELDOMDocument& document,
                               const DOM_Element& model);

// The creation time as the header keeps it (see the top).
uint32_t zelStoredModelTime();

// Lays out a stored model in a new[] array (allocated without throwing) from
// its parts: name and text as UTF-16 units in host order. Null, with length 0,
// when the name is longer than ZEL_STORED_MAX_NAME_UNITS, the text does not
// fit the 32-bit length, or memory is exhausted.
unsigned char* zelNewStoredModel(int16_t kind, uint32_t creationTime,
                                 const char16_t* name, size_t nameUnits,
                                 const char16_t* text, size_t textUnits,
                                 size_t& length);

#endif
