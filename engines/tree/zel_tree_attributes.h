// engines/tree/zel_tree_attributes.h
// Attributes of the tree code (a continuous one with running statistics, a
// categorical one with its value dictionary), the name list with its
// one-entry cache for generic predicate mode, and the small document and
// string helpers of the model readers.
//
// Missing-value markers (set only by training) count when they occur anywhere
// in a text: the marker "NA" makes "BANANA" missing.
//
// Not thread-safe: an attribute belongs to one classifier.
#ifndef ZEL_TREE_ATTRIBUTES_H
#define ZEL_TREE_ATTRIBUTES_H

#include <cfloat>
#include <memory>
#include <ostream>
#include <vector>

#include "engines/tree/zel_tree_arrays.h"
#include "engines/tree/zel_tree_dictionary.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_string.h"

enum FeatureType {
    FEATURE_CONTINUOUS = 0,
    FEATURE_CATEGORICAL = 1,
    FEATURE_CLASSIFICATION = 2,
    FEATURE_REGRESSION = 3,
};

// "Continuous", "Categorical", "Classification", "Regression", else
// "Unknown feature type".
ZELString featureTypeName(int featureType);

class TreeAttribute {
public:
    TreeAttribute(const ZELString& name, int featureType);
    virtual ~TreeAttribute() = default;
    TreeAttribute(const TreeAttribute&) = delete;
    TreeAttribute& operator=(const TreeAttribute&) = delete;

    ZELString getName() const { return name; }
    // Continuous: invalid when the C-locale conversion overflows or
    // underflows ("abc" is valid here). Otherwise: invalid when empty after
    // trailing blanks, or when a marker occurs in the text.
    bool isValidValue(ZELString text) const;
    // The same test on a NUL-terminated text of that length, without a copy
    // for texts that end in an ASCII character and attributes without markers.
    bool isValidText(const char* text, size_t length) const;
    // Stores the text's words (double-quoted runs are one word) as markers,
    // until an empty word or 256 markers.
    void setMissingMarkers(const ZELString& text);
    void updateStatistics(float value);
    // Name, "\n", the feature type and one blank.
    virtual void print(std::ostream& out) const;

    int index = -1;
    int column = -1;
    float weight = 1.0f;
    int featureType;
    ZELString name;
    int markerCount = 0;
    std::vector<ZELString> markers;
    double maximum = -DBL_MAX;
    double minimum = DBL_MAX;
    double sum = 0.0;
    int count = 0;

protected:
    // Set by a categorical attribute: its dictionary, found without a cast.
    ValueDictionary* categoryValues = nullptr;
    friend ValueDictionary* valueDictionaryOf(TreeAttribute* attribute);
    friend const ValueDictionary* valueDictionaryOf(const TreeAttribute* attribute);
};

class CategoricalTreeAttribute : public TreeAttribute {
public:
    CategoricalTreeAttribute(const ZELString& name, int featureType);
    int valueCount() const { return dictionary->entryCount(); }
    ValueDictionary& values() { return *dictionary; }
    const ValueDictionary& values() const { return *dictionary; }
    void print(std::ostream& out) const override;

private:
    std::unique_ptr<ValueDictionary> dictionary;
};

// Length of the text without its trailing blanks (U+0020 and what
// u_isWhitespace accepts). ASCII endings are trimmed in place; a text that
// ends in a non-ASCII character is measured through ZELString.
size_t trimmedLength(const char* text, size_t length);

// The dictionary of a categorical or classification attribute, else null.
ValueDictionary* valueDictionaryOf(TreeAttribute* attribute);
const ValueDictionary* valueDictionaryOf(const TreeAttribute* attribute);

// For every element with the tag, in document order, adds the attribute's
// value (when not empty) to the dictionary.
void addAttributeValues(ValueDictionary& dictionary, const ZELDOMDocument& document,
                        const char* tagName, const char* attributeName);

// Array of XML strings; the default string fills new slots.
class StringArray : public BoundedArray<DOMString> {
public:
    StringArray(const DOMString& defaultString, int capacity)
        : BoundedArray<DOMString>(capacity, defaultString) {}
};

class NameList {
public:
    NameList(const DOMString& defaultText, int capacity) : names(defaultText, capacity) {}
    void add(const DOMString& text);
    // The position of the text, or -1; the last hit is remembered.
    int indexOf(const DOMString& text);
    int size() const { return names.size(); }

private:
    DOMString lastText;
    int lastIndex = -1;
    StringArray names;
};

// The first position whose attribute's name equals the name (bytes): 0 and
// the position, or -2 and -1.
[[nodiscard]] short findAttributeByName(const BoundedArray<TreeAttribute*>& attributes, const ZELString& name,
                          int& position);

// Document helpers.
DOM_Element findChildElement(const DOM_Node& parent, const DOMString& tagName);
DOM_Element findChildLikeSelf(const DOM_Node& node);
DOM_Element findNextSibling(const DOM_Node& node);
// The elements below root with that tag, in document order (as
// getElementsByTagName lists them), found in one walk.
std::vector<DOM_Element> elementsNamed(const DOM_Node& root, const DOMString& tagName);
// The attribute's value of an element (empty when absent); a null string for
// any other node.
DOMString getAttributeText(const DOM_Node& node, const DOMString& attributeName);
DOMString getAttributeText(const DOM_Node& node, const XMLCh* attributeName);
ZELString domToString(const DOMString& text, const ZELDOMDocument& document);
DOMString stringToDom(const ZELString& text, const ZELDOMDocument& document);

#endif
