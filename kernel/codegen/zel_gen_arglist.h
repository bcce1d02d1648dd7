// kernel/codegen/zel_gen_arglist.h
// Argument list of a generated function: a type identifier and an
// identifier per entry, in order. Grows to 2 x count + 2 entries when an add
// would fill it (room for 2, then 4, 8, ...). Single-threaded.
#ifndef ZEL_GEN_ARGLIST_H
#define ZEL_GEN_ARGLIST_H

#include <vector>

#include "kernel/codegen/zel_gen_expr.h"
#include "kernel/codegen/zel_gen_types.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDGenArgList {
public:
    ZELDGenArgList() = default;

    ZELDGenArgList& add(const ZELDGenVariable& variable);
    ZELDGenArgList& add(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident);
    // Makes this list a copy of other, with a capacity of other's count.
    ZELDGenArgList& copy(const ZELDGenArgList& other);

    int getCount() const { return count; }
    int getCapacity() const { return capacity; }
    const ZELDGenTypeIdent& type(int i) const { return types[i]; }
    const ZELDGenIdent& ident(int i) const { return idents[i]; }

private:
    int count = 0;
    int capacity = 0;
    std::vector<ZELDGenTypeIdent> types;
    std::vector<ZELDGenIdent> idents;
};

#endif
