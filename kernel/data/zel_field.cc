// kernel/data/zel_field.cc
// What numeric and categorical fields share: construction, the index map of
// stable indexes, dictionary replacement and fixed-width output.
#include "kernel/data/zel_field.h"

#include <algorithm>
#include <cstring>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_string.h"

// Keeps a field's dictionary, its counts and the map from stable indexes in step when the
// dictionary changes. updateHashTable and replaceValueRange build a new table, replaceDictionary
// installs it once the concrete field has let go of the old one, and synchronizeIndexMap then
// recomputes the map and drops the descriptions. That order matters, because the map is looked up
// in the new table. The output helpers at the end work out the padded width and fill the caller's
// buffer.
long ZELField::cvMaxNbOfNumericValues = 50;

ZELGeneralField::ZELGeneralField(const char* fieldName, ZEL_FieldType fieldType)
    : name(zelNewStr(fieldName)),
      cardinality(ZEL_SINGLE),
      type(fieldType),
      computed(0),
      allValuesValid(1) {}

ZELGeneralField::~ZELGeneralField() { delete[] name; }

ZELField::ZELField(const char* fieldName, ZEL_FieldType fieldType, ZELFieldDescr* descr)
    : ZELField(fieldName, fieldType, descr, nullptr) {}

// The field name is copied, but descr and mappingName are taken over as they are: they must come
// from new and new[], as the destructor deletes them.
ZELField::ZELField(const char* fieldName, ZEL_FieldType fieldType, ZELFieldDescr* descr,
                   char* mappingName)
    : ZELGeneralField(fieldName, fieldType),
      descriptor(descr),
      validity(1),
      valueTable(nullptr),
      stableTable(nullptr),
      indexMap(nullptr),
      indexMapSize(0),
      nameMappingName(mappingName),
      nameMappingUsable(1),
      descriptions(nullptr),
      rangeClosed(0),
      discrStatistics(nullptr),
      putValueWarned(0) {}

ZELField::~ZELField() {
    delete descriptor;
    delete valueTable;
    delete stableTable;
    delete[] indexMap;
    delete[] nameMappingName;
    dropDescriptions();
    delete discrStatistics;
}

int ZELField::getFieldValue(char*& text) const {
    const char* current = nullptr;
    int valid = getStringValue(current);
    // The caller's previous pointer is overwritten, not freed. The text is handed over even when
    // the value is not valid.
    text = zelNewStr(current);
    return valid;
}

void ZELField::extendIndexMap(long n) {
    long newSize = indexMapSize == 0 ? 100 : 2 * indexMapSize;
    // n is the highest index that must fit. From size 100, doubling gives 200, so n = 250 raises
    // it to 251; an empty map starts with at least 100 entries.
    if (newSize < n + 1) newSize = n + 1;
    long* map = new long[newSize];
    if (indexMapSize > 0) std::copy(indexMap, indexMap + indexMapSize, map);
    std::fill(map + indexMapSize, map + newSize, -3L);
    delete[] indexMap;
    indexMap = map;
    indexMapSize = newSize;
}

void ZELField::synchronizeIndexMap() {
    if (stableTable != nullptr) {
        long stable = stableTable->size();
        if (stable > indexMapSize) extendIndexMap(stable - 1);
        for (long i = 0; i < stable; i++) {
            // A stable value absent from the dictionary maps to -1, as does each one when there is
            // no dictionary. Entries beyond the stable table keep their -3.
            indexMap[i] = valueTable != nullptr ? valueTable->lookup(stableTable->original(i)) : -1;
        }
    }
    // Descriptions are stored by value index, which may now stand for another value.
    dropDescriptions();
}

void ZELField::replaceDictionary(ZELHashTable* table) {
    if (auto* categorical = dynamic_cast<ZELCategoricalField*>(this)) {
        categorical->keepTextOfCurrentValue();
    }
    // An index remembered from the old table could denote a different value in the new one.
    if (auto* numeric = dynamic_cast<ZELNumericField*>(this)) numeric->forgetIndexCache();
    // The old table is freed before the new one is stored, so table must not be the current
    // dictionary.
    delete valueTable;
    valueTable = table;
}

void ZELField::updateHashTable(const ZELHashTable& table) {
    // Returning early also keeps the descriptions, which synchronizing would drop.
    if (&table == valueTable) return;
    replaceDictionary(new ZELHashTable(table));
    synchronizeIndexMap();
}

template <class K>
void ZELField::replaceValueRange(const ZELArray<K>* values) {
    long n = values != nullptr ? values->size() : 0;
    // A null or empty list closes the range to no values; the extra 1 keeps the requested size
    // above 0.
    ZELHashTable* table = new ZELHashTable(n + 1, 0.6);
    if (discrStatistics == nullptr) {
        for (long i = 0; i < n; i++) table->convert(values->get(i));
    } else {
        // The counts of the kept values move to their new indexes; values new
        // to the range start at 0, values dropped from it lose their counts.
        const ZELArray<long>* old = discrStatistics->frequencies;
        ZELArray<long>* counts = new ZELArray<long>(0, n);
        for (long i = 0; i < n; i++) {
            K v = values->get(i);
            long index = table->convert(v);
            // The old dictionary must still be in place for this lookup, so it is replaced only
            // after the loop. If a, b, c had counts 5, 2, 7, the new range c, a, d gets 7, 5, 0. A
            // repeated value gets its existing index and the same count, so nothing is added
            // twice.
            long oldIndex = valueTable != nullptr ? valueTable->lookup(v) : -1;
            long count = oldIndex >= 0 && old != nullptr ? old->get(oldIndex) : 0;
            counts->replaceAtPosition(index, count);
        }
        discrStatistics->updateFrequencies(counts);
    }
    replaceDictionary(table);
    rangeClosed = 1;
    synchronizeIndexMap();
}

// The template's body is in this source file, so these instantiations provide the two key types to
// code compiled elsewhere.
template void ZELField::replaceValueRange<double>(const ZELArray<double>*);
template void ZELField::replaceValueRange<char*>(const ZELArray<char*>*);

ZELArray<char*>* ZELField::copyDictionaryTexts() const {
    if (valueTable == nullptr) return nullptr;
    long n = valueTable->size();
    ZELArray<char*>* texts = new ZELArray<char*>(nullptr, n);
    for (long i = 0; i < n; i++) texts->addAsLast(zelNewStr(valueTable->original(i)));
    return texts;
}

long ZELField::writePadded(char* buffer, unsigned bufferSize, const char* text,
                           int& fits) const {
    fits = 0;
    long w = paddedWidth(buffer, bufferSize);
    if (w < 0) return -1;
    long length = 0;
    if (text != nullptr) {
        length = static_cast<long>(std::strlen(text));
        fits = length <= w;
    }
    // With width 5 and a large enough buffer, "abc" becomes "abc" and two blanks with fits 1,
    // while "abcdef" leaves five blanks with fits 0. Both return 5, so a caller must look at fits
    // to tell them apart.
    if (fits) {
        std::memcpy(buffer, text, length);
    } else {
        length = 0;
    }
    std::memset(buffer + length, ' ', w - length);
    buffer[w] = '\0';
    return w;
}

long ZELField::paddedWidth(const char* buffer, unsigned bufferSize) const {
    if (buffer == nullptr || bufferSize == 0) return -1;
    // A missing descriptor or negative width gives 0. Keeping one character back leaves room for
    // the terminator that writePadded puts at this position.
    return std::min(std::max(getFieldWidth(), 0L), static_cast<long>(bufferSize) - 1);
}
