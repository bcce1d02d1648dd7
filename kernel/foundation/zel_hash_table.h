// kernel/foundation/zel_hash_table.h
// ZELHashTable: dictionary from text keys to dense indexes 0, 1, 2, ... given
// in the order in which the keys are first converted, and back from the
// indexes to the keys. Keys are compared byte by byte (case-sensitive) and
// never removed. Numbers are keys through their text: a long through its
// decimal text, a double through its text with 15 decimals in the C
// convention (1.5 -> "1.500000000000000").
//
// Open addressing with linear probing from a positional hash. Before every
// convert the table doubles when count / size is above the load factor; it
// also doubles before a new key would take its last empty slot, so a lookup
// of an absent key always ends. Sizes below 2 count as 2.
//
// lookup never allocates and never changes the table. The table owns its key
// copies; the texts that original() returns stay valid while the table lives.
// Not thread-safe: callers that share a table lock around it.
#ifndef ZEL_HASH_TABLE_H
#define ZEL_HASH_TABLE_H

#include <cstdint>
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELHashTable {
public:
    // loadFactor must be above 0.
    explicit ZELHashTable(long size = 10, double loadFactor = 0.6);
    // Deep copy: same size, load factor, slots and indexes.
    ZELHashTable(const ZELHashTable& other);
    ZELHashTable& operator=(const ZELHashTable&) = delete;
    ~ZELHashTable();

    // Index of the key, giving it the next index when it is new. A null key is
    // never stored: -1.
    long convert(const char* key);
    long convert(long v);
    long convert(int v) { return convert(static_cast<long>(v)); }
    long convert(double v);

    // Index of the key, or -1 when it is absent (or null).
    long lookup(const char* key) const;
    long lookup(long v) const;
    long lookup(int v) const { return lookup(static_cast<long>(v)); }
    long lookup(double v) const;

    // The key with that index (the table's own copy), or null when
    // index < 0 or index >= count.
    char* original(long index) const;
    const char* originalSafe(long index) const { return original(index); }
    void originalValue(long index, char*& out) const { out = original(index); }
    // The key read as a number in the C convention (the longest leading
    // number, 0 when there is none); 0 for an index out of range.
    void originalValue(long index, double& out) const;

    long size() const { return count; }
    long num_items() const { return count; }

    // New array of count + 1 entries: entry i is a new copy of the key with
    // index i, the last entry is null. The caller deletes the copies
    // (delete[]) and the array (delete[]).
    char** gen_map() const;

    // Writes the count and every occupied slot, in slot order, to standard
    // output: "(key -> index)" followed by a tab.
    void display() const;

private:
    std::uint32_t hash(const char* key) const;
    // Slot holding key, or the first empty slot on its probe path (found tells
    // which); -1 when neither exists.
    long probe(const char* key, bool& found) const;
    void expand_ht();

    long count;
    char** keys;        // tableSize slots: a key copy, or null when empty
    long* indexes;      // tableSize slots: dense index of the key in that slot
    char** keyOfIndex;  // tableSize entries: key of each dense index
    long tableSize;
    double loadFactor;
};

#endif
