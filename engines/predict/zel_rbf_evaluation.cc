// engines/predict/zel_rbf_evaluation.cc
// ZELRBFPredictor: the evaluation pass that ends a training run with
// quantiles: the quantile regions gather their records and errors, and the
// output is written on the way.
#include "engines/predict/zel_rbf_output_guard.h"
#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_output_cursor.h"

// Runs through the predictions to gather errors by quantile region and writes output values along
// the way. In training it first rewinds the input, through the sample filter if there is one. Each
// predicted record with a target value is then matched to a quantile region, its error is added
// there, and the output values follow. The output is opened before the loop and closed after it;
// only then are empty regions dropped in training and the correlation traced for a numeric target.
short ZELRBFPredictor::evaluationPass() {
    short status = 0;
    ZELRBFOutputGuard output;
    if (hasOutputFields) {
        status = openOutput(output);
        if (status < 0) return status;
    }
    model->beginStatus(hasOutputFields ? 3286 : 3285, 1, model->passTotal());
    const bool training = model->useMode == ZEL_USE_TRAINING;
    if (training) {
        if (model->sampleFilter != nullptr) model->currentInput = model->sampleFilter;
        status = zelRBFRewind(model->currentInput);
        if (status < 0) return status;
    }
    if (model->computeQuantiles) (void)network->buildQuantileRegions();

    const double offset = model->targetOffset;
    const bool correlate = numericTarget();
    ZELRBFCorrelationSums sums;
    double p = 0.0;
    int predicted = 0;
    const ZELRBFRegion* leaf = nullptr;
    while (nextPrediction(p, predicted, leaf)) {
        if (predicted) {
            int interval = 0;
            // Regions are searched with the offset added, while addError below works without it:
            // with offset 10, p 2.5 and target 13, the search uses 12.5 and addError gets 2.5 and
            // 3.
            ZELRBFRegion* r = network->findQuantileRegion(p + offset, interval);
            const int in = outsideSample() ? 0 : 1;
            double y = 0.0;
            if (targetValue(y)) {
                if (r != nullptr && in) {
                    addRecordError(r, p, y, 1, true);
                    addRecord(r);
                    addSupplementary(r);
                } else if (r != nullptr) {
                    r->errors.addError(p, y - offset, 0);
                }
                // Only records outside the sample enter the correlation, with or without a region,
                // and both numbers carry the offset.
                if (!in && correlate) sums.add(y, p + offset);
            }
        }
        if (hasOutputFields) {
            status = putOutputValues(p, predicted, leaf);
            if (status < 0) return status;
        }
    }
    // Read before the close but returned after it, so a failed close takes precedence over state
    // 2.
    const int state = model->checkInputState(nullptr);
    status = output.close();
    if (status < 0) return status;
    if (training) network->dropEmptyQuantileRegions();
    if (correlate) traceCorrelation(sums);
    return state == 2 ? 2 : 0;
}
