// statres/zel_regression_fill.cc
#include "statres/zel_regression_fill.h"

#include <memory>

#include "statres/zel_linear_regression_result.h"
#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_variables.h"
#include "statres/zel_stepwise_regression.h"

namespace {

// What the fill reads of the regression.
struct Fit {
    // The flags are owned here and freed by the destructor, while means and terms only refer into
    // the regression, so the regression has to outlive this object and its term statistics must
    // not be null.
    explicit Fit(ZELStepwiseRegression& r)
        : active(r.copyActiveFlags()), means(r.getMeans()), terms(*r.getTermStatistics()) {}
    ~Fit() { zelStatFree(active); }
    // A copy would free the same flags a second time.
    Fit(const Fit&) = delete;
    Fit& operator=(const Fit&) = delete;

    // Null flags count as nothing active: fill then stores the constant and no variable rows.
    bool isActive(int i) const { return active != nullptr && active[i] != 0; }
    // position indexes the regression's arrays, row the denser result table. The mean is passed in
    // because polynomial categorical rows store 0 instead of the regression's value.
    void store(ZELRegressionVariables& v, long row, int position, double mean) const {
        v.setStatistic(row, ZEL_REGR_COEFFICIENT, terms.coefficient[position]);
        v.setStatistic(row, ZEL_REGR_STANDARD_ERROR, terms.standardError[position]);
        v.setStatistic(row, ZEL_REGR_STANDARDIZED_COEFFICIENT, terms.standardizedCoefficient[position]);
        v.setStatistic(row, ZEL_REGR_F_VALUE, terms.fValue[position]);
        v.setStatistic(row, ZEL_REGR_SIGNIFICANCE, terms.significance[position]);
        v.setMean(row, mean);
    }

    int* active;
    const double* means;
    const ZELTermStatistics& terms;
};

void fill(ZELLinearRegressionResult* result, const ZELArray<char*>* names, int constantFlag,
          ZELStepwiseRegression* regression, const ZELStatVariables* variables, const int* sizes,
          bool polynomial) {
    // The dependent variable at index 0 of names is counted in the size but has no positions of
    // its own.
    const int n = sizes[ZEL_FILL_FIELDS] - 1;
    const int p = sizes[ZEL_FILL_NUMERIC_POSITIONS];
    const int c = sizes[ZEL_FILL_CATEGORICAL_COLUMNS];
    Fit fit(*regression);
    long rows = 0;   // active positions, numeric and categorical
    // Counting starts at 1 because position 0 is the constant, which is stored apart from the
    // rows.
    for (int i = 1; i < p + c; ++i) rows += fit.isActive(i);
    ZELRegressionVariables v;
    // With nothing active one row of zeros is still set up, but no name is stored for it, so
    // variableCount stays 0.
    v.initialise(rows > 0 ? rows : 1);

    long row = 0;
    // Testing n here also keeps the divisions by n below from running without numeric fields.
    for (int i = 1; i < p && n > 0; ++i) {
        if (!fit.isActive(i)) continue;
        // With n = 3, position 5 gives exponent (5 - 1) / 3 + 1 = 2 and name index 5 - 3 * 1 = 2,
        // so the second field, squared, gets the suffix " **2".
        const int exponent = (i - 1) / n + 1;
        const char* field = names->get(i - n * (exponent - 1));
        ZELString name(field);
        if (exponent > 1) name += " **" + ZELString::fromInt(exponent);
        v.setMatrixName(row, name.c_str());
        if (polynomial) v.setNumericVariable(row, field, exponent);
        fit.store(v, row, i, fit.means[i]);
        // The row moves on only after an active position, which keeps the rows gapless and in
        // position order; the categorical rows continue the same count.
        ++row;
    }
    int column = 0;
    for (int k = 0; k < c; ++k) {
        if (polynomial) {
            const char* variable = nullptr;
            const char* member = nullptr;
            // The names are fetched before the active test, for skipped columns too, because the
            // loop never advances column itself and leaves that to this call.
            variables->nextColumnName(column, variable, member);
            if (!fit.isActive(p + k)) continue;
            if (variable != nullptr && member != nullptr) v.setCategoricalVariable(row, variable, member);
            ZELString name = ZELString(variable) + "(" + ZELString(member) + ")";
            v.setMatrixName(row, name.c_str());
            fit.store(v, row, p + k, 0);
        } else {
            // The returned text is owned here, and the smart pointer also frees it when an
            // inactive column is skipped.
            std::unique_ptr<ZELString> name(variables->columnName(column));
            if (!fit.isActive(p + k)) continue;
            v.setMatrixName(row, name ? name->c_str() : "");
            fit.store(v, row, p + k, fit.means[p + k]);
        }
        ++row;
    }
    if (constantFlag) {
        v.setConstants(fit.terms.coefficient[0], fit.terms.standardError[0]);
    } else {
        // Without the constant flag position 0 of the term statistics is not read.
        v.setConstants(0, 0);
    }
    // v is destroyed when this function returns, so the result must not hold on to the pointer.
    result->setVariables(&v);
}

}  // namespace

extern "C" {

// Rows get a name, statistics and mean but no variable descriptions; categorical rows keep the
// mean of their own position.
void zelFillRegressionVariables(ZELLinearRegressionResult* result, const ZELArray<char*>* names,
                                int constantFlag, int, ZELStepwiseRegression* regression,
                                const ZELStatVariables* variables, const int* sizes) {
    fill(result, names, constantFlag, regression, variables, sizes, false);
}

void zelFillPolynomialRegressionVariables(ZELLinearRegressionResult* result, const ZELArray<char*>* names,
                                          int constantFlag, int, ZELStepwiseRegression* regression,
                                          const ZELStatVariables* variables, const int* sizes) {
    fill(result, names, constantFlag, regression, variables, sizes, true);
}

// Only the regression row carries an F value and its probability; the residual row stops at its
// mean square and the total row at its sum of squares.
void zelFillAnovaTable(ZELLinearRegressionResult* result, const ZELModelSummary* summary) {
    result->setRSquared(summary->squaredCor);
    result->setStandardError(summary->standardErrorOfEstimate);
    ZELAnovaTable table;
    const ZELAnovaRow& r = summary->regression;
    table.setRegression(r.dOF, r.sumOfSquares, r.meanSquares, r.fValue, r.fProbability);
    table.setResidual(summary->residual.dOF, summary->residual.sumOfSquares, summary->residual.meanSquares);
    table.setTotal(summary->total.dOF, summary->total.sumOfSquares);
    result->setAnovaTable(&table);
}

void zelSetRegressionSummary(ZELLinearRegressionResult* result, const char* dependentVariable,
                             double confidenceLevel, long durbinWatsonLag, double durbinWatsonProbability,
                             int throughOrigin) {
    result->setDependentVariableName(dependentVariable);
    result->setDurbinWatson(durbinWatsonLag, durbinWatsonProbability);
    result->setConfidenceLevel(confidenceLevel);
    result->setThroughOrigin(throughOrigin);
}

}
