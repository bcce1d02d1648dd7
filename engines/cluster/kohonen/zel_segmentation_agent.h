// engines/cluster/kohonen/zel_segmentation_agent.h
// SegmentationAgent: the neural agent of a Kohonen-map clustering model. It
// holds the objects "Import" and "KMapNetwork" (a KohonenMapNetwork), the
// model container (ZELNeuralClusteringModel) and the training settings.
// The scoring engine (zel_kohonen_engine.h) restores it from a model's
// stream and drives its Import object and map directly; the training run
// fills the settings from the parameter file.
//
// The normalize-data setting is a discrete parameter "normalizeData" (0 or
// 1, default 1) of the agent's own stream record, so that it travels with
// the serialised map; a stream written without it restores with 1.
//
// Ownership: the agent owns its model container (and through it the
// clustering result), its contained objects, the filters of its input chain
// and the supplementaryFields list (not the fields); the name lists and file
// names come from the parameter holders and are not owned.
// Threads: an agent belongs to one engine handle or one training run.
#ifndef ZEL_SEGMENTATION_AGENT_H
#define ZEL_SEGMENTATION_AGENT_H

#include "engines/neural/zel_neural_agent.h"
#include "engines/neural/zel_neural_clustering_model.h"
#include "kernel/params/zel_parameter_types.h"
#include "kernel/results/zel_prediction_result.h"

class SegmentationAgent : public ZELNeuralAgent {
public:
    explicit SegmentationAgent(const IString& name);
    // Deletes the filters, the model container, the supplementary field
    // list and the working text, then the contained objects last first.
    ~SegmentationAgent() override;

    // The container; null until a restore bound one or a run created one.
    ZELNeuralModel* getModel() override { return model; }

    int getNormalizeData() const { return static_cast<int>(normalizeData.getValue()); }
    void setNormalizeData(int mode) { (void)normalizeData.setValue(mode != 0 ? 1 : 0); }

    ZELNeuralClusteringModel* model = nullptr;   // owned

    // Settings of a training run (the parameter file's).
    long traceLevel = 0;
    ZEL_UseMode useMode = ZEL_USE_TRAINING;
    int deriveMapSize = 0;   // 1: the map's size follows from maxClusters
    const ZELArray<char*>* activeFieldNames = nullptr;          // not owned
    const ZELArray<char*>* supplementaryFieldNames = nullptr;   // not owned
    const ZELArray<char*>* outputFieldNames = nullptr;          // not owned
    ZELArray<ZELField*>* supplementaryFields = nullptr;         // owned list
    const char* resultFileName = nullptr;                       // not owned
    const char* inputResultFileName = nullptr;                  // not owned
    long maxClusters = 9;
    long maxPasses = 10;
    ZEL_NetworkModel networkModel = ZEL_NETWORK_KOHONEN_MAP;
    long rows = 0;
    long columns = 0;
    double sigma = 0.0;    // "-sigma"; 0 leaves the map's own width
    double winner = 0.0;   // "-winner"

private:
    TVKDiscreteParameter normalizeData;
};

#endif
