// The polynomial fit reader: the term layout of an old regression training
// result, and the check of the input fields against its fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "statres/zel_numeric_containers.h"
#include "statres/zel_polynomial_fit.h"
#include "statres/zel_stat_variables.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_polynomial_fit_test {

using namespace statrestest;

// One variable of a training result: numeric (field, exponent) or
// categorical (field, member), with statistics made from its number.
struct Variable {
    // The texts are pointers and not copies, so whatever they point to must live until saveFit has
    // used them.
    const char* field;
    int exponent;            // 0 for a categorical variable
    const char* member;      // null for a numeric variable
};

double statisticOf(int variable, int column) {
    // Variable 1, column 2 gives 22.5. With five columns and a step of ten no two cells share a
    // value, and the half keeps them apart from the whole numbers of the means, so a misplaced
    // value can't pass unnoticed.
    return 10.0 * (variable + 1) + column + 0.5;
}
double meanOf(int variable) {
    return 100.0 + variable;
}

// Saves a linear regression result of these variables to the file.
void saveFit(const std::string& path, const std::vector<Variable>& variables, bool withConstant = true) {
    auto r = regressionFor(path);
    r->setDependentVariableName("target");
    ZELRegressionVariables v;
    v.initialise(static_cast<long>(variables.size()));
    for (size_t i = 0; i < variables.size(); ++i) {
        const Variable& x = variables[i];
        long row = static_cast<long>(i);
        setTermVariable(v, row, x.field, x.exponent, x.member);
        for (int c = 0; c < 5; ++c) v.setStatistic(row, c, statisticOf(static_cast<int>(i), c));
        v.setMean(row, meanOf(static_cast<int>(i)));
    }
    v.setConstants(1.25, 0.125);
    // The pointer is cleared after the delete so that v isn't left with a dangling array when it
    // is handed to the result and destroyed. The saved file then has no constants.
    if (!withConstant) {
        delete v.constantsArray;
        v.constantsArray = nullptr;
    }
    r->setVariables(&v);
    ZELAnovaTable anova;
    r->setAnovaTable(&anova);
    // The fatal ASSERT only leaves this function. The calling test goes on and fails at its own
    // status check.
    ASSERT_EQ(0, r->save());
}

// What zelLoadPolynomialFit gives for the path, owned; sizes start at -1 so
// that a size the load leaves unset shows.
struct Fit : ZELPolynomialFit {
    explicit Fit(const std::string& path) {
        // The fill has to come before the load. status and columns are declared further down, but
        // members are initialised before the constructor body runs, so the load may write to both.
        std::fill(std::begin(sizes), std::end(sizes), -1);
        status = load(path.c_str(), columns);
    }

    std::vector<std::string> fieldNames() const {
        std::vector<std::string> names;
        // A refused load may leave fields null, and the list is then empty.
        for (long i = 0; fields && i < fields->size(); ++i) names.emplace_back((*fields)[i]);
        return names;
    }
    std::vector<int> sizeList() const { return std::vector<int>(sizes, sizes + 6); }
    // The five statistics and the mean at a position.
    std::vector<double> at(int p) const {
        // Needs a successful load, since terms and means are null after a refused one. The t value
        // and the second significance come last, behind the values that the file provides.
        const ZELTermStatistics& t = *terms;
        return {t.coefficient[p], t.standardError[p], t.standardizedCoefficient[p], t.fValue[p],
                t.significance[p], means[p], t.tValue[p], t.significanceCopy[p]};
    }

    short status = -1;
    ZELStatVariables columns;
};

// The statistics and mean of variable i, as stored at its position.
std::vector<double> expectedAt(int i) {
    // The two zeros at the end are the t value and the significance copy, which the load leaves at
    // zero.
    return {statisticOf(i, 0), statisticOf(i, 1), statisticOf(i, 2), statisticOf(i, 3), statisticOf(i, 4),
            meanOf(i), 0, 0};
}
const std::vector<double> kEmpty(8, 0.0);

const std::vector<Variable> kMixed = {
    {"x", 1, nullptr}, {"y", 1, nullptr}, {"x", 2, nullptr}, {"c", 0, "a"}, {"c", 0, "b"},
};

TEST(PolynomialFit, LaysOutNumericTermsByExponentAndMembersAfterThem) {
    MessageScope messages;
    TempFile file(".sta");
    saveFit(file.path, kMixed);
    Fit fit(file.path);
    ASSERT_EQ(0, fit.status);
    EXPECT_EQ((std::vector<std::string>{"x", "y", "c"}), fit.fieldNames());
    EXPECT_EQ(2, fit.highestExponent);
    // In order: 3 fields, 2 of them numeric, 1 only categorical, 7 positions, the first member
    // position 5 and 2 members. The 5 is the constant plus 2 numeric fields times 2 exponents, and
    // the 2 members bring the total to 7.
    EXPECT_EQ((std::vector<int>{3, 2, 1, 7, 5, 2}), fit.sizeList());
    // A numeric term lies at 1 + field + (exponent - 1) * numeric fields, so x squared is at 1 + 0
    // + 1 * 2 = 3. Position 4 is kept for y squared, and the members a and b follow at 5 and 6.
    const int positions[5] = {1, 2, 3, 5, 6};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expectedAt(i), fit.at(positions[i])) << "variable " << i;
    EXPECT_EQ(kEmpty, fit.at(4));   // y squared is not in the file
    // Position 0 belongs to the constant. The second value of the constants goes into its standard
    // error, and it has no mean.
    EXPECT_EQ(1.25, fit.terms->coefficient[0]);
    EXPECT_EQ(0.125, fit.terms->standardError[0]);
    EXPECT_EQ(0, fit.means[0]);
    // Members are numbered from zero among themselves, so this index plus the first member
    // position 5 gives the position in the terms.
    EXPECT_EQ(0, fit.columns.columnIndex("c", "a"));
    EXPECT_EQ(1, fit.columns.columnIndex("c", "b"));
}

TEST(PolynomialFit, LeavesPositionsOfMissingExponentsEmpty) {
    MessageScope messages;
    struct Case {
        const char* name;
        std::vector<Variable> variables;
        std::vector<std::string> fields;
        int exponent;
        std::vector<int> sizes;
        // In the last case z is the one numeric field and has exponent 2, so position 1 is empty
        // and z squared takes 2. The members start at 3, grouped by field and not in file order: p
        // and q of d at 3 and 4, then a of c at 5. Numeric fields come before categorical ones in
        // the list of names as well.
        std::vector<int> positions;   // of the variables in order
        std::vector<int> empty;
    } cases[] = {
        {"exponents 1 and 3", {{"x", 1, nullptr}, {"x", 3, nullptr}}, {"x"}, 3, {1, 1, 0, 4, 4, 0}, {1, 3}, {2}},
        {"numeric and categorical x", {{"x", 1, nullptr}, {"x", 0, "a"}}, {"x"}, 1, {1, 1, 0, 3, 2, 1}, {1, 2}, {}},
        {"members of two fields",
         {{"d", 0, "p"}, {"c", 0, "a"}, {"d", 0, "q"}, {"z", 2, nullptr}},
         {"z", "d", "c"}, 2, {3, 1, 2, 6, 3, 3}, {3, 5, 4, 2}, {1}},
    };
    for (const Case& c : cases) {
        TempFile file(".sta");
        saveFit(file.path, c.variables);
        Fit fit(file.path);
        ASSERT_EQ(0, fit.status) << c.name;
        EXPECT_EQ(c.fields, fit.fieldNames()) << c.name;
        EXPECT_EQ(c.exponent, fit.highestExponent) << c.name;
        EXPECT_EQ(c.sizes, fit.sizeList()) << c.name;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(expectedAt(static_cast<int>(i)), fit.at(c.positions[i])) << c.name << " variable " << i;
        }
        for (int p : c.empty) {
            EXPECT_EQ(kEmpty, fit.at(p)) << c.name << " position " << p;
        }
    }
}

TEST(PolynomialFit, AFileWithoutTypesIsLinearAndNamedByTheMatrixNames) {
    MessageScope messages;
    Fit fit(statresData("linear_fit_without_types.sta"));
    ASSERT_EQ(0, fit.status);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), fit.fieldNames());
    // Without types each matrix name counts as a numeric field of exponent 1, so two variables
    // take positions 1 and 2 behind the constant, three in all.
    EXPECT_EQ(1, fit.highestExponent);
    EXPECT_EQ((std::vector<int>{2, 2, 0, 3, 3, 0}), fit.sizeList());
    EXPECT_EQ((std::vector<double>{0.5, 0.1, 0.25, 25, 0.001, 3, 0, 0}), fit.at(1));
    EXPECT_EQ((std::vector<double>{-1.25, 0.5, -0.125, 6.25, 0.02, 4.5, 0, 0}), fit.at(2));
    EXPECT_EQ(2.5, fit.terms->coefficient[0]);
    EXPECT_EQ(-0.75, fit.terms->standardError[0]);
}

TEST(PolynomialFit, RefusesExponentsAndLayoutsThatWouldMisplaceTerms) {
    // The number of positions grows with the highest exponent times the numeric fields. Two fields
    // and INT_MAX overflow an int, 2^30 would ask for over a billion positions, and exponents
    // below 1 would land on or before the constant.
    struct Case {
        const char* name;
        std::vector<Variable> variables;
        bool constant;
    } cases[] = {
        {"exponent 0", {{"x", 1, nullptr}, {"x", 0, nullptr}}, true},
        // A member beside them: a file of one variable has an empty member line.
        {"exponent -1", {{"x", -1, nullptr}, {"c", 0, "a"}}, true},
        {"exponent 2^30", {{"x", 1 << 30, nullptr}, {"c", 0, "a"}}, true},
        {"exponent INT_MAX, two fields", {{"x", 1, nullptr}, {"y", INT_MAX, nullptr}}, true},
        {"no constant", {{"x", 1, nullptr}}, false},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        TempFile file(".sta");
        saveFit(file.path, c.variables, c.constant);
        Fit fit(file.path);
        EXPECT_EQ(-2, fit.status) << c.name;
        EXPECT_EQ(2038, messages.number()) << c.name;
        EXPECT_EQ(file.path, messages.arg(1)) << c.name;
        // After a refusal neither array may be left behind, so a caller can't read a half-filled
        // layout.
        EXPECT_EQ(nullptr, fit.terms) << c.name;
        EXPECT_EQ(nullptr, fit.means) << c.name;
    }
}

TEST(PolynomialFit, RefusesAFieldOfMoreThan32Members) {
    MessageScope messages;
    std::vector<std::string> members;
    // One member more than the limit of 32.
    for (int i = 0; i < 33; ++i) members.push_back("m" + std::to_string(i));
    std::vector<Variable> variables;
    // The variables point into the strings of members, so that vector is filled completely first
    // and the loop variable is a reference. Pointers into a copy would dangle after each round.
    for (const std::string& m : members) variables.push_back({"c", 0, m.c_str()});
    TempFile file(".sta");
    saveFit(file.path, variables);
    Fit fit(file.path);
    EXPECT_EQ(-2, fit.status);
    EXPECT_EQ(2038, messages.number());
}

TEST(PolynomialFit, RefusesFilesThatAreNoRegressionResult) {
    // An empty path is refused with the message for a bad path, 2024, and a path that can't be
    // opened with 2038, the number that the refused layouts above give too.
    struct Case { const char* name; std::string path; short status; long message; } cases[] = {
        {"no such file", "/nonexistent/dir/fit.sta", -2, 2038},
        {"empty path", "", -2, 2024},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        Fit fit(c.path);
        EXPECT_EQ(c.status, fit.status) << c.name;
        EXPECT_EQ(c.message, messages.number()) << c.name;
    }
}

TEST(PolynomialFit, ChecksTheInputFieldsAgainstTheTrainingFields) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> input;
        short status;
        long message;
        const char* argument;
    } cases[] = {
        {"equal sets", {"b", "a", "c"}, 0, 0, ""},
        {"an extra input field", {"a", "b", "c", "d"}, 0, 7276, "d,"},
        {"fewer input fields", {"a", "b"}, -2, 7274, ""},
        {"a missing training field", {"a", "b", "z"}, -2, 7275, "c,"},
    };
    // nameList hands over a list that the caller must delete, hence the owning pointer here and
    // for each input.
    std::unique_ptr<ZELArray<char*>> training(nameList({"a", "b", "c"}));
    for (const Case& c : cases) {
        MessageScope messages;
        std::unique_ptr<ZELArray<char*>> input(nameList(c.input));
        EXPECT_EQ(c.status, zelCheckPolynomialFitFields(input.get(), training.get())) << c.name;
        EXPECT_EQ(c.message, messages.number()) << c.name;
        EXPECT_EQ(c.argument, messages.arg(1)) << c.name;
        if (c.message == 7276) {
            // The extra field is reported at severity 1 while the status stays 0, so the caller
            // may go on.
            EXPECT_EQ(1, messages.worst()) << c.name;
        }
    }
}

TEST(PolynomialFit, EightThreadsReadDifferentFitsAtOnce) {
    MessageScope messages;
    const std::vector<std::vector<Variable>> kinds = {
        kMixed,
        {{"x", 1, nullptr}, {"x", 3, nullptr}},
        {{"d", 0, "p"}, {"c", 0, "a"}, {"d", 0, "q"}, {"z", 2, nullptr}},
        {{"u", 2, nullptr}, {"v", 1, nullptr}, {"w", 0, "k"}},
    };
    std::vector<std::unique_ptr<TempFile>> files;
    std::vector<std::vector<double>> alone;
    // Flattens a fit into one vector for a single comparison: six sizes, the highest exponent and
    // eight values per position. For kMixed that is 6 + 1 + 7 * 8 = 63 numbers.
    auto layout = [](const Fit& f) {
        std::vector<double> all;
        for (int s : f.sizeList()) all.push_back(s);
        all.push_back(f.highestExponent);
        for (int p = 0; f.terms && p < f.sizes[ZEL_FIT_POSITIONS]; ++p) {
            for (double v : f.at(p)) all.push_back(v);
        }
        return all;
    };
    for (const auto& k : kinds) {
        files.push_back(std::make_unique<TempFile>(".sta"));
        saveFit(files.back()->path, k);
        Fit fit(files.back()->path);
        ASSERT_EQ(0, fit.status);
        alone.push_back(layout(fit));
    }
    // One element per thread, made beforehand, so the threads write without a lock and the results
    // are compared after the join.
    std::vector<std::vector<double>> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                Fit fit(files[t % 4]->path);
                // A failed load gives an empty vector. It can't equal an expected one, which has
                // at least the sizes and the exponent.
                seen[t] = fit.status == 0 ? layout(fit) : std::vector<double>{};
                // Stops at the first difference so that the wrong layout stays in seen for the
                // check after the join. A later good round would otherwise overwrite it.
                if (seen[t] != alone[t % 4]) return;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < 8; ++t) EXPECT_EQ(alone[t % 4], seen[t]) << t;
}

}  // namespace zel_polynomial_fit_test
