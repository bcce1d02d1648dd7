// engines/predict/zel_regression_table.h
// ZELRegressionTable: a regression model's intercept, target field name and
// one predictor per field (at most 1024), in the order the fields were first
// named. The PMML reader and the old-result conversion build it term by term;
// the PMML writer enumerates its terms.
//
// Terms are numbered from 0 over the predictors in list order, each
// contributing its own terms in its own order; predictors without terms
// contribute nothing.
//
// Adding a term returns 0, or -2 after one message (severity -2, component
// Kernel): 7503 a 1025th predictor or an entry beyond a store's 128, 7505 an
// exponent outside 0 to 128, 7219 exhausted memory; the term is then not
// stored. A numeric term's exponent raises maxExponent even then.
// One thread at a time.
#ifndef ZEL_REGRESSION_TABLE_H
#define ZEL_REGRESSION_TABLE_H

#include <memory>
#include <string_view>
#include <vector>

#include "engines/predict/zel_regression_predictor.h"
#include "kernel/foundation/zel_string.h"

// One term of a table, as the enumeration gives it.
struct ZELRegressionTerm {
    ZELString name;             // the predictor's field name
    int numeric = 0;            // 1 numeric, 0 categorical
    long exponent = 0;          // numeric
    double coefficient = 0.0;
    double mean = 0.0;          // numeric
    ZELString value;            // categorical
    double probability = 1.0;   // the predictor's smallest probability
};

class ZELRegressionTable {
public:
    static constexpr int cvMaxPredictors = 1024;

    ZELRegressionTable() = default;
    // A copy holding source's terms added from the last to the first: its
    // predictors, and the values of each categorical predictor, come in
    // reverse order; predictors without terms are not copied. status 0, or
    // the worst status of an added term.
    ZELRegressionTable(short& status, const ZELRegressionTable& source);
    virtual ~ZELRegressionTable();
    ZELRegressionTable(const ZELRegressionTable&) = delete;
    ZELRegressionTable& operator=(const ZELRegressionTable&) = delete;

    [[nodiscard]] short addNumericTerm(const ZELString& name, long exponent, double coefficient, double mean,
                                       double probability);
    [[nodiscard]] short addCategoricalTerm(const ZELString& name, std::string_view value, double coefficient,
                                           double probability);
    // Adds a term as the enumeration gives it.
    [[nodiscard]] short addTerm(const ZELRegressionTerm& term);

    long termCount() const;
    int isNumericTerm(long n) const;
    int isCategoricalTerm(long n) const;
    // Term n; false (term untouched) outside 0 to termCount - 1.
    bool term(long n, ZELRegressionTerm& out) const;

    long predictorCount() const { return static_cast<long>(predictors.size()); }
    const ZELRegressionPredictor& predictor(long i) const { return *predictors[i]; }
    int isNumericPredictor(long i) const { return predictors[i]->isNumeric(); }
    int isCategoricalPredictor(long i) const { return predictors[i]->isCategorical(); }
    const ZELString& predictorName(long i) const { return predictors[i]->name(); }
    double importance(long i) const { return predictors[i]->importance(); }
    int predictorTermCount(long i) const { return predictors[i]->termCount(); }

    double intercept() const { return interceptValue; }
    void setIntercept(double value) { interceptValue = value; }
    const ZELString& targetName() const { return target; }
    void setTargetName(const ZELString& name) { target = name; }
    int maxExponent() const { return highestExponent; }
    int isLinear() const { return highestExponent < 2; }
    int isPolynomial() const { return highestExponent > 1; }

    // Every predictor in order (zel_regression_predictor.h), through
    // zelDiagnostic.
    void print() const;

protected:
    std::vector<std::unique_ptr<ZELRegressionPredictor>> predictors;

private:
    // The predictor of that name, appended when new; null after 7503.
    ZELRegressionPredictor* predictorNamed(const ZELString& name, short& status);
    // The predictor holding term n and the term's number within it.
    const ZELRegressionPredictor* locate(long n, int& j) const;

    double interceptValue = 0.0;
    ZELString target;
    int highestExponent = 0;
    mutable long cachedTermCount = 0;
};

#endif
