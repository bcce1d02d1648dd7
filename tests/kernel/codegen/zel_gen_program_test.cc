// The program writers: indenting output, functions and blocks, the language
// tables, C syntax for numbers whatever the stream's locale, and the refusal
// of an invalid expression.
#include "kernel/codegen/zel_gen_program.h"

#include <gtest/gtest.h>

#include <charconv>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/codegen/zel_gen_languages.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_gen_program_test {

using zelgentest::Language;
using zelgentest::Writer;

TEST(GenProgramEmit, BracesDriveTheIndentationOfTheFollowingLines) {
    Writer w(Language::C);
    w->emit("a{\nb\n}\nc");
    EXPECT_EQ("a{\n   b\n}\nc", w.str());
    EXPECT_EQ(0, w->getLevel());
}

TEST(GenProgramEmit, BracesPutOrWrittenAsCharactersLeaveTheLevel) {
    Writer w(Language::C);
    *w << '{';
    w->put("{\n");
    w->emit("x");
    w->emit(nullptr);
    EXPECT_EQ("{{\nx", w.str());
    EXPECT_EQ(0, w->getLevel());
}

TEST(GenProgramFunctions, ParametersDeclarationAndBody) {
    ZELDGenTypeIdent intType(ZEL_TYP_INT);
    ZELDGenIdent f("f");
    ZELDGenArgList none;
    ZELDGenArgList two;
    two.add(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("x"));
    two.add(ZELDGenTypeIdent(ZEL_TYP_STRING), ZELDGenIdent("s"));

    Writer plain(Language::C);
    plain->writeFuncParam(intType, f, none);
    EXPECT_EQ("int f()", plain.str());

    Writer args(Language::C);
    args->writeFuncDecl(intType, f, two);
    EXPECT_EQ("int f(\n \tZELREAL x,\n \tZELCHAR* s);\n", args.str());

    Writer body(Language::C);
    body->writeFuncBegin(intType, f, none);
    EXPECT_EQ(3, body->getLevel());
    body->emit("return 0;\n");
    body->writeFuncEnd();
    EXPECT_EQ(0, body->getLevel());
    body->emit("x");
    EXPECT_EQ("int f()\n{\n   return 0;\n}\n\n\nx", body.str());
}

TEST(GenProgramBlocks, IfAndWhileNestAndAssignmentsIndent) {
    ZELDGenIdent a("a"), b("b"), i("i"), n("n"), x("x");
    ZELDGenOpExpr less(a, "<", b), loop(i, "<", n);
    ZELDGenIntExpr one(1);
    ZELDGenArgList none;
    Writer w(Language::C);
    w->writeFuncBegin(ZELDGenTypeIdent(ZEL_TYP_VOID), ZELDGenIdent("g"), none);
    w->writeIfBegin(less);
    w->writeWhileBegin(loop);
    w->writeAssignStmt(x, one);
    w->writeWhileEnd();
    endif(*w);
    w->writeFuncEnd();
    EXPECT_EQ(
        "void g()\n{\n"
        "   if ( a<b ) { \n"
        "      while ( i<n ) { \n"
        "         x = 1;\n"
        "      } /*endwhile*/\n"
        "   } /*endif*/\n"
        "}\n\n\n",
        w.str());
}

TEST(GenProgramLanguages, TypeNamesAddressOperatorsAndSelectors) {
    struct Case {
        Language language;
        const char* types[5];   // codes 1, 2, 3, 4, 6 (null: none)
        const char* refPtr[3];  // kinds 1, 2, 3
        const char* selector[3];
    } cases[] = {
        {Language::C, {"ZELREAL", "ZELCHAR*", "int", "void", nullptr}, {"", "", "*"}, {".", "", "->"}},
        {Language::Cpp, {"ZELREAL", "const ZELCHAR*", "int", "void", nullptr}, {"", "&", "*"}, {".", ".", "->"}},
        {Language::Java, {"double", "String", "int", "void", nullptr}, {"", "&", ""}, {".", ".", ""}},
    };
    const ZEL_TYP codes[] = {ZEL_TYP_REAL, ZEL_TYP_STRING, ZEL_TYP_INT, ZEL_TYP_VOID, ZEL_TYP_NAMED};
    for (const Case& c : cases) {
        SCOPED_TRACE(zelgentest::languageName(c.language));
        for (int t = 0; t < 5; ++t) {
            Writer w(c.language);
            const char* name = w->typenam(codes[t]);
            if (c.types[t]) EXPECT_STREQ(c.types[t], name) << codes[t];
            else EXPECT_EQ(nullptr, name) << codes[t];
        }
        for (int k = 0; k < 3; ++k) {
            Writer ref(c.language), sel(c.language);
            ref->writeValRefPtr(static_cast<ZEL_ADDR_KIND>(k + 1));
            sel->writeSelector(static_cast<ZEL_ADDR_KIND>(k + 1));
            EXPECT_EQ(c.refPtr[k], ref.str()) << "kind " << k + 1;
            EXPECT_EQ(c.selector[k], sel.str()) << "kind " << k + 1;
        }
    }
}

TEST(GenProgramLanguages, ScopedIdentifiersLeaveOutOnlyTheCurrentScopeObject) {
    static const char scope[] = "S";
    static const char sameText[] = "S";
    struct Case { Language language; const char* foreign; } cases[] = {
        {Language::C, "Sx"}, {Language::Cpp, "S::x"}, {Language::Java, "S.x"},
    };
    ZELDGenIdent x(scope, "x");
    for (const Case& c : cases) {
        Writer other(c.language), same(c.language), unscoped(c.language);
        other->setCurrentScope(sameText);   // equal text, other object
        same->setCurrentScope(scope);
        other->write(x);
        same->write(x);
        unscoped->write(ZELDGenIdent("x"));
        EXPECT_EQ(c.foreign, other.str()) << zelgentest::languageName(c.language);
        EXPECT_EQ("x", same.str()) << zelgentest::languageName(c.language);
        EXPECT_EQ("x", unscoped.str()) << zelgentest::languageName(c.language);
    }
}

TEST(GenProgramLanguages, ConstantDefinitions) {
    ZELDGenTypeIdent real(ZEL_TYP_REAL);
    ZELDGenIdent k("K");
    ZELDGenRealExpr value(2.5);
    Writer c(Language::C), cpp(Language::Cpp), java(Language::Java);
    c->writeDefConst(real, k, value);
    cpp->writeDefConst(real, k, value);
    java->emit("class A {\n");
    java->writeDefConst(real, k, value);
    EXPECT_EQ("#define K 2.5\n", c.str());
    EXPECT_EQ("", cpp.str());
    EXPECT_EQ("class A {\n   public static final double K=2.5;\n", java.str());
}

// Comma decimal mark, dot grouping by threes.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(GenProgramNumbers, AreCSyntaxWhateverTheStreamLocale) {
    std::ostringstream text;
    std::locale comma(std::locale::classic(), new CommaPunct);
    text.imbue(comma);
    ZELDGenCProgram program(text);
    program << 1234.5 << ' ' << 1234567 << ' ' << 1234567L;
    EXPECT_EQ("1234.5 1234567 1234567", text.str());
    EXPECT_TRUE(std::has_facet<CommaPunct>(text.getloc()));   // the caller's stream is unchanged
}

TEST(GenProgramNumbers, Precision17ReadsBackExactly) {
    std::ostringstream text;
    text.precision(17);
    ZELDGenCProgram program(text);
    double value = 0.1 + 0.2;
    program.write(ZELDGenRealExpr(value));
    std::string s = text.str();
    double back = 0;
    std::from_chars(s.data(), s.data() + s.size(), back);
    EXPECT_EQ(value, back) << s;
}

// An expression whose marker is gone, as after its destruction; records
// whether a writer still called it.
struct VanishedExpr : ZELDGenIntExpr {
    VanishedExpr() : ZELDGenIntExpr(7) { marker = 0; }
    void writeTo(ZELDGenProgram& program) const override {
        ++calls;
        ZELDGenIntExpr::writeTo(program);
    }
    mutable int calls = 0;
};

TEST(GenProgramExpressions, AnInvalidOneIsReportedOnceAndNotWritten) {
    VanishedExpr gone;
    ZELDGenIdent a("a");
    ZELDGenOpExpr sum(a, "+", gone);
    Writer w(Language::C);
    ZELDiagnosticCapture capture;
    w->write(sum);
    EXPECT_EQ("a+", w.str());
    EXPECT_EQ(1, capture.count());
    EXPECT_EQ("\n", capture.text());
    EXPECT_EQ(0, gone.calls);
}

// Names that make one identifier get distinct ones, in the order they are
// first written, the same in every writer and on every run; a name keeps
// its identifier, the generated code's own identifiers are not renamed.
TEST(GenProgramIdentifiers, NamesOfOneProgramNeverShareAnIdentifier) {
    const char* names[] = {"a b", "a_b", "a-b", "ax2Db", "a b", "int", "int_", "a_b_2", "a_b"};
    const char* expected = "a_b a_b_2 ax2Db ax2Db_2 a_b int_ int_2 a_b_2_2 a_b_2 a_b ";
    for (Language language : {Language::C, Language::Cpp, Language::Java}) {
        Writer w(language);
        for (const char* name : names) {
            w->write(ZELDGenIdent(name));
            w->emit(" ");
        }
        w->write(ZELDGenIdent::verbatim("a_b"));
        w->emit(" ");
        EXPECT_EQ(expected, w.str()) << zelgentest::languageName(language);
        EXPECT_STREQ("a_b_2", w->identifierOf(ZELDGenIdent("a_b")));
    }
}

// Real constants are real literals in every format of the stream: a whole
// value keeps a point, so that 1/2 stays a division of reals.
TEST(GenProgramNumbers, RealConstantsAreRealLiterals) {
    struct Case { double value; int precision; std::ios::fmtflags flags; const char* text; } cases[] = {
        {1, 17, {}, "1.0"},
        {-3, 17, {}, "-3.0"},
        {0.1, 17, {}, "0.10000000000000001"},
        {1e20, 17, {}, "1e+20"},
        {-0.0, 17, {}, "-0.0"},
        {2, 0, std::ios::fixed, "2.0"},
        {2.5, 6, std::ios::scientific, "2.500000e+00"},
    };
    for (const Case& c : cases) {
        Writer w(Language::C);
        w.text.precision(c.precision);
        w.text.flags(c.flags);
        w->write(ZELDGenRealExpr(c.value));
        EXPECT_EQ(c.text, w.str()) << c.value;
    }
    ZELDGenRealExpr one(1), two(2);
    for (Language language : {Language::C, Language::Cpp, Language::Java}) {
        Writer w(language);
        w->write(ZELDGenOpExpr(one, "/", two));
        EXPECT_EQ("1.0/2.0", w.str());
    }
}

// A value that no source can hold is refused with a message naming it, its
// line and the field it stands with; the writer's status tells the driver.
TEST(GenProgramNumbers, NaNAndInfinitiesAreRefusedWithTheirPlace) {
    zeltest::MessageScope messages;
    ZELDGenVariable pf(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1), ZELDGenIdent::verbatim("pf"));
    ZELDGenMemberVariable field(pf, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("petal length")));
    ZELDGenRealExpr nan(std::nan("")), infinity(HUGE_VAL), ok(2);
    Writer w(Language::C);
    EXPECT_EQ(0, w->getStatus());
    w->emit("line 1\nline 2\n");
    w->write(ZELDGenOpExpr(field, "<", ok));
    EXPECT_EQ(0, w->getStatus());
    w->write(ZELDGenOpExpr(field, "<", nan));
    EXPECT_EQ(-2, w->getStatus());
    EXPECT_EQ(2590, messages.number());
    EXPECT_EQ("NaN", messages.arg(1));
    EXPECT_EQ("3", messages.arg(2));
    EXPECT_EQ("petal length", messages.arg(3));
    EXPECT_EQ(std::string::npos, w.str().find("nan"));

    messages.restart();
    Writer alone(Language::Java);
    alone->write(ZELDGenOpExpr(ok, "*", ZELDGenRealExpr(-HUGE_VAL)));
    EXPECT_EQ(-2, alone->getStatus());
    EXPECT_EQ(2591, messages.number());
    EXPECT_EQ("-Infinity", messages.arg(1));
    EXPECT_EQ("1", messages.arg(2));
    EXPECT_EQ("2.0*", alone.str());
    alone->write(infinity);
    EXPECT_EQ("Infinity", messages.arg(1));
}

// Two input fields of one name (two without a name among them) would be one
// member written twice: the program is refused whole, with the name, and
// nothing of it is written. Names that only make the same identifier are
// other names: each gets its own.
TEST(GenProgramFields, InputFieldsThatShareANameRefuseTheProgramWhole) {
    using zelgentest::Field;
    struct Case {
        std::vector<Field> fields;
        const char* repeated;   // null: accepted
    } cases[] = {
        {{{ZEL_TYP_REAL, "x"}, {ZEL_TYP_REAL, "x"}}, "x"},
        {{{ZEL_TYP_REAL, ""}, {ZEL_TYP_REAL, ""}}, ""},
        {{{ZEL_TYP_REAL, "a"}, {ZEL_TYP_STRING, "b"}, {ZEL_TYP_STRING, "a"}}, "a"},
        {{{ZEL_TYP_REAL, "a b"}, {ZEL_TYP_REAL, "a_b"}, {ZEL_TYP_REAL, "x"}, {ZEL_TYP_REAL, "X"}}, nullptr},
    };
    for (const Case& c : cases) {
        for (bool cpp : {false, true}) {
            zeltest::MessageScope messages;
            const std::string text = cpp ? zelgentest::cppSkeleton(4, c.fields, "m", zelgentest::textBody("return 0;\n"))
                                         : zelgentest::cSkeleton(4, c.fields, "m", zelgentest::textBody("return 0;\n"));
            if (c.repeated == nullptr) {
                EXPECT_NE("", text) << cpp;
                EXPECT_EQ(0, messages.number()) << cpp;
                continue;
            }
            EXPECT_EQ("", text) << c.repeated << " " << cpp;
            EXPECT_EQ(2592, messages.number()) << c.repeated << " " << cpp;
            EXPECT_EQ(c.repeated, messages.arg(1)) << cpp;
        }
    }

    // A writer without a skeleton (Java) takes the check too; once refused it
    // reports nothing again and writes nothing.
    zeltest::MessageScope messages;
    ZELDGenArgList twice;
    twice.add(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("y")).add(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("y"));
    Writer java(Language::Java);
    EXPECT_FALSE(java->acceptFieldNames(twice));
    EXPECT_EQ(-2, java->getStatus());
    EXPECT_EQ(2592, messages.number());
    messages.restart();
    EXPECT_FALSE(java->acceptFieldNames(ZELDGenArgList()));
    java->emit("class ZELScore {\n");
    java->put("x");
    *java << 1.5 << 'c' << 2 << 3L;
    EXPECT_EQ("", java.str());
    EXPECT_EQ(0, messages.number());
}

// Fields added one by one after the list was set are checked when the code
// begins: the banner that setInputFields wrote stays, nothing follows it.
// Without a list set first, nothing is written at all.
template <typename Model, typename Program>
void checkFieldsAddedOneByOne(const char* what) {
    for (bool listFirst : {false, true}) {
        zeltest::MessageScope messages;
        std::ostringstream text;
        Program program(text);
        Model model(program);
        model.setTime(zelgentest::skeletonTime);
        if (listFirst) model.setInputFields(ZELDGenArgList());
        const std::string banner = text.str();
        EXPECT_EQ(listFirst, !banner.empty()) << what;
        model.addInputField(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("z"));
        model.addInputField(ZELDGenTypeIdent(ZEL_TYP_STRING), ZELDGenIdent("z"));
        model.setModelType(4);
        model.beginCode(1);
        model.endCode();
        EXPECT_EQ(banner, text.str()) << what << " " << listFirst;
        EXPECT_EQ(-2, program.getStatus()) << what << " " << listFirst;
        EXPECT_EQ(2592, messages.number()) << what << " " << listFirst;
        EXPECT_EQ("z", messages.arg(1)) << what << " " << listFirst;
    }
}

TEST(GenProgramFields, FieldsAddedOneByOneThatShareANameRefuseTheCode) {
    checkFieldsAddedOneByOne<ZELDGenCModel, ZELDGenCProgram>("C");
    checkFieldsAddedOneByOne<ZELDGenCppModel, ZELDGenCppProgram>("C++");
}

}  // namespace zel_gen_program_test
