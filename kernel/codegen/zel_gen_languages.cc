// kernel/codegen/zel_gen_languages.cc
#include "kernel/codegen/zel_gen_languages.h"

namespace {

// Supplies the C, C++ and Java spellings that ZELDGenProgram asks for through virtual calls while
// it lays out statements. The three writers share one type switch and pass in their own words for
// real and string; a code outside its four cases gives null, which put and emit write as nothing.
// Identifiers, address operators and selectors go out with put, so pending blanks must be flushed
// before these methods run.
const char* typeText(ZEL_TYP type, const char* real, const char* string) {
    switch (type) {
    case ZEL_TYP_REAL: return real;
    case ZEL_TYP_STRING: return string;
    case ZEL_TYP_INT: return "int";
    case ZEL_TYP_VOID: return "void";
    default: return nullptr;
    }
}

}  // namespace

ZELDGenCProgram::~ZELDGenCProgram() = default;

const char* ZELDGenCProgram::typenam(ZEL_TYP type) { return typeText(type, "ZELREAL", "ZELCHAR*"); }

void ZELDGenCProgram::writeIdent(const char* scope, const char* id) { putScoped(scope, "", id); }

void ZELDGenCProgram::writeValRefPtr(ZEL_ADDR_KIND kind) {
    if (kind == ZEL_BY_POINTER) put("*");
}

void ZELDGenCProgram::writeSelector(ZEL_ADDR_KIND kind) {
    if (kind == ZEL_BY_VALUE) put(".");
    else if (kind == ZEL_BY_POINTER) put("->");
}

// The type is ignored because a macro has none, and no semicolon follows, since it would become
// part of every expansion. A constant N of 1.0 gives "#define N 1.0".
void ZELDGenCProgram::writeDefConst(const ZELDGenTypeIdent&, const ZELDGenIdent& ident,
                                    const ZELDGenExpr& value) {
    emit("#define ");
    write(ident);
    emit(" ");
    write(value);
    put("\n");
}

ZELDGenCppProgram::~ZELDGenCppProgram() = default;

// The const is needed because a C++ string literal does not convert to a plain char pointer.
const char* ZELDGenCppProgram::typenam(ZEL_TYP type) {
    return typeText(type, "ZELREAL", "const ZELCHAR*");
}

void ZELDGenCppProgram::writeIdent(const char* scope, const char* id) { putScoped(scope, "::", id); }

void ZELDGenCppProgram::writeValRefPtr(ZEL_ADDR_KIND kind) {
    if (kind == ZEL_BY_REFERENCE) put("&");
    else if (kind == ZEL_BY_POINTER) put("*");
}

void ZELDGenCppProgram::writeSelector(ZEL_ADDR_KIND kind) {
    if (kind == ZEL_BY_VALUE || kind == ZEL_BY_REFERENCE) put(".");
    else if (kind == ZEL_BY_POINTER) put("->");
}

ZELDGenJavaProgram::~ZELDGenJavaProgram() = default;

const char* ZELDGenJavaProgram::typenam(ZEL_TYP type) { return typeText(type, "double", "String"); }

void ZELDGenJavaProgram::writeIdent(const char* scope, const char* id) { putScoped(scope, ".", id); }

void ZELDGenJavaProgram::writeValRefPtr(ZEL_ADDR_KIND kind) {
    if (kind == ZEL_BY_REFERENCE) put("&");
}

void ZELDGenJavaProgram::writeSelector(ZEL_ADDR_KIND kind) {
    if (kind == ZEL_BY_VALUE || kind == ZEL_BY_REFERENCE) put(".");
}

void ZELDGenJavaProgram::writeDefConst(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                       const ZELDGenExpr& value) {
    indent();
    emit("public static final ");
    *this << type;
    emit(" ");
    write(ident);
    emit("=");
    write(value);
    put(";\n");
}

// put leaves pending blanks waiting, and the first flush comes with the initializer. Call this
// with nothing pending, or the blanks land after the "=".
void ZELDGenJavaProgram::writeStaticArray(const ZELDGenStaticArray& array) {
    put("static ");
    put(typenam2(array.getType()));
    put(" ");
    put(array.getName());
    put("[] =");
    write(array.getInitializer());
    put(";\n");
}
