// kernel/codegen/zel_gen_expr.h
// Pieces of generated source text that the program writers
// (kernel/codegen/zel_gen_program.h) write: identifiers, typed variables,
// member accesses, references, literals and operator expressions.
//
// An expression is valid (marker 44) from construction to destruction; a
// writer checks the marker before it writes an expression and reports an
// invalid one instead of writing it. Identifiers and variables share their
// texts with their copies; an operator expression refers to its operands,
// which its creator keeps alive. Expressions, like the writers, belong to
// one thread.
#ifndef ZEL_GEN_EXPR_H
#define ZEL_GEN_EXPR_H

#include "kernel/codegen/zel_gen_string.h"
#include "kernel/codegen/zel_gen_types.h"
#include "kernel/foundation/zel_export.h"

class ZELDGenProgram;

class ZEL_EXPORT ZELDGenExpr {
public:
    ZELDGenExpr() = default;
    ZELDGenExpr(const ZELDGenExpr& other) = default;   // copies the marker
    ZELDGenExpr& operator=(const ZELDGenExpr&) = default;

    // Virtual operations in slot order.
    virtual void writeTo(ZELDGenProgram& program) const = 0;
    virtual int isArray() const { return 0; }
    virtual int isArray2() const { return 0; }
    virtual ~ZELDGenExpr();
    // 1 while the object is valid.
    virtual int invariant() const { return marker == 44; }

protected:
    int marker = 44;
};

class ZEL_EXPORT ZELDGenIdent : public ZELDGenExpr {
public:
    explicit ZELDGenIdent(const char* name);
    // scope is not owned: it must outlive the identifier; null for none.
    ZELDGenIdent(const char* scope, const char* name);
    ZELDGenIdent(const ZELDGenIdent& other) = default;   // shares both texts
    ZELDGenIdent& operator=(const ZELDGenIdent& other) = default;
    ~ZELDGenIdent() override;

    // An identifier of the generated code itself (a parameter, a function, a
    // macro of the skeleton): written exactly as given, never renamed.
    static ZELDGenIdent verbatim(const char* id);
    static ZELDGenIdent verbatim(const char* scope, const char* id);

    // A C, C++ and Java identifier for any name: "_" in front unless the name
    // starts with an ASCII letter; letters, digits and "_" kept, ASCII white
    // space as "_", every other byte as "x" and two upper-case hexadecimal
    // digits. A "_" that would follow another "_" is written as the byte's
    // escape instead ("x5F", "x20"), so no identifier holds "__" or starts
    // with "_" and a capital. An identifier that is a keyword of C, C++ or
    // Java, a macro or name of the headers a generated program includes, a
    // name of the generated code (every name starting "ZEL" included), or "_"
    // gets "_" appended ("0" when it ends with "_"): int_, EOF_, ZELREAL_.
    // At most three characters per byte plus two.
    static ZELDUStdString makeId(const char* name);
    // Whether the identifier is one of those that makeId moves aside.
    static bool isReservedId(const char* id);

    void writeTo(ZELDGenProgram& program) const override;

    const ZELDUStdString& getName() const { return name; }
    // makeId of the name; a writer keeps the identifiers of one program
    // unique and may write another (ZELDGenProgram::identifierOf).
    const ZELDUStdString& getId() const { return id; }
    const char* getScope() const { return scope; }
    // True for the generated code's own identifiers (see verbatim).
    bool isVerbatim() const { return ownName; }

protected:
    struct Verbatim {};
    ZELDGenIdent(const char* scope, const char* id, Verbatim);

private:
    friend class ZELDGenVariable;
    ZELDGenIdent() = default;   // no name: an unnamed placeholder

    ZELDUStdString name;
    const char* scope = nullptr;
    ZELDUStdString id;
    bool ownName = true;   // placeholders and verbatim identifiers
};

class ZEL_EXPORT ZELDGenVariable : public ZELDGenExpr {
public:
    ZELDGenVariable(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident);
    // A copy of the variable; the text is ignored.
    ZELDGenVariable(const ZELDGenVariable& variable, const char* text);
    ZELDGenVariable(const ZELDGenVariable& other) = default;
    ZELDGenVariable& operator=(const ZELDGenVariable& other) = default;
    // An unnamed placeholder: no identifier and a type without text.
    ZELDGenVariable();
    ~ZELDGenVariable() override;

    // Writes the identifier.
    void writeTo(ZELDGenProgram& program) const override;

    const ZELDGenTypeIdent& getType() const { return type; }
    const ZELDGenIdent& getIdent() const { return ident; }

private:
    ZELDGenTypeIdent type;
    ZELDGenIdent ident;
};

// A member reached through its owner: owner, selector, member ("pf->x").
class ZEL_EXPORT ZELDGenMemberVariable : public ZELDGenVariable {
public:
    ZELDGenMemberVariable(const ZELDGenVariable& owner, const ZELDGenVariable& member);
    ~ZELDGenMemberVariable() override;

    // The owner and its selector only when the owner has an identifier.
    void writeTo(ZELDGenProgram& program) const override;

private:
    ZELDGenVariable owner;
};

// "&" and the identifier.
class ZEL_EXPORT ZELDGenByRefIdent : public ZELDGenExpr {
public:
    explicit ZELDGenByRefIdent(const ZELDGenIdent& ident);
    ~ZELDGenByRefIdent() override;
    void writeTo(ZELDGenProgram& program) const override;

private:
    ZELDGenIdent ident;
};

// A double written with the stream's precision and flags in C syntax.
class ZEL_EXPORT ZELDGenRealExpr : public ZELDGenExpr {
public:
    explicit ZELDGenRealExpr(double value) : value(value) {}
    ~ZELDGenRealExpr() override;
    void writeTo(ZELDGenProgram& program) const override;
    double value;
};

class ZEL_EXPORT ZELDGenIntExpr : public ZELDGenExpr {
public:
    explicit ZELDGenIntExpr(int value) : value(value) {}
    ~ZELDGenIntExpr() override;
    void writeTo(ZELDGenProgram& program) const override;
    int value;
};

// Left operand, operator text, right operand, with no blanks added. Owns
// none of them: the creator keeps all three alive while this one is used.
class ZEL_EXPORT ZELDGenOpExpr : public ZELDGenExpr {
public:
    ZELDGenOpExpr(const ZELDGenExpr& left, const char* op, const ZELDGenExpr& right);
    ~ZELDGenOpExpr() override;
    void writeTo(ZELDGenProgram& program) const override;

private:
    const ZELDGenExpr* left;
    const char* op;
    const ZELDGenExpr* right;
};

#endif
