// engines/predict/zel_regression_predictor.h
// The predictors of a regression model, one per field.
//
// ZELNumericPredictor: coefficient c_k and mean m_k by exponent k (0 to 127;
// k = 0 is stored but counts in no term, copy or score). Its terms are the
// exponents 1 to K with a non-zero coefficient, ascending.
// ZELCategoricalPredictor: the distinct values and a coefficient for each; its
// terms are the positions with a non-zero coefficient.
// ZELRegressionPredictor: a field's predictor of either kind. Adding a term of
// the other kind drops the terms of the earlier one. It keeps the smallest
// probability given with its terms; its importance is 1 minus that.
//
// Adding a term returns 0, or -2 after the store's message
// (zel_coefficient_table.h): the term is then not stored. One thread at a
// time; the cached mean term and term counts belong to the owning model.
#ifndef ZEL_REGRESSION_PREDICTOR_H
#define ZEL_REGRESSION_PREDICTOR_H

#include <memory>
#include <string_view>

#include "engines/predict/zel_coefficient_table.h"
#include "kernel/foundation/zel_string.h"

class ZELField;

class ZELNumericPredictor {
public:
    // Stores coefficient and mean at the exponent, both or neither.
    [[nodiscard]] short setTerm(long exponent, double coefficient, double mean);
    int termCount() const;
    // The j-th term (from 0); (0, 0.0, 0.0) outside the terms.
    void term(int j, long& exponent, double& coefficient, double& mean) const;
    // Sum of c_k x^k for k = 1 to K (Horner); 0 for x = 0 or not a number.
    double polynomialValue(double x) const;
    // Sum of c_k m_k over the exponents where both are non-zero; the term of
    // a row without a value. Cached until a term changes.
    double meanTerm() const;
    int highestExponent() const { return coefficients.lastIndex(); }
    void print(std::string& out) const;

private:
    ZELCoefficientTable coefficients;
    ZELCoefficientTable means;
    mutable int meanTermValid = 0;
    mutable double cachedMeanTerm = 0.0;
};

class ZELCategoricalPredictor {
public:
    [[nodiscard]] short setTerm(std::string_view value, double coefficient);
    int termCount() const;
    // The j-th term (from 0); the empty value and 0.0 outside the terms.
    void term(int j, ZELString& value, double& coefficient) const;
    // The coefficient of the value (exact bytes); 0 when it is not listed.
    double coefficientOf(std::string_view value) const {
        return coefficients.get(values.find(value));
    }
    void print(std::string& out) const;

private:
    ZELValueList values;
    ZELCoefficientTable coefficients;
};

class ZELRegressionPredictor {
public:
    enum Kind { cvNone = 0, cvNumeric = 1, cvCategorical = 2 };

    explicit ZELRegressionPredictor(const ZELString& name) : predictorName(name) {}

    [[nodiscard]] short addNumericTerm(long exponent, double coefficient, double mean, double probability);
    [[nodiscard]] short addCategoricalTerm(std::string_view value, double coefficient, double probability);
    void numericTerm(int j, long& exponent, double& coefficient, double& mean) const;
    void categoricalTerm(int j, ZELString& value, double& coefficient) const;
    int termCount() const;
    int isNumeric() const { return kind == cvNumeric; }
    int isCategorical() const { return kind == cvCategorical; }
    double probability() const { return minProbability; }
    double importance() const { return 1.0 - minProbability; }
    const ZELString& name() const { return predictorName; }
    void setName(const ZELString& name) { predictorName = name; }
    // This predictor's term for the field's current value.
    double evaluate(const ZELField& field) const;
    void print(std::string& out) const;

private:
    void becomeKind(Kind wanted);

    int kind = cvNone;
    std::unique_ptr<ZELNumericPredictor> numeric;
    std::unique_ptr<ZELCategoricalPredictor> categorical;
    ZELString predictorName;
    double minProbability = 1.0;
    mutable int cachedTermCount = 0;
};

#endif
