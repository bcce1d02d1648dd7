// engines/predict/zel_coefficient_table.h
// The two small growable stores of a regression predictor:
// ZELCoefficientTable, doubles indexed by an exponent or a value's position
// (0 to 127), and ZELValueList, the distinct values of a categorical
// predictor in the order first added (at most 128).
//
// Both start with room for 2 entries and double it on growth. Failures report
// one message (severity -2, component Kernel, no arguments) and store nothing:
// 7505 an index outside 0 to 128 or a list without storage, 7503 an entry
// beyond the 128 the store can hold, 7219 exhausted memory.
// One thread at a time.
#ifndef ZEL_COEFFICIENT_TABLE_H
#define ZEL_COEFFICIENT_TABLE_H

#include <string>
#include <string_view>
#include <vector>

#include "kernel/foundation/zel_string.h"

class ZELCoefficientTable {
public:
    static constexpr int cvLimit = 128;

    ZELCoefficientTable();   // no storage after 7219
    ~ZELCoefficientTable();
    ZELCoefficientTable(const ZELCoefficientTable&) = delete;
    ZELCoefficientTable& operator=(const ZELCoefficientTable&) = delete;

    // Makes room for index without storing anything: 0, or -2 after 7505,
    // 7503 or 7219. Growth keeps the entries and zero-fills the rest.
    [[nodiscard]] short reserve(int index);
    // reserve, then stores the value; lastIndex becomes at least index.
    [[nodiscard]] short set(int index, double value);
    // The value at index; 0.0 outside 0 to lastIndex.
    double get(int index) const {
        return index >= 0 && index <= last ? values[index] : 0.0;
    }
    // The highest index ever set; -1 while empty.
    int lastIndex() const { return last; }

private:
    double* values;   // zelStatAlloc'ed, capacity entries
    int capacity;
    int last;
};

class ZELValueList {
public:
    static constexpr int cvLimit = 128;

    // Adds a value unless an equal one (same bytes) is listed: 0, or -2 after
    // 7503 (a 129th value).
    [[nodiscard]] short add(std::string_view value);
    // The position of the equal value, or -1.
    int find(std::string_view value) const;
    // A copy of the value at i; the empty text outside 0 to lastIndex.
    ZELString itemAt(int i) const;
    int lastIndex() const { return static_cast<int>(items.size()) - 1; }

private:
    std::vector<std::string> items;
};

#endif
