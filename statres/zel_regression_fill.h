// statres/zel_regression_fill.h
// Free functions (unmangled names) that store the results of a
// ZELStepwiseRegression in a ZELLinearRegressionResult: the variables with
// their statistics and means, the analysis of variance and the summary.
//
// Positions are those of a polynomial fit: 0 the constant, numeric position i
// (1 to P - 1) is field 1 + (i - 1) mod N with exponent (i - 1) / N + 1 (N
// numeric fields), categorical column k at position P + k.
// sizes: [ZEL_FILL_FIELDS] N + 1, [ZEL_FILL_NUMERIC_POSITIONS] P,
// [ZEL_FILL_CATEGORICAL_COLUMNS] C. names: the dependent variable at index 0
// and the N numeric fields at 1 to N, so that i - N * ((i - 1) / N) names the
// field of position i. Statistics columns: coefficient, standard error,
// standardized coefficient, F value, significance. The fourth argument is not
// read. Training code: single-threaded by contract.
#ifndef ZEL_REGRESSION_FILL_H
#define ZEL_REGRESSION_FILL_H

#include "kernel/foundation/zel_array.h"

class ZELLinearRegressionResult;
class ZELStatVariables;
class ZELStepwiseRegression;
struct ZELModelSummary;

enum ZELFillSize : int {
    ZEL_FILL_FIELDS = 0,
    ZEL_FILL_NUMERIC_POSITIONS = 1,
    ZEL_FILL_CATEGORICAL_COLUMNS = 2,
};

extern "C" {

// One row per active position, named by its field (" **e" for an exponent
// e above 1) or by "variable(member)"; the constant and its standard error
// (0 and 0 without the constant flag).
void zelFillRegressionVariables(ZELLinearRegressionResult* result, const ZELArray<char*>* names,
                                int constantFlag, int unused, ZELStepwiseRegression* regression,
                                const ZELStatVariables* variables, const int* sizes);
// The same, with the numeric and categorical variable descriptions (field
// and exponent, variable and member; the mean of a categorical row is 0).
void zelFillPolynomialRegressionVariables(ZELLinearRegressionResult* result, const ZELArray<char*>* names,
                                          int constantFlag, int unused, ZELStepwiseRegression* regression,
                                          const ZELStatVariables* variables, const int* sizes);
// R squared, standard error and the ANOVA table of the summary.
void zelFillAnovaTable(ZELLinearRegressionResult* result, const ZELModelSummary* summary);
void zelSetRegressionSummary(ZELLinearRegressionResult* result, const char* dependentVariable,
                             double confidenceLevel, long durbinWatsonLag, double durbinWatsonProbability,
                             int throughOrigin);

}

#endif
