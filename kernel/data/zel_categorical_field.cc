// kernel/data/zel_categorical_field.cc
#include "kernel/data/zel_categorical_field.h"

#include <algorithm>
#include <cstring>

#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_term.h"

// Holds one categorical value that may be given as text, as a value index or as a stable index,
// and works out the other forms only when asked. The text setters drop the cached indexes;
// getStringValue and getIndexValue later fill value, cachedIndex and indexCached, which is why
// those are mutable. A stable index is a position in stableTable, and indexMap translates it into
// a position in valueTable, with -3 for a translation not made yet. A computed field gets its text
// from updateComputedValue, which evaluates the term behind its descriptor.
void ZELCategoricalField::initCategorical() {
    value = nullptr;
    indexCached = 0;
    stableIndexMode = 0;
    cachedIndex = 0;
    stableIndex = 0;
    buffer = nullptr;
    stringValues = nullptr;
    bufferCapacity = 0;
    // A field built with a term learns it here, once.
    computedTermOf = descriptor;
    computedTerm = dynamic_cast<ZELTerm<char*>*>(descriptor);
}

ZELCategoricalField::ZELCategoricalField() : ZELField(nullptr, ZEL_CATEGORICAL, nullptr) {
    initCategorical();
}

ZELCategoricalField::ZELCategoricalField(const char* constant)
    : ZELField(nullptr, ZEL_CATEGORICAL, nullptr) {
    initCategorical();
    long length = constant != nullptr ? static_cast<long>(std::strlen(constant)) : 0;
    descriptor = new ZELOutputFieldDescr(length);
    if (constant != nullptr) storeValue(constant, length);
}

ZELCategoricalField::ZELCategoricalField(const char* fieldName, long width,
                                         ZEL_FieldType fieldType)
    : ZELField(fieldName, ZEL_CATEGORICAL, nullptr) {
    initCategorical();
    setFieldType(fieldType);
    valueTable = new ZELHashTable(100, 0.6);
    descriptor = new ZELOutputFieldDescr(width);
    // Read back from the descriptor, which turns a width of 0 or less into 10, so the buffer
    // matches the width in force.
    bufferCapacity = descriptor->width;
    buffer = new char[bufferCapacity + 1];
    buffer[0] = '\0';
}

ZELCategoricalField::ZELCategoricalField(const char* fieldName, ZEL_FieldType fieldType,
                                         ZELFieldDescr* descr, char* mappingName)
    : ZELField(fieldName, ZEL_CATEGORICAL, descr, mappingName) {
    initCategorical();
    setFieldType(fieldType);
    valueTable = new ZELHashTable(100, 0.6);
}

ZELCategoricalField::~ZELCategoricalField() {
    delete[] buffer;
    delete stringValues;
}

void ZELCategoricalField::setFieldType(ZEL_FieldType newType) {
    type = newType == ZEL_BINARY ? ZEL_BINARY : ZEL_CATEGORICAL;
}

void ZELCategoricalField::storeValue(const char* text, long n) {
    // The buffer is sized for the wider of text and field width, so later texts up to that width
    // need no new allocation: with width 10, a first text of 3 characters allocates 11 bytes.
    long needed = std::max(n, getFieldWidth());
    if (buffer == nullptr || needed > bufferCapacity) {
        char* grown = new char[needed + 1];
        std::memcpy(grown, text, n);   // text may lie in the old buffer
        delete[] buffer;
        buffer = grown;
        bufferCapacity = needed;
    } else {
        // text may overlap the buffer, for instance when the current value is stored again, so
        // memcpy would not do.
        std::memmove(buffer, text, n);
    }
    buffer[n] = '\0';
    value = buffer;
}

int ZELCategoricalField::updateComputedValue(ZEL_ComputationState state) {
    indexCached = 0;
    stableIndexMode = 0;
    // The cast is repeated only when the descriptor was exchanged since the last call; otherwise
    // the term found earlier is reused.
    if (descriptor != computedTermOf) {
        computedTermOf = descriptor;
        computedTerm = dynamic_cast<ZELTerm<char*>*>(descriptor);
    }
    if (computedTerm == nullptr) return validity;
    char* text = const_cast<char*>(value);
    validity = computedTerm->eval(text, state);
    value = text;
    return validity;
}

long ZELCategoricalField::putValue(char* out, unsigned bufferSize, int) const {
    int fits = 0;
    return writePadded(out, bufferSize, isValidValue() ? getStringValue() : nullptr, fits);
}

void ZELCategoricalField::setValue(const char* text) {
    if (text == nullptr) {
        value = nullptr;
    } else {
        long n = static_cast<long>(std::strlen(text));
        // With width 4, "yellow" is kept as "yell"; a negative width counts as 0 and leaves an
        // empty text.
        if (descriptor != nullptr) n = std::min(n, std::max(descriptor->width, 0L));
        storeValue(text, n);
    }
    newValueSet();
}

void ZELCategoricalField::newValueSet() {
    indexCached = 0;
    stableIndexMode = 0;
    // With allValuesValid set, validity stays as it was, even for a null or blank text.
    if (!allValuesValid) validity = !zelIsNullOrOnlyBlanks(value);
}

void ZELCategoricalField::storeValueN(const char* text, long n, int stripTrailingBlanks) {
    if (n < 0) n = 0;
    // The width grows but does not shrink here: width 5 with n = 8 becomes 8, while n = 3 leaves
    // it at 5.
    if (descriptor != nullptr && n > descriptor->width) descriptor->width = n;
    storeValue(text, n);
    if (stripTrailingBlanks) zelRemoveTrailingBlanksLen(buffer, n);
    indexCached = 0;
    stableIndexMode = 0;
}

void ZELCategoricalField::setValueN(const char* text, long n, int stripTrailingBlanks) {
    if (text == nullptr) {
        setValue(nullptr);
        return;
    }
    storeValueN(text, n, stripTrailingBlanks);
    newValueSet();
}

void ZELCategoricalField::setValueN(const char* text, long n, int stripTrailingBlanks,
                                    int valid) {
    if (text == nullptr) {
        setValue(nullptr);
    } else {
        storeValueN(text, n, stripTrailingBlanks);
    }
    validity = valid;
}

const char* ZELCategoricalField::getStringValue() const {
    if (value != nullptr) return value;
    // The cached index goes first, then the stable one; a text found is kept in value, so the
    // dictionary is not asked again for the same value.
    if (indexCached) {
        value = valueTable != nullptr ? valueTable->original(cachedIndex) : nullptr;
    } else if (stableIndexMode) {
        value = stableTable != nullptr ? stableTable->original(stableIndex) : nullptr;
    }
    return value;
}

int ZELCategoricalField::getStringValue(const char*& text) const {
    text = getStringValue();
    return isValidValue();
}

double ZELCategoricalField::getRealValue() const {
    const char* text = getStringValue();
    if (text == nullptr) return 0;
    int ok = 0;
    return zelStringToRealC(text, ok);
}

int ZELCategoricalField::getRealValue(double& v) const {
    v = getRealValue();
    return isValidValue();
}

long ZELCategoricalField::getRangeIndexValue(const char* text) const {
    if (text == nullptr || valueTable == nullptr) return -2;
    // A closed range is only searched, while an open one goes through convert, which can take in a
    // text it has not seen.
    return rangeClosed ? valueTable->lookup(text) : valueTable->convert(text);
}

long ZELCategoricalField::getIndexValue() const {
    if (indexCached) return cachedIndex;
    long index;
    if (stableIndexMode) {
        if (stableIndex < 0 || stableIndex >= indexMapSize) {
            index = -2;
        } else {
            index = indexMap[stableIndex];
            // -3 marks a stable index not translated yet. If its text is at position 2 of the
            // value dictionary, 2 is stored in the map and later calls skip the search.
            if (index == -3) {
                index = getRangeIndexValue(stableTable->original(stableIndex));
                indexMap[stableIndex] = index;
            }
        }
    } else if (isValidValue()) {
        index = getRangeIndexValue(getStringValue());
    } else {
        // Returned without being cached, so the index is worked out afresh if validity changes
        // later.
        return -2;
    }
    cachedIndex = index;
    indexCached = 1;
    return index;
}

int ZELCategoricalField::getIndexValue(long& index) const {
    index = getIndexValue();
    return index >= 0 && isValidValue();
}

long ZELCategoricalField::getIndexValue(ZELField* other) {
    if (other == nullptr || !other->isValidValue() || valueTable == nullptr) return -2;
    return valueTable->lookup(other->getStringValue());
}

long ZELCategoricalField::getStableIndex() {
    if (stableTable == nullptr) stableTable = new ZELHashTable(100, 0.6);
    if (validity == 0) return -2;
    const char* text = getStringValue();
    if (text == nullptr) return -2;
    stableIndex = stableTable->convert(text);
    stableIndexMode = 1;
    // The map must reach the new stable index, because setValueByStableIndex and getIndexValue
    // treat anything at or beyond indexMapSize as unknown.
    if (stableIndex >= indexMapSize) extendIndexMap(stableIndex);
    return stableIndex;
}

void ZELCategoricalField::setValueByStableIndex(long s) {
    if (stableTable == nullptr || s < 0 || s >= indexMapSize) {
        validity = 0;
        cachedIndex = -2;
        indexCached = 1;
        value = nullptr;
        return;
    }
    validity = 1;
    stableIndex = s;
    stableIndexMode = 1;
    value = nullptr;
    long m = indexMap[s];
    // The index stays uncached here, so getIndexValue resolves it through the map and
    // getStringValue reads the text from stableTable.
    if (m == -3) {
        indexCached = 0;
        return;
    }
    // For -1 the text has to be set right here: with indexCached on, getStringValue would ask
    // valueTable for position -1.
    cachedIndex = m;
    indexCached = 1;
    // A value outside the range keeps its text.
    if (m == -1) value = stableTable->original(s);
}

ZELArray<char*>* ZELCategoricalField::getAllStringValues() const { return copyDictionaryTexts(); }

ZELArray<double>* ZELCategoricalField::getAllRealValues() const {
    if (valueTable == nullptr) return nullptr;
    long n = valueTable->size();
    ZELArray<double>* values = new ZELArray<double>(0.0, n);
    for (long i = 0; i < n; i++) values->addAsLast(static_cast<double>(i));
    return values;
}

void ZELCategoricalField::setValueRange(const ZELArray<char*>* values) {
    replaceValueRange(values);
}

void ZELCategoricalField::keepTextOfCurrentValue() {
    const char* text = getStringValue();
    if (text != nullptr) {
        // storeValue points value at the buffer, so the text outlives the old dictionary; a text
        // already there needs no copying.
        if (text != buffer) storeValue(text, static_cast<long>(std::strlen(text)));
        indexCached = 0;
    }
}

const char* ZELCategoricalField::getDescriptionOfValue(const char* text) {
    if (text == nullptr) return nullptr;
    long index = valueTable != nullptr ? valueTable->lookup(text) : -1;
    if (index < 0) return text;
    const char* description = getDescriptionOfIndex(index);
    return description != nullptr ? description : text;
}

const ZELArray<char*>* ZELCategoricalField::getStringValues() {
    if (stringValues == nullptr) {
        stringValues = new ZELArray<char*>(nullptr, 2);
    } else {
        while (stringValues->size() > 0) stringValues->removeAtPosition(stringValues->size() - 1);
    }
    const char* text = getStringValue();
    // Only the pointer goes into the list, so the entry is good until the current value changes or
    // its storage is replaced.
    if (text != nullptr) stringValues->addAsLast(const_cast<char*>(text));
    return stringValues;
}
