// The C and C++ model skeletons: golden texts at a fixed time, the banner,
// and the special cases of fields and model types.
#include "kernel/codegen/zel_gen_c_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/codegen/zel_gen_cpp_model.h"
#include "kernel/codegen/zel_gen_escape.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_gen_skeleton_test {

using zelgentest::cppSkeleton;
using zelgentest::cSkeleton;
using zelgentest::Field;
using zelgentest::textBody;

// One field of each type that has a missing value of its own, so a skeleton made from this list
// goes through both the real and the string branches. The golden files depend on the names and
// their order.
const std::vector<Field> xAndS = {{ZEL_TYP_REAL, "x"}, {ZEL_TYP_STRING, "s"}};

// Golden files hold "@TIME@" where the banner's local time stands.
// ZEL_REGENERATE_CODEGEN_GOLDEN=1 writes them from the current output.
void expectGolden(const std::string& name, const std::string& text) {
    const std::string path = std::string(ZEL_TEST_DATA_DIR) + "/codegen/" + name;
    // This text ends with its own newline, which is why the placeholder is searched and replaced
    // together with the newline after it.
    const std::string time = zelgentest::ctimeLine(zelgentest::skeletonTime);
    if (std::getenv("ZEL_REGENERATE_CODEGEN_GOLDEN")) {
        std::string golden = text;
        size_t at = golden.find(time);
        if (at != std::string::npos) golden.replace(at, time.size(), "@TIME@\n");
        // The temporary stream is closed at the end of this statement, so the read below sees the
        // complete file. Binary mode keeps the line ends as generated. The comparison still runs
        // after a regeneration, then against the file just written.
        std::ofstream(path, std::ios::binary) << golden;
    }
    std::string expected = readFile(path);
    size_t at = expected.find("@TIME@\n");
    // A golden file without the placeholder stops here, because replace would throw on npos. The
    // assertion leaves only this helper, not the calling test.
    ASSERT_NE(std::string::npos, at) << path;
    // 7 is the length of the placeholder, six characters and the newline.
    expected.replace(at, 7, time);
    EXPECT_EQ(expected, text) << path;
}

TEST(GenSkeletonGolden, CPredictionWithARealAndAStringField) {
    expectGolden("c_prediction.golden", cSkeleton(4, xAndS, "sample model", textBody("return 0;\n")));
}

TEST(GenSkeletonGolden, CppClassifierDerivesFromItsBaseClass) {
    expectGolden("cpp_classifier.golden",
                 cppSkeleton(3, xAndS, "sample model", textBody("classID = \"a\";\nreturn 0;\n")));
}

TEST(GenSkeletonBanner, ThirteenRuledLinesNameTimeAndGlobalDefinitions) {
    // The null model name is what makes the banner say unknown below; the null body leaves the
    // skeleton without scoring code.
    std::string text = cSkeleton(1, xAndS, nullptr, nullptr);
    std::istringstream lines(text);
    std::string line;
    for (int i = 0; i < 13; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        // 67 is 2 + 63 + 2, the comment marks around 63 dashes. The offset used at the end of this
        // test relies on this width.
        EXPECT_EQ(67u, line.size()) << i << ": " << line;
        if (i == 0 || i == 12) EXPECT_EQ("/*" + std::string(63, '-') + "*/", line);
        else EXPECT_EQ("/*  ", line.substr(0, 4)) << i;
    }
    // The time brings its own newline, so the comment's end mark follows it directly.
    const std::string rest = "\n/*\n** Name of model =    unknown\n** Generated at :     " +
                             zelgentest::ctimeLine(zelgentest::skeletonTime) +
                             "*/\n\n"
                             "#ifndef ZEL_GLOBAL_DEFS\n"
                             "#define ZEL_GLOBAL_DEFS\n"
                             "#include <math.h>   /* ? DBL_MIN */\n"
                             "#include <float.h>  /* ? DBL_MIN */\n"
                             "#ifndef DBL_MIN\n"
                             "#define DBL_MIN -0.1243e-30\n"
                             "#endif\n"
                             "#define ZELCHAR  char\n"
                             "#define ZELREAL  double\n"
                             "#define ZEL_MISSING_REAL  (DBL_MIN)\n"
                             "#define ZEL_MISSING_STRING  ((ZELCHAR*)0)\n"
                             "#endif\n"
                             "\n\n";
    // Each of the 13 lines takes 67 characters and a newline, so the banner fills 13 * 68 = 884
    // characters and the rest starts there. Only the length of the expected text is compared,
    // since the skeleton goes on after it.
    EXPECT_EQ(rest, text.substr(13 * 68, rest.size()));
}

// Each open brace indents by three columns, so the body of the inner if stands at nine and the
// last return is back at three. The 1 compared with typ is the code of ZEL_TYP_REAL. The same
// signature must also appear as an extern declaration ending in a semicolon.
TEST(GenSkeletonC, SetFunctionFollowsTheIndentationOfItsBraces) {
    const std::string expected =
        "int zelModelSetRealValue(\n\tstruct ZELModelInput * pFields,\n\tZELCHAR* fldName,\n\tZELREAL val)\n"
        "{\n"
        "   int i;\n"
        "   for(i=0;i<ZELMODEL_NB_INPUT_FIELDS;++i) {\n"
        "      if ( strcmp(fldName,ZelModelFields[i].fname)==0 ) {\n"
        "         if ( ZelModelFields[i].typ != 1 ) return -2;\n"
        "         *(ZELREAL*)((char*)(pFields)+ZelModelFields[i].offset) = val;\n"
        "         return 0;\n"
        "      }\n"
        "   }\n"
        "   return -1;\n"
        "}\n\n\n";
    std::string text = cSkeleton(4, xAndS, nullptr, nullptr);
    EXPECT_NE(std::string::npos, text.find(expected)) << text;
    EXPECT_NE(std::string::npos, text.find("extern\nint zelModelSetRealValue(\n\tstruct ZELModelInput * pFields,"
                                           "\n\tZELCHAR* fldName,\n\tZELREAL val);\n\n"));
}

TEST(GenSkeletonC, FieldsAndTypesShapeTheStructuresAndDeclarations) {
    // Each case looks for fragments instead of a whole text, so it pins down only what its fields
    // or type change. Without fields the structure and the table stay, empty and with a count of
    // 0, and no pf-> is written. Type 2 is neither classification nor prediction: its sample main
    // section is still opened and closed, with nothing between the two directives. The two
    // adjacent literals there form one fragment, which proves that gap.
    struct Case {
        const char* what;
        int type;
        std::vector<Field> fields;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"no input fields", 1, {},
         {"struct ZELModelInput {\n};\nextern struct ZELModelInput zelModelGlobalInput;\n"
          "#define ZELMODEL_NB_INPUT_FIELDS  0\n\n",
          "ZelModelFields[ZELMODEL_NB_INPUT_FIELDS] = {\n};\n"},
         {"pf->"}},
        {"type 2", 2, xAndS,
         {"#ifdef ZEL_INCLUDE_CODE\n", "zelModelSetRealValue", "\n#ifdef ZEL_INCLUDE_MAIN\n/* sample main program */\n"
                                                               "\n#endif  /* ZEL_INCLUDE_MAIN  */\n"},
         {"ZELModelPredicted", "Classify", "PredictValue", "int main("}},
        {"other type code", 4, {{ZEL_TYP_INT, "n"}, {ZEL_TYP_REAL, "x"}},
         {"int  n;\t   /* n */\n", "\tpf->n = \tpf->x = ZEL_MISSING_REAL;\n};\n"},
         {}},
        {"classification", 1, xAndS,
         {"struct ZELModelPredictedClass {\n      ZELCHAR*  classID;\n      ZELREAL   confidence;\n};\n\n"
          "extern\nint zelModelClassify(\n \tstruct ZELModelInput* pf,\n \tstruct ZELModelPredictedClass* res);\n",
          "printf(\"predicted class is '%s'\\n\",pred.classID);\n"},
         {"ZELModelPredictedValue"}},
    };
    for (const Case& c : cases) {
        std::string text = cSkeleton(c.type, c.fields, nullptr, nullptr);
        for (const char* part : c.present) EXPECT_NE(std::string::npos, text.find(part)) << c.what << ": " << part;
        for (const char* part : c.absent) EXPECT_EQ(std::string::npos, text.find(part)) << c.what << ": " << part;
    }
}

// Drives the model directly instead of through cppSkeleton, to see what a single call adds to the
// stream.
TEST(GenSkeletonCpp, BaseClassIsWrittenWhenTheTypeIsSet) {
    std::ostringstream text;
    ZELDGenCppProgram program(text);
    ZELDGenCppModel model(program);
    model.setTime(zelgentest::skeletonTime);
    model.setInputFields(ZELDGenArgList());
    // Marks the end of what setInputFields wrote, so the substring below holds just the output of
    // setModelType(3).
    size_t before = text.str().size();
    model.setModelType(3);
    EXPECT_EQ("class ZELClassifier {\n   public:\n      const ZELCHAR*  classID;\n      ZELREAL   confidence;\n"
              "      virtual int classify() = 0;\n};\n\n",
              text.str().substr(before));
    model.setModelType(1);
    // The first class text starts exactly at before, so a search from one character later can find
    // only a second copy. Changing to type 1 must not write one.
    EXPECT_EQ(std::string::npos, text.str().find("class ZELClassifier", before + 1));
}

TEST(GenSkeletonCpp, OnlyTypeThreeHasASuperclass) {
    std::string plain = cppSkeleton(1, xAndS, nullptr, nullptr);
    std::string prediction = cppSkeleton(4, xAndS, nullptr, nullptr);
    // The brace directly after the class name shows that no base class is listed.
    EXPECT_NE(std::string::npos, plain.find("class ZELModel {\n   public:\n"));
    EXPECT_EQ(std::string::npos, plain.find(" : public"));
    EXPECT_NE(std::string::npos, prediction.find("int predictval();"));
    EXPECT_EQ(std::string::npos, prediction.find("classify"));
}

// Braces in names are text in comments and literals: the indentation of
// what follows is that of a skeleton with plain names.
TEST(GenSkeletonNames, BracesInNamesNeverChangeTheIndentation) {
    // The reference for all names below; the field name x and the model name m are what the
    // replacements put back.
    const std::string plain = cSkeleton(1, {{ZEL_TYP_REAL, "x"}}, "m", textBody("return 0;\n"));
    // If a brace in a name were counted, "{" alone would shift the following lines by three
    // columns. The list has unbalanced braces in both directions and a mixed name.
    for (const char* name : {"{", "}", "{{{", "}}}}", "a{b}c}"}) {
        std::string text = cSkeleton(1, {{ZEL_TYP_REAL, name}}, name, textBody("return 0;\n"));
        // One name appears in three spellings, as identifier, comment text and string literal.
        // They are taken from the generator's own functions, so this test depends on where a name
        // stands and not on how it is escaped.
        const std::string id = ZELDGenIdent::makeId(name).c_str();
        const std::string comment = zelGenCommentText(name), literal = zelGenLiteralText(name);
        // Back to the plain skeleton's text, name by name.
        for (const auto& [from, to] : {std::pair{"=    " + comment + "\n", std::string("=    m\n")},
                                       std::pair{"/* " + comment + " */", std::string("/* x */")},
                                       std::pair{"\"" + literal + "\"", std::string("\"x\"")},
                                       std::pair{"." + id, std::string(".x")},
                                       std::pair{">" + id, std::string(">x")},
                                       std::pair{"  " + id + ";", std::string("  x;")}}) {
            // The search resumes behind the inserted text, so a replacement is never scanned again
            // and the loop ends even if the new text contained the old one.
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        }
        // Comparing the whole text makes a single shifted column fail, and also a name written in
        // a place that the replacements don't cover.
        EXPECT_EQ(plain, text) << name;
    }
}

}  // namespace zel_gen_skeleton_test
