// stored/zel_model_outline.h
// What the stored-model builder needs to know of a PMML document, and the
// rules that decide from it: the PMML version, the model element (the first
// element after the first DataDictionary that is not an Extension), its kind
// for a family and whether its predicted field is categorical.
//
// An outline is filled either while a document streams past
// (stored/zel_model_outline_reader.h, for the import) or from a parsed DOM
// (stored/zel_stored_model.h, for readers that hold one); the decisions below
// are the same for both.
//
// Texts are UTF-16 as the XML parser gives them. Numbers are read from them
// as the XML reader reads every number text (zelDOMReadReal /
// zelDOMReadInteger with the converter passed in).
#ifndef ZEL_MODEL_OUTLINE_H
#define ZEL_MODEL_OUTLINE_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/ucnv.h>

#include "kernel/foundation/zel_string.h"

enum class ZELStoredModelFamily;
enum class ZELStoredModelError;

struct ZELModelOutline {
    using Text = std::optional<std::u16string>;   // an attribute; empty when absent

    struct DataField {                 // what the decisions read of a DataField
        bool categorical = false;      // optype "categorical"
        bool numeric = false;          // x-isNumeric an integer other than 0
    };

    bool hasPMML = false;              // the document's first PMML element...
    Text version;                      // ...and its version
    bool hasDictionary = false;        // the first DataDictionary...
    // ...and its DataField descendants with a name, the first of each name
    std::map<std::u16string, DataField, std::less<>> dataFields;
    bool hasModel = false;             // the model element...
    std::u16string modelTag;
    Text modelName;
    Text modelType;
    Text modelClass;
    // ...and the name of its first MiningField descendant with usageType
    // "predicted" and a name
    Text predicted;
    ZELString declaredEncoding;        // the XML declaration's encoding ("" without one)
};

// Adds a DataField of the DataDictionary named name unless one of that name
// came before it; optype and isNumeric (x-isNumeric) are absent when null.
void zelOutlineAddDataField(ZELModelOutline& outline, std::u16string_view name,
                            const std::optional<std::u16string_view>& optype,
                            const std::optional<std::u16string_view>& isNumeric, UConverter& cnv);

// Elements that may stand between DataDictionary and the model element.
bool zelOutlineSkipsBeforeModel(const char16_t* tag, size_t length);

// none, malformed (no PMML, no numeric version) or version (versionText: the
// version with 15 significant digits, C locale).
ZELStoredModelError zelOutlineVersion(const ZELModelOutline& outline, UConverter& cnv,
                                      std::string& versionText);

// none, malformed (no DataDictionary) or family (no model element).
ZELStoredModelError zelOutlineModel(const ZELModelOutline& outline);

// The kind (ZEL_ResultType value) of the model element for the family: none,
// malformed (modelType / modelClass) or family.
ZELStoredModelError zelOutlineKind(const ZELModelOutline& outline, ZELStoredModelFamily family,
                                   int16_t& kind);

// 1 when the predicted field is a DataField (the first of that name) with
// optype "categorical" and x-isNumeric 0 (or absent, or no integer); else 0.
int zelOutlineCategorical(const ZELModelOutline& outline);

#endif
