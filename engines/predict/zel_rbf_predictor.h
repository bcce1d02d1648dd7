// engines/predict/zel_rbf_predictor.h
// ZELRBFPredictor: ties an RBF model to its network. build makes the network
// from the model's loaded result and gives the model the root region's
// distance units as its default units.
//
// Ownership: the predictor owns its network and the training members that
// are set (all null on the scoring road); the model is not owned. One thread
// at a time.
#ifndef ZEL_RBF_PREDICTOR_H
#define ZEL_RBF_PREDICTOR_H

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"

class ZELRBFOutputGuard;
class ZELCategoricalField;
class ZELDDataSample;

// Pearson correlation from the sums of n pairs; 0 for n <= 0 or a zero
// spread.
double zelRBFCorrelation(int n, double sx, double sxx, double sy, double syy, double sxy);

// Sums of the pairs (target y, prediction q) of the records that a pass
// correlates.
struct ZELRBFCorrelationSums {
    int count = 0;
    double sy = 0, syy = 0, sq = 0, sqq = 0, syq = 0;
    void add(double y, double q) {
        ++count;
        sy += y;
        syy += y * y;
        sq += q;
        sqq += q * q;
        syq += y * q;
    }
    double value() const { return zelRBFCorrelation(count, sy, syy, sq, sqq, syq); }
};

// The gain-chart bucket of a prediction q (with the offset) within the
// target's range: 99 - floor(100 (q - minimum) / (maximum - minimum)),
// clamped to 0..99, so the highest predictions come first. A range that is
// not above 0 (or not a number) puts every prediction into bucket 0.
int zelRBFGainBucket(double q, double minimum, double maximum);

class ZELRBFPredictor {
public:
    explicit ZELRBFPredictor(ZELRBFModel* model);
    ~ZELRBFPredictor();
    ZELRBFPredictor(const ZELRBFPredictor&) = delete;
    ZELRBFPredictor& operator=(const ZELRBFPredictor&) = delete;

    // Status phase 3289, then the network (kept even when its build fails).
    // -2 after 3226 (the field's name) for a model field that the result
    // does not list; else the network's status.
    [[nodiscard]] short build(ZELDPredictionResult* result);

    // ---- training passes (zel_rbf_training_passes.cc). Single-threaded by
    // contract. A driver calls initialPasses, then train, after the set-up
    // and the statistics pass of the model.
    //
    // The current record's target: y 1.0 or 0.0 for a categorical target
    // (a category among the predicted values or not), the value of a
    // numeric one. 1 with a value, else 0.
    int targetValue(double& y) const;
    // Network of the root alone, then the passes 2 - minPasses .. 0, each
    // a region pass and a tree growth; the first reads the statistics
    // filter, the others the sample filter. -2 after 3273 for fewer than 2
    // centres.
    [[nodiscard]] short initialPasses();
    // Weights pass and region pass with prediction, then growth, until a
    // stop test holds (3239 passes, 3240 centres, 3241 accuracy, 3242
    // overfitting) or a growth changes nothing (then one more weights and
    // region pass). With quantiles, ends with the evaluation pass.
    [[nodiscard]] short train();
    // The statistics of the leaf of every record; a pass above 0 predicts
    // and gathers the errors. 0, 2 for an input in error, or a negative
    // status.
    [[nodiscard]] short regionPass(int pass);
    // Least-squares weights of the centres to target - offset. A record
    // without valued dimension is skipped: its basis would be 0 / 0. -2 for
    // an input in error or of one record; else 0 or the solver's status.
    [[nodiscard]] short weightsPass();
    // The record into region's per-field statistics, with the weighted sums
    // of the target y (addWeightedRecord) or without (addRecord).
    void addWeightedRecord(ZELRBFRegion* region, double y);
    void addRecord(ZELRBFRegion* region);
    void addSupplementary(ZELRBFRegion* region);
    // ---- output (zel_rbf_output.cc). Single-threaded.
    //
    // The output record: the input's fields named by the model's output
    // field names, then the predicted value (width 12), the region id as
    // text (width 5) and, with quantiles, the lower and upper quantile
    // (width 4) whose names are given. initRecord and open of the run's
    // output cursor; -2 after 3278 without a cursor, else their status.
    [[nodiscard]] short openOutput();
    // openOutput, and on success the guard holds the opened cursor, so that
    // the pass closes it on every way out.
    [[nodiscard]] short openOutput(ZELRBFOutputGuard& output);
    // Puts one output record for prediction p (before the offset) with its
    // flag and the record's leaf (null without prediction): p + offset, the
    // leaf's id, the quantile labels around p + offset (0 below the first,
    // 100 above the last). Without prediction every output field is
    // invalid. -2 after 3201 when the cursor refuses the record.
    [[nodiscard]] short putOutputValues(double p, int predicted, const ZELRBFRegion* leaf);
    // One output record per input record (phase 3287; every record, in and
    // out of the sample); trace 3254 with the correlation of the held-back
    // records for a numeric target. 2 for an input in error; -2 after 3202
    // when the cursor cannot be closed.
    [[nodiscard]] short outputPass();
    // 1 when the record just read lies outside the training sample (every
    // record when there is no sample filter).
    int outsideSample() const;
    // 1 for a numeric target (types 1, 2 and 4).
    int numericTarget() const;
    // Trace 3254 with the correlation (3 decimals, the thread's locale).
    void traceCorrelation(const ZELRBFCorrelationSums& sums) const;

    // ---- test and application (zel_rbf_test_pass.cc, zel_rbf_gain_chart.cc)
    //
    // Applies the loaded model to the current input: phase 3292 in test
    // (use mode 1), 3293 in application (2). With output fields every
    // record's output is written. In test every record with a prediction
    // and a target value y adds its error to its leaf, the root and, with
    // quantiles, its quantile region, and to the correlation (trace 3254
    // for a numeric target). With a gain chart (test only) such a record
    // also goes into a data sample of the predicted value and the target
    // (charting type 2, the model's settings name, into its result file,
    // closed at the end of the pass) and counts in trueCounts or
    // falseCounts at zelRBFGainBucket of its prediction: true when y is 1
    // for a categorical target, or above the target's mean (the model's
    // offset) for a numeric one. -2 after 3270 for an input without
    // records, 3201 or 3202 for the output or the sample; 2 for an input in
    // error.
    [[nodiscard]] short testPass();
    // Writes the gain chart of the counts as a data sample of 100 records
    // (charting type 3) into the model's result file: per bucket i the
    // cumulative counts up to i, "% records" in percent of all counted
    // records and "% of true" in percent of the true ones (integer
    // percentages; 0 while a total is 0). Without counts every bucket is
    // 0. -2 after 3201 or 3202; the sample's refusal (2024 without a result
    // file).
    [[nodiscard]] short writeGainChart();

    // The evaluation pass of a training run with quantiles, called by train
    // (zel_rbf_evaluation.cc): phase 3286 with output fields (it opens the
    // output and writes every record's output), else 3285. In training the
    // sample filter is read again from its start; the quantile regions are
    // built from the sorted predictions and gather the errors of every
    // record (the statistics of the in-sample ones); regions left without
    // records are dropped at the end. Trace 3254 with the correlation of
    // the held-back records for a numeric target. 0, 2 for an input in
    // error, or a negative status (3202 when the output cannot be closed).
    [[nodiscard]] short evaluationPass();
    // Reads the next record of the current input with the progress and
    // predicts it: p (before the offset), its flag and the record's leaf
    // (null without prediction). false at the end of the input.
    bool nextPrediction(double& p, int& predicted, const ZELRBFRegion*& leaf);
    // The target statistics of a region take the record's target y (the
    // category for a categorical target): its statistics, sums and count.
    void addTarget(ZELRBFRegion* region, double y);
    // A record with prediction p (before the offset) and target y into
    // region: its error p - (y - offset) in the error sums (in or out of
    // the sample) and the error histogram, and with withTarget its target
    // (addTarget).
    void addRecordError(ZELRBFRegion* region, double p, double y, int in, bool withTarget);

    // ---- training result (zel_rbf_result_save.cc). Single-threaded.
    //
    // Writes the training result into the run's result object (the model's
    // parameterResult) and its result file (ZELDPredictionResult::save):
    // usage indicators 0, 1, ... for the active continuous fields, the
    // first input dimension for every active discrete field (a categorical
    // field takes one per category), -1 supplementary, -2 the target, -3
    // the error field, whose statistics are the root region's error
    // histogram. The error measures come from the root's held-back records
    // (-1.0 each without any). -2 after 3280 without a result object, or
    // the result's refusal; else the save's status.
    [[nodiscard]] short saveResult();
    // The same as saveResult.
    [[nodiscard]] short saveTrainingResult() { return saveResult(); }
    // saveResult, then outputPass when the model has output fields and
    // computes no quantiles (with quantiles the evaluation pass wrote the
    // output already). The first status that is not 0.
    [[nodiscard]] short finish();

    ZELRBFModel* model;        // not owned
    ZELRBFNetwork* network;    // owned
    ZELArray<int>* trueCounts;
    ZELArray<int>* falseCounts;
    ZELDDataSample* dataSample;
    ZELNumericField* valueOutputField;
    ZELNumericField* lowerQuantileOutputField;
    ZELNumericField* upperQuantileOutputField;
    ZELCategoricalField* regionOutputField;
    int hasOutputFields;
};

#endif
