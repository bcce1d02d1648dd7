// engines/tree/zel_tree_dictionary.cc
#include "engines/tree/zel_tree_dictionary.h"

#include <new>

#include "kernel/foundation/zel_string.h"

// Keeps category texts in a hash table and numbers them in the order they were added. A lookup
// goes from the hash to a start slot and then, through probe, to the text's slot or the first free
// one; an insert fills that free slot. Growth builds new arrays and places each text afresh
// without changing its code. Nothing is ever removed, so a free slot proves that a text is absent.
uint32_t ValueDictionary::hash(std::string_view text) {
    uint32_t h = 0;
    uint32_t w = 2;
    for (char c : text) {
        // Going through int8_t gives bytes from 0x80 up the same negative value whether char is
        // signed or not; sums wrap at 32 bits. The text "ab" gives 97*2 + 98*20 = 2154.
        h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))) * w;
        w *= 10;
    }
    return h;
}

ValueDictionary::ValueDictionary(int capacity, float loadFactor)
    : slots(0), loadFactor(loadFactor) {
    allocate(capacity < 1 ? 1 : capacity);
}

ValueDictionary::ValueDictionary(const ValueDictionary& other)
    : entries(other.entries), slots(0), loadFactor(other.loadFactor) {
    allocate(other.slots);
    for (int i = 0; i < slots; ++i) {
        keys[i] = other.keys[i];
        codes[i] = other.codes[i];
    }
}

void ValueDictionary::allocate(int capacity) {
    TreeMemoryCharge fresh(int64_t{8} * capacity);
    std::unique_ptr<std::string[]> newKeys(new (std::nothrow) std::string[capacity]);
    std::unique_ptr<int[]> newCodes(new (std::nothrow) int[capacity]);
    if (!newKeys || !newCodes) {
        fresh.release();
        memoryLimitError();
    }
    for (int i = 0; i < capacity; ++i) newCodes[i] = -1;
    std::unique_ptr<std::string[]> oldKeys = std::move(keys);
    std::unique_ptr<int[]> oldCodes = std::move(codes);
    int oldSlots = slots;
    keys = std::move(newKeys);
    codes = std::move(newCodes);
    slots = capacity;
    charge = std::move(fresh);
    for (int i = 0; i < oldSlots; ++i) {
        if (oldCodes[i] < 0) continue;
        // The start slot depends on the capacity, so texts are probed again: hash 2154 starts at
        // slot 2 of 8 but at slot 10 of 16.
        int s = probe(oldKeys[i]);
        keys[s] = std::move(oldKeys[i]);
        codes[s] = oldCodes[i];
    }
}

// Inlined: the scoring road's lookups run through it.
[[gnu::always_inline]] inline int ValueDictionary::probe(std::string_view text) const {
    int s = static_cast<int>(hash(text) % static_cast<uint32_t>(slots));
    while (codes[s] >= 0 && keys[s] != text) s = (s + 1) % slots;
    return s;
}

void ValueDictionary::prepareForLookups() {
    // A full table also grows, so that probing always ends at a free slot.
    if (static_cast<double>(entries) / slots > loadFactor || entries >= slots) allocate(slots * 2);
}

int ValueDictionary::lookupOrAdd(std::string_view text, bool lookupOnly) {
    prepareForLookups();
    int s = probe(text);
    if (codes[s] >= 0) return codes[s];
    // With 3 entries the codes are 0 to 2 and the next one is 3, so an absent text yields 4.
    if (lookupOnly) return entries + 1;
    keys[s] = std::string(text);
    codes[s] = entries;
    return entries++;
}

int ValueDictionary::lookupOnly(std::string_view text) {
    // On a full table the search for an absent text would find no free slot to stop at;
    // lookupOrAdd grows the table first.
    if (entries >= slots) return lookupOrAdd(text, true);
    const int code = codes[probe(text)];
    return code >= 0 ? code : entries + 1;
}

int ValueDictionary::find(std::string_view text) const {
    int s = probe(text);
    return codes[s];
}

// The pointer leads into the key slots, so it must not be kept across a call that may grow the
// table.
const char* ValueDictionary::nameOf(int code) const {
    if (code < 0) return nullptr;
    for (int i = 0; i < slots; ++i)
        if (codes[i] == code) return keys[i].c_str();
    return nullptr;
}

int ValueDictionary::lookupNumber(float value) {
    ZELString text = ZELString::fromRealCDecimal(value, 6);
    return lookupOrAdd(std::string_view(text.c_str(), text.length()), false);
}

std::unique_ptr<std::string[]> ValueDictionary::namesByIndex() const {
    auto names = std::make_unique<std::string[]>(entries > 0 ? entries : 1);
    for (int i = 0; i < slots; ++i)
        if (codes[i] >= 0 && codes[i] < entries) names[codes[i]] = keys[i];
    return names;
}

int ValueDictionary::maxNameLength() const {
    if (entries == 0) return 0;
    size_t longest = 0;
    for (int i = 0; i < slots; ++i)
        if (codes[i] >= 0 && keys[i].size() > longest) longest = keys[i].size();
    // Counted in bytes: a longest text of "ab" gives 3.
    return static_cast<int>(longest) + 1;
}

void ValueDictionary::print(std::ostream& out) const {
    out << entries << " items. " << '\n';
    for (int i = 0; i < slots; ++i)
        if (codes[i] >= 0) out << "(" << keys[i] << " -> " << codes[i] << ")\t";
    out << '\n';
    out.flush();
}
