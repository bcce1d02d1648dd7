// A Java class written through the Java writer compiles and computes what
// its text says.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kernel/codegen/zel_gen_languages.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_gen_java_test {

using zelgentest::quoted;
using zelgentest::run;

// class ZelGen: a constant K, a static array w and score(n), which sums
// w[i]*K over i < n and takes 10 off a sum above 10.
std::string javaClass() {
    static const char className[] = "ZelGen";
    std::ostringstream text;
    ZELDGenJavaProgram java(text);
    java.emit("public class ZelGen {\n");
    java.writeDefConst(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("K"), ZELDGenRealExpr(2.5));
    const double weights[] = {1, 2, 3};
    ZELDGenArrayInitializer init(3, weights);
    java.writeStaticArray(ZELDGenStaticArray("double", "w", init));

    // The identifier k carries the class name as well, so it is written as ZelGen.K.
    ZELDGenIdent sum("sum"), i("i"), n("n"), w("w"), k(className, "K");
    ZELDGenIntExpr zero(0), one(1);
    ZELDGenRealExpr ten(10);
    ZELDGenArgList args;
    args.add(ZELDGenTypeIdent(ZEL_TYP_INT), n);
    // main calls score without an object, so the method has to be static; writeFuncBegin continues
    // the same line.
    java.emit("static ");
    java.writeFuncBegin(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent("score"), args);
    java.writeVarDeclInit("double", sum, zero);
    java.writeVarDeclInit("int", i, zero);
    // Operands and operator text are joined as they are, without parentheses. The index therefore
    // stays open in element, as w[i, until the operator of product closes it, and added depends on
    // Java multiplying before it adds.
    ZELDGenOpExpr more(i, "<", n), element(w, "[", i), product(element, "]*", k),
        added(sum, "+", product), next(i, "+", one), above(sum, ">", ten), less(sum, "-", ten);
    java.writeWhileBegin(more);
    java.writeAssignStmt(sum, added);
    java.writeAssignStmt(i, next);
    java.writeWhileEnd();
    // For n = 3 the sum is 15, so this branch runs and leaves 5.
    java.writeIfBegin(above);
    java.writeAssignStmt(sum, less);
    java.writeIfEnd();
    java.emit("return sum;\n");
    java.writeFuncEnd();
    java.emit("public static void main(String[] args) {\nSystem.out.println(score(3));\n}\n}\n");
    return text.str();
}

TEST(GenJavaProgram, CompilesAndRuns) {
    std::string source = javaClass();
    EXPECT_NE(std::string::npos, source.find("   public static final double K=2.5;\n"
                                             "static double w[] = { 1.0, 2.0, 3.0} ;\n"))
        << source;
    EXPECT_NE(std::string::npos, source.find("sum = sum+w[i]*ZelGen.K;")) << source;
    // The text checks above have already run, so a machine without a JDK still tests the generated
    // source.
    if (std::string(ZEL_JAVAC).empty() || std::string(ZEL_JAVA).empty()) {
        GTEST_SKIP() << "no javac and java found; install a JDK (default-jdk-headless)";
    }
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // javac reads it. Its name must match the public class.
    std::ofstream(dir.file("ZelGen.java")) << source;
    std::string output;
    // A failed compile ends the test here, since the next command needs the class file.
    ASSERT_EQ(0, run(quoted(ZEL_JAVAC) + " -d " + quoted(dir.path()) + " " +
                         quoted(dir.file("ZelGen.java")),
                     &output))
        << output << source;
    ASSERT_EQ(0, run(quoted(ZEL_JAVA) + " -cp " + quoted(dir.path()) + " ZelGen", &output)) << output;
    EXPECT_EQ("5.0\n", output);   // (1 + 2 + 3) * 2.5 - 10
}

}  // namespace zel_gen_java_test
