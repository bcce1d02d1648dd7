// kernel/codegen/zel_gen_languages.h
// The C, C++ and Java program writers: type names, identifier forms,
// address operators, member selectors and constant definitions.
//
//   typenam  1 real       2 string          3     4      other
//   C        ZELREAL      ZELCHAR*          int   void   null
//   C++      ZELREAL      const ZELCHAR*    int   void   null
//   Java     double       String            int   void   null
//
// An identifier in a scope other than the writer's current scope is written
// with it: "Sx" in C, "S::x" in C++, "S.x" in Java. Single-threaded.
#ifndef ZEL_GEN_LANGUAGES_H
#define ZEL_GEN_LANGUAGES_H

#include "kernel/codegen/zel_gen_program.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDGenCProgram : public ZELDGenProgram {
public:
    using ZELDGenProgram::ZELDGenProgram;
    ~ZELDGenCProgram() override;
    const char* typenam(ZEL_TYP type) override;
    void writeIdent(const char* scope, const char* id) override;
    void writeValRefPtr(ZEL_ADDR_KIND kind) override;   // 3: "*"
    void writeSelector(ZEL_ADDR_KIND kind) override;    // 1: ".", 3: "->"
    // "#define ", the identifier, " ", the value and a line end.
    void writeDefConst(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                       const ZELDGenExpr& value) override;
};

class ZEL_EXPORT ZELDGenCppProgram : public ZELDGenProgram {
public:
    using ZELDGenProgram::ZELDGenProgram;
    ~ZELDGenCppProgram() override;
    const char* typenam(ZEL_TYP type) override;
    void writeIdent(const char* scope, const char* id) override;
    void writeValRefPtr(ZEL_ADDR_KIND kind) override;   // 2: "&", 3: "*"
    void writeSelector(ZEL_ADDR_KIND kind) override;    // 1, 2: ".", 3: "->"
};

class ZEL_EXPORT ZELDGenJavaProgram : public ZELDGenProgram {
public:
    using ZELDGenProgram::ZELDGenProgram;
    ~ZELDGenJavaProgram() override;
    const char* typenam(ZEL_TYP type) override;
    void writeIdent(const char* scope, const char* id) override;
    void writeValRefPtr(ZEL_ADDR_KIND kind) override;   // 2: "&"
    void writeSelector(ZEL_ADDR_KIND kind) override;    // 1, 2: "."
    // "public static final ", the type, " ", the identifier, "=", the value, ";".
    void writeDefConst(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                       const ZELDGenExpr& value) override;
    // "static ", the element type, " ", the name, "[] =", the initializer, ";".
    void writeStaticArray(const ZELDGenStaticArray& array);
};

#endif
