// engines/predict/zel_rbf_test_pass.cc
// ZELRBFPredictor: the pass of a test or application run over a model
// loaded from an old result file.
#include <memory>

#include "engines/predict/zel_rbf_output_guard.h"
#include "engines/predict/zel_rbf_predictor.h"
#include "engines/zel_engine_guard.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_output_cursor.h"

namespace {

// The entries are really appended, because addTo reads a bucket before it writes it. The caller
// owns the array.
ZELArray<int>* hundredZeros() {
    auto* counts = new ZELArray<int>(0, 100);
    for (int i = 0; i < 100; ++i) counts->addAsLast(0);
    return counts;
}

void addTo(ZELArray<int>* counts, int bucket) { counts->replaceAtPosition(bucket, counts->get(bucket) + 1); }

}  // namespace

// Returns 0 on success, a negative status on failure and 2 when checkInputState reports 2. In test
// mode each prediction with a known target feeds the errors, the correlation and, if wanted, the
// gain chart; in application mode only the output fields and the quantile search have work to do.
short ZELRBFPredictor::testPass() {
    ZELMsg& msg = ZELMsg::getInstance();
    const bool test = model->useMode == ZEL_USE_TEST;
    model->beginStatus(test ? 3292 : 3293, 1, model->passTotal());
    short status = 0;
    ZELRBFOutputGuard output;
    if (hasOutputFields) {
        status = openOutput(output);
        if (status < 0) return status;
    }

    // The gain chart's sample of the predicted value and the target.
    const bool gainChart = test && model->produceGainChart && model->predictedField != nullptr;
    // Stands in for the value column when the run has no such output field. It must live until the
    // sample is closed below, so it is held at function level.
    std::unique_ptr<ZELNumericField> ownValueField;
    ZELNumericField* valueField = valueOutputField;
    if (gainChart) {
        if (valueField == nullptr) {
            ownValueField = std::make_unique<ZELNumericField>("pv", 12, ZEL_CONTINUOUS);
            valueField = ownValueField.get();
        }
        delete dataSample;
        dataSample = new ZELDDataSample(status, model->settingsName, model->resultFile);
        if (status < 0) return status;
        // Names and fields go in the same order, the predicted value first and the target second.
        ZELArray<const char*> names(nullptr, 2);
        names.addAsLast(valueField->name);
        names.addAsLast(model->predictedField->name);
        (void)dataSample->setChartingInfo(static_cast<ZEL_ChartingType>(2), &names);
        ZELArray<ZELField*> fields(nullptr, 2);
        fields.addAsLast(valueField);
        fields.addAsLast(model->predictedField);
        status = dataSample->initialize(&fields);
        if (status < 0) return status;
        zelEngineFaultPoint("test");
        // A further pass starts from fresh counts instead of adding to those of the last one.
        delete trueCounts;
        delete falseCounts;
        trueCounts = hundredZeros();
        falseCounts = hundredZeros();
    }

    // The network predicts the target less this offset, so p + offset is the prediction on the
    // target's own scale.
    const double offset = model->targetOffset;
    const bool categoricalTarget = zelRBFCategorical(model->predictedField);
    ZELRBFRegion* root = network->rootRegion;
    ZELRBFCorrelationSums sums;
    long records = 0;
    double p = 0.0;
    int predicted = 0;
    const ZELRBFRegion* found = nullptr;
    while (nextPrediction(p, predicted, found)) {
        ++records;
        double y = 0.0;
        // The target is read only after a successful prediction in a test run; otherwise y stays 0
        // and is not used.
        const bool valued = predicted && test && targetValue(y);
        if (valued) {
            // The leaf that the prediction found (a region of the network).
            // Its error and target count once; the root takes the error as
            // well, unless the leaf is the root: a region counts a record
            // once.
            ZELRBFRegion* leaf = const_cast<ZELRBFRegion*>(found);
            addRecordError(leaf, p, y, 0, true);
            if (leaf != root) addRecordError(root, p, y, 0, false);
            sums.add(y, p + offset);
            if (gainChart) {
                valueField->value = p + offset;
                valueField->setValidity(1);
                if (!dataSample->putRecord()) return msg.iexception(-2, ZEL_KERNEL, 3201);
                // targetValue codes a categorical target as exactly 1 or 0, so the equality test
                // is exact. A numeric target is true strictly above the offset: with offset 50, a
                // target of 50 counts as false and 50.5 as true.
                const bool isTrue = categoricalTarget ? y == 1.0 : y > offset;
                addTo(isTrue ? trueCounts : falseCounts,
                      zelRBFGainBucket(p + offset, model->targetMinimum, model->targetMaximum));
            }
        }
        // This region is found by the predicted value, not by the record's path through the tree,
        // so it takes the error separately from the leaf.
        if (predicted && model->computeQuantiles) {
            int interval = 0;
            ZELRBFRegion* region = network->findQuantileRegion(p + offset, interval);
            if (valued && region != nullptr) addRecordError(region, p, y, 0, true);
        }
        // A record without a prediction gets its output values too; the predicted flag tells
        // putOutputValues which case it has.
        if (hasOutputFields) {
            status = putOutputValues(p, predicted, found);
            if (status < 0) return status;
        }
    }
    // State 2 is tested first, so a run that ends this way before its first record is not reported
    // as empty input.
    const int state = model->checkInputState(nullptr);
    if (state == 2) return 2;
    if (records == 0) return msg.iexception(-2, ZEL_KERNEL, 3270);
    // Closed by hand on this path so that a failure while closing reaches the caller as a status.
    status = output.close();
    if (status < 0) return status;
    // The sample is written now: nothing else would close it.
    if (dataSample != nullptr && gainChart && dataSample->close() < 0) return msg.iexception(-2, ZEL_KERNEL, 3202);
    if (test && !categoricalTarget) traceCorrelation(sums);
    return 0;
}
