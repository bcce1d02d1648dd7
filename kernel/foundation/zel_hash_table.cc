/*
 * Implements a growing dictionary that numbers text keys densely, using three parallel-sized
 * arrays. Two are indexed by slot and give the key and its number; the third is indexed by number
 * and points back at the same key text, so original needs no probing. Both convert and lookup find
 * their slot through probe, which starts at hash and walks on circularly. Key text belongs to the
 * slot array alone, and growth moves the pointers instead of copying the text.
 */
#include "kernel/foundation/zel_hash_table.h"

#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_diagnostics.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Text of a numeric key, made in storage of the call.
struct NumberKey {
    // A double with 15 decimals needs at most 309 + 1 + 15 digits and a sign.
    char text[400];

    // to_chars writes no terminator, so the last byte of the buffer is held back for it.
    explicit NumberKey(long v) { terminate(std::to_chars(text, text + sizeof text - 1, v).ptr); }
    explicit NumberKey(double v) {
        terminate(std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, 15).ptr);
    }
    void terminate(char* end) { *end = '\0'; }
};

char* copyKey(const char* key) {
    std::size_t n = std::strlen(key) + 1;
    char* copy = new char[n];
    std::memcpy(copy, key, n);
    return copy;
}

}  // namespace

ZELHashTable::ZELHashTable(long size, double lf)
    : count(0),
      keys(nullptr),
      indexes(nullptr),
      keyOfIndex(nullptr),
      tableSize(size < 2 ? 2 : size),
      loadFactor(lf) {
    // The trailing parentheses zero the arrays; probe depends on it, since a null key marks an
    // empty slot.
    keys = new char*[tableSize]();
    indexes = new long[tableSize]();
    keyOfIndex = new char*[tableSize]();
}

ZELHashTable::ZELHashTable(const ZELHashTable& other)
    : count(other.count),
      keys(nullptr),
      indexes(nullptr),
      keyOfIndex(nullptr),
      tableSize(other.tableSize),
      loadFactor(other.loadFactor) {
    keys = new char*[tableSize]();
    indexes = new long[tableSize]();
    keyOfIndex = new char*[tableSize]();
    for (long s = 0; s < tableSize; ++s) {
        if (other.keys[s] == nullptr) continue;
        keys[s] = copyKey(other.keys[s]);
        indexes[s] = other.indexes[s];
        // Must point at this table's own copy, not at the other's, whose destructor frees its
        // keys.
        keyOfIndex[indexes[s]] = keys[s];
    }
}

ZELHashTable::~ZELHashTable() {
    // Frees each text once; keyOfIndex holds the same pointers, so only its array is deleted.
    for (long s = 0; s < tableSize; ++s) delete[] keys[s];
    delete[] keys;
    delete[] indexes;
    delete[] keyOfIndex;
}

// Weights run 2, 20, 200 and so on, wrapping modulo 2^32. For "ab" the sum is 97*2 + 98*20 = 2154,
// which gives slot 4 in a table of 10.
std::uint32_t ZELHashTable::hash(const char* key) const {
    if (key == nullptr) return 0;
    std::uint32_t sum = 0;
    std::uint32_t weight = 2;
    for (const char* p = key; *p != '\0'; ++p) {
        sum += static_cast<std::uint32_t>(static_cast<signed char>(*p)) * weight;
        weight *= 10;
    }
    return static_cast<std::uint32_t>(sum % static_cast<unsigned long>(tableSize));
}

long ZELHashTable::probe(const char* key, bool& found) const {
    long s = hash(key);
    for (long step = 0; step < tableSize; ++step) {
        if (keys[s] == nullptr) {
            found = false;
            return s;
        }
        if (std::strcmp(keys[s], key) == 0) {
            found = true;
            return s;
        }
        if (++s == tableSize) s = 0;
    }
    found = false;
    return -1;
}

long ZELHashTable::convert(const char* key) {
    if (key == nullptr) return -1;
    // With size 10 and load factor 0.6, six keys do not trigger growth but seven do, even if the
    // key turns out to be present.
    if (static_cast<double>(count) / static_cast<double>(tableSize) > loadFactor) expand_ht();
    bool found = false;
    long s = probe(key, found);
    if (found) return indexes[s];
    // The new key must not take the last empty slot.
    if (count + 1 >= tableSize) {
        expand_ht();
        // Growth changes the slot positions, so the earlier slot no longer applies.
        s = probe(key, found);
    }
    keys[s] = copyKey(key);
    indexes[s] = count;
    keyOfIndex[count] = keys[s];
    return count++;
}

long ZELHashTable::convert(long v) { return convert(NumberKey(v).text); }

// Values equal to 15 decimals share an index, while 7 ("7") and 7.0 ("7.000000000000000") are
// different keys.
long ZELHashTable::convert(double v) { return convert(NumberKey(v).text); }

long ZELHashTable::lookup(const char* key) const {
    if (key == nullptr) return -1;
    bool found = false;
    long s = probe(key, found);
    return found ? indexes[s] : -1;
}

long ZELHashTable::lookup(long v) const { return lookup(NumberKey(v).text); }

long ZELHashTable::lookup(double v) const { return lookup(NumberKey(v).text); }

char* ZELHashTable::original(long index) const {
    return (index >= 0 && index < count) ? keyOfIndex[index] : nullptr;
}

void ZELHashTable::originalValue(long index, double& out) const {
    const char* key = original(index);
    out = key == nullptr ? 0.0 : zelStrtodC(key, nullptr);
}

char** ZELHashTable::gen_map() const {
    char** map = new char*[count + 1];
    for (long i = 0; i < count; ++i) map[i] = copyKey(keyOfIndex[i]);
    map[count] = nullptr;
    return map;
}

void ZELHashTable::display() const {
    std::string text = std::to_string(count) + " items. \n";
    for (long s = 0; s < tableSize; ++s) {
        if (keys[s] != nullptr) text += "(" + std::string(keys[s]) + " -> " + std::to_string(indexes[s]) + ")\t";
    }
    text += '\n';
    zelDiagnostic(text);
}

void ZELHashTable::expand_ht() {
    long oldSize = tableSize;
    char** oldKeys = keys;
    long* oldIndexes = indexes;
    char** oldKeyOfIndex = keyOfIndex;

    // Set before the rehash because hash and probe work on the members, not on the old arrays.
    tableSize = oldSize * 2;
    keys = new char*[tableSize]();
    indexes = new long[tableSize]();
    keyOfIndex = new char*[tableSize]();
    std::copy(oldKeyOfIndex, oldKeyOfIndex + oldSize, keyOfIndex);
    for (long s = 0; s < oldSize; ++s) {
        if (oldKeys[s] == nullptr) continue;
        bool found = false;
        long t = probe(oldKeys[s], found);
        // The text keeps its address, so the pointers copied into keyOfIndex and those handed out
        // by original stay valid.
        keys[t] = oldKeys[s];
        indexes[t] = oldIndexes[s];
    }
    delete[] oldKeys;
    delete[] oldIndexes;
    delete[] oldKeyOfIndex;
}
