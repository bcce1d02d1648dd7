// The regression training road: records through selection, the fill
// functions and a sampled fitting table to a saved result that the
// polynomial fit reader reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "statres/zel_fitting_table.h"
#include "statres/zel_linear_regression_result.h"
#include "statres/zel_polynomial_fit.h"
#include "statres/zel_regression_fill.h"
#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_variables.h"
#include "statres/zel_stepwise_regression.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_regression_training_road_test {

using namespace statrestest;

// Sixty generated records go both into a stepwise regression and into a fitting table. The
// selected terms, the variance table, the summary and the sampled table are then gathered in one
// result and saved. The file is read back twice, by the polynomial fit reader and by a fresh
// result object. Since unselected terms are not stored, positions in the file differ from those in
// the regression, and the test maps one to the other before comparing. The fills and storeInto
// have to come before save, or their data would be absent from the file.
TEST(RegressionTrainingRoad, SelectedTermsComeBackAtTheirPositions) {
    MessageScope messages;
    // Regression variables: y, x1, x2, then the indicators of c = a, b, d;
    // y depends on x1 and c, not on x2.
    const char* members[3] = {"a", "b", "d"};
    ZELStepwiseRegression r;
    ASSERT_EQ(0, r.init(6));
    // The group takes in indices 3, 4 and 5; the bound 6 is one past the last indicator.
    ASSERT_EQ(6, r.defineGroup(3, 6));
    ZELStatVariables columns;
    // Members are added in the order of their indicator columns in each row, so a, b and d stand
    // for indices 3, 4 and 5.
    for (const char* m : members) ASSERT_EQ(0, columns.addMember("c", m));
    columns.numberColumns();
    std::unique_ptr<ZELArray<char*>> names(nameList({"y", "x1", "x2", "c"}));
    ZELFittingTable fitting;
    const int records = 60;
    ASSERT_EQ(1, fitting.define("y", "residual", *names, 1, 2, records));
    uint64_t state = 99;
    // A generator with a fixed seed makes every run see the same records. The shift leaves 53
    // bits, the division by 2^52 maps them to [0, 2), and subtracting 1 gives [-1, 1). The
    // unsigned multiplication wraps by definition.
    auto noise = [&state]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    };
    for (int i = 0; i < records; ++i) {
        const double x1 = noise() * 3, x2 = noise() * 3;
        const int c = i % 3;
        const double y = 2 * x1 + (c == 1 ? 4.0 : c == 2 ? -3.0 : 0.0) + 0.2 * noise();
        // Exactly one indicator is 1 in each record, so the three add up to the constant term and
        // cannot all be independent of it. That is why the check after run() asks for at least one
        // active member, not for all three.
        double row[6] = {y, x1, x2, c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
        r.addObservation(row);
        ZELNumericField f1(x1), f2(x2);
        ZELCategoricalField fc(members[c]);
        ZELArray<ZELField*> fields(nullptr, 4);
        // The null entry holds the place of y, which is passed separately, and so keeps the other
        // fields at the indices of their names. The fields are locals of this iteration, so
        // addRecord has to take what it needs during the call.
        for (ZELField* f : {static_cast<ZELField*>(nullptr), static_cast<ZELField*>(&f1),
                            static_cast<ZELField*>(&f2), static_cast<ZELField*>(&fc)}) {
            fields.addAsLast(f);
        }
        fitting.addRecord(y, 0.0, fields);
    }
    ASSERT_EQ(0, r.computeStatistics(1, 1));
    ASSERT_EQ(0, r.run(3, 0.05, 0.1));
    ASSERT_TRUE(r.active[1]);
    ASSERT_FALSE(r.active[2]);
    ASSERT_TRUE(r.active[3] || r.active[4] || r.active[5]);

    TempFile file(".sta");
    auto result = regressionFor(file.path);
    const int sizes[3] = {3, 3, 3};
    zelFillPolynomialRegressionVariables(result.get(), names.get(), 1, 0, &r, &columns, sizes);
    zelFillAnovaTable(result.get(), &r.ivAnova);
    zelSetRegressionSummary(result.get(), "y", 0.95, 0, 0, 0);
    fitting.storeInto(*result);
    ASSERT_EQ(0, result->save());

    ZELArray<char*>* fields = nullptr;
    int exponent = 0;
    double* means = nullptr;
    ZELTermStatistics* terms = nullptr;
    ZELStatVariables read;
    int fitSizes[6] = {};
    ASSERT_EQ(0, zelLoadPolynomialFit(file.path.c_str(), &fields, &exponent, &means, &terms, &read, fitSizes));
    ASSERT_NE(nullptr, terms);
    // The file holds x1 and the selected members of c, laid out by the
    // reader: x1 at 1, member column k at N + 1 + k (N = 1, exponent 1).
    ASSERT_EQ(1, exponent);
    ASSERT_EQ(1, fitSizes[ZEL_FIT_NUMERIC_FIELDS]);
    const ZELTermStatistics& t = *r.getTermStatistics();
    // A value of -1 marks a variable that is not in the file; such entries are skipped in the
    // comparison.
    std::vector<int> positionOf(6, -1);   // by regression index
    positionOf[0] = 0;
    positionOf[1] = 1;
    int selectedMembers = 0;
    for (int m = 0; m < 3; ++m) {
        if (!r.active[3 + m]) continue;
        ++selectedMembers;
        // The reader numbers only the members it finds, so the column is looked up by name. If
        // just a and d were stored as columns 0 and 1, d would move from regression index 5 to
        // position 2 + 1 = 3.
        const int k = read.columnIndex("c", members[m]);
        ASSERT_GE(k, 0) << members[m];
        positionOf[3 + m] = 2 + k;
    }
    ASSERT_EQ(2 + selectedMembers, fitSizes[ZEL_FIT_POSITIONS]);
    for (int i = 0; i < 6; ++i) {
        const int p = positionOf[i];
        if (p < 0) continue;
        // The tolerance grows with the coefficient: for a value of 2 it is 3e-12.
        EXPECT_NEAR(t.coefficient[i], terms->coefficient[p], 1e-12 * (1 + std::fabs(t.coefficient[i]))) << i;
        // The constant is skipped here because the result keeps only its coefficient and standard
        // error, not a significance.
        if (i > 0) {
            EXPECT_NEAR(t.significance[i], terms->significance[p], 1e-12) << i;
        }
    }
    // The test owns what the reader handed out, and each kind has its own release: delete[] for
    // the names, delete for the array and the terms, zelStatFree for the means.
    for (long i = 0; fields && i < fields->size(); ++i) delete[] (*fields)[i];
    delete fields;
    zelStatFree(means);
    delete terms;

    auto back = regressionFor(file.path);
    ASSERT_EQ(0, back->load());
    ASSERT_NE(nullptr, back->getModelFitting());
    EXPECT_EQ(6, back->getModelFitting()->columnCount());
    EXPECT_EQ(records, back->getModelFitting()->rowCount());
    // Record 0 has c = 0 % 3, hence member a, in the last of the six columns.
    EXPECT_STREQ("a", back->getModelFitting()->getText(0, 5));
}

}  // namespace zel_regression_training_road_test
