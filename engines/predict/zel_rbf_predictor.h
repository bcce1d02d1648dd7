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

class ZELDDataSample;

// Pearson correlation from the sums of n pairs; 0 for n <= 0 or a zero
// spread.
double zelRBFCorrelation(int n, double sx, double sxx, double sy, double syy, double sxy);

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
    // The sort filter's evaluation pass of a run with quantiles; 0 until
    // the result passes are built.
    [[nodiscard]] short evaluationPass();

    ZELRBFModel* model;        // not owned
    ZELRBFNetwork* network;    // owned
    ZELArray<int>* trueCounts;
    ZELArray<int>* falseCounts;
    ZELDDataSample* dataSample;
    ZELNumericField* valueOutputField;
    ZELNumericField* lowerQuantileOutputField;
    ZELNumericField* upperQuantileOutputField;
    ZELNumericField* regionOutputField;
    int hasOutputFields;
};

#endif
