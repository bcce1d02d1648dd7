// engines/predict/zel_regression_model.cc
#include "engines/predict/zel_regression_model.h"

#include <algorithm>
#include <cfloat>

#include "engines/predict/zel_regression_document.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"

// The feeder is null until load creates it, and score uses it without a check, so load must have
// returned 0 before the first score.
ZELRegressionModel::ZELRegressionModel() = default;

ZELRegressionModel::~ZELRegressionModel() {
    feeder.reset();   // the feeder lists the fields: it goes first
    fieldList.reset();
    while (!fields.empty()) fields.pop_back();
}

short ZELRegressionModel::load(const ZELDMemData* block, const ZELLangContext* context) {
    ZELRegressionDocument document;
    if (document.readPMML(block, context) != 0) return ZELMsg::exception(-2, ZEL_KERNEL, 7506);
    if (document.table() == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    short status = 0;
    // The constructor reports through status because it can return nothing. Terms A, B, C come out
    // as C, B, A; computeValue sums in that order, and another order could change the last digits
    // of a prediction.
    ZELRegressionTable reversed(status, *document.table());
    if (status != 0) return ZELMsg::exception(-2, ZEL_KERNEL, 7506);
    for (long n = 0; n < reversed.termCount(); ++n) {
        ZELRegressionTerm term;
        if (reversed.term(n, term) && addTerm(term) != 0) return ZELMsg::exception(-2, ZEL_KERNEL, 7506);
    }
    setIntercept(reversed.intercept());
    setTargetName(reversed.targetName());

    // As in the destructor, a feeder from an earlier load goes before the fields it lists.
    feeder.reset();
    fields.clear();
    fieldList = std::make_unique<ZELArray<ZELField*>>(nullptr, std::max<long>(predictorCount(), 2));
    for (long i = 0; i < predictorCount(); ++i) {
        const char* fieldName = predictorName(i).c_str();
        if (isNumericPredictor(i)) {
            fields.push_back(std::make_unique<ZELNumericField>(fieldName, 0, ZEL_NUMERIC));
        } else {
            fields.push_back(std::make_unique<ZELCategoricalField>(fieldName, 0, ZEL_CATEGORICAL));
        }
        // Fields are appended in predictor order, so one index serves fields, fieldList and
        // predictors alike; computeValue relies on this.
        fieldList->addAsLast(fields.back().get());
    }
    feeder = std::make_unique<ZELDSingleRecordFeeder>();
    status = feeder->setFields(fieldList.get());
    feeder->allValuesAreValid(0);
    return status;
}

double ZELRegressionModel::score(const char* rowString) {
    if (feeder->setRecordValues(rowString) == -2) {
        ZELMsg::exception(0, ZEL_KERNEL, 7504);
        return DBL_MIN;
    }
    // none_of is also true for an empty range, so without the first test a model with only an
    // intercept would never give a prediction.
    if (!fields.empty() &&
        std::none_of(fields.begin(), fields.end(), [](const auto& f) { return f->isValidValue() != 0; })) {
        return DBL_MIN;
    }
    return computeValue();
}

// Starts at the intercept and adds one term per field: intercept 2.0 with terms 3.0 and -1.5 gives
// 5.0, then 3.5. A field without a value is still passed to its predictor's evaluate, as long as
// some other field has one.
double ZELRegressionModel::computeValue() const {
    double v = intercept();
    for (size_t i = 0; i < fields.size(); ++i) v = predictors[i]->evaluate(*fields[i]) + v;
    return v;
}
