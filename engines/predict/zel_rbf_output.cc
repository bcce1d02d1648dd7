// engines/predict/zel_rbf_output.cc
// ZELRBFPredictor: the output record of a run (the chosen input fields, the
// prediction, the region and the quantiles) and the pass that writes one
// per input record.
#include <memory>

#include "engines/predict/zel_rbf_output_guard.h"
#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_output_cursor.h"

namespace {

// Writes one output record per input record. openOutput must come first: it creates the output
// fields and lays out the record as the chosen input fields, the prediction, the region and, when
// asked for, the quantile bounds. outputPass then rewinds the input and loops, with nextPrediction
// scoring a record and putOutputValues filling the fields and writing them. Alongside, it
// correlates predictions with actual targets for a numeric target, using only records outside the
// training sample.
const char* nameOr(const char* name) { return name != nullptr ? name : ""; }

// A created output field counts its per-record validity.
template <class F>
F* outputField(F* field) {
    field->allValuesValid = 0;
    return field;
}

// Label i of the quantile labels; 100 beyond them.
double labelAt(const ZELArray<double>* labels, long i) {
    return labels != nullptr && i >= 0 && i < labels->size() ? labels->get(i) : 100.0;
}

}  // namespace

int ZELRBFPredictor::outsideSample() const {
    // Without a sample filter every record counts as outside, so the correlation then covers the
    // whole input.
    if (model->sampleFilter == nullptr) return 1;
    return static_cast<ZELInSampleFilter*>(model->sampleFilter)->recordIsInSample() ? 0 : 1;
}

int ZELRBFPredictor::numericTarget() const {
    const ZELField* target = model->predictedField;
    return target != nullptr &&
           (target->type == ZEL_CONTINUOUS || target->type == ZEL_DISCRETE_NUMERIC || target->type == ZEL_NUMERIC);
}

void ZELRBFPredictor::traceCorrelation(const ZELRBFCorrelationSums& sums) const {
    zelRBFTrace(1, ZEL_KERNEL, 3254, model->traceLevel, zelRBFDecimal3(sums.value()).c_str());
}

// At the end of the input it returns false and leaves p, predicted and leaf as they were, so they
// may be read only after true.
bool ZELRBFPredictor::nextPrediction(double& p, int& predicted, const ZELRBFRegion*& leaf) {
    if (!model->currentInput->getNextRecord()) return false;
    model->updateProgress();
    double distance = 0.0;
    leaf = nullptr;
    p = network->predict(predicted, distance, leaf);
    return true;
}

short ZELRBFPredictor::openOutput() {
    ZELOutputCursor* cursor = ZELMiningParameters::pcvOutputCursor;
    if (cursor == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3278);
    // getFields needs a list object, so an empty one serves when no output names are set.
    ZELArray<char*> none(nullptr, 2);
    std::unique_ptr<ZELArray<ZELField*>> fields(
        model->currentInput->getFields(model->outputFieldNames != nullptr ? *model->outputFieldNames : none));
    delete valueOutputField;
    delete regionOutputField;
    delete lowerQuantileOutputField;
    delete upperQuantileOutputField;
    // The value and region fields are replaced just below, but the quantile fields are created
    // only on demand. Null marks them as absent for putOutputValues and keeps them from being
    // deleted twice.
    lowerQuantileOutputField = upperQuantileOutputField = nullptr;
    valueOutputField = outputField(new ZELNumericField(nameOr(model->valueFieldName), 12, ZEL_NUMERIC));
    regionOutputField = outputField(new ZELCategoricalField(nameOr(model->regionNbFieldName), 5, ZEL_CATEGORICAL));
    fields->addAsLast(valueOutputField);
    fields->addAsLast(regionOutputField);
    if (model->computeQuantiles) {
        if (model->lowerQuantileFieldName != nullptr) {
            lowerQuantileOutputField = outputField(new ZELNumericField(model->lowerQuantileFieldName, 4, ZEL_NUMERIC));
            fields->addAsLast(lowerQuantileOutputField);
        }
        if (model->upperQuantileFieldName != nullptr) {
            upperQuantileOutputField = outputField(new ZELNumericField(model->upperQuantileFieldName, 4, ZEL_NUMERIC));
            fields->addAsLast(upperQuantileOutputField);
        }
    }
    const short status = cursor->initRecord(fields.get());
    if (status < 0) return status;
    const short opened = cursor->open(model->progressTotal);
    for (ZELField* field : {static_cast<ZELField*>(valueOutputField), static_cast<ZELField*>(regionOutputField),
                            static_cast<ZELField*>(lowerQuantileOutputField),
                            static_cast<ZELField*>(upperQuantileOutputField)}) {
        if (field != nullptr) field->setValidity(1);
    }
    return opened;
}

short ZELRBFPredictor::putOutputValues(double p, int predicted, const ZELRBFRegion* leaf) {
    // The offset is added before the quantile lookup, so the written value and its interval refer
    // to the same number. A record without a prediction is still written, with region 0 and its
    // fields marked invalid.
    const double value = p + model->targetOffset;
    const int valid = predicted ? 1 : 0;
    valueOutputField->value = value;
    valueOutputField->setValidity(valid);
    regionOutputField->setValue(ZELString::fromInt(leaf != nullptr ? leaf->getId() : 0).c_str());
    regionOutputField->setValidity(valid);
    if (lowerQuantileOutputField != nullptr || upperQuantileOutputField != nullptr) {
        // Stays 0 when findQuantileRegion sets no interval, which happens outside training, test
        // and application mode.
        int interval = 0;
        (void)network->findQuantileRegion(value, interval);
        const ZELArray<double>* labels = network->quantileLabels;
        if (lowerQuantileOutputField != nullptr) {
            // Labels 25, 50 and 75 give 0 to 25 for interval 0, 50 to 75 for interval 2 and 75 to
            // 100 for interval 3. Interval 0 needs its own case because labelAt would return 100
            // for index -1.
            lowerQuantileOutputField->value = interval <= 0 ? 0.0 : labelAt(labels, interval - 1);
            lowerQuantileOutputField->setValidity(valid);
        }
        if (upperQuantileOutputField != nullptr) {
            upperQuantileOutputField->value =
                interval >= network->numberOfQuantileLabels ? 100.0 : labelAt(labels, interval);
            upperQuantileOutputField->setValidity(valid);
        }
    }
    if (ZELMiningParameters::pcvOutputCursor->putRecord2() < 0) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3201);
    }
    return 0;
}

short ZELRBFPredictor::openOutput(ZELRBFOutputGuard& output) {
    const short status = openOutput();
    // The guard takes the cursor only after a successful open, so a failed one leaves it nothing
    // to close.
    if (status >= 0) output.hold(ZELMiningParameters::pcvOutputCursor);
    return status;
}

short ZELRBFPredictor::outputPass() {
    // Lives for the whole pass, so each early return below closes the cursor through its
    // destructor.
    ZELRBFOutputGuard output;
    short status = openOutput(output);
    if (status < 0) return status;
    status = zelRBFRewind(model->currentInput);
    if (status < 0) return status;
    model->beginStatus(3287, 1, model->passTotal());
    // Lets records inside and outside the sample through, so that each gets an output record;
    // outsideSample still tells them apart.
    if (model->sampleFilter != nullptr) static_cast<ZELInSampleFilter*>(model->sampleFilter)->getAll(1);

    ZELRBFCorrelationSums sums;
    const bool correlate = numericTarget();
    double p = 0.0;
    int predicted = 0;
    const ZELRBFRegion* leaf = nullptr;
    while (nextPrediction(p, predicted, leaf)) {
        status = putOutputValues(p, predicted, leaf);
        if (status < 0) return status;
        double y = 0.0;
        // targetValue comes last because it fills y, which is needed only if the other tests hold.
        // The sum takes the prediction with the offset, the same value that was written.
        if (predicted && correlate && outsideSample() && targetValue(y)) sums.add(y, p + model->targetOffset);
    }
    if (correlate) traceCorrelation(sums);
    // Returns without output.close, so the guard's destructor closes the cursor and the 2 stands
    // as the result.
    if (model->checkInputState(nullptr) == 2) return 2;
    return output.close();
}
