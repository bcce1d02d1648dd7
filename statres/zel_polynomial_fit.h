// statres/zel_polynomial_fit.h
// The polynomial fit reader: lays an old regression training result (a
// linear regression result file, statres/zel_linear_regression_result.h) out
// by field and exponent, for the regression model conversion.
//
// Term positions (N distinct numeric fields, highest exponent E, C member
// columns): 0 the constant; numeric field f (0-based, in order of first
// appearance) with exponent e at (e - 1) * N + f + 1; member column k (as
// the ZELStatVariables object numbers it) at E * N + 1 + k. Positions the
// file does not hold stay zero.
//
// Fit sizes (ZELFitSize): distinct fields, N, distinct categorical fields,
// E * N + 1 + C, E * N + 1, C.
//
// zelLoadPolynomialFit refuses, with 2038 (error, component 0, the path) and
// -2, a file that cannot be read as a linear regression result, a numeric
// variable whose exponent is below 1, a layout of more than 1,000,000
// positions, a file that lists variables without "LINR regression
// constant", and a member that the ZELStatVariables object cannot take (a
// field of more than 32 members). Missing means read as 0. No memory: 7219
// (error, component 3). A result that cannot be constructed for the path
// returns the construction's status. Outputs made before a failure (the
// field list, the means, the term statistics) belong to the caller: the
// field list and its texts are freed with delete[] per text and delete, the
// means with zelStatFree, the term statistics with delete.
//
// ZELPolynomialFit holds what zelLoadPolynomialFit hands out and frees it
// as that contract says.
//
// zelCheckPolynomialFitFields compares the input's field names with the
// training result's: 7274 (error) when the input has fewer, 7275 (error,
// the missing names each followed by ",") when a training field is missing,
// warning 7276 (the extra input names, also set as the status message) and 0
// when the input has more; 0 for equal sets. Component 3.
//
// Traces: component 3, source "zelssspf", when the trace level is above 0.
// Threads: on the import road; everything is per call, nothing process-wide.
#ifndef ZEL_POLYNOMIAL_FIT_H
#define ZEL_POLYNOMIAL_FIT_H

#include "kernel/foundation/zel_array.h"

class ZELStatVariables;
class ZELTermStatistics;

enum ZELFitSize : int {
    ZEL_FIT_FIELDS = 0,
    ZEL_FIT_NUMERIC_FIELDS = 1,
    ZEL_FIT_CATEGORICAL_FIELDS = 2,
    ZEL_FIT_POSITIONS = 3,
    ZEL_FIT_NUMERIC_POSITIONS = 4,
    ZEL_FIT_CATEGORICAL_COLUMNS = 5,
    ZEL_FIT_SIZE_COUNT = 6,
};

extern "C" {

[[nodiscard]] short zelLoadPolynomialFit(const char* path, ZELArray<char*>** fieldList, int* highestExponent,
                                         double** means, ZELTermStatistics** termStatistics,
                                         ZELStatVariables* variables, int* sizes);

[[nodiscard]] short zelCheckPolynomialFitFields(const ZELArray<char*>* inputFields,
                                                const ZELArray<char*>* trainingFields);

}

struct ZELPolynomialFit {
    ZELArray<char*>* fields = nullptr;
    int highestExponent = 0;
    double* means = nullptr;
    ZELTermStatistics* terms = nullptr;
    int sizes[ZEL_FIT_SIZE_COUNT] = {};

    ZELPolynomialFit() = default;
    ZELPolynomialFit(const ZELPolynomialFit&) = delete;
    ZELPolynomialFit& operator=(const ZELPolynomialFit&) = delete;
    ~ZELPolynomialFit() { release(); }

    // zelLoadPolynomialFit of the path into this object; what an earlier
    // load gave is freed first.
    [[nodiscard]] short load(const char* path, ZELStatVariables& variables);

private:
    void release();
};

#endif
