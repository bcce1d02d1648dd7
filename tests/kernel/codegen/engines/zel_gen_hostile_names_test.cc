// Field and model names that a user can have, however hostile to source
// code: keywords of C, C++ and Java, macros of the included headers and the
// generator's own names, names that become reserved identifiers, names that
// collide once made identifiers, quotes, backslashes, comment ends,
// trigraphs, braces, non-ASCII bytes, very long names. All of them are the
// fields of one random tree and of one random linear regression; the
// program generated in C (C99, C11, GNU17), C++17 and Java compiles without
// a warning under -Wall -Wextra and scores 1,000 rows as the engine does.
//
// The engine scores the same model with its fields named f0, f1, ...: row
// strings cannot carry every name (a double quote is refused by the
// row-string writer), and the engine's results do not depend on the names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_engine.h"
#include "tests/engines/predict/zel_regression_test_support.h"
#include "tests/kernel/codegen/zel_gen_model_writer.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_gen_hostile_names_test {

using zelgentest::GenLanguage;
using zelgentest::GenModel;

using zelgentest::run;

const std::vector<std::string> hostileNames = {
    // keywords of C, C++ and Java
    "default", "int", "double", "return", "class", "new", "and", "this", "yield", "_", "String",
    // macros of the headers, the generator's own names, reserved identifiers
    "EOF", "DBL_MIN", "M_PI", "NULL", "errno", "ZELREAL", "ZEL_MISSING_REAL", "ZELModel", "_LINE__", "__x",
    "ResetValues", "classify", "classID", "confidence",
    // names that are one identifier once converted
    "a b", "a_b", "a-b", "ax2Db", "int_", "a  b", "", " ",
    // quotes, backslashes, comment ends, trigraphs, braces, escapes of Java
    "q\"uote", "back\\slash", "end */ here", "tri?\?/", "{", "}", "{{open", "\\u002a/ java",
    // non-ASCII (Latin-1, UTF-8), very long
    "Gr\xF6\xDF" "e", "Gr\xC3\xB6\xC3\x9F" "e", "\xE5\x90\x8D\xE5\x89\x8D", std::string(400, 'L'),
    std::string(400, 'L') + "?",
};

// Ends in a trigraph: at the end of the banner line it would splice the next.
const char* const hostileModelName = "model */ { \\u002a/ \"name\" ?\?/";

const int rowCount = 1000;

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string plainName(size_t n) { return "f" + std::to_string(n); }

// A random tree over the fields, as PMML with plain field names: each inner
// node splits one field at a threshold (lessThan / greaterOrEqual or
// lessOrEqual / greaterThan), each node's score has a confidence of k/8,
// above that of the other label.
class TreeBuilder {
public:
    explicit TreeBuilder(std::mt19937& random) : random(random) {}

    std::string document() {
        std::string fields, mining;
        for (size_t n = 0; n < hostileNames.size(); ++n) {
            fields += "<DataField name=\"" + plainName(n) + "\" optype=\"continuous\"/>";
            mining += "<MiningField name=\"" + plainName(n) + "\"/>";
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"1.1\"><DataDictionary>" + fields +
               "<DataField name=\"class\" optype=\"categorical\"><Value value=\"A\"/><Value value=\"B\"/>"
               "<Value value=\"C\"/></DataField></DataDictionary><TreeModel modelName=\"random\"><MiningSchema>" +
               mining + "<MiningField name=\"class\" usageType=\"predicted\"/></MiningSchema>" +
               node("<True/>", 0) + "</TreeModel></PMML>\n";
    }

private:
    std::string node(const std::string& predicate, int depth) {
        static const char* const labels[] = {"A", "B", "C"};
        const int score = static_cast<int>(random() % 3), other = (score + 1) % 3;
        const int count = 5 + static_cast<int>(random() % 4);   // above the other: no tie
        std::string text = "<Node score=\"" + std::string(labels[score]) + "\" recordCount=\"8\">" + predicate +
                           "<ScoreDistribution value=\"" + labels[score] + "\" recordCount=\"" +
                           std::to_string(count) + "\"/><ScoreDistribution value=\"" + labels[other] +
                           "\" recordCount=\"" + std::to_string(8 - count) + "\"/>";
        if (depth < 6 && (depth < 2 || random() % 4 != 0)) {
            const std::string field = plainName(random() % hostileNames.size());
            const std::string value = number(static_cast<int>(random() % 33) / 8.0 - 2);
            const bool strict = random() % 2 == 0;
            auto split = [&](const char* op) {
                return "<Predicate field=\"" + field + "\" operator=\"" + op + "\" value=\"" + value + "\"/>";
            };
            text += node(split(strict ? "lessThan" : "lessOrEqual"), depth + 1);
            text += node(split(strict ? "greaterOrEqual" : "greaterThan"), depth + 1);
        }
        return text + "</Node>";
    }

    std::mt19937& random;
};

// A random linear regression over every field, with plain field names;
// whole coefficients among them.
std::string regressionDocument(std::mt19937& random) {
    std::string fields, predictors;
    std::uniform_real_distribution<double> coefficient(-3, 3);
    for (size_t n = 0; n < hostileNames.size(); ++n) {
        fields += "<DataField name=\"" + plainName(n) + "\" optype=\"continuous\"/>";
        const double c = n % 5 == 0 ? static_cast<double>(static_cast<int>(n % 7) - 3) : coefficient(random);
        predictors += "<NumericPredictor name=\"" + plainName(n) + "\" exponent=\"1\" coefficient=\"" + number(c) +
                      "\" mean=\"0\"/>";
    }
    return "<?xml version=\"1.0\"?>\n<PMML version=\"1.1\"><DataDictionary>" + fields +
           "<DataField name=\"y\" optype=\"continuous\"/></DataDictionary>"
           "<RegressionModel modelName=\"random\" modelType=\"linearRegression\" targetVariableName=\"y\">"
           "<RegressionTable intercept=\"1\">" +
           predictors + "</RegressionTable></RegressionModel></PMML>\n";
}

// Rows of every field's value, one CSV line each.
std::vector<std::vector<double>> randomRows(std::mt19937& random) {
    std::vector<std::vector<double>> rows(rowCount);
    for (auto& row : rows) {
        for (size_t n = 0; n < hostileNames.size(); ++n) row.push_back(static_cast<int>(random() % 49) / 8.0 - 3);
    }
    return rows;
}

std::string engineRow(const std::vector<double>& row) {
    std::vector<std::pair<std::string, std::string>> columns;
    for (size_t n = 0; n < row.size(); ++n) columns.emplace_back(plainName(n), number(row[n]));
    return regressiontest::row(columns);
}

// The engine's results, one line per row: "label confidence" or the value.
std::vector<std::string> treeScores(const std::string& pmml, const std::vector<std::vector<double>>& rows) {
    std::vector<std::string> scores;
    TreeScoringHandle* handle = nullptr;
    if (zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle) < 0) {
        return scores;
    }
    for (const auto& row : rows) {
        ZELModelPredictedClass* result = nullptr;
        if (zelTreeClassifModelFetch(handle, engineRow(row).c_str(), &result) != 0 || !result->classLabel) break;
        scores.push_back(std::string(result->classLabel) + " " + number(result->confidence));
    }
    (void)zelTreeClassifModelFree(handle);
    return scores;
}

std::vector<std::string> regressionScores(const std::string& pmml, const std::vector<std::vector<double>>& rows) {
    std::vector<std::string> scores;
    ZELRegressionHandle* handle = nullptr;
    if (regressiontest::open(pmml, &handle) != 0) return scores;
    for (const auto& row : rows) {
        ZELModelPredictedValue* result = nullptr;
        if (zelRegressionModelFetch(handle, engineRow(row).c_str(), &result) != 0 || !result->predictedValueSet) break;
        scores.push_back(number(result->predictedValue));
    }
    zelRegressionModelFree(handle);
    return scores;
}

// The model read back by the driver, its fields renamed to the hostile names.
GenModel hostileModel(const std::string& pmml) {
    GenModel model = zelgentest::readGenModel(pmml);
    auto hostile = [](std::string& name) { name = hostileNames[std::stoul(name.substr(1))]; };
    for (std::string& field : model.fields) hostile(field);
    for (auto& term : model.terms) hostile(term.first);
    std::vector<zelgentest::GenNode*> open = {&model.root};
    while (!open.empty()) {
        zelgentest::GenNode* node = open.back();
        open.pop_back();
        if (!node->field.empty()) hostile(node->field);
        for (auto& child : node->children) open.push_back(&child);
    }
    model.name = hostileModelName;
    return model;
}

std::string cHarness(bool tree) {
    std::string names;
    for (const std::string& name : hostileNames) names += "    " + zelgentest::octalLiteral(name) + ",\n";
    return std::string("#define ZEL_INCLUDE_CODE\n#include <stdio.h>\n#include <stdlib.h>\n#include \"model.c\"\n") +
           "static const char* const names[] = {\n" + names + "};\n" +
           "int main(void) {\n"
           "    static char line[1 << 16];\n"
           "    struct ZELModelInput in;\n" +
           (tree ? "    struct ZELModelPredictedClass res;\n" : "    struct ZELModelPredictedValue res;\n") +
           "    while (fgets(line, sizeof line, stdin)) {\n"
           "        size_t i = 0;\n"
           "        char* part;\n"
           "        zelModelResetValues(&in);\n"
           "        for (part = strtok(line, \",\\n\"); part && i < sizeof names / sizeof *names;\n"
           "             part = strtok(NULL, \",\\n\"), ++i) {\n"
           "            if (zelModelSetRealValue(&in, (char*)names[i], strtod(part, NULL)) != 0) return 2;\n"
           "        }\n" +
           (tree ? "        if (zelModelClassify(&in, &res) != 0) return 3;\n"
                   "        printf(\"%s %.17g\\n\", res.classID, res.confidence);\n"
                 : "        if (zelModelPredictValue(&in, &res) != 0) return 3;\n"
                   "        printf(\"%.17g\\n\", res.predictedValue);\n") +
           "    }\n    return 0;\n}\n";
}

// A second file that uses the generated file as a header only.
const char* const cHeaderUser = "#include \"model.c\"\nint zelFieldCount(void) { return ZELMODEL_NB_INPUT_FIELDS; }\n";

std::string cppHarness(bool tree) {
    return std::string(
               "#define ZEL_INCLUDE_CODE\n#include <cstdio>\n#include <cstdlib>\n#include <iostream>\n"
               "#include <sstream>\n#include <string>\n#include \"model.cc\"\n"
               "int main() {\n"
               "    std::string line, part;\n"
               "    ZELModel m;\n"
               "    while (std::getline(std::cin, line)) {\n"
               "        m.ResetValues();\n"
               "        std::stringstream values(line);\n"
               "        for (int i = 0; std::getline(values, part, ','); ++i)\n"
               "            ZELset(m, i, std::strtod(part.c_str(), nullptr));\n") +
           (tree ? "        if (m.classify() != 0) return 3;\n"
                   "        std::printf(\"%s %.17g\\n\", m.classID, m.confidence);\n"
                 : "        if (m.predictval() != 0) return 3;\n"
                   "        std::printf(\"%.17g\\n\", ZELvalue);\n") +
           "    }\n    return 0;\n}\n";
}

std::string javaHarness(bool tree) {
    return std::string(
               "import java.io.*;\n"
               "public class ZELMain {\n"
               "    public static void main(String[] args) throws IOException {\n"
               "        BufferedReader in = new BufferedReader(new InputStreamReader(System.in));\n"
               "        StringBuilder out = new StringBuilder();\n"
               "        for (String line = in.readLine(); line != null; line = in.readLine()) {\n"
               "            ZELScore s = new ZELScore();\n"
               "            String[] parts = line.split(\",\");\n"
               "            for (int i = 0; i < parts.length; ++i) s.ZELset(i, Double.parseDouble(parts[i]));\n"
               "            if (s.ZELscore() != 0) System.exit(3);\n") +
           (tree ? "            out.append(s.ZELclass).append(' ').append(s.ZELconfidence).append('\\n');\n"
                 : "            out.append(s.ZELvalue).append('\\n');\n") +
           "        }\n        System.out.print(out);\n    }\n}\n";
}

class GenHostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(84);
        rows = randomRows(random);
        for (const auto& row : rows) {
            for (size_t n = 0; n < row.size(); ++n) input += (n ? "," : "") + number(row[n]);
            input += "\n";
        }
        dir.write("rows.csv", input);
        treePmml = TreeBuilder(random).document();
        regressionPmml = regressionDocument(random);
    }

    // The program's output, or what went wrong (with the source).
    std::string scored(GenLanguage language, const GenModel& model, const std::string& flags) {
        const bool tree = model.kind == GenModel::Tree;
        zelgentest::GenProgram program = zelgentest::writeGenProgram(model, language);
        if (program.status != 0) return "the generator refused the model";
        std::string output, sources, compiler;
        if (language == GenLanguage::Java) {
            if (std::string(ZEL_JAVAC).empty() || std::string(ZEL_JAVA).empty()) return "skip";
            dir.write("ZELScore.java", program.text);
            dir.write("ZELMain.java", javaHarness(tree));
            // The names' bytes stand as they are in the comments: read as Latin-1.
            if (run(zelgentest::quoted(ZEL_JAVAC) + " -encoding ISO-8859-1 -Xlint:all -Werror -d " + zelgentest::quoted(dir.path()) + " " +
                        zelgentest::quoted(dir.file("ZELScore.java")) + " " + zelgentest::quoted(dir.file("ZELMain.java")),
                    &output) != 0 ||
                !output.empty()) {
                return "javac: " + output + program.text;
            }
            run(zelgentest::quoted(ZEL_JAVA) + " -cp " + zelgentest::quoted(dir.path()) + " ZELMain < " + zelgentest::quoted(dir.file("rows.csv")), &output);
            return output;
        }
        if (language == GenLanguage::C) {
            compiler = ZEL_CC;
            dir.write("model.c", program.text);
            dir.write("scorer.c", cHarness(tree));
            dir.write("user.c", cHeaderUser);
            sources = zelgentest::quoted(dir.file("scorer.c")) + " " + zelgentest::quoted(dir.file("user.c"));
        } else {
            compiler = ZEL_CXX;
            dir.write("model.cc", program.text);
            dir.write("scorer.cc", cppHarness(tree));
            sources = zelgentest::quoted(dir.file("scorer.cc"));
        }
        if (!std::filesystem::exists(compiler)) return "skip";
        if (zelgentest::compile(compiler, flags + " -Wall -Wextra", sources, dir.file("scorer"), &output) != 0 ||
            !output.empty()) {
            return compiler + " " + flags + ": " + output + program.text;
        }
        if (language == GenLanguage::C &&
            (zelgentest::run(zelgentest::quoted(compiler) + " " + flags + " -Wall -Wextra -fsyntax-only -DZEL_INCLUDE_CODE " +
                                 "-DZEL_INCLUDE_MAIN " + zelgentest::quoted(dir.file("model.c")),
                             &output) != 0 ||
             !output.empty())) {
            return compiler + " " + flags + " (sample main): " + output + program.text;
        }
        run(zelgentest::quoted(dir.file("scorer")) + " < " + zelgentest::quoted(dir.file("rows.csv")), &output);
        return output;
    }

    // Compares the program's lines with the engine's: the same label, and
    // numbers equal within the rounding of the sums.
    void expectEngineScores(const std::vector<std::string>& expected, const std::string& output,
                            const std::string& what) {
        if (output == "skip") return;
        std::istringstream lines(output);
        std::string line;
        size_t n = 0;
        for (; n < expected.size() && std::getline(lines, line); ++n) {
            const size_t blank = expected[n].rfind(' ');
            const std::string label = blank == std::string::npos ? "" : expected[n].substr(0, blank + 1);
            const double want = std::stod(expected[n].substr(label.size()));
            ASSERT_EQ(label, line.substr(0, label.size())) << what << " row " << n << "\n" << output.substr(0, 4000);
            char* end = nullptr;
            const double got = std::strtod(line.c_str() + label.size(), &end);
            ASSERT_TRUE(end && *end == '\0') << what << " row " << n << ": " << line << "\n" << output.substr(0, 4000);
            double scale = 1;
            for (double value : rows[n]) scale += 3 * std::fabs(value);
            EXPECT_LE(std::fabs(got - want), 1e-13 * scale) << what << " row " << n << ": " << line << " engine "
                                                            << expected[n];
        }
        EXPECT_EQ(expected.size(), n) << what << "\n" << output.substr(0, 4000);
    }

    void expectEveryLanguage(const std::string& pmml, const std::vector<std::string>& expected) {
        ASSERT_EQ(static_cast<size_t>(rowCount), expected.size()) << pmml;
        GenModel model = hostileModel(pmml);
        ASSERT_NE(GenModel::None, model.kind);
        ASSERT_EQ(hostileNames.size(), model.fields.size());
        for (const char* standard : {"-std=c99", "-std=c11", "-std=gnu17"}) {
            expectEngineScores(expected, scored(GenLanguage::C, model, standard), standard);
        }
        expectEngineScores(expected, scored(GenLanguage::Cpp, model, "-std=c++17"), "C++17");
        expectEngineScores(expected, scored(GenLanguage::Java, model, ""), "Java");
    }

    ScratchDir dir;
    std::vector<std::vector<double>> rows;
    std::string input, treePmml, regressionPmml;
};

TEST_F(GenHostileNames, TreeProgramsCompileAndClassifyLikeTheEngine) {
    expectEveryLanguage(treePmml, treeScores(treePmml, rows));
}

TEST_F(GenHostileNames, RegressionProgramsCompileAndPredictLikeTheEngine) {
    expectEveryLanguage(regressionPmml, regressionScores(regressionPmml, rows));
}

}  // namespace zel_gen_hostile_names_test
