// kernel/codegen/zel_gen_expr.cc
#include "kernel/codegen/zel_gen_expr.h"

#include <string>

#include "kernel/codegen/zel_gen_program.h"

namespace {

bool asciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool asciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

ZELDGenExpr::~ZELDGenExpr() { marker = 0; }

ZELDGenIdent::ZELDGenIdent(const char* text) : name(text), id(makeId(text)) {}

ZELDGenIdent::ZELDGenIdent(const char* scopeText, const char* text)
    : name(text), scope(scopeText), id(makeId(text)) {}

ZELDGenIdent::~ZELDGenIdent() = default;

ZELDUStdString ZELDGenIdent::makeId(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    std::string id;
    if (!asciiLetter(p[0])) id += '_';
    for (; *p; ++p) {
        unsigned char c = *p;
        if (asciiLetter(c) || asciiDigit(c) || c == '_') {
            id += static_cast<char>(c);
        } else if (asciiSpace(c)) {
            id += '_';
        } else {
            id += 'x';
            id += hex[c >> 4];
            id += hex[c & 0xF];
        }
    }
    return ZELDUStdString(id.c_str());
}

void ZELDGenIdent::writeTo(ZELDGenProgram& program) const { program.writeIdent(scope, id.c_str()); }

ZELDGenVariable::ZELDGenVariable(const ZELDGenTypeIdent& typeIdent, const ZELDGenIdent& identifier)
    : type(typeIdent), ident(identifier) {}

ZELDGenVariable::ZELDGenVariable(const ZELDGenVariable& variable, const char*)
    : ZELDGenVariable(variable) {}

ZELDGenVariable::ZELDGenVariable() = default;

ZELDGenVariable::~ZELDGenVariable() = default;

void ZELDGenVariable::writeTo(ZELDGenProgram& program) const { program.write(ident); }

ZELDGenMemberVariable::ZELDGenMemberVariable(const ZELDGenVariable& ownerVariable,
                                             const ZELDGenVariable& member)
    : ZELDGenVariable(member), owner(ownerVariable) {}

ZELDGenMemberVariable::~ZELDGenMemberVariable() = default;

void ZELDGenMemberVariable::writeTo(ZELDGenProgram& program) const {
    if (!owner.getIdent().getId().empty()) {
        program.write(owner);
        program.writeSelector(owner.getType().kind);
    }
    program.write(getIdent());
}

ZELDGenByRefIdent::ZELDGenByRefIdent(const ZELDGenIdent& identifier) : ident(identifier) {}

ZELDGenByRefIdent::~ZELDGenByRefIdent() = default;

void ZELDGenByRefIdent::writeTo(ZELDGenProgram& program) const {
    program.emit("&");
    program.write(ident);
}

ZELDGenRealExpr::~ZELDGenRealExpr() = default;

void ZELDGenRealExpr::writeTo(ZELDGenProgram& program) const { program << value; }

ZELDGenIntExpr::~ZELDGenIntExpr() = default;

void ZELDGenIntExpr::writeTo(ZELDGenProgram& program) const { program << value; }

ZELDGenOpExpr::ZELDGenOpExpr(const ZELDGenExpr& l, const char* text, const ZELDGenExpr& r)
    : left(&l), op(text), right(&r) {}

ZELDGenOpExpr::~ZELDGenOpExpr() = default;

void ZELDGenOpExpr::writeTo(ZELDGenProgram& program) const {
    program.write(*left);
    program.emit(op);
    program.write(*right);
}
