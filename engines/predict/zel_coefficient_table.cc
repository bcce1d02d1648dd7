// engines/predict/zel_coefficient_table.cc
#include "engines/predict/zel_coefficient_table.h"

#include <cstring>

#include "kernel/foundation/zel_msg.h"
#include "statres/zel_stat_alloc.h"

// Keeps doubles by index in a buffer that grows by doubling, and distinct texts in a list searched
// from the front. Storing a double goes through reserve, so the range check, the growth and the
// error report sit in one place. If the first allocation fails, the null buffer makes reserve and
// set fail, while get still answers 0.0.
ZELCoefficientTable::ZELCoefficientTable()
    : values(static_cast<double*>(zelStatAlloc(2, sizeof(double)))), capacity(2), last(-1) {
    if (values == nullptr) {
        capacity = 0;
        ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
    }
}

ZELCoefficientTable::~ZELCoefficientTable() { zelStatFree(values); }

short ZELCoefficientTable::reserve(int index) {
    if (index < 0 || index > cvLimit) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    if (values == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    if (index < capacity) return 0;
    int grown = capacity;
    while (index > grown - 1) grown *= 2;
    // Index 128 passes the range check, doubles a capacity of 128 to 256 and ends here with 7503;
    // index 129 has already failed with 7505.
    if (grown > cvLimit) return ZELMsg::exception(-2, ZEL_KERNEL, 7503);
    auto* bigger = static_cast<double*>(zelStatAlloc(grown, sizeof(double)));
    if (bigger == nullptr) return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
    if (last >= 0) std::memcpy(bigger, values, sizeof(double) * (last + 1));
    zelStatFree(values);
    values = bigger;
    capacity = grown;
    return 0;
}

short ZELCoefficientTable::set(int index, double value) {
    short status = reserve(index);
    if (status != 0) return status;
    values[index] = value;
    // Setting index 5 first grows 2 to 8 and leaves 0 to 4 readable as 0.0.
    if (index > last) last = index;
    return 0;
}

short ZELValueList::add(std::string_view value) {
    // Tested before the limit, so a repeated value succeeds even when the list is full.
    if (find(value) >= 0) return 0;
    if (items.size() >= static_cast<size_t>(cvLimit)) return ZELMsg::exception(-2, ZEL_KERNEL, 7503);
    items.emplace_back(value);
    return 0;
}

int ZELValueList::find(std::string_view value) const {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == value) return static_cast<int>(i);
    }
    return -1;
}

ZELString ZELValueList::itemAt(int i) const {
    if (i < 0 || i > lastIndex()) return ZELString();
    return ZELString(items[i].data(), static_cast<unsigned>(items[i].size()));
}
