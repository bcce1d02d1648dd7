// engines/predict/zel_regression_predictor.cc
#include "engines/predict/zel_regression_predictor.h"

#include <cmath>
#include <sstream>

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_status.h"

// ---- numeric ----------------------------------------------------------------

short ZELNumericPredictor::setTerm(long exponent, double coefficient, double mean) {
    int index = exponent < 0 || exponent > ZELCoefficientTable::cvLimit + 1
                    ? -1 : static_cast<int>(exponent);
    // An exponent outside the range becomes -1 before the narrowing to int, so a huge long cannot
    // wrap into a valid index. Room is reserved in both tables before either is written, which is
    // what keeps a coefficient and its mean together.
    short status = coefficients.reserve(index);
    if (status == 0) status = means.reserve(index);
    if (status != 0) return status;
    (void)coefficients.set(index, coefficient);   // room is made: cannot fail
    (void)means.set(index, mean);
    // The cached sum may hold the old coefficient or mean of this exponent, so the next meanTerm
    // call must add it up again.
    meanTermValid = 0;
    return 0;
}

int ZELNumericPredictor::termCount() const {
    int n = 0;
    // Starts at 1 because exponent 0 is no term. The comparison adds 1 for each non-zero
    // coefficient.
    for (int k = 1; k <= coefficients.lastIndex(); ++k) n += coefficients.get(k) != 0.0;
    return n;
}

void ZELNumericPredictor::term(int j, long& exponent, double& coefficient, double& mean) const {
    exponent = 0;
    coefficient = 0.0;
    mean = 0.0;
    // The bounds and the zero test must match termCount, or the numbers below the count would not
    // all find a term. With coefficients only at exponents 1 and 3, j = 1 passes exponent 1, skips
    // 2 and returns exponent 3.
    for (int k = 1; k <= coefficients.lastIndex(); ++k) {
        if (coefficients.get(k) == 0.0) continue;
        if (j-- == 0) {
            exponent = k;
            coefficient = coefficients.get(k);
            mean = means.get(k);
            return;
        }
    }
}

double ZELNumericPredictor::polynomialValue(double x) const {
    if (x == 0.0 || std::isnan(x)) return 0.0;
    double acc = 0.0;
    // Works from the highest exponent down, multiplying by x once per step, also where a
    // coefficient is zero or not a number, so that the higher powers stay right. With c1 = 2, c3 =
    // 4 and x = 3 the accumulator goes 12, 36, 114, which is 2 * 3 + 4 * 27.
    for (int k = coefficients.lastIndex(); k >= 1; --k) {
        double c = coefficients.get(k);
        acc = (c != 0.0 && !std::isnan(c)) ? (c + acc) * x : acc * x;
    }
    return acc;
}

double ZELNumericPredictor::meanTerm() const {
    if (!meanTermValid) {
        double sum = 0.0;
        for (int k = coefficients.lastIndex(); k >= 1; --k) {
            double c = coefficients.get(k), m = means.get(k);
            // Skipping zero factors keeps an infinite partner from turning the sum into
            // not-a-number.
            if (c != 0.0 && m != 0.0) sum += c * m;
        }
        cachedMeanTerm = sum;
        meanTermValid = 1;
    }
    return cachedMeanTerm;
}

void ZELNumericPredictor::print(std::string& out) const {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (int k = 1; k <= coefficients.lastIndex(); ++k) {
        text << "Coefficient: " << coefficients.get(k) << "\tExponent: " << k << "\tMean: " << means.get(k)
             << "\n";
    }
    out += text.str();
}

// ---- categorical ------------------------------------------------------------

short ZELCategoricalPredictor::setTerm(std::string_view value, double coefficient) {
    short status = values.add(value);
    // A value that was not added has no position: the store refuses it (7505).
    return zelWorseStatus(status, coefficients.set(values.find(value), coefficient));
}

int ZELCategoricalPredictor::termCount() const {
    int n = 0;
    // Unlike exponents, positions count from 0: the first listed value can be a term.
    for (int i = 0; i <= coefficients.lastIndex(); ++i) n += coefficients.get(i) != 0.0;
    return n;
}

void ZELCategoricalPredictor::term(int j, ZELString& value, double& coefficient) const {
    value = ZELString();
    coefficient = 0.0;
    for (int i = 0; i <= coefficients.lastIndex(); ++i) {
        // Values with a zero coefficient keep their position in the list but take no term number,
        // so j and i can differ.
        if (coefficients.get(i) == 0.0) continue;
        if (j-- == 0) {
            value = values.itemAt(i);
            coefficient = coefficients.get(i);
            return;
        }
    }
}

void ZELCategoricalPredictor::print(std::string& out) const {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (int i = 0; i <= coefficients.lastIndex(); ++i) {
        text << "Coefficient: " << coefficients.get(i) << "\tValue: " << values.itemAt(i).c_str() << "\n";
    }
    out += text.str();
}

// ---- either kind ------------------------------------------------------------

void ZELRegressionPredictor::becomeKind(Kind wanted) {
    // Cleared before the early return, because a term is about to be added even when the kind
    // stays the same.
    cachedTermCount = -1;
    if (kind == wanted) return;
    numeric.reset();
    categorical.reset();
    // The dropped terms must no longer count towards the importance, so the minimum starts again
    // at 1, which is importance 0.
    minProbability = 1.0;
    kind = wanted;
}

short ZELRegressionPredictor::addNumericTerm(long exponent, double coefficient, double mean, double probability) {
    becomeKind(cvNumeric);
    if (!numeric) numeric = std::make_unique<ZELNumericPredictor>();
    short status = numeric->setTerm(exponent, coefficient, mean);
    // Keeps the minimum over the terms: after 0.04 and then 0.01 the importance is 0.99. A
    // probability that is not a number compares false and leaves the minimum alone.
    if (probability < minProbability) minProbability = probability;
    return status;
}

short ZELRegressionPredictor::addCategoricalTerm(std::string_view value, double coefficient, double probability) {
    becomeKind(cvCategorical);
    if (!categorical) categorical = std::make_unique<ZELCategoricalPredictor>();
    short status = categorical->setTerm(value, coefficient);
    if (probability < minProbability) minProbability = probability;
    return status;
}

void ZELRegressionPredictor::numericTerm(int j, long& exponent, double& coefficient, double& mean) const {
    if (numeric) {
        numeric->term(j, exponent, coefficient, mean);
    } else {
        // A predictor of the other kind, or one without terms yet, gives the same zeros as a term
        // number out of range.
        exponent = 0;
        coefficient = mean = 0.0;
    }
}

void ZELRegressionPredictor::categoricalTerm(int j, ZELString& value, double& coefficient) const {
    if (categorical) {
        categorical->term(j, value, coefficient);
    } else {
        value = ZELString();
        coefficient = 0.0;
    }
}

int ZELRegressionPredictor::termCount() const {
    // Negative means stale. A new predictor starts with a cached 0, which is right until
    // becomeKind marks it.
    if (cachedTermCount < 0) {
        cachedTermCount = numeric ? numeric->termCount() : categorical ? categorical->termCount() : 0;
    }
    return cachedTermCount;
}

double ZELRegressionPredictor::evaluate(const ZELField& field) const {
    // A row without a valid value still scores for a numeric predictor, through the means stored
    // with its terms; a categorical one then contributes 0.
    if (numeric) return field.isValidValue() ? numeric->polynomialValue(field.getRealValue()) : numeric->meanTerm();
    if (categorical && field.isValidValue()) {
        const char* text = field.getStringValue();
        // A null text is looked up as the empty value, since a string_view must not be built from
        // a null pointer.
        return categorical->coefficientOf(text != nullptr ? std::string_view(text) : std::string_view());
    }
    return 0.0;
}

void ZELRegressionPredictor::print(std::string& out) const {
    out += "Name: ";
    out += predictorName.c_str();
    out += "\n";
    if (numeric) numeric->print(out);
    if (categorical) categorical->print(out);
}
