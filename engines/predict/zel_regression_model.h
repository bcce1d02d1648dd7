// engines/predict/zel_regression_model.h
// ZELRegressionModel: a regression table ready to score rows. load reads the
// PMML text once; score then takes one row string per call.
//
// The scoring model's predictors are the document's in reverse order (load
// copies the table, and the copy reverses it); field i, named like predictor
// i, is a numeric field for a numeric predictor and a categorical field for a
// categorical one. computeValue adds the intercept and the predictors' terms
// in that order.
//
// The model owns its fields and the feeder. Scoring allocates nothing.
// One thread at a time.
#ifndef ZEL_REGRESSION_MODEL_H
#define ZEL_REGRESSION_MODEL_H

#include <memory>
#include <vector>

#include "engines/predict/zel_regression_table.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom_document.h"

class ZELRegressionModel : public ZELRegressionTable {
public:
    ZELRegressionModel();
    ~ZELRegressionModel() override;

    // 0; or -2 after the reader's message and 7506 (the model is then unusable
    // and its owner deletes it).
    [[nodiscard]] short load(const ZELDMemData* block, const ZELLangContext* context);
    // The prediction for one row, or DBL_MIN for none: a row the feeder
    // rejects (after 7504, information) or one in which no field has a value.
    double score(const char* rowString);
    double computeValue() const;

    // The field of predictor i (for tests).
    const ZELField* field(long i) const { return fields[i].get(); }

private:
    std::vector<std::unique_ptr<ZELField>> fields;
    std::unique_ptr<ZELArray<ZELField*>> fieldList;
    std::unique_ptr<ZELDSingleRecordFeeder> feeder;
};

#endif
