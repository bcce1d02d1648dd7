// kernel/codegen/zel_gen_arglist.cc
#include "kernel/codegen/zel_gen_arglist.h"

// Keeps types and identifiers in two parallel vectors, where one index names one argument, so both
// must always grow together. The capacity is counted here, apart from the vectors' own: the second
// add finds 1 + 1 >= 2 and raises it to 4.
ZELDGenArgList& ZELDGenArgList::add(const ZELDGenVariable& variable) {
    return add(variable.getType(), variable.getIdent());
}

ZELDGenArgList& ZELDGenArgList::add(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident) {
    if (count + 1 >= capacity) {
        capacity = 2 * count + 2;
        types.reserve(capacity);
        idents.reserve(capacity);
    }
    types.push_back(type);
    idents.push_back(ident);
    ++count;
    return *this;
}

// The new vectors are filled before the swap, so an exception while copying leaves this list as it
// was.
ZELDGenArgList& ZELDGenArgList::copy(const ZELDGenArgList& other) {
    if (this == &other) return *this;
    std::vector<ZELDGenTypeIdent> newTypes;
    std::vector<ZELDGenIdent> newIdents;
    newTypes.reserve(other.count);
    newIdents.reserve(other.count);
    for (int i = 0; i < other.count; ++i) {
        newTypes.push_back(other.types[i]);
        newIdents.push_back(other.idents[i]);
    }
    types.swap(newTypes);
    idents.swap(newIdents);
    count = capacity = other.count;
    return *this;
}
