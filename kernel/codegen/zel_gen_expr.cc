// kernel/codegen/zel_gen_expr.cc
#include "kernel/codegen/zel_gen_expr.h"

#include <string>

#include "kernel/codegen/zel_gen_program.h"

namespace {

// Implements the small pieces that generated source is built from, each writing itself to a
// program writer through writeTo. Compound pieces hand their parts back to the writer, so nested
// expressions unfold recursively. An identifier carries the model's name next to an identifier
// made from it; names of the generated code skip that step and are written unchanged. Operator
// expressions also lend the writer an operand's field name while they are being written.
bool asciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool asciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The model name of an identifier or variable; null for other expressions
// and for the generated code's own identifiers.
const char* fieldNameOf(const ZELDGenExpr& expr) {
    const ZELDGenIdent* ident = dynamic_cast<const ZELDGenIdent*>(&expr);
    // A member variable counts as a variable here and yields the member's name, not its owner's.
    if (const ZELDGenVariable* variable = dynamic_cast<const ZELDGenVariable*>(&expr)) {
        ident = &variable->getIdent();
    }
    return ident && !ident->isVerbatim() ? ident->getName().c_str() : nullptr;
}

}  // namespace

ZELDGenExpr::~ZELDGenExpr() { marker = 0; }

ZELDGenIdent::ZELDGenIdent(const char* text) : name(text), id(makeId(text)), ownName(false) {}

ZELDGenIdent::ZELDGenIdent(const char* scopeText, const char* text)
    : name(text), scope(scopeText), id(makeId(text)), ownName(false) {}

ZELDGenIdent::ZELDGenIdent(const char* scopeText, const char* text, Verbatim)
    : name(text), scope(scopeText), id(text), ownName(true) {}

ZELDGenIdent ZELDGenIdent::verbatim(const char* text) { return ZELDGenIdent(nullptr, text, Verbatim{}); }

ZELDGenIdent ZELDGenIdent::verbatim(const char* scopeText, const char* text) {
    return ZELDGenIdent(scopeText, text, Verbatim{});
}

ZELDGenIdent::~ZELDGenIdent() = default;

ZELDUStdString ZELDGenIdent::makeId(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    std::string id;
    // This also keeps id from being empty when back() is read below, as a leading letter is
    // accepted before that test. Empty text leaves just "_".
    if (!asciiLetter(p[0])) id += '_';
    for (; *p; ++p) {
        unsigned char c = *p;
        const bool underscore = c == '_' || asciiSpace(c);
        // A second "_" in a row falls through to the escape: "a b" gives a_b, "a__b" gives a_x5Fb
        // and "1a" gives _1a.
        if (asciiLetter(c) || asciiDigit(c) || (underscore && id.back() != '_')) {
            id += underscore ? '_' : static_cast<char>(c);
        } else {
            id += 'x';
            id += hex[c >> 4];
            id += hex[c & 0xF];
        }
    }
    // Choosing "0" after a final "_" keeps "__" out here as well: int becomes int_, "_" becomes
    // _0.
    if (isReservedId(id.c_str())) id += id.back() == '_' ? '0' : '_';
    return ZELDUStdString(id.c_str());
}

void ZELDGenIdent::writeTo(ZELDGenProgram& program) const {
    // A model name asks the writer, which may have picked another identifier to keep names unique
    // within the program.
    program.writeIdent(scope, ownName ? id.c_str() : program.identifierOf(*this));
}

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
    // A placeholder owner has an empty identifier, and the member then stands alone, as in the C++
    // model.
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
    // The left operand's model name wins, then the right's; with neither, as for two literals or
    // nested operator expressions, the enclosing name stays. The old value comes back at the end,
    // so a nested expression does not change it for its parent's remaining operand.
    const char* outer = program.fieldName;
    const char* name = fieldNameOf(*left);
    if (!name) name = fieldNameOf(*right);
    if (name) program.fieldName = name;
    program.write(*left);
    program.emit(op);
    program.write(*right);
    program.fieldName = outer;
}
