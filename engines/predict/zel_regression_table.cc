// engines/predict/zel_regression_table.cc
#include "engines/predict/zel_regression_table.h"

#include <climits>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"

// Holds a regression model as a list of predictors found by field name and presents their terms as
// one numbered sequence. Additions find or append the predictor, pass the term on and mark the
// cached count stale; reading maps a global term number back to a predictor and its local number.
// Copying uses the same two paths, reading each source term and adding it here. The highest
// exponent is therefore rebuilt from the copied terms alone.
ZELRegressionTable::ZELRegressionTable(short& status, const ZELRegressionTable& source)
    : interceptValue(source.interceptValue), target(source.target) {
    status = 0;
    for (long n = source.termCount() - 1; n >= 0; --n) {
        ZELRegressionTerm t;
        if (source.term(n, t)) status = zelWorseStatus(status, addTerm(t));
    }
}

ZELRegressionTable::~ZELRegressionTable() = default;

ZELRegressionPredictor* ZELRegressionTable::predictorNamed(const ZELString& name, short& status) {
    // A linear search that leaves status alone on success. A new predictor stays in the list even
    // if its first term is then refused. The returned pointer survives later growth of the vector,
    // which moves only the owning pointers.
    for (auto& p : predictors) {
        if (p->name() == name) return p.get();
    }
    if (predictors.size() >= static_cast<size_t>(cvMaxPredictors)) {
        status = ZELMsg::exception(-2, ZEL_KERNEL, 7503);
        return nullptr;
    }
    predictors.push_back(std::make_unique<ZELRegressionPredictor>(name));
    return predictors.back().get();
}

short ZELRegressionTable::addNumericTerm(const ZELString& name, long exponent, double coefficient, double mean,
                                         double probability) {
    // Set before the addition, since the predictor may drop terms of the other kind as well as
    // gain one.
    cachedTermCount = -1;
    short status = 0;
    if (ZELRegressionPredictor* p = predictorNamed(name, status)) {
        status = p->addNumericTerm(exponent, coefficient, mean, probability);
    }
    // Clamped because a long can exceed an int: 3000000000 is kept as 2147483647, not wrapped to a
    // negative number.
    if (exponent > highestExponent) highestExponent = exponent > INT_MAX ? INT_MAX : static_cast<int>(exponent);
    return status;
}

short ZELRegressionTable::addCategoricalTerm(const ZELString& name, std::string_view value, double coefficient,
                                             double probability) {
    cachedTermCount = -1;
    short status = 0;
    if (ZELRegressionPredictor* p = predictorNamed(name, status)) {
        status = p->addCategoricalTerm(value, coefficient, probability);
    }
    return status;
}

short ZELRegressionTable::addTerm(const ZELRegressionTerm& t) {
    if (t.numeric) return addNumericTerm(t.name, t.exponent, t.coefficient, t.mean, t.probability);
    // The view takes the stored length instead of searching for a terminator, so the whole value
    // is passed on.
    return addCategoricalTerm(t.name, std::string_view(t.value.c_str(), t.value.length()), t.coefficient,
                              t.probability);
}

long ZELRegressionTable::termCount() const {
    // Negative means stale; the initial 0 is right for an empty table.
    if (cachedTermCount < 0) {
        long n = 0;
        for (const auto& p : predictors) n += p->termCount();
        cachedTermCount = n;
    }
    return cachedTermCount;
}

const ZELRegressionPredictor* ZELRegressionTable::locate(long n, int& j) const {
    if (n < 0) return nullptr;
    long before = 0;
    for (const auto& p : predictors) {
        long count = p->termCount();
        // With predictors of 2, 0 and 3 terms, n = 2 fails the test for the first two and gives
        // the third predictor with j = 0. The strict comparison is what passes over predictors
        // without terms.
        if (n < before + count) {
            j = static_cast<int>(n - before);
            return p.get();
        }
        before += count;
    }
    return nullptr;
}

int ZELRegressionTable::isNumericTerm(long n) const {
    int j = 0;
    const ZELRegressionPredictor* p = locate(n, j);
    return p != nullptr && p->isNumeric();
}

int ZELRegressionTable::isCategoricalTerm(long n) const {
    int j = 0;
    const ZELRegressionPredictor* p = locate(n, j);
    return p != nullptr && p->isCategorical();
}

bool ZELRegressionTable::term(long n, ZELRegressionTerm& out) const {
    int j = 0;
    const ZELRegressionPredictor* p = locate(n, j);
    if (p == nullptr) return false;
    // Resetting first leaves the members of the other kind at their defaults, even when the caller
    // reuses one object in a loop.
    out = ZELRegressionTerm();
    out.name = p->name();
    out.numeric = p->isNumeric();
    // This is the predictor's minimum, not the term's own probability, so adding the terms to
    // another table reproduces the same importance.
    out.probability = p->probability();
    if (out.numeric) {
        p->numericTerm(j, out.exponent, out.coefficient, out.mean);
    } else {
        p->categoricalTerm(j, out.value, out.coefficient);
    }
    return true;
}

void ZELRegressionTable::print() const {
    std::string text;
    for (const auto& p : predictors) p->print(text);
    zelDiagnostic(text);
}
