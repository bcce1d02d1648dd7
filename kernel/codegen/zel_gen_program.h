// kernel/codegen/zel_gen_program.h
// Writers of generated C, C++ and Java source with automatic indentation.
//
// A writer writes to a stream it does not own, in three ways:
//   emit   the indenting output: "{" raises the level by 3, "}" lowers it
//          (and moves a brace that starts a line left), pending blanks are
//          written before the next character, a newline makes the level
//          pending; a null text writes nothing;
//   put    straight to the stream, without touching level or pending;
//   flush  writes the pending blanks.
// The output operators for text emit; those for a character and numbers flush
// and then put the value with the stream's own precision and flags, always in
// C syntax (the classic locale, whatever locale the stream carries; the
// caller's stream is not changed). A double is always a real literal: ".0" is
// added where the stream would write a whole number ("1.0", never "1"). A
// driver that needs exact constants sets the stream's precision to 17.
//
// What a writer cannot write as source it refuses: a NaN or infinite double
// is not written; the writer reports 2590 (the value, the line of the output
// and the field of the operator expression it stands in) or 2591 (no field)
// and its status becomes -2. A program whose input fields share a name
// (acceptFieldNames) is refused whole: 2592 and status -2, and the writer
// writes nothing from then on. A driver checks getStatus() when it is done:
// the text of a refused program must not be used.
//
// Identifiers made from names of the model (ZELDGenIdent with a name) are
// unique within the writer's output: see identifierOf. Names that stand in
// comments and string literals are put with putName, so that their braces
// never change the indentation.
//
// Writing an expression checks it first: an invalid one (its marker is gone)
// is reported through zelDiagnostic as one empty line and not written.
//
// A writer and everything it writes belong to one thread.
#ifndef ZEL_GEN_PROGRAM_H
#define ZEL_GEN_PROGRAM_H

#include <map>
#include <ostream>
#include <set>
#include <string>

#include "kernel/codegen/zel_gen_arglist.h"
#include "kernel/codegen/zel_gen_array.h"
#include "kernel/codegen/zel_gen_expr.h"
#include "kernel/codegen/zel_gen_types.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDGenProgram {
public:
    explicit ZELDGenProgram(std::ostream& out);
    ZELDGenProgram(const ZELDGenProgram&) = delete;
    ZELDGenProgram& operator=(const ZELDGenProgram&) = delete;

    // Virtual operations in slot order. The five that the language writers
    // may add (writeDefConst, writeFuncCall, writeWhileBegin, writeWhileEnd,
    // writeAssignStmt) take the open slots in that order.
    virtual const char* typenam(ZEL_TYP type) = 0;   // null: no text
    virtual void writeIdent(const char* scope, const char* id);
    virtual void writeValRefPtr(ZEL_ADDR_KIND kind);
    virtual void writeSelector(ZEL_ADDR_KIND kind);
    virtual void writeDefConst(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                               const ZELDGenExpr& value);   // base: nothing
    virtual void writeFuncCall(const ZELDGenIdent& ident, const ZELDGenArgList& args);
    virtual void writeFuncParam(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                const ZELDGenArgList& args);
    virtual void writeFuncDecl(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                               const ZELDGenArgList& args);
    virtual void writeFuncBegin(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                const ZELDGenArgList& args);
    virtual void writeFuncEnd();
    virtual void writeWhileBegin(const ZELDGenExpr& condition);
    virtual void writeWhileEnd();
    virtual void writeIfBegin(const ZELDGenExpr& condition);
    virtual void writeIfEnd();
    virtual ZELDGenProgram& operator<<(const ZELDGenTypeIdent& type);
    virtual void writeAssignStmt(const ZELDGenIdent& ident, const ZELDGenExpr& value);
    virtual ~ZELDGenProgram();

    ZELDGenProgram& operator<<(char c);
    ZELDGenProgram& operator<<(int value);
    ZELDGenProgram& operator<<(long value);
    ZELDGenProgram& operator<<(double value);
    ZELDGenProgram& operator<<(const char* text);   // emits
    ZELDGenProgram& operator<<(const ZELDGenExpr& expr);   // writes

    void emit(const char* text);
    void put(const char* text);
    void flush();
    // Flushes, then puts text that stands inside a comment or a literal (an
    // escaped name): none of its characters changes the indentation.
    void putName(const char* text);
    // The identifier this writer writes for ident: the generated code's own
    // identifiers as they are; for a name from the model, makeId of it, kept
    // unique within the output: the first name to need an identifier gets it,
    // a later, different name with the same identifier gets "_2", "_3", ...
    // appended (without the "_" after one that ends in "_"). The same name is
    // always the same identifier; the rule depends only on the order in which
    // the names are first written. The text lives as long as the writer.
    const char* identifierOf(const ZELDGenIdent& ident);

    // 0, or -2 once the writer has refused something (see above).
    short getStatus() const { return status; }
    // The input fields of the program, before anything of them is written:
    // two fields of one name (two without a name share the empty one) would
    // be one member written twice, which no compiler takes. For the first
    // name given twice the writer reports 2592 (the name), its status
    // becomes -2 and it writes nothing from then on; a writer that refused
    // its fields before reports nothing again. True when every name is
    // another.
    bool acceptFieldNames(const ZELDGenArgList& fields);
    // The line of the output being written, counted from 1 at the writer's start.
    long getLine() const { return lines + 1; }
    // Puts level blanks; nothing stays pending.
    void indent();
    // Checks the expression and writes it (see above).
    void write(const ZELDGenExpr& expr);

    // The carried name for type code 6, else typenam of the code.
    const char* typenam2(const ZELDGenTypeIdent& type);

    void begin();
    void writeVarDecl(const char* typeText, const ZELDGenIdent& ident);
    void writeVarDecl(const ZELDGenVariable& variable);
    void writeVarDeclA(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                       const ZELDGenExpr& size);
    void writeVarDeclA(const ZELDGenVariable& variable, const ZELDGenExpr& size);
    void writeVarDeclA2(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                        const ZELDGenExpr& size1, const ZELDGenExpr& size2);
    void writeVarDeclInit(const char* typeText, const ZELDGenIdent& ident,
                          const ZELDGenExpr& init);

    // The scope whose identifiers are written without it, compared by
    // identity (the same text object); not owned; null for none.
    void setCurrentScope(const char* scope) { currentScope = scope; }
    const char* getCurrentScope() const { return currentScope; }

    int getLevel() const { return level; }
    int getPending() const { return pending; }
    std::ostream& stream() { return out; }

protected:
    // Puts the scope and the separator when the scope is set and is not the
    // current scope, then the id.
    void putScoped(const char* scope, const char* separator, const char* id);
    void blanks(int n);
    void blockBegin(const char* keyword, const ZELDGenExpr& condition);
    void blockEnd(const char* closing);

    std::ostream& out;
    int level = 0;     // indentation in columns
    int pending = 0;   // blanks still to write before the next character
    const char* currentScope = nullptr;

private:
    friend class ZELDGenOpExpr;
    // Reports a value that no source can hold and makes the status -2.
    void refuse(double value);
    void countLines(const char* text);

    long lines = 0;   // newlines written
    short status = 0;
    bool silent = false;   // after a refused program: nothing is written
    // The name of the field in the operator expression being written.
    const char* fieldName = nullptr;
    std::map<std::string, std::string> identifiers;   // name -> identifier
    std::set<std::string> taken;                      // identifiers given
};

// The free forms of the writer's own operations.
ZEL_EXPORT ZELDGenProgram& begin(ZELDGenProgram& program);
ZEL_EXPORT ZELDGenProgram& indent(ZELDGenProgram& program);
ZEL_EXPORT ZELDGenProgram& endif(ZELDGenProgram& program);

#endif
