// A scoring program generated from a linear regression model predicts like
// the regression engine: a driver reads the model's terms through the model
// classes and writes intercept + coefficient * value per term into the body
// of a C skeleton (type 4), constants at precision 17. A field without a
// value contributes coefficient * mean, as the engine substitutes the mean.
// The program, compiled and run over rows of the Iris fields (some with one
// or two values missing), gives the engine's predicted value on every row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engines/predict/zel_regression_document.h"
#include "engines/predict/zel_regression_engine.h"
#include "tests/engines/predict/zel_regression_test_support.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_gen_regression_scoring_test {

using zelgentest::Field;

const std::string fixture = ZEL_TEST_DATA_DIR "/codegen/iris_linear.pmml";

struct Term {
    std::string field;
    double coefficient = 0;
    double mean = 0;
};

struct LinearModel {
    double intercept = 0;
    std::vector<Term> terms;
};

// The model's terms as the model classes enumerate them; no terms when the
// model does not read or is not linear.
LinearModel readModel(const std::string& pmml) {
    LinearModel model;
    ZELRegressionDocument document;
    ZELDMemData block{pmml.data(), static_cast<unsigned int>(pmml.size()), "iris_linear.pmml"};
    ZELLangContext context;
    if (document.readPMML(&block, &context) != 0 || !document.table() || !document.table()->isLinear()) return model;
    const ZELRegressionTable& table = *document.table();
    model.intercept = table.intercept();
    for (long n = 0; n < table.termCount(); ++n) {
        ZELRegressionTerm term;
        if (!table.term(n, term) || !term.numeric || term.exponent != 1) return LinearModel();
        model.terms.push_back({term.name.c_str(), term.coefficient, term.mean});
    }
    return model;
}

// Writes res->predictedValue as the intercept plus one term per field; a
// missing value (the skeleton's reset value) takes the field's mean.
void writeBody(ZELDGenProgram& program, const LinearModel& model, const ZELDGenVariable& pf) {
    program.emit("res->predictedValue = ");
    program << model.intercept;
    program.emit(";\n");
    ZELDGenIdent missing = ZELDGenIdent::verbatim("ZEL_MISSING_REAL");
    for (const Term& term : model.terms) {
        ZELDGenMemberVariable field(pf, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL),
                                                        ZELDGenIdent(term.field.c_str())));
        ZELDGenRealExpr coefficient(term.coefficient);
        ZELDGenRealExpr mean(term.mean);
        program.writeIfBegin(ZELDGenOpExpr(field, "!=", missing));
        program << "res->predictedValue += " << ZELDGenOpExpr(coefficient, "*", field) << ";\n";
        program.writeIfEnd();
        program.writeIfBegin(ZELDGenOpExpr(field, "==", missing));
        program << "res->predictedValue += " << ZELDGenOpExpr(coefficient, "*", mean) << ";\n";
        program.writeIfEnd();
    }
    program.emit("return 0;\n");
}

// Reads rows of "name value ..." pairs (absent names stay missing) and
// prints the predicted value of each.
const char* cHarness = R"(#include <stdio.h>
#include <stdlib.h>
#include "model.c"
int main(void) {
    char line[1024];
    struct ZELModelInput in;
    struct ZELModelPredictedValue res;
    while (fgets(line, sizeof line, stdin)) {
        char* name;
        zelModelResetValues(&in);
        for (name = strtok(line, " \r\n"); name; name = strtok(NULL, " \r\n")) {
            char* value = strtok(NULL, " \r\n");
            if (!value || zelModelSetRealValue(&in, name, strtod(value, NULL)) == -2) return 2;
        }
        if (zelModelPredictValue(&in, &res) != 0) return 3;
        printf("%.17g\n", res.predictedValue);
    }
    return 0;
}
)";

// Rows of sepal_length, sepal_width, petal_length; "" is a missing value.
struct Row {
    const char* values[3];
};
const char* const fieldNames[3] = {"sepal_length", "sepal_width", "petal_length"};
const Row rows[] = {
    {{"5.1", "3.5", "1.4"}}, {{"4.9", "3.0", "1.4"}}, {{"5.4", "3.9", "1.7"}}, {{"5.8", "4.0", "1.2"}},
    {{"7.0", "3.2", "4.7"}}, {{"5.5", "2.3", "4.0"}}, {{"6.7", "3.1", "4.4"}}, {{"5.0", "2.0", "3.5"}},
    {{"6.3", "3.3", "6.0"}}, {{"7.7", "3.8", "6.7"}}, {{"6.9", "3.1", "5.4"}}, {{"5.9", "3.0", "5.1"}},
    {{"4.3", "3.0", "1.1"}}, {{"7.9", "3.8", "6.4"}},
    {{"", "3.4", "1.5"}},    {{"6.1", "", "4.7"}},    {{"6.5", "3.0", ""}},
    {{"", "", "5.8"}},       {{"5.7", "", ""}},       {{"", "2.8", ""}},
};

// The row as the engine's row string and as a line of the harness's input.
std::string rowString(const Row& row) {
    std::vector<std::pair<std::string, std::string>> columns;
    for (int i = 0; i < 3; ++i) {
        if (*row.values[i]) columns.emplace_back(fieldNames[i], row.values[i]);
    }
    return regressiontest::row(columns);
}

std::string inputLine(const Row& row) {
    std::string line;
    for (int i = 0; i < 3; ++i) {
        if (*row.values[i]) line += std::string(fieldNames[i]) + " " + row.values[i] + " ";
    }
    return line + "\n";
}

TEST(GenRegressionScoring, CProgramOfTypeFourPredictsLikeTheEngine) {
    if (!std::filesystem::exists(ZEL_CC)) GTEST_SKIP() << "no C compiler at " << ZEL_CC;
    std::string pmml = readFile(fixture);
    LinearModel model = readModel(pmml);
    ASSERT_EQ(3u, model.terms.size()) << fixture;

    std::vector<double> expected;
    ZELRegressionHandle* handle = nullptr;
    ASSERT_EQ(0, regressiontest::open(pmml, &handle));
    std::string input;
    for (const Row& row : rows) {
        ZELModelPredictedValue* result = nullptr;
        EXPECT_EQ(0, zelRegressionModelFetch(handle, rowString(row).c_str(), &result));
        ASSERT_NE(nullptr, result);
        ASSERT_EQ(1, result->predictedValueSet) << rowString(row);
        expected.push_back(result->predictedValue);
        input += inputLine(row);
    }
    zelRegressionModelFree(handle);

    std::vector<Field> fields;
    for (const Term& term : model.terms) fields.push_back({ZEL_TYP_REAL, term.field});
    ZELDGenVariable pf(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1), ZELDGenIdent("pf"));
    std::string source = zelgentest::cSkeleton(
        4, fields, "iris_linear", [&](ZELDGenProgram& program) { writeBody(program, model, pf); }, 17);
    ScratchDir dir;
    dir.write("model.c", source);
    dir.write("scorer.c", cHarness);
    dir.write("rows.txt", input);
    std::string output = zelgentest::compileAndRun(ZEL_CC, "-std=c99 -DZEL_INCLUDE_CODE", dir.file("scorer.c"),
                                                   dir.file("scorer"), dir.file("rows.txt"));

    std::istringstream lines(output);
    std::string line;
    size_t n = 0;
    for (; n < expected.size() && std::getline(lines, line); ++n) {
        char* end = nullptr;
        double value = std::strtod(line.c_str(), &end);
        ASSERT_TRUE(end != line.c_str() && *end == '\0') << "row " << n << ": " << line << "\n" << output;
        EXPECT_LE(std::fabs(value - expected[n]), 1e-12 * std::fabs(expected[n]))
            << "row " << n << " " << rowString(rows[n]) << ": program " << line << ", engine " << expected[n];
    }
    EXPECT_EQ(expected.size(), n) << output << "\n" << source;
    EXPECT_FALSE(std::getline(lines, line)) << output;
}

}  // namespace zel_gen_regression_scoring_test
