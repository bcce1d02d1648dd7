// kernel/results/zel_result_type.h
// Result types and the recognition of result files.
//
// ZEL_ResultType is the number that an old text result file declares on its
// first line ("ZEL-RESULT-TYPE"), that every result object carries, and that
// the stored-model header keeps as the model kind. Values without a name
// below are valid too (for example 5 or 12); within a family all values are
// treated alike:
//   1-3, 21-23, 25, 26, 28  statistics results
//   4-6    tree classification      (4 is the stored model kind)
//   7-9    neural classification    (7)
//   10-12  demographic clustering   (10)
//   13-15  neural clustering        (13)
//   16, 17 RBF prediction           (16)
//   18, 19 neural prediction        (18)
//   20, 29 quantile statistics
//   24     linear regression
//   27     data sample
//   30     stepwise polynomial regression (a stored model kind only; result
//          file recognition does not know it)
//
// ZELDResTypeCheck looks at the first characters of a file and reports its
// family (ResultTypeId). Nothing is reported through messages: whatever is not
// recognised is family 0 and the caller decides what that means.
#ifndef ZEL_RESULT_TYPE_H
#define ZEL_RESULT_TYPE_H

#include <istream>
#include "kernel/foundation/zel_export.h"

enum ZEL_ResultType : int {
    ZEL_NO_RESULT_TYPE = 0,
    ZEL_TREE_CLASSIFICATION_RESULT = 4,
    ZEL_NEURAL_CLASSIFICATION_RESULT = 7,
    ZEL_DEMOGRAPHIC_CLUSTERING_RESULT = 10,
    ZEL_NEURAL_CLUSTERING_RESULT = 13,
    ZEL_RBF_PREDICTION_RESULT = 16,
    ZEL_NEURAL_PREDICTION_RESULT = 18,
    ZEL_QUANTILE_STATISTICS_RESULT = 20,
    ZEL_LINEAR_REGRESSION_RESULT = 24,
    ZEL_DATA_SAMPLE_RESULT = 27,
    ZEL_QUANTILE_STATISTICS_RESULT2 = 29,
    ZEL_STEPWISE_POLYNOMIAL_REGRESSION_RESULT = 30,
};

class ZEL_EXPORT ZELDResTypeCheck {
public:
    enum ResultTypeId {
        ZEL_UNKNOWN_FILE = 0,
        ZEL_STATISTICS_FILE = 1,
        ZEL_DEMOGRAPHIC_CLUSTERING_FILE = 2,
        ZEL_NEURAL_CLUSTERING_FILE = 3,
        ZEL_TREE_CLASSIFICATION_FILE = 4,
        ZEL_NEURAL_CLASSIFICATION_FILE = 5,
        ZEL_RBF_PREDICTION_FILE = 6,
        ZEL_NEURAL_PREDICTION_FILE = 7,
        ZEL_LINEAR_REGRESSION_FILE = 8,   // the statistics product's result file
        ZEL_PMML_FILE = 9,                // starts with an XML declaration
    };

    // Classifies the first n bytes of text; a negative n means the text is
    // NUL-terminated and its length is taken. No byte at or beyond n is read,
    // whether or not the text ends with a NUL. A null text gives family 0.
    ZELDResTypeCheck(const char* text, long n);

    // Reads at most 999 characters (stopping early at a NUL character or at
    // the end of the stream) and classifies them. The stream is left after
    // the characters read.
    explicit ZELDResTypeCheck(std::istream& in);

    ResultTypeId resultTypeId;

private:
    static ResultTypeId checkType(const char* text, long n);
    static ResultTypeId convertV6APItag(ZEL_ResultType type);
};

#endif
