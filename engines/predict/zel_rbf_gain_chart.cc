// engines/predict/zel_rbf_gain_chart.cc
// The gain chart of a test run: the buckets of the predictions and the
// chart written from their counts of true and false records.
#include <cmath>

#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/params/zel_data_sample.h"

// Sorts predictions into 100 buckets, highest first, and writes a chart of running percentages
// from the counts per bucket. zelRBFGainBucket picks the bucket: with a range of 0 to 10, a
// prediction of 10 falls into bucket 0, 5 into 49 and 0 into 99. writeGainChart then adds up
// trueCounts and falseCounts from bucket 0 on, so each row sets the share of true records reached
// against the share of all records.
int zelRBFGainBucket(double q, double minimum, double maximum) {
    const double range = maximum - minimum;
    if (!(range > 0)) return 0;
    const double position = std::floor(100 * (q - minimum) / range);
    // Clamped as a real first: a far prediction must not overflow the int.
    const double bucket = 99 - position;
    // The negated test also sends NaN to bucket 0; a plain <= would let it through to the cast.
    if (!(bucket > 0)) return 0;
    return bucket > 99 ? 99 : static_cast<int>(bucket);
}

namespace {

// A null list or one that ends early counts as zeros, so the chart still gets its 100 rows.
long countAt(const ZELArray<int>* counts, long i) {
    return counts != nullptr && i < counts->size() ? counts->get(i) : 0;
}

}  // namespace

short ZELRBFPredictor::writeGainChart() {
    ZELMsg& msg = ZELMsg::getInstance();
    ZELNumericField records("% records", 12, ZEL_CONTINUOUS);
    ZELNumericField ofTrue("% of true", 12, ZEL_CONTINUOUS);
    short status = 0;
    ZELDDataSample sample(status, model->settingsName, model->resultFile);
    if (status < 0) return status;
    ZELArray<const char*> names(nullptr, 2);
    names.addAsLast(records.name);
    names.addAsLast(ofTrue.name);
    (void)sample.setChartingInfo(static_cast<ZEL_ChartingType>(3), &names);
    ZELArray<ZELField*> fields(nullptr, 2);
    fields.addAsLast(&records);
    fields.addAsLast(&ofTrue);
    status = sample.initialize(&fields);
    if (status < 0) return status;

    // The totals have to be known first, as each row is a share of them.
    long allTotal = 0, trueTotal = 0;
    for (long i = 0; i < 100; ++i) {
        trueTotal += countAt(trueCounts, i);
        allTotal += countAt(trueCounts, i) + countAt(falseCounts, i);
    }
    long cumulativeTrue = 0, cumulativeAll = 0;
    for (long i = 0; i < 100; ++i) {
        cumulativeTrue += countAt(trueCounts, i);
        cumulativeAll += countAt(trueCounts, i) + countAt(falseCounts, i);
        // Whole-number division cuts the fraction: 1 true record of 3 gives 33. The last row
        // reaches 100 if the total is above 0; a total of 0 gives 0 instead of a division by zero.
        ofTrue.value = static_cast<double>(trueTotal > 0 ? cumulativeTrue * 100 / trueTotal : 0);
        records.value = static_cast<double>(allTotal > 0 ? cumulativeAll * 100 / allTotal : 0);
        ofTrue.setValidity(1);
        records.setValidity(1);
        if (!sample.putRecord()) return msg.iexception(-2, ZEL_KERNEL, 3201);
    }
    status = sample.close();
    if (status < 0) return msg.iexception(-2, ZEL_KERNEL, 3202);
    return status;
}
