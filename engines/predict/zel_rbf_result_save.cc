// engines/predict/zel_rbf_result_save.cc
// ZELRBFPredictor: the training result of a run (fields with their usage
// indicators, error measures, quantiles, regions) written into the run's
// result object and its file, and the end of a training run.
#include <cmath>

#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/params/zel_mining_parameters.h"

namespace {

// Decides which of the two lists the target joins: a discrete numeric target counts as not
// continuous and goes with the discrete fields. Null gives false, so callers needing a discrete
// target must test for null themselves.
bool continuousTarget(const ZELField* target) { return target != nullptr && target->type == ZEL_CONTINUOUS; }

// The result's field lists with their usage indicators (see the header).
struct ResultFields {
    // Each field list runs parallel to its usage list. Adding through the two methods keeps both
    // at the same length; the result's initialize gets them as pairs.
    ZELArray<ZELNumericField*> continuous{nullptr, 8};
    ZELArray<ZELField*> discrete{nullptr, 8};
    ZELArray<long> continuousUse{0, 8};
    ZELArray<long> discreteUse{0, 8};

    void addContinuous(ZELNumericField* field, long use) {
        continuous.addAsLast(field);
        continuousUse.addAsLast(use);
    }
    void addDiscrete(ZELField* field, long use) {
        discrete.addAsLast(field);
        discreteUse.addAsLast(use);
    }
};

template <class F>
long sizeOf(const ZELArray<F*>* list) {
    return list != nullptr ? list->size() : 0;
}

// An active field's usage is its first input dimension, while other fields get a ZEL_USAGE_
// constant. With two continuous fields, one discrete numeric field and two categorical ones of 3
// and 2 values, the usages are 0 and 1, then 2, then 3 and 6. This must match the order in which
// the regions store their coordinates.
void collectFields(const ZELRBFModel& model, ResultFields& fields) {
    const long nc = sizeOf(model.continuousFields);
    for (long i = 0; i < nc; ++i) fields.addContinuous(model.continuousFields->get(i), i);
    for (long i = 0; i < sizeOf(model.suppContinuousFields); ++i) {
        fields.addContinuous(model.suppContinuousFields->get(i), ZEL_USAGE_SUPPLEMENTARY);
    }
    if (continuousTarget(model.predictedField)) {
        fields.addContinuous(static_cast<ZELNumericField*>(model.predictedField), ZEL_USAGE_PREDICTED);
    }
    fields.addContinuous(model.errorField, ZEL_USAGE_GROUP);

    const long nd = sizeOf(model.discreteNumericFields);
    for (long j = 0; j < nd; ++j) fields.addDiscrete(model.discreteNumericFields->get(j), nc + j);
    long dimension = nc + nd;   // a categorical field's first input dimension
    for (long k = 0; k < sizeOf(model.categoricalFields); ++k) {
        const ZELField* field = model.categoricalFields->get(k);
        fields.addDiscrete(model.categoricalFields->get(k), dimension);
        const ZELArray<int>* counts = model.categoryCounts;
        // The counts set up with the dimensions take precedence. The field's own value table is
        // used only when they do not cover this field, and a field with neither takes up no
        // dimension.
        const long count = counts != nullptr && k < counts->size() ? counts->get(k)
                                                             : (field->valueTable != nullptr ? field->getNbValues() : 0);
        dimension += count > 0 ? count : 0;
    }
    for (long j = 0; j < sizeOf(model.suppDiscreteNumericFields); ++j) {
        fields.addDiscrete(model.suppDiscreteNumericFields->get(j), ZEL_USAGE_SUPPLEMENTARY);
    }
    for (long k = 0; k < sizeOf(model.suppCategoricalFields); ++k) {
        fields.addDiscrete(model.suppCategoricalFields->get(k), ZEL_USAGE_SUPPLEMENTARY);
    }
    // A target that is not continuous joins the discrete list, so it appears in exactly one of the
    // two.
    if (model.predictedField != nullptr && !continuousTarget(model.predictedField)) {
        fields.addDiscrete(model.predictedField, ZEL_USAGE_PREDICTED);
    }
}

// The error measures of the root's held-back records; -1.0 each without any.
// The normalized error stays -1.0 as well when the target's variance is not
// above 0 (a constant target, or rounding below 0): it divides by its root.
void setErrors(const ZELRBFRegion& root, ZELDPredictionResult& result) {
    const ZELRBFRegionErrors& errors = root.errors;
    // All four are reset first, so a result object that is used again keeps no older measures when
    // the root has no held-back records.
    result.rootMeanSquaredError = result.averageError = result.maxError = result.normalizedError = -1.0;
    if (errors.outCount <= 0) return;
    const double e = std::sqrt(errors.outSquaredErrorSum() / errors.outCount);
    result.rootMeanSquaredError = e;
    result.averageError = errors.outAbsoluteErrorSum / errors.outCount;
    const ZELContinuousStatistics* out =
        errors.outErrorField != nullptr ? errors.outErrorField->contStatistics : nullptr;
    if (out != nullptr) result.maxError = out->maximumValue;
    // The error as a percentage of four standard deviations of the target: an error of 3 with
    // variance 9 gives 300 / 12 = 25.
    if (root.targetVariance > 0) result.normalizedError = e * 100 / (4 * std::sqrt(root.targetVariance));
}

}  // namespace

// Fills the run's result in a fixed order: fields, settings, error measures, quantiles, regions,
// then the file. A negative code from initialize or exportRegions ends it before anything is
// saved; other codes from these two are not passed on, and the return value is that of save.
short ZELRBFPredictor::saveResult() {
    ZELDPredictionResult* result = model->parameterResult;
    if (result == nullptr || network == nullptr || network->rootRegion == nullptr) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3280);
    }
    const ZELRBFRegion& root = *network->rootRegion;
    // The error field enters the result as an ordinary continuous field, so it must carry the
    // root's error statistics before the lists reach initialize.
    if (root.errors.errorStats != nullptr) {
        model->errorField->setStatistics(*root.errors.errorStats);
        if (model->errorField->contStatistics != nullptr) model->errorField->contStatistics->complete1();
    }

    ResultFields fields;
    collectFields(*model, fields);
    short status =
        result->initialize(&fields.continuous, &fields.discrete, &fields.continuousUse, &fields.discreteUse);
    if (status < 0) return status;
    (void)result->setMiningSettings(ZELMiningParameters::pcvMiningSettings);
    if (model->predictedField != nullptr) result->setPredictedFieldName(model->predictedField->name);

    result->nbOfPasses = model->passCount;
    result->useMode = static_cast<ZEL_UseMode>(model->useMode);
    setErrors(root, *result);
    // Labels, percentages and values come from the network, which must have computed them by now.
    // Without the option the result's quantile members are not touched here.
    if (model->computeQuantiles) {
        result->setQuantileLabels(network->quantileLabels);
        result->setOriginalQuantiles(network->quantilePercentages);
        result->setQuantiles(network->quantileValues);
    }
    result->nbCategoricalPredictedValues = model->numberOfPredictedValues;
    result->meanPredictedValue = model->targetOffset;
    result->outlierTreatment = static_cast<ZEL_OutlierTreatment>(model->outlierTreatment);

    // The regions go in last, after the fields they refer to, and must all be there before save
    // writes the file.
    status = network->exportRegions(result);
    if (status < 0) return status;
    return result->save();
}

short ZELRBFPredictor::finish() {
    const short status = saveResult();
    // Even a positive status skips the output pass and is returned as it stands. A run without
    // output fields, or one that computes quantiles, ends with the saved result.
    if (status != 0 || !hasOutputFields || model->computeQuantiles) return status;
    return outputPass();
}
