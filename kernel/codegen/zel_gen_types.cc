// kernel/codegen/zel_gen_types.cc
#include "kernel/codegen/zel_gen_types.h"

#include "kernel/codegen/zel_gen_string.h"

// Builds and duplicates type identifiers, each holding its own newstr copy of the name, so the
// destructor can free it with delete[] without affecting another identifier; copy construction and
// assignment both go through copy.
ZELDGenTypeIdent::ZELDGenTypeIdent(const char* text) : name(ZELDUStdString::newstr(text)) {}

ZELDGenTypeIdent::ZELDGenTypeIdent(ZEL_TYP code, ZEL_ADDR_KIND addr, int flag)
    : structFlag(flag), type(code), kind(addr) {}

ZELDGenTypeIdent::ZELDGenTypeIdent(const char* text, ZEL_ADDR_KIND addr, int flag)
    : structFlag(flag), kind(addr), name(ZELDUStdString::newstr(text)) {}

ZELDGenTypeIdent::ZELDGenTypeIdent(const ZELDGenTypeIdent& other) { copy(other); }

ZELDGenTypeIdent& ZELDGenTypeIdent::operator=(const ZELDGenTypeIdent& other) {
    if (this != &other) copy(other);
    return *this;
}

ZELDGenTypeIdent::~ZELDGenTypeIdent() { delete[] name; }

void ZELDGenTypeIdent::copy(const ZELDGenTypeIdent& other) {
    if (this == &other) return;
    // Duplicated before the old name is freed, so a failed allocation leaves this identifier
    // unchanged.
    char* duplicate = ZELDUStdString::newstr(other.name);
    delete[] name;
    name = duplicate;
    structFlag = other.structFlag;
    type = other.type;
    kind = other.kind;
}
