// kernel/data/zel_numeric_field.cc
#include "kernel/data/zel_numeric_field.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "kernel/data/zel_data_support.h"
#include "kernel/params/zel_term.h"

namespace {

// "%g" in the C convention, whatever the process's numeric locale.
int formatG(double v, char* out, std::size_t size) {
    // One byte is held back for the terminator, which to_chars does not write. Six significant
    // digits turn 1234567 into "1.23457e+06".
    auto result = std::to_chars(out, out + size - 1, v, std::chars_format::general, 6);
    *result.ptr = '\0';
    return static_cast<int>(result.ptr - out);
}

}  // namespace

// Runs first in the constructor bodies here, because the destructor deletes these pointers and
// needs them null until something is allocated.
void ZELNumericField::initNumeric() {
    bucketWidth = 0;
    numberOfBuckets = 0;
    value = 0;
    cycleLength = 0;
    cycleBegin = 0;
    bucketLimits = nullptr;
    widthUnit = ZEL_ABSOLUTE;
    lowestLimit = 0;
    highestLimit = 0;
    precision = 12;
    contStatistics = nullptr;
    textBuffer[0] = '\0';
    indexCache = nullptr;
    indexCacheTable = nullptr;
    indexCacheTableSize = -1;
    indexCacheRangeClosed = 0;
    // A field built with a term learns it here, once.
    computedTermOf = descriptor;
    // The constructors that create their own output descriptor do so after this call.
    // updateComputedValue then sees that descriptor differs from computedTermOf and repeats the
    // search.
    computedTerm = dynamic_cast<ZELTerm<double>*>(descriptor);
}

ZELNumericField::ZELNumericField() : ZELField(nullptr, ZEL_NUMERIC, nullptr) { initNumeric(); }

ZELNumericField::ZELNumericField(double constant) : ZELField(nullptr, ZEL_NUMERIC, nullptr) {
    initNumeric();
    value = constant;
    char text[32];
    // The text is formatted just for its length: 0.25 gives "0.25" and so an output width of 4.
    descriptor = new ZELOutputFieldDescr(formatG(constant, text, sizeof text));
}

ZELNumericField::ZELNumericField(const char* fieldName, long width, ZEL_FieldType fieldType)
    : ZELField(fieldName, ZEL_NUMERIC, nullptr) {
    initNumeric();
    setFieldType(fieldType);
    valueTable = new ZELHashTable(100, 0.6);
    // The corrected width serves as precision and as output width, so this must come before both
    // uses.
    if (width <= 0) width = 12;
    precision = static_cast<double>(width);
    descriptor = new ZELOutputFieldDescr(width);
}

ZELNumericField::ZELNumericField(const char* fieldName, ZEL_FieldType fieldType,
                                 ZELFieldDescr* descr)
    : ZELField(fieldName, ZEL_NUMERIC, descr) {
    initNumeric();
    setFieldType(fieldType);
    valueTable = new ZELHashTable(100, 0.6);
}

ZELNumericField::~ZELNumericField() {
    // indexCacheTable is not deleted here, since it merely refers to the field's dictionary.
    delete[] indexCache;
    delete bucketLimits;
    delete contStatistics;
}

void ZELNumericField::setFieldType(ZEL_FieldType newType) {
    // A type that does not belong to a numeric field, such as the categorical one, becomes
    // ZEL_NUMERIC instead of being refused.
    type = newType == ZEL_CONTINUOUS || newType == ZEL_DISCRETE_NUMERIC ? newType : ZEL_NUMERIC;
}

int ZELNumericField::updateComputedValue(ZEL_ComputationState state) {
    // Comparing the pointers saves a dynamic_cast per record; the cast is repeated only after the
    // descriptor has been replaced.
    if (descriptor != computedTermOf) {
        computedTermOf = descriptor;
        computedTerm = dynamic_cast<ZELTerm<double>*>(descriptor);
    }
    // A field without a term is not computed, so its value and validity stay as they were set.
    if (computedTerm == nullptr) return validity;
    validity = computedTerm->eval(value, state);
    return validity;
}

long ZELNumericField::putValue(char* buffer, unsigned bufferSize, int cLocale) const {
    int fits = 0;
    // An invalid value is passed on as a null text and does not count as a number that failed to
    // fit, so 2215 is not reported for it.
    if (!isValidValue()) return writePadded(buffer, bufferSize, nullptr, fits);
    long w = paddedWidth(buffer, bufferSize);
    if (w < 0) return -1;
    // A negative precision counts as large; the formatter caps it.
    unsigned digits = static_cast<unsigned>(zelTruncToLong(precision));
    int ok = 0;
    ZELString text = cLocale
                         ? ZELString::fromRealC(getRealValue(), ok, digits, static_cast<unsigned>(w))
                         : ZELString::fromRealNLS(getRealValue(), ok, ZELString::getDefaultLocale(),
                                                  digits, static_cast<unsigned>(w));
    // A number that cannot be written, or does not fit, leaves blanks.
    writePadded(buffer, bufferSize, ok ? text.c_str() : nullptr, fits);
    if (fits) return w;
    // The flag limits the message to one per field; later failures still return -1.
    if (!putValueWarned) {
        putValueWarned = 1;
        zelDataReport(1, 2215, fieldName());
    }
    return -1;
}

long ZELNumericField::getIndexValue() const {
    // -2 means that there is no value or no dictionary to search, which callers can tell from the
    // -1 of a value unknown to a closed range.
    if (!isValidValue() || valueTable == nullptr) return -2;
    return indexOfValue(getRealValue());
}

namespace {

constexpr int kIndexCacheBits = 6;   // 64 entries
// Marks an empty entry. It must differ from the negative result of a failed lookup, because that
// result is cached as well.
constexpr long kNoIndex = LONG_MIN;

}  // namespace

void ZELNumericField::forgetIndexCache() const {
    // A null table cannot match the field's dictionary, so the next indexOfValue clears the
    // entries. This is needed when a new dictionary could have the address and size of the old
    // one, which the comparison there would not notice.
    indexCacheTable = nullptr;
    indexCacheTableSize = -1;
}

long ZELNumericField::indexOfValue(double v) const {
    // A cached index holds for one dictionary at one size and one range state. Once the range
    // closes or opens, an unknown value gets a different answer, so the entries are dropped then
    // too.
    if (indexCacheTable != valueTable || indexCacheTableSize != valueTable->size() ||
        indexCacheRangeClosed != rangeClosed || indexCache == nullptr) {
        if (indexCache == nullptr) indexCache = new IndexCacheEntry[1 << kIndexCacheBits];
        for (int i = 0; i < (1 << kIndexCacheBits); ++i) indexCache[i] = {0, kNoIndex};
        indexCacheTable = valueTable;
        indexCacheTableSize = valueTable->size();
        indexCacheRangeClosed = rangeClosed;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The shift by 58 keeps the top six bits of the product, a slot from 0 to 63. Two values that
    // share a slot simply overwrite each other.
    IndexCacheEntry& entry = indexCache[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kIndexCacheBits)];
    // The full bits are compared because different values can share the slot. Bit comparison also
    // treats 0.0 and -0.0 as separate entries.
    if (entry.index != kNoIndex && entry.bits == bits) return entry.index;
    // An open range adds an unknown value to the dictionary; a closed one just searches and may
    // yield a negative index.
    long index = rangeClosed ? valueTable->lookup(v) : valueTable->convert(v);
    // convert may just have added a key. Without taking over the new size, the next call would
    // discard the cache after each new value.
    indexCacheTableSize = valueTable->size();
    entry = {bits, index};
    return index;
}

int ZELNumericField::getIndexValue(long& index) const {
    index = getIndexValue();
    return isValidValue();
}

long ZELNumericField::getIndexValue(ZELField* other) {
    if (other == nullptr || !other->isValidValue() || valueTable == nullptr) return -2;
    // Uses lookup even when the range is open, so asking about another field's value does not
    // extend this dictionary.
    return valueTable->lookup(other->getRealValue());
}

const char* ZELNumericField::getStringValue() const {
    formatG(getRealValue(), textBuffer, sizeof textBuffer);
    return textBuffer;
}

int ZELNumericField::getStringValue(const char*& text) const {
    text = getStringValue();
    return isValidValue();
}

double ZELNumericField::getRealValue() const {
    if (!(cycleLength > 0)) return value;
    double r = std::fmod(value - cycleBegin, cycleLength);
    // fmod keeps the sign of its first argument. With begin 1 and length 7, value 0 gives -1, then
    // 6, and returns 7; value 9 gives 1 and returns 2.
    if (r < 0) r += cycleLength;
    return r + cycleBegin;
}

int ZELNumericField::getRealValue(double& v) const {
    v = getRealValue();
    return isValidValue();
}

int ZELNumericField::getRealValueOriginal(double& v) const {
    // Bypasses the cycle folding that getRealValue applies.
    v = value;
    return isValidValue();
}

ZELArray<char*>* ZELNumericField::getAllStringValues() const { return copyDictionaryTexts(); }

ZELArray<double>* ZELNumericField::getAllRealValues() const {
    if (valueTable == nullptr) return nullptr;
    long n = valueTable->size();
    ZELArray<double>* values = new ZELArray<double>(0.0, n);
    for (long i = 0; i < n; i++) {
        int ok = 0;
        // Values are read back from the dictionary's text in index order, so position i in the
        // result belongs to value index i.
        values->addAsLast(zelStringToRealC(valueTable->original(i), ok));
    }
    return values;
}

void ZELNumericField::setValueRange(const ZELArray<double>* values) { replaceValueRange(values); }

void ZELNumericField::setValueByIndex(long index) {
    if (valueTable != nullptr && index >= 0) {
        int ok = 0;
        value = zelStringToRealC(valueTable->original(index), ok);
        // The value counts as valid only if the dictionary text could be read as a number.
        validity = ok;
    } else {
        value = 0;
        validity = 0;
    }
}

char* ZELNumericField::getDescriptionOfValue(long v) {
    // The dictionary holds numbers in their convert(double) text.
    long index = valueTable != nullptr ? valueTable->lookup(static_cast<double>(v)) : -1;
    if (index >= 0) {
        const char* description = getDescriptionOfIndex(index);
        // Both returns make a new string, so the caller frees the result the same way whether or
        // not a description was found.
        if (description != nullptr) return zelNewStr(description);
    }
    return zelNewStr(ZELString::fromInt(v).c_str());
}
