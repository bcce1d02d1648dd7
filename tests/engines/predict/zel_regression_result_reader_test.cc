// The conversion of old regression training results: the terms laid out by
// field and exponent, the statistics copied, and every refusal leaving no
// PMML file behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "engines/predict/zel_regression_document.h"
#include "engines/predict/zel_regression_engine.h"
#include "statres/zel_regression_variables.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/engines/predict/zel_regression_test_support.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_regression_result_reader_test {

using namespace regressiontest;

// One variable of an old result: numeric (field, exponent) or categorical
// (field, member), with its coefficient, significance and mean.
struct Variable {
    const char* field;
    int exponent;        // 0 for a categorical variable
    const char* member;  // null for a numeric variable
    double coefficient;
    // The defaults let a case stop at the coefficient: {"x", 1, nullptr, 0.5} leaves the
    // significance at 0.5 and the mean at 0.
    double significance = 0.5;
    double mean = 0.0;
};

// The variables come first so that a case can be written as braces alone: OldResult{{{"x", 1,
// nullptr, 0.5}}} sets one variable and keeps the defaults of the other three members.
struct OldResult {
    std::vector<Variable> variables;
    double constant = 1.5;
    // Texts, not numbers, so that a case can write what a whole number can't hold, such as a lag
    // of 2.9, or give one item instead of two.
    std::vector<std::string> durbinWatson = {"2", "0.35"};   // as the file holds them
    bool fittingTable = true;
};

// Saves the result as the statistics code writes it.
void save(const std::string& path, const OldResult& old) {
    auto r = statrestest::regressionFor(path);
    r->setDependentVariableName("target");
    r->setRSquared(0.8125);
    r->setStandardError(1.5);
    r->setConfidenceLevel(0.95);
    ZELRegressionVariables v;
    // The row count is fixed before the loop, which then fills row i from variable i. The layout
    // test depends on this order, because it lists its variables in the sequence (a, 1), (b, 1),
    // (a, 2), (b, 2).
    v.initialise(static_cast<long>(old.variables.size()));
    for (size_t i = 0; i < old.variables.size(); ++i) {
        const Variable& x = old.variables[i];
        const long row = static_cast<long>(i);
        statrestest::setTermVariable(v, row, x.field, x.exponent, x.member);
        v.setStatistic(row, ZEL_REGR_COEFFICIENT, x.coefficient);
        v.setStatistic(row, ZEL_REGR_SIGNIFICANCE, x.significance);
        v.setMean(row, x.mean);
    }
    // The first constant comes back as the intercept of the document's table; the 0.125 is not
    // checked by any test here.
    v.setConstants(old.constant, 0.125);
    r->setVariables(&v);
    ZELAnovaTable anova;
    r->setAnovaTable(&anova);
    if (old.fittingTable) {
        ZELStatTable fitting;
        fitting.initialise(2);
        fitting.setColumnName(0, "step");
        fitting.setNumericColumn(0);
        fitting.setColumnName(1, "r square");
        fitting.setNumericColumn(1);
        // One value for each column makes a single row: step 1 with r square 0.5.
        fitting.appendReal(0, 1);
        fitting.appendReal(1, 0.5);
        r->setModelFitting(&fitting);
    }
    // These values don't matter, because the whole item is replaced in the saved text below. The
    // call is here so that there is an item to find.
    r->setDurbinWatson(0, 0.0);
    // A failed ASSERT returns from this helper only, so the calling test goes on and works with
    // whatever the path then holds. ASSERT also needs the function to return void.
    ASSERT_EQ(0, r->save());
    // The lag is a whole number in memory; the file holds any real.
    std::string text = readFile(path);
    const std::string key = "LINR regression durbin-watson probability,";
    const size_t at = text.find(key);
    ASSERT_NE(std::string::npos, at);
    // The item covers two lines, a header that starts with the key and a line of values. The inner
    // search finds the end of the header, the outer one the end of the values, and the last + 2
    // steps over that line end, so that end is the start of the next item.
    const size_t end = text.find("\r\n", text.find("\r\n", at) + 2) + 2;
    // The header carries the number of values and must agree with the line that follows: the
    // default gives "array,real,2" and then "2,0.35".
    std::string item = key + "array,real," + std::to_string(old.durbinWatson.size()) + "\r\n";
    for (size_t i = 0; i < old.durbinWatson.size(); ++i) {
        item += (i ? "," : "") + old.durbinWatson[i];
    }
    // The text around the item is written back as it was, so the file differs from what save
    // produced in these two lines only. The values line gets its line end here, since end lies
    // behind the old one.
    writeFile(path, text.substr(0, at) + item + "\r\n" + text.substr(end));
}

// The terms of a table as "name^exponent=coefficient" or "name[value]=coefficient".
std::vector<std::string> termsOf(const ZELRegressionTable& t) {
    std::vector<std::string> terms;
    for (long n = 0; n < t.termCount(); ++n) {
        ZELRegressionTerm term;
        EXPECT_TRUE(t.term(n, term));
        std::string text = term.name.c_str();
        text += term.numeric ? "^" + std::to_string(term.exponent) : "[" + std::string(term.value.c_str()) + "]";
        std::ostringstream coefficient;
        // The classic locale keeps the decimal point a "." whatever the global locale is. Default
        // stream formatting also drops trailing zeros, so a coefficient of 1.0 reads "1" in the
        // expected terms.
        coefficient.imbue(std::locale::classic());
        coefficient << term.coefficient;
        text += "=" + coefficient.str();
        terms.push_back(text);
    }
    return terms;
}

// Opening for reading creates nothing, so the check can't itself produce the file it looks for.
bool exists(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// Terms and predictors are compared apart because they can differ: a numeric field with only zero
// coefficients vanishes from both lists, while a categorical field with a zero coefficient loses
// its term and stays a predictor.
TEST(RegressionResultReader, LaysTermsOutByFieldAndExponent) {
    struct Case {
        const char* what;
        OldResult old;
        std::vector<std::string> terms;
        std::vector<std::string> predictors;
    } cases[] = {
        {"one field, exponents 1 and 2",
         {{{"x", 1, nullptr, 0.5}, {"x", 2, nullptr, 0.25}}},
         {"x^1=0.5", "x^2=0.25"},
         {"x"}},
        {"two fields, E = 2: positions 1 to 4 are (f0, 1), (f1, 1), (f0, 2), (f1, 2)",
         {{{"a", 1, nullptr, 1}, {"b", 1, nullptr, 2}, {"a", 2, nullptr, 3}, {"b", 2, nullptr, 4}}},
         {"a^1=1", "a^2=3", "b^1=2", "b^2=4"},
         {"a", "b"}},
        {"a coefficient 0 gives no term, a field of zeros no predictor",
         {{{"a", 1, nullptr, 0}, {"b", 1, nullptr, 2}, {"a", 2, nullptr, 0}, {"b", 2, nullptr, 0}}},
         {"b^1=2"},
         {"b"}},
        // A coefficient 0 scores like an unlisted value: the predictor keeps
        // the value but counts no term for it.
        {"a categorical column of coefficient 0 is kept",
         {{{"x", 1, nullptr, 0.5}, {"c", 0, "red", 0}, {"d", 0, "blue", 0}, {"d", 0, "green", -1.25}}},
         {"x^1=0.5", "d[green]=-1.25"},
         {"x", "c", "d"}},
        {"no numeric field",
         {{{"c", 0, "red", 2}}},
         {"c[red]=2"},
         {"c"}},
    };
    for (const Case& c : cases) {
        statrestest::MessageScope messages;
        statrestest::TempFile file(".sta");
        save(file.path, c.old);
        ZELRegressionDocument document;
        ASSERT_EQ(0, document.readResultFile(file.path.c_str())) << c.what;
        // ASSERT, because the lines below dereference the table.
        ASSERT_NE(nullptr, document.table()) << c.what;
        EXPECT_EQ(c.terms, termsOf(*document.table())) << c.what;
        std::vector<std::string> predictors;
        for (long i = 0; i < document.table()->predictorCount(); ++i) {
            predictors.push_back(document.table()->predictorName(i).c_str());
        }
        EXPECT_EQ(c.predictors, predictors) << c.what;
        // No case sets a constant of its own, so the default 1.5 is expected throughout.
        EXPECT_EQ(1.5, document.table()->intercept()) << c.what;
        EXPECT_STREQ("target", document.table()->targetName().c_str()) << c.what;
    }
}

// The negative lag separates truncation toward zero, which gives -2, from rounding down, which
// would give -3. The case with a single item shows that an absent probability is read as 0.
TEST(RegressionResultReader, CopiesTheStatisticsAndTruncatesTheLag) {
    struct Case {
        std::vector<std::string> durbinWatson;
        long lag;
        double probability;
    } cases[] = {
        {{"2.9", "0.35"}, 2, 0.35},
        {{"-2.9", "0.5"}, -2, 0.5},
        {{"3"}, 3, 0.0},
    };
    for (const Case& c : cases) {
        statrestest::MessageScope messages;
        statrestest::TempFile file(".sta");
        // Significance 0.01 and mean 3.0 differ from the defaults of Variable, so the checks on
        // the term below can't pass on default values.
        OldResult old{{{"x", 1, nullptr, 0.5, 0.01, 3.0}}};
        old.durbinWatson = c.durbinWatson;
        save(file.path, old);
        ZELRegressionDocument document;
        ASSERT_EQ(0, document.readResultFile(file.path.c_str()));
        EXPECT_EQ(c.lag, document.durbinWatsonLag) << c.durbinWatson[0];
        EXPECT_EQ(c.probability, document.durbinWatsonProbability);
        EXPECT_EQ(1.5, document.standardError);
        EXPECT_EQ(0.95, document.confidenceLevel);
        // Optional statistics are pointers, and null means not present. save sets R squared but no
        // adjusted one, so the latter has to come back null and not as 0.
        ASSERT_NE(nullptr, document.rSquared);
        EXPECT_EQ(0.8125, *document.rSquared);
        EXPECT_EQ(nullptr, document.adjustedRSquared);
        EXPECT_NE(nullptr, document.anovaTable);
        ASSERT_NE(nullptr, document.modelFitting);
        EXPECT_EQ(2, document.modelFitting->columnCount());
        ZELRegressionTerm term;
        ASSERT_TRUE(document.table()->term(0, term));
        EXPECT_EQ(3.0, term.mean);
        EXPECT_EQ(0.01, term.probability);
    }
}

TEST(RegressionResultReader, WithoutAFittingTableThePmmlHasNoExtension) {
    statrestest::MessageScope messages;
    statrestest::TempFile file(".sta"), pmmlFile(".pmml");
    OldResult old{{{"x", 1, nullptr, 0.5}}};
    old.fittingTable = false;
    save(file.path, old);
    ASSERT_EQ(0, zelRegressionImportResultFile(file.path.c_str(), pmmlFile.path.c_str()));
    const std::string text = readFile(pmmlFile.path);
    // The search text also pins the order of the attributes and the way the numbers are written.
    EXPECT_NE(std::string::npos, text.find("<NumericPredictor name=\"x\" exponent=\"1\" coefficient=\"0.5\""));
    EXPECT_EQ(std::string::npos, text.find("Extension"));

    // The same result is imported again with only the fitting table added, which ties the missing
    // extension above to the missing table.
    old.fittingTable = true;
    save(file.path, old);
    ASSERT_EQ(0, zelRegressionImportResultFile(file.path.c_str(), pmmlFile.path.c_str()));
    EXPECT_NE(std::string::npos, readFile(pmmlFile.path).find("<X-fittingTable"));
}

// A file whose polynomial fit is damaged, or that is no linear regression
// result at all: the import fails and writes nothing.
TEST(RegressionResultReader, RefusalsWriteNoFile) {
    // One good file is the source of the damaged texts, so each of those differs from a readable
    // result in a single respect.
    statrestest::TempFile good(".sta");
    save(good.path, OldResult{{{"x", 1, nullptr, 0.5}, {"c", 0, "red", 1}}});
    const std::string whole = readFile(good.path);
    const std::string correlation = "STAT Statistic result,string,STAT Correlation matrices result\r\n";
    std::string hugeLag = whole;
    // The 6 is the length of "2,0.35", the default values line. Only the lag is exchanged; the
    // probability stays readable.
    hugeLag.replace(hugeLag.find("2,0.35"), 6, "1e300,0.35");
    std::string nanLag = whole;
    // NaN compares false with every bound, so a check that merely asks whether the lag is too
    // small or too large would let it through.
    nanLag.replace(nanLag.find("2,0.35"), 6, "nan,0.35");
    struct Case {
        const char* what;
        std::string text;
        long message;
    } cases[] = {
        {"another statistics kind", correlation + whole.substr(whole.find('\n') + 1), 2038},
        {"a truncated file", whole.substr(0, whole.find("LINR matrix,") + 20), 2038},
        {"a lag beyond long", hugeLag, 2038},
        {"a lag that is no number", nanLag, 2038},
        {"an empty file", "", 2038},
    };
    for (const Case& c : cases) {
        statrestest::MessageScope messages;
        statrestest::TempFile file(".sta"), pmmlFile(".pmml");
        writeFile(file.path, c.text);
        EXPECT_LT(zelRegressionImportResultFile(file.path.c_str(), pmmlFile.path.c_str()), 0) << c.what;
        EXPECT_EQ(c.message, messages.number()) << c.what;
        EXPECT_FALSE(exists(pmmlFile.path)) << c.what;
    }
    statrestest::MessageScope messages;
    statrestest::TempFile pmmlFile(".pmml");
    EXPECT_EQ(-2, zelRegressionImportResultFile(nullptr, pmmlFile.path.c_str()));
    EXPECT_EQ(7505, messages.number());
    EXPECT_FALSE(exists(pmmlFile.path));
    ZELRegressionDocument document;
    // Null and empty paths give the same status, -2, and are told apart by the message: 7505 for
    // null, 7268 for empty.
    EXPECT_EQ(-2, document.readResultFile(nullptr));
    EXPECT_EQ(7505, messages.number());
    EXPECT_EQ(-2, document.readResultFile(""));   // no result can be set up for it
    EXPECT_EQ(7268, messages.number());
}

// Whatever stops the conversion, the call reports its own message.
TEST(RegressionResultReader, TheImportReportsEveryFailureOfItsOwn) {
    statrestest::TempFile file(".sta");
    save(file.path, OldResult{{{"x", 1, nullptr, 0.5}}});
    // It takes status and message together to tell the faults apart: memory and silentStop share
    // the status -2, exception and silentStop share the message 2530.
    struct Case {
        EngineFault fault;
        short status;
        long message;
    } cases[] = {
        {EngineFault::memory, -2, 7219},
        {EngineFault::exception, -3, 2530},
        {EngineFault::silentStop, -2, 2530},
    };
    for (const Case& c : cases) {
        statrestest::MessageScope messages;
        statrestest::TempFile pmmlFile(".pmml");
        // The fault must be a named object: a temporary would be destroyed before the import on
        // the next line starts. It ends with the iteration, ahead of the next case.
        InjectedFault fault("convert", c.fault);
        EXPECT_EQ(c.status, zelRegressionImportResultFile(file.path.c_str(), pmmlFile.path.c_str()));
        EXPECT_EQ(c.message, messages.number());
        EXPECT_FALSE(exists(pmmlFile.path));
    }
}

TEST(RegressionResultReader, TracesTheFailedReadWhenTracingIsOn) {
    statrestest::TempFile file(".sta");
    writeFile(file.path, "STAT Statistic result,string,STAT Correlation matrices result\r\n");
    {
        // Each half has a block of its own, so this scope has ended before the one with level 0
        // begins.
        statrestest::TraceScope traces(1);
        ZELRegressionDocument document;
        EXPECT_EQ(-2, document.readResultFile(file.path.c_str()));
        EXPECT_NE(std::string::npos,
                  traces.trace().find("zelsssxm: Error reading result file: " + file.path + " rc =-2"));
    }
    {
        statrestest::TraceScope traces(0);
        ZELRegressionDocument document;
        // The status is -2 with or without tracing; only the trace text may differ.
        EXPECT_EQ(-2, document.readResultFile(file.path.c_str()));
        EXPECT_EQ(std::string::npos, traces.trace().find("zelsssxm"));
    }
}

}  // namespace zel_regression_result_reader_test
