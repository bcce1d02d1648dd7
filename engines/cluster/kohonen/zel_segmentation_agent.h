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

    // ---- training (zel_segmentation_training.cc) ------------------------
    // SINGLE-THREADED BY CONTRACT: a training run reads the process-wide
    // parameter holders and writes the status file; it touches no scoring
    // handle. A driver calls readParameters, then initialize (a new map) or
    // restoreInputResult, then writeResults.
    // 0, or 2 when the parameter file cannot be read.
    virtual int readParameters(long argc, char** argv);
    // 0; 2 when the input cannot be counted or the input result's
    // statistics cannot be loaded; 1 when the input chain cannot be built;
    // -2 when training fails (4408).
    virtual int initialize();
    // 0; the negative status of a failed restore (4405) or field check; 1
    // when the input chain cannot be built.
    virtual int restoreInputResult();
    // 0; 1 when the result statistics cannot be set up or the use mode is
    // test; 2 when the output cannot be opened; -2 when a record cannot be
    // written or the map gives no unit for a record (4460); the status of
    // the result's statistics (updateStatistics, completeStatistics) or of
    // setAccuracy when one fails, with its message; 4 when the result
    // cannot be saved.
    virtual int writeResults();
    // Builds the map (rows x columns) and runs maxPasses epochs: 0, or the
    // non-zero answer of setNetArchitecture.
    int train();
    // Checks the fields against the statistics of an old result file: 0 or
    // a negative status (4405 when the file cannot be read).
    short loadStatistics(const char* path, const ZELArray<ZELField*>* fields);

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
    // The outlier treatment that readParameters read; initialize gives it
    // to the container it creates.
    long outlierTreatment = 0;

private:
    TVKDiscreteParameter normalizeData;
};

#endif
