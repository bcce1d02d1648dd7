// statres/zel_regression_variables.h
// ZELRegressionVariables: the variables of a linear regression result, one
// per row of the regression matrix. Every member is an owned pointer, null
// when the result file lacks it; the accessors treat a missing array as empty
// (reads give 0 or the empty text) and the setters create what is missing.
//
// The matrix has one row per variable and 5 columns (ZELRegressionColumn).
// A variable is numeric (type 0: a field and its exponent) or categorical
// (type 1: a field and a member value). Without a type list every variable
// is numeric, named by its matrix name with exponent 1.
// One thread at a time.
#ifndef ZEL_REGRESSION_VARIABLES_H
#define ZEL_REGRESSION_VARIABLES_H

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_matrix.h"

enum ZELRegressionColumn : int {
    ZEL_REGR_COEFFICIENT = 0,
    ZEL_REGR_STANDARD_ERROR = 1,
    ZEL_REGR_STANDARDIZED_COEFFICIENT = 2,
    ZEL_REGR_F_VALUE = 3,
    ZEL_REGR_SIGNIFICANCE = 4,
};

class ZELRegressionVariables {
public:
    ZELRegressionVariables();                                     // every member null
    ZELRegressionVariables(const ZELRegressionVariables& other);  // deep copy
    ZELRegressionVariables& operator=(const ZELRegressionVariables&) = delete;
    ~ZELRegressionVariables();

    // Replaces every member: an n x 5 matrix of zeros, an empty constants
    // array and empty arrays with room for n for the others.
    void initialise(long n);

    long variableCount() const;   // length of matrixNames, 0 without it
    const char* matrixName(long i) const;
    double statistic(long i, int column) const;
    void setStatistic(long i, int column, double value);
    double mean(long i) const;
    void setMean(long i, double value);
    void constants(double& constant, double& second) const;
    void setConstants(double constant, double second);
    int isNumeric(long i) const;
    int isCategorical(long i) const;
    void numericVariable(long i, ZELString& name, int& exponent) const;
    void categoricalVariable(long i, ZELString& field, ZELString& member) const;
    void setNumericVariable(long i, const char* field, int exponent);
    void setCategoricalVariable(long i, const char* field, const char* member);
    void setMatrixName(long i, const char* name);

    ZELArray<IString>* matrixNames;
    ZELMatrix0<double>* matrix;
    ZELArray<double>* constantsArray;   // 0 the regression constant, 1 its standard error
    ZELArray<double>* means;
    ZELArray<IString>* fieldNames;
    ZELArray<IString>* memberNames;
    ZELArray<int>* types;
    ZELArray<int>* exponents;

private:
    void clear();
};

#endif
