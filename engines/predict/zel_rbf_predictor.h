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
