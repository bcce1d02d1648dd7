// Generated skeletons compile and behave as their text says: the set and
// reset functions, the sample main, names that try to break out of their
// comments and literals, and C++ classes that link.
#include <gtest/gtest.h>

#include <filesystem>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/codegen/zel_gen_escape.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_gen_compile_test {

using zelgentest::compile;
using zelgentest::cppSkeleton;
using zelgentest::cSkeleton;
using zelgentest::Field;
using zelgentest::quoted;
using zelgentest::run;
using zelgentest::textBody;

// Skeleton text is written to a scratch directory and handed to a real compiler, and most tests
// then run a small check program that includes it. The verdict is usually the exit status, zero
// meaning that every condition held; the precision test also parses printed numbers. An empty or
// nonexistent compiler path makes a test skip instead of fail, so this guard comes first in each
// one.
bool haveCompiler(const char* path) { return path[0] != '\0' && std::filesystem::exists(path); }

TEST(GenCompiledC, SetAndResetFunctionsAndTheSampleMain) {
    if (!haveCompiler(ZEL_CC)) GTEST_SKIP() << "no C compiler at " << ZEL_CC;
    ScratchDir dir;
    dir.write("model.c",
              cSkeleton(4, {{ZEL_TYP_REAL, "x"}, {ZEL_TYP_STRING, "s"}}, "test model", textBody("return 0;\n")));
    // Each failed step returns its own number, so the exit status tells which rule broke. Setting
    // gives 0 on success, -1 for an unknown name and -2 for a known field of the other type. After
    // a reset, a string is NULL and a real is ZEL_MISSING_REAL.
    dir.write("check.c", R"(#include "model.c"
int main(void) {
    struct ZELModelInput in;
    zelModelResetValues(&in);
    if (zelModelSetRealValue(&in, "x", 1.5) != 0 || in.x != 1.5) return 1;
    if (zelModelSetRealValue(&in, "s", 1.0) != -2) return 2;
    if (zelModelSetStringValue(&in, "nope", "v") != -1) return 3;
    if (zelModelSetStringValue(&in, "s", "v") != 0 || strcmp(in.s, "v") != 0) return 4;
    zelModelResetValues(&in);
    if (in.s != NULL || in.x != ZEL_MISSING_REAL) return 5;
    return 0;
}
)");
    std::string output;
    ASSERT_EQ(0, compile(ZEL_CC, "-std=c99 -DZEL_INCLUDE_CODE", quoted(dir.file("check.c")), dir.file("check"),
                         &output))
        << output;
    EXPECT_EQ(0, run(quoted(dir.file("check")), &output)) << output;

    // Here the model is compiled alone and ZEL_INCLUDE_MAIN supplies main. The earlier build
    // leaves that macro out because check.c defines its own main, and two would clash.
    ASSERT_EQ(0, compile(ZEL_CC, "-std=c99 -DZEL_INCLUDE_CODE -DZEL_INCLUDE_MAIN", quoted(dir.file("model.c")),
                         dir.file("sample"), &output))
        << output;
    EXPECT_EQ(0, run(quoted(dir.file("sample")), &output)) << output;
    EXPECT_NE(std::string::npos, output.find("predicted value is")) << output;
}

// A model that reads no field still gives a program without a warning.
TEST(GenCompiledC, NoInputFieldsNoWarning) {
    if (!haveCompiler(ZEL_CC)) GTEST_SKIP() << "no C compiler at " << ZEL_CC;
    ScratchDir dir;
    // The body mentions pf only to mark it used; otherwise -Wextra would report an unused
    // parameter and -Werror would turn that into a failure.
    dir.write("model.c", cSkeleton(4, {}, "constant", textBody("(void)pf;\nres->predictedValue = 1.0;\nreturn 0;\n")));
    std::string output;
    // With -fsyntax-only no program is produced, so this calls run directly and takes the
    // compiler's own exit status as the result.
    EXPECT_EQ(0, run(quoted(ZEL_CC) + " -std=c99 -Wall -Wextra -Werror -fsyntax-only -DZEL_INCLUDE_CODE " +
                         "-DZEL_INCLUDE_MAIN " + quoted(dir.file("model.c")),
                     &output))
        << output;
}

TEST(GenCompiledC, NamesStayTextInCommentsAndLiterals) {
    if (!haveCompiler(ZEL_CC)) GTEST_SKIP() << "no C compiler at " << ZEL_CC;
    // Copied raw into a comment, this would close it early and leave the middle part as code.
    const char* modelName = "*/ #include \"/etc/passwd\" /*";
    const char* names[] = {
        "a\"b", "a\\", "x */ int evil; /*", "a\?\?/", "line\nnext\ttab\xE9", "/*", "*/",
    };
    ScratchDir dir;
    for (const char* name : names) {
        std::string text = cSkeleton(4, {{ZEL_TYP_REAL, name}}, modelName, textBody("return 0;\n"));
        EXPECT_NE(std::string::npos, text.find("/* " + zelGenCommentText(name) + " */")) << name;
        EXPECT_NE(std::string::npos, text.find("{ \"" + zelGenLiteralText(name) + "\", 1,")) << name;
        dir.write("model.c", text);
        // The struct member cannot carry the raw name, so the check program reaches it through the
        // identifier makeId derives.
        std::string id = ZELDGenIdent::makeId(name).c_str();
        // The name is passed in octal form, independently of the escaping under test. The lookup
        // succeeds only if the model's escaped literal still means the original name.
        dir.write("check.c", "#include \"model.c\"\nint main(void) {\n"
                                       "    struct ZELModelInput in;\n    zelModelResetValues(&in);\n"
                                       "    return zelModelSetRealValue(&in, " +
                                           zelgentest::octalLiteral(name) + ", 1.5) != 0 || in." + id +
                                           " != 1.5;\n}\n");
        // With GCC, strict c99 translates trigraphs and gnu17 does not, so the escaped names have
        // to hold under both readings.
        for (const char* standard : {"-std=c99", "-std=gnu17"}) {
            std::string output;
            ASSERT_EQ(0, compile(ZEL_CC, std::string(standard) + " -DZEL_INCLUDE_CODE", quoted(dir.file("check.c")),
                                 dir.file("check"), &output))
                << name << " " << standard << "\n" << output << text;
            EXPECT_EQ(0, run(quoted(dir.file("check")), &output)) << name << " " << standard << output;
        }
    }
}

TEST(GenCompiledC, PredictionConstantsAtPrecision17KeepTheirValues) {
    if (!haveCompiler(ZEL_CC)) GTEST_SKIP() << "no C compiler at " << ZEL_CC;
    // These values do not survive short output: 0.1 + 0.2 is 0.30000000000000004, which 15 digits
    // would turn into 0.3. The last one adds a negative sign and an exponent.
    const double c0 = 0.1 + 0.2, c1 = 1.0 / 3.0, c2 = -2.718281828459045e-7;
    ZELDGenVariable pf(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1), ZELDGenIdent("pf"));
    ZELDGenMemberVariable x(pf, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("x")));
    ZELDGenMemberVariable y(pf, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("y")));
    ZELDGenRealExpr k0(c0), k1(c1), k2(c2);
    // Built as (c0 + c1 * x) + c2 * y, the same grouping as the expected value at the end.
    // Floating-point addition is not associative, so another grouping could differ in the last
    // bit.
    ZELDGenOpExpr t1(k1, "*", x), t2(k2, "*", y), s1(k0, "+", t1), sum(s1, "+", t2);
    std::string model = cSkeleton(4, {{ZEL_TYP_REAL, "x"}, {ZEL_TYP_REAL, "y"}}, nullptr,
                                  [&](ZELDGenProgram& program) {
                                      program.emit("res->predictedValue = ");
                                      program.write(sum);
                                      program.emit(";\nreturn 0;\n");
                                  },
                                  17);
    ScratchDir dir;
    dir.write("model.c", model);
    // No reset is needed, since both fields are set before every prediction.
    dir.write("check.c", R"(#include <stdio.h>
#include "model.c"
int main(void) {
    static const double rows[][2] = {{0, 0}, {1.5, -2}, {1e6, 3.25}, {-7.125, 1e-3}};
    struct ZELModelInput in;
    struct ZELModelPredictedValue res;
    int i;
    for (i = 0; i < 4; ++i) {
        zelModelSetRealValue(&in, "x", rows[i][0]);
        zelModelSetRealValue(&in, "y", rows[i][1]);
        if (zelModelPredictValue(&in, &res) != 0) return 1;
        printf("%.17g\n", res.predictedValue);
    }
    return 0;
}
)");
    std::string output;
    ASSERT_EQ(0, compile(ZEL_CC, "-std=c99 -DZEL_INCLUDE_CODE", quoted(dir.file("check.c")), dir.file("check"),
                         &output))
        << output << model;
    ASSERT_EQ(0, run(quoted(dir.file("check")), &output)) << output;
    // Must repeat the rows in check.c in the same order, as output lines are matched to them by
    // position. Row {0, 0} leaves c0 alone.
    const double rows[][2] = {{0, 0}, {1.5, -2}, {1e6, 3.25}, {-7.125, 1e-3}};
    std::istringstream lines(output);
    for (const auto& row : rows) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << output;
        double value = 0;
        std::from_chars(line.data(), line.data() + line.size(), value);
        // Exact equality is fair because %.17g prints enough digits to restore the same double.
        EXPECT_EQ(c0 + c1 * row[0] + c2 * row[1], value) << line;
    }
}

TEST(GenCompiledCpp, ClassesCompileAndLinkForEveryScoringType) {
    if (!haveCompiler(ZEL_CXX)) GTEST_SKIP() << "no C++ compiler at " << ZEL_CXX;
    // The bodies return 1 and 2 where those codes are checked, so a passing case shows that the
    // generated body ran and not some default returning 0. Type 3 is called through a
    // ZELClassifier reference, which also requires ZELModel to derive from it and the call to
    // reach the derived body.
    struct Case { int type; const char* body; const char* main; } cases[] = {
        {1, "return 1;\n", "ZELModel m; m.ResetValues(); return m.classify() != 1;"},
        {3, "classID = \"c\";\nconfidence = 0.5;\nreturn 0;\n",
         "ZELModel m; ZELClassifier& c = m; m.ResetValues(); return c.classify() != 0 || c.confidence != 0.5;"},
        {4, "return 2;\n", "ZELModel m; m.ResetValues(); return m.predictval() != 2;"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        dir.write("model.cc",
                  cppSkeleton(c.type, {{ZEL_TYP_REAL, "x"}, {ZEL_TYP_STRING, "s"}}, nullptr, textBody(c.body)));
        // The return expression states the mismatch, so the program exits with 0 only when the
        // class behaved as expected.
        dir.write("check.cc", std::string("#include \"model.cc\"\nint main() { ") + c.main + " }\n");
        std::string output;
        ASSERT_EQ(0, compile(ZEL_CXX, "-std=c++17 -DZEL_INCLUDE_CODE", quoted(dir.file("check.cc")),
                             dir.file("check"), &output))
            << "type " << c.type << "\n" << output;
        EXPECT_EQ(0, run(quoted(dir.file("check")), &output)) << "type " << c.type << output;
    }
}

}  // namespace zel_gen_compile_test
