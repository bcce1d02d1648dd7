// Identifiers, expressions, array initializers, argument lists and the
// generator's shared string.
#include "kernel/codegen/zel_gen_expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/codegen/zel_gen_arglist.h"
#include "kernel/codegen/zel_gen_array.h"
#include "kernel/codegen/zel_gen_string.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"

namespace zel_gen_expr_test {

using zelgentest::Language;
using zelgentest::Writer;

// White space becomes an underscore, and other bytes that an identifier cannot hold become x plus
// two hex digits, so the minus of a-b gives ax2Db. A leading digit or escaped byte gets an
// underscore in front. The literal with \xDF is split before its e because e is a hex digit and
// would join the escape.
TEST(GenIdentMakeId, AnyNameBecomesAnIdentifier) {
    struct Case { const char* name; const char* id; } cases[] = {
        {"1st value", "_1st_value"},
        {"a-b", "ax2Db"},
        {"Gr\xF6\xDF" "e", "GrxF6xDFe"},
        {"", "_0"},        // "_" alone is a keyword of Java
        {nullptr, "_0"},
        {"x_1", "x_1"},
        {"_x", "_x5Fx"},   // never "__"
        {"tab\there\n", "tab_here_"},
        {"a\"b*/", "ax22bx2Ax2F"},
        {"\xE9t\xE9", "_xE9txE9"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.id, ZELDGenIdent::makeId(c.name).c_str()) << (c.name ? c.name : "(null)");
    }
}

// Names that would give a keyword (C, C++, Java), a macro or name of the
// included headers, a name of the generated code or a reserved identifier
// are moved aside; the name itself stays what it was.
TEST(GenIdentMakeId, NeverAKeywordAHeaderNameOrAReservedIdentifier) {
    // Most rows gain a trailing underscore. Where that would make two in a row, the second is
    // avoided: ZEL_ gets a 0 instead, and the second blank of "a  b" becomes x20. The last four
    // rows stay unchanged, which shows that the match is on whole words and case.
    struct Case { const char* name; const char* id; } cases[] = {
        {"default", "default_"}, {"int", "int_"},       {"return", "return_"},   {"class", "class_"},
        {"and", "and_"},         {"this", "this_"},     {"boolean", "boolean_"}, {"yield", "yield_"},
        {"EOF", "EOF_"},         {"DBL_MIN", "DBL_MIN_"}, {"M_PI", "M_PI_"},     {"errno", "errno_"},
        {"ZELREAL", "ZELREAL_"}, {"ZELModel", "ZELModel_"}, {"ResetValues", "ResetValues_"},
        {"classify", "classify_"}, {"confidence", "confidence_"},
        {"_LINE__", "_x5FLINE_x5F"}, {"a  b", "a_x20b"},   {"ZEL_", "ZEL_0"},
        {"integer", "integer"},  {"Int", "Int"},        {"EOFs", "EOFs"},        {"pf", "pf"},
    };
    for (const Case& c : cases) {
        ZELDGenIdent ident(c.name);
        EXPECT_STREQ(c.id, ident.getId().c_str()) << c.name;
        EXPECT_STREQ(c.name, ident.getName().c_str());
    }
    // A verbatim identifier keeps its text as the id, which is how generator code can write a name
    // that the generated program itself relies on.
    ZELDGenIdent own = ZELDGenIdent::verbatim("ZEL_MISSING_REAL");
    EXPECT_STREQ("ZEL_MISSING_REAL", own.getId().c_str());
}

TEST(GenIdentMakeId, StaysWithinThreeCharactersPerBytePlusTwo) {
    std::string name(255, '\xFF');
    std::string id = ZELDGenIdent::makeId(name.c_str()).c_str();
    // The name reaches 766 characters here, 3 * 255 for the escapes and one for the leading
    // underscore, against a bound of 767.
    EXPECT_LE(id.size(), 3 * name.size() + 2);
    std::string expected = "_";
    for (int i = 0; i < 255; ++i) expected += "xFF";
    EXPECT_EQ(expected, id);
}

TEST(GenExpressions, VariablesMembersReferencesAndOperators) {
    ZELDGenVariable pf(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1), ZELDGenIdent("pf"));
    ZELDGenVariable in(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_VALUE, 1), ZELDGenIdent("in"));
    ZELDGenVariable r(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_REFERENCE, 0), ZELDGenIdent("r"));
    ZELDGenVariable x(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("x value"));
    ZELDGenIdent a("a");
    ZELDGenIntExpr one(1);
    // The kind of the owner's type picks the selector: an arrow for a pointer, a dot for a value.
    // An owner without a name adds nothing, so the member stands alone.
    ZELDGenMemberVariable throughPointer(pf, x), byValue(in, x), byReference(r, x),
        noOwner(ZELDGenVariable(), x);
    // The second argument leaves no trace in the written text, which is still x_value.
    ZELDGenVariable copied(x, "ignored");
    ZELDGenByRefIdent ref(a);
    ZELDGenOpExpr op(a, "!=", one);
    struct Case { const ZELDGenExpr* expr; const char* c; const char* cpp; } cases[] = {
        {&throughPointer, "pf->x_value", "pf->x_value"},
        {&byValue, "in.x_value", "in.x_value"},
        {&byReference, "rx_value", "r.x_value"},   // C has no selector for a reference
        {&noOwner, "x_value", "x_value"},
        {&copied, "x_value", "x_value"},
        {&ref, "&a", "&a"},
        {&op, "a!=1", "a!=1"},
    };
    for (const Case& c : cases) {
        // Fresh writers for each case, so that str() holds this one expression and nothing from
        // the case before.
        Writer cw(Language::C), cppw(Language::Cpp);
        cw->write(*c.expr);
        cppw->write(*c.expr);
        EXPECT_EQ(c.c, cw.str());
        EXPECT_EQ(c.cpp, cppw.str());
    }
}

TEST(GenDeclarations, VariablesArraysCallsAndBegin) {
    ZELDGenVariable pf(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1), ZELDGenIdent("pf"));
    ZELDGenIntExpr two(2), three(3);
    ZELDGenArgList args;
    args.add(pf).add(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent("n"));
    Writer w(Language::C);
    w->emit("{\n");
    // The struct flag of 1 brings the word struct in C, and the pointer kind brings the star.
    w->writeVarDecl(pf);
    w->writeVarDecl("int", ZELDGenIdent("rc"));
    w->writeVarDeclA(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("v"), three);
    w->writeVarDeclA2(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent("m"), two, three);
    // A call writes only the identifiers of the argument list; the types stored beside them are
    // left out.
    w->writeFuncCall(ZELDGenIdent("f"), args);
    begin(*w);
    // The level counts columns, not blocks: the open brace and the parenthesis from begin add 3
    // each.
    EXPECT_EQ(6, w->getLevel());
    EXPECT_EQ("{\n"
              "   struct ZELModelInput* pf;\n"
              "   int rc;\n"
              "   ZELREAL v[3];\n"
              "   int m[2][3];\n"
              " f( pf, n) (\n",
              w.str());
}

TEST(GenArrayInitializer, BreaksTheLineBeforeEveryTenthElement) {
    double values[25];
    // With values starting at 1, the breaks fall after 10.0 and 20.0, that is before the indexes
    // 10 and 20, which leaves five elements on the last line.
    for (int i = 0; i < 25; ++i) values[i] = i + 1;
    ZELDGenArrayInitializer init(25, values);
    Writer w(Language::C);
    w->write(init);
    EXPECT_EQ(" { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, \n"
              "      11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0, 20.0, \n"
              "      21.0, 22.0, 23.0, 24.0, 25.0} ",
              w.str());
    // The closing brace must restore the level, or whatever is written next would be indented.
    EXPECT_EQ(0, w->getLevel());
}

TEST(GenArrayInitializer, StaticArraysAndInitializedDeclarations) {
    const double row1[] = {1.5, 2};
    const double row2[] = {3, 4};
    ZELDGenArrayInitializer first(2, row1), second(2, row2);
    const ZELDGenExpr* rows[] = {&first, &second};
    // An initializer built from other initializers answers isArray2, while one built from doubles
    // answers isArray only.
    ZELDGenArrayInitializer table(2, rows);   // refers to first and second, owns neither
    EXPECT_EQ(1, first.isArray());
    EXPECT_EQ(0, first.isArray2());
    EXPECT_EQ(1, table.isArray2());

    ZELDGenStaticArray byText("double", "w", first);
    // Here type and name are given as text; the variable form below takes them from its type and
    // identifier, hence ZELREAL and w_2.
    ZELDGenStaticArray byVariable(
        ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("w 2")), first);
    Writer c(Language::C), java(Language::Java), decl(Language::C);
    c->write(byText);
    c->write(byVariable);
    // The cast relies on this writer having been created for Language::Java.
    static_cast<ZELDGenJavaProgram&>(*java).writeStaticArray(byText);
    // Because table answers isArray2, the declaration gets two pairs of brackets.
    decl->writeVarDeclInit("ZELREAL", ZELDGenIdent("t"), table);
    EXPECT_EQ("static double w[] =  { 1.5, 2.0} ;\nstatic ZELREAL w_2[] =  { 1.5, 2.0} ;\n", c.str());
    EXPECT_EQ("static double w[] = { 1.5, 2.0} ;\n", java.str());
    EXPECT_EQ("ZELREAL t[][] =  {  { 1.5, 2.0} ,  { 3.0, 4.0} } ;\n", decl.str());
}

TEST(GenArgList, GrowsToTwiceTheCountPlusTwoAndCopiesToItsCount) {
    ZELDGenArgList list;
    // The list grows when an entry would fill its last free slot, to twice the count before the
    // add plus two. The fourth entry finds 3 of 4 slots used and makes it 2 * 3 + 2 = 8; the
    // eighth makes it 2 * 7 + 2 = 16.
    const int expected[] = {2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 8; ++i) {
        list.add(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent(std::to_string(i).c_str()));
        EXPECT_EQ(expected[i], list.getCapacity()) << "entry " << i + 1;
    }
    ZELDGenArgList copy;
    copy.copy(list);
    EXPECT_EQ(8, copy.getCount());
    // The copy is sized to the 8 entries, not to the 16 slots of its source.
    EXPECT_EQ(8, copy.getCapacity());
    EXPECT_STREQ("_7", copy.ident(7).getId().c_str());
    ZELDGenArgList empty;
    // Copying an empty list also drops the entries and capacity that the target had.
    copy.copy(empty);
    EXPECT_EQ(0, copy.getCount());
    EXPECT_EQ(0, copy.getCapacity());
}

TEST(GenTypeIdent, CopiesOwnTheirNames) {
    ZELDGenTypeIdent* original = new ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1);
    ZELDGenTypeIdent copy(*original);
    ZELDGenTypeIdent assigned;
    assigned = copy;
    // The original goes away before the names are read, so a copy that merely kept its pointer
    // would be left with freed memory.
    delete original;
    EXPECT_STREQ("ZELModelInput", copy.name);
    EXPECT_STREQ("ZELModelInput", assigned.name);
    EXPECT_EQ(ZEL_BY_POINTER, assigned.kind);
    EXPECT_EQ(1, assigned.structFlag);
    EXPECT_EQ(nullptr, ZELDGenTypeIdent().name);
}

TEST(GenString, HoldersOfASharedTextKeepTheirOwnValues) {
    ZELDUStdString a("abc");
    ZELDUStdString b(a);
    // Comparing the pointers, not the characters, proves that copying made no second text.
    EXPECT_EQ(a.c_str(), b.c_str());   // shared
    ZELDUStdString c;
    EXPECT_EQ(nullptr, c.c_str());
    EXPECT_TRUE(c.empty());
    c = b;
    ZELDUStdString& self = c;
    c = self;   // self-assignment keeps the value
    // At this point a, b and c hold one text, so append has to give b a text of its own before
    // changing it.
    b.append("def");
    EXPECT_STREQ("abc", a.c_str());
    EXPECT_STREQ("abcdef", b.c_str());
    EXPECT_STREQ("abc", c.c_str());
    c.append(nullptr);
    EXPECT_STREQ("abc", c.c_str());
    ZELDUStdString empty;
    empty.append("x");
    EXPECT_STREQ("x", empty.c_str());
    // Assigning an empty string ends only the hold of a; the text that c reads must survive that.
    a = ZELDUStdString();
    EXPECT_EQ(nullptr, a.c_str());
    EXPECT_STREQ("abc", c.c_str());
}

TEST(GenString, NewCopiesBelongToTheCaller) {
    char* copy = ZELDUStdString::newstr("ab");
    char* joined = ZELDUStdString::newstrcat("ab", "cd");
    EXPECT_STREQ("ab", copy);
    EXPECT_STREQ("abcd", joined);
    // Null gives null, so there is nothing to release here. The other two results are arrays and
    // need delete[].
    EXPECT_EQ(nullptr, ZELDUStdString::newstr(nullptr));
    delete[] copy;
    delete[] joined;
}

}  // namespace zel_gen_expr_test
