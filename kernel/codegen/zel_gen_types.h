// kernel/codegen/zel_gen_types.h
// Type codes, address kinds and type identifiers of the code generator.
// A type identifier owns a copy of its name; copies duplicate it.
#ifndef ZEL_GEN_TYPES_H
#define ZEL_GEN_TYPES_H

#include "kernel/foundation/zel_export.h"

// Type codes; other values are allowed and have no type text.
enum ZEL_TYP : int {
    ZEL_TYP_REAL = 1,
    ZEL_TYP_STRING = 2,
    ZEL_TYP_INT = 3,
    ZEL_TYP_VOID = 4,
    ZEL_TYP_NAMED = 6,   // the type identifier carries its text
};

// How a variable is reached.
enum ZEL_ADDR_KIND : int {
    ZEL_BY_VALUE = 1,
    ZEL_BY_REFERENCE = 2,
    ZEL_BY_POINTER = 3,
};

class ZEL_EXPORT ZELDGenTypeIdent {
public:
    // A named type (code 6), by value, without "struct"; null stays null.
    explicit ZELDGenTypeIdent(const char* name = nullptr);
    explicit ZELDGenTypeIdent(ZEL_TYP type, ZEL_ADDR_KIND kind = ZEL_BY_VALUE, int structFlag = 0);
    ZELDGenTypeIdent(const char* name, ZEL_ADDR_KIND kind, int structFlag);
    ZELDGenTypeIdent(const ZELDGenTypeIdent& other);
    ZELDGenTypeIdent& operator=(const ZELDGenTypeIdent& other);
    ~ZELDGenTypeIdent();

    // Makes this a duplicate of other, name included.
    void copy(const ZELDGenTypeIdent& other);

    int structFlag = 0;   // written with "struct " in front
    ZEL_TYP type = ZEL_TYP_NAMED;
    ZEL_ADDR_KIND kind = ZEL_BY_VALUE;
    char* name = nullptr;   // owned; the text of a type code 6
};

#endif
