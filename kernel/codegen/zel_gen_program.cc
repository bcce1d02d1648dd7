// kernel/codegen/zel_gen_program.cc
#include "kernel/codegen/zel_gen_program.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// The value as the stream would format it, but in the classic locale, so that
// generated source never carries a decimal comma or digit grouping.
template <typename T>
std::string cSyntax(std::ostream& out, T value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.flags(out.flags());
    text.precision(out.precision());
    text.fill(out.fill());
    text.width(out.width());
    // The width has moved into the text. Left on the stream, it would pad the finished text a
    // second time.
    out.width(0);
    text << value;
    return text.str();
}

}  // namespace

ZELDGenProgram::ZELDGenProgram(std::ostream& stream) : out(stream) {}

ZELDGenProgram::~ZELDGenProgram() = default;

void ZELDGenProgram::putScoped(const char* scope, const char* separator, const char* id) {
    // Compares addresses, not characters: an equal scope name held in another text object is still
    // written out.
    if (scope && scope != currentScope) {
        put(scope);
        put(separator);
    }
    put(id);
}

void ZELDGenProgram::countLines(const char* text) {
    // Stepping past each newline found keeps strchr from finding the same one again; "a\nb\n" adds
    // 2.
    for (const char* p = text; (p = std::strchr(p, '\n')) != nullptr; ++p) ++lines;
}

void ZELDGenProgram::blanks(int n) {
    if (silent) return;
    for (int i = 0; i < n; ++i) out.put(' ');
}

// Braces are counted wherever they stand, in literals and comments too, which is why names go
// through putName. An opening brace raises the level only for later lines, as its own blanks are
// already set in pending.
void ZELDGenProgram::emit(const char* text) {
    if (!text || silent) return;
    for (const char* p = text; *p; ++p) {
        if (*p == '{') {
            level += 3;
        } else if (*p == '}') {
            level -= 3;
            // Nonzero pending means the brace starts its line: at level 3 with 3 pending, both
            // drop to 0 and the brace lands in column 0. In mid-line pending is 0 and must stay
            // so.
            if (pending != 0) pending = level;
        }
        // Runs before a newline too, so an empty line inside a block carries its blanks.
        flush();
        out.put(*p);
        if (*p == '\n') {
            pending = level;
            ++lines;
        }
    }
}

// A newline put here is counted but makes nothing pending, so callers that want the next line
// indented set pending themselves.
void ZELDGenProgram::put(const char* text) {
    if (!text || silent) return;
    out << text;
    countLines(text);
}

void ZELDGenProgram::putName(const char* text) {
    flush();
    put(text);
}

// Two steps: a name seen before gets its stored identifier; a new one takes its base id or the
// first free numbered form. Verbatim identifiers skip both tables, so they are neither renamed nor
// reserved.
const char* ZELDGenProgram::identifierOf(const ZELDGenIdent& ident) {
    if (ident.isVerbatim()) return ident.getId().c_str();
    const char* name = ident.getName().c_str();
    auto known = identifiers.find(name ? name : "");
    if (known != identifiers.end()) return known->second.c_str();
    const std::string base = ident.getId().c_str();
    std::string id = base;
    // Tests each candidate against all identifiers given so far, not just the base. If "a_b" and
    // "a_b_2" are both taken, another name with id "a_b" becomes "a_b_3".
    for (long n = 2; taken.count(id); ++n) {
        id = base + (base.back() == '_' ? "" : "_") + std::to_string(n);
    }
    taken.insert(id);
    // Map entries do not move when others are added, so the returned pointer stays good.
    return identifiers.emplace(name ? name : "", id).first->second.c_str();
}

// Compares the names, not their identifiers: different names that share an identifier are accepted
// here and told apart by identifierOf.
bool ZELDGenProgram::acceptFieldNames(const ZELDGenArgList& fields) {
    if (silent) return false;
    std::set<std::string> names;
    for (int i = 0; i < fields.getCount(); ++i) {
        const char* name = fields.ident(i).getName().c_str();
        if (names.insert(name ? name : "").second) continue;
        ZELMsg::exception(-2, ZEL_KERNEL, 2592, name ? name : "");
        status = -2;
        silent = true;
        return false;
    }
    return true;
}

// Sets the status but not silent, so output goes on after the value that was left out. NaN is
// tested first because it compares false with 0 and would pass for "-Infinity".
void ZELDGenProgram::refuse(double value) {
    const char* text = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    const std::string line = std::to_string(getLine());
    if (fieldName) ZELMsg::exception(-2, ZEL_KERNEL, 2590, text, line.c_str(), fieldName);
    else ZELMsg::exception(-2, ZEL_KERNEL, 2591, text, line.c_str());
    status = -2;
}

void ZELDGenProgram::flush() {
    blanks(pending);
    pending = 0;
}

// Expects to stand at the start of a line. Pending is cleared because the level's blanks replace
// it; otherwise a line at level 3 with 3 pending would start in column 6.
void ZELDGenProgram::indent() {
    blanks(level);
    pending = 0;
}

// The expression writes itself back through this writer, so nested parts come through here and are
// checked too.
void ZELDGenProgram::write(const ZELDGenExpr& expr) {
    flush();
    if (!expr.invariant()) {
        zelDiagnostic("\n");
        return;
    }
    expr.writeTo(*this);
}

// Unlike emit, a brace here leaves the level alone and a newline makes nothing pending.
ZELDGenProgram& ZELDGenProgram::operator<<(char c) {
    if (silent) return *this;
    flush();
    out.put(c);
    if (c == '\n') ++lines;
    return *this;
}

ZELDGenProgram& ZELDGenProgram::operator<<(int value) {
    if (silent) return *this;
    flush();
    out << cSyntax(out, value);
    return *this;
}

ZELDGenProgram& ZELDGenProgram::operator<<(long value) {
    if (silent) return *this;
    flush();
    out << cSyntax(out, value);
    return *this;
}

ZELDGenProgram& ZELDGenProgram::operator<<(double value) {
    if (silent) return *this;
    flush();
    if (!std::isfinite(value)) {
        refuse(value);
        return *this;
    }
    std::string text = cSyntax(out, value);
    // A whole number needs its point to stay a real in C and Java (1/2 is 0).
    if (text.find_first_of(".eEpP") == std::string::npos) {
        // Inserts after the last digit, not at the end, because the text may carry fill on the
        // right: "5  " becomes "5.0  ". Text with an exponent, such as "1e+20", is already a real
        // and skips this.
        size_t end = text.find_last_of("0123456789") + 1;
        text.insert(end, ".0");
    }
    out << text;
    return *this;
}

ZELDGenProgram& ZELDGenProgram::operator<<(const char* text) {
    emit(text);
    return *this;
}

ZELDGenProgram& ZELDGenProgram::operator<<(const ZELDGenExpr& expr) {
    write(expr);
    return *this;
}

const char* ZELDGenProgram::typenam2(const ZELDGenTypeIdent& type) {
    return type.type == ZEL_TYP_NAMED ? type.name : typenam(type.type);
}

void ZELDGenProgram::writeIdent(const char*, const char*) {}
void ZELDGenProgram::writeValRefPtr(ZEL_ADDR_KIND) {}
void ZELDGenProgram::writeSelector(ZEL_ADDR_KIND) {}
// The C++ writer does not override this one, so constant definitions give no output there.
void ZELDGenProgram::writeDefConst(const ZELDGenTypeIdent&, const ZELDGenIdent&, const ZELDGenExpr&) {}

// The parts come in source order: a C writer turns a struct named S, by pointer, into "struct S*".
// A type without text still gets its address operator.
ZELDGenProgram& ZELDGenProgram::operator<<(const ZELDGenTypeIdent& type) {
    flush();
    if (type.structFlag) put("struct ");
    put(typenam2(type));
    writeValRefPtr(type.kind);
    return *this;
}

// Writes only the call, with no semicolon or line end, so it can stand inside a larger statement.
// Arguments a and b give " f( a, b)".
void ZELDGenProgram::writeFuncCall(const ZELDGenIdent& ident, const ZELDGenArgList& args) {
    emit(" ");
    write(ident);
    emit("(");
    for (int i = 0; i < args.getCount(); ++i) {
        if (i > 0) put(",");
        emit(" ");
        write(args.ident(i));
    }
    put(")");
}

void ZELDGenProgram::writeFuncParam(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                    const ZELDGenArgList& args) {
    *this << type;
    emit(" ");
    write(ident);
    emit("(");
    for (int i = 0; i < args.getCount(); ++i) {
        if (i > 0) put(",");
        // put makes nothing pending, so indent adds the level by hand. Each parameter line starts
        // with one blank, the level's blanks and a tab.
        put("\n ");
        indent();
        put("\t");
        *this << args.type(i);
        emit(" ");
        write(args.ident(i));
    }
    put(")");
}

void ZELDGenProgram::writeFuncDecl(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                   const ZELDGenArgList& args) {
    writeFuncParam(type, ident, args);
    put(";\n");
}

void ZELDGenProgram::writeFuncBegin(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                    const ZELDGenArgList& args) {
    writeFuncParam(type, ident, args);
    put("\n{");
    // The brace went out through put, which does not count it, so the level is raised here.
    // Pending is set before the newline but waits for the first text of the body. writeFuncEnd
    // takes the same 3 off again.
    level += 3;
    pending = level;
    put("\n");
    out.flush();
}

void ZELDGenProgram::writeFuncEnd() {
    put("}\n\n");
    level -= 3;
    // Drops the blanks left by the body's last line, so what follows the function starts in column
    // 0.
    pending = 0;
    put("\n");
    out.flush();
}

// "while ( " or "if ( ", the condition, " ) { "; the body one level deeper.
void ZELDGenProgram::blockBegin(const char* keyword, const ZELDGenExpr& condition) {
    indent();
    put(keyword);
    write(condition);
    put(" ) { \n");
    level += 3;
    pending = level;
}

// Undoes one blockBegin. From level 6, the level falls to 3 before indent, so the closing brace
// lines up with its keyword, and the next line is pending at 3.
void ZELDGenProgram::blockEnd(const char* closing) {
    level -= 3;
    indent();
    put(closing);
    pending = level;
}

void ZELDGenProgram::writeWhileBegin(const ZELDGenExpr& condition) { blockBegin("while ( ", condition); }
void ZELDGenProgram::writeWhileEnd() { blockEnd("} /*endwhile*/\n"); }
void ZELDGenProgram::writeIfBegin(const ZELDGenExpr& condition) { blockBegin("if ( ", condition); }
void ZELDGenProgram::writeIfEnd() { blockEnd("} /*endif*/\n"); }

void ZELDGenProgram::writeAssignStmt(const ZELDGenIdent& ident, const ZELDGenExpr& value) {
    indent();
    write(ident);
    put(" = ");
    write(value);
    put(";\n");
    // Needed because the line ended with put; the emit in writeVarDecl does this by itself.
    pending = level;
}

void ZELDGenProgram::begin() {
    put(" (\n");
    level += 3;
    pending = level;
}

void ZELDGenProgram::writeVarDecl(const char* typeText, const ZELDGenIdent& ident) {
    indent();
    emit(typeText);
    emit(" ");
    write(ident);
    emit(";\n");
}

void ZELDGenProgram::writeVarDecl(const ZELDGenVariable& variable) {
    indent();
    *this << variable.getType();
    emit(" ");
    write(variable.getIdent());
    emit(";\n");
}

void ZELDGenProgram::writeVarDeclA(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                   const ZELDGenExpr& size) {
    indent();
    *this << type;
    emit(" ");
    write(ident);
    emit("[");
    write(size);
    // Ends with put, so no blanks are pending afterwards; the next statement has to indent itself.
    put("];\n");
}

void ZELDGenProgram::writeVarDeclA(const ZELDGenVariable& variable, const ZELDGenExpr& size) {
    writeVarDeclA(variable.getType(), variable.getIdent(), size);
}

void ZELDGenProgram::writeVarDeclA2(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident,
                                    const ZELDGenExpr& size1, const ZELDGenExpr& size2) {
    indent();
    *this << type;
    emit(" ");
    write(ident);
    emit("[");
    write(size1);
    emit("][");
    write(size2);
    put("];\n");
}

void ZELDGenProgram::writeVarDeclInit(const char* typeText, const ZELDGenIdent& ident,
                                      const ZELDGenExpr& init) {
    indent();
    emit(typeText);
    emit(" ");
    write(ident);
    // Each test that holds adds one pair of brackets, so an initializer that answers yes to both
    // declares "x[][]". The sizes are left to the initializer.
    if (init.isArray()) put("[]");
    if (init.isArray2()) put("[]");
    put(" = ");
    write(init);
    put(";\n");
}

ZELDGenProgram& begin(ZELDGenProgram& program) {
    program.begin();
    return program;
}

ZELDGenProgram& indent(ZELDGenProgram& program) {
    program.indent();
    return program;
}

// Goes through the virtual writeIfEnd, so a writer that overrides it keeps its own ending.
ZELDGenProgram& endif(ZELDGenProgram& program) {
    program.writeIfEnd();
    return program;
}
