// engines/tree/zel_tree_dictionary.h
// ValueDictionary: category text -> dense code (the n-th text added gets
// n - 1; a code never changes). Open addressing with linear probing; the
// start slot comes from a fixed 32-bit hash, so slot order (and with it the
// order of print) is the same on every platform. Before every lookup the
// table doubles when entry count / capacity is above the load factor.
//
// Memory: 8 bytes per slot (key and code slots of 4 bytes each) are counted.
// Not thread-safe. Lookups may grow the table; prepareForLookups() brings it
// to the state its next lookup would give, after which lookups of texts that
// are not added never write it.
#ifndef ZEL_TREE_DICTIONARY_H
#define ZEL_TREE_DICTIONARY_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "engines/tree/zel_tree_memory.h"

class ValueDictionary {
public:
    ValueDictionary(int capacity, float loadFactor);
    ValueDictionary(const ValueDictionary& other);
    ValueDictionary& operator=(const ValueDictionary&) = delete;
    ~ValueDictionary() = default;

    // The text's code. An absent text gives entryCount() + 1 when lookupOnly
    // (never a valid code), else it is added with code entryCount().
    int lookupOrAdd(std::string_view text, bool lookupOnly);
    // The code, or -1; never grows or inserts.
    int find(std::string_view text) const;
    // The code that lookupOrAdd(text, true) gives, without growing the table
    // first (the next lookupOrAdd does, before it inserts); the scoring
    // road's lookup. A full table goes through lookupOrAdd.
    int lookupOnly(std::string_view text);
    // The text of the first slot (slot order) with that code, or null.
    const char* nameOf(int code) const;
    // lookupOrAdd of the value formatted with "%f" in the C locale.
    int lookupNumber(float value);
    // Texts indexed by code.
    std::unique_ptr<std::string[]> namesByIndex() const;
    // Length of the longest text plus one; 0 when empty.
    int maxNameLength() const;
    // "<count> items. \n", "(text -> code)\t" per occupied slot, "\n".
    void print(std::ostream& out) const;
    // Grows now when the next lookup would grow the table.
    void prepareForLookups();

    int entryCount() const { return entries; }
    int capacity() const { return slots; }
    // The start slot of a text in a table of that capacity.
    static uint32_t hash(std::string_view text);

private:
    int entries = 0;
    std::unique_ptr<std::string[]> keys;
    std::unique_ptr<int[]> codes;  // -1: free slot
    int slots;
    float loadFactor;
    TreeMemoryCharge charge;

    void allocate(int capacity);
    int probe(std::string_view text) const;  // slot of the text or the free slot
};

#endif
