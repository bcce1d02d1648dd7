// engines/neural/zel_neural_classification.h
// The neural classification engine: its agent, its bodies of the per-engine
// hooks, and the four engine entry points.
//
// ClassificationAgent registers its normalize-data setting as a discrete
// parameter "normalizeData" (0 or 1) of its own record, so that the setting
// travels with the serialised network; open scores with that mode.
//
// Label order: for a target of n labels, output unit w stands for label
// n - 1 - w. A bucketed continuous target has n + 1 labels (the bucket
// limits) and n units, so unit w maps to label n - w, the upper limit of its
// bucket; training refuses such targets, only test models reach it.
//
// Open checks the model before scoring: a stream without "Import" or
// without "ClassificationNetwork", an eleventh object, a failing stream or
// an unknown object type give 4002 and -2; a network whose input count
// differs from the Import object's input cells, or whose output count
// differs from the target's category count, gives 4405 and -2. On any
// failure open frees what it built and stores no handle.
//
// Threads: a handle, its agent, objects and filters belong to one statement
// on one thread; handles on different threads score at once.
//
// Training runs (engines/neural/zel_neural_classif_training.h) are
// single-threaded by contract: one parameter-file run at a time in the
// process, on one thread, because the parameter statics, the status file and
// the trace level it uses are process-wide. A run touches nothing of a
// scoring handle, so scoring on other threads goes on undisturbed.
#ifndef ZEL_NEURAL_CLASSIFICATION_H
#define ZEL_NEURAL_CLASSIFICATION_H

#include <istream>
#include <string>

#include "engines/neural/zel_neural_agent.h"
#include "engines/neural/zel_neural_results.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/params/zel_parameter_types.h"
#include "kernel/results/zel_result_records.h"
#include "platform/tvk/tvk_backprop.h"

class ClassificationAgent : public ZELNeuralAgent {
public:
    explicit ClassificationAgent(const IString& name);
    // Deletes the model container (and with it the result), then the
    // contained objects last first.
    ~ClassificationAgent() override;

    ZELNeuralModel* getModel() override { return model; }
    int getNormalizeData() const { return static_cast<int>(normalizeData.getValue()); }
    void setNormalizeData(int mode) { normalizeData.setValue(mode != 0 ? 1 : 0); }

    // ---- the mining run (engines/neural/zel_neural_classif_training.h) ----
    // Reads the parameter file and takes the settings; 0 or a negative status.
    [[nodiscard]] short readParameters(long argc, char** argv);
    // Counts the records, lays out the network, chooses and trains it: 0; 2
    // when the statistics pass fails; 1 when the input chain fails; -2 or
    // the message status otherwise.
    [[nodiscard]] short initialize();
    // The test or application run over all records: 0; 1 when the result
    // cannot be set up; 2 when the output cursor fails to open; -2 when an
    // output record cannot be written; the result file's save status.
    [[nodiscard]] short processRecord();
    // writeFinalStatus; 1.
    void endRun();
    void writeFinalStatus();
    // One pass over the chain head for the networks (see the training
    // header); 0 or -1.
    [[nodiscard]] short processEpoch(long count, BackPropNetwork* const* networks);

    ZELNeuralClassificationModel* model = nullptr;   // owned

    // Training settings (readParameters and initialize fill them).
    long traceLevel = 0;
    ZEL_UseMode useMode = ZEL_USE_TRAINING;
    int architectureSearch = 0;
    int zeroLearningRate = 1;
    long inputCells = 0;
    long outputCells = 0;
    long architectureEpochs = 0;
    long trainingEpochs = 0;
    std::string errorWeightValue;             // empty: no class has an extra factor
    double errorWeightFactor = 1.0;
    const ZELArray<char*>* inputFieldNames = nullptr;    // the parameters'
    const ZELArray<char*>* outputFieldNames = nullptr;   // the parameters'
    ZELField* classField = nullptr;                      // the data source's
    ZEL_NetworkModel networkModel = ZEL_NETWORK_BACK_PROPAGATION;
    double requiredAccuracy = 80.0;
    double errorLimit = 20.0;
    int sensitivity = 0;
    int normalizeSetting = 0;
    long hiddenUnits[3] = {0, 0, 0};
    double learnRate = 0.0;
    double momentum = 0.0;
    long architectureFlag = 0;
    long maxPasses = 500;
    // Ours: the networks' generator seed ("-seed n" in the option text).
    unsigned long long randomSeed = TVK_DEFAULT_SEED;
    int restoreBest = 1;   // 0 with "-allPasses"
    // Whether the last training converged (1), failed to (0), or never ran (-1).
    int converged = -1;

private:
    [[nodiscard]] short takeOptions();
    BackPropNetwork* createNetwork(const char* name, long h1, long h2, long h3, short& status);
    [[nodiscard]] short trainWithBestNet(BackPropNetwork* network);
    [[nodiscard]] short searchArchitecture();
    [[nodiscard]] short createConfiguredNetwork();
    [[nodiscard]] short setUpResult(ZELDClassificationResult*& result, ZELArray<char*>* labels);

    TVKDiscreteParameter normalizeData;
};

// The classification library's hook bodies.
[[nodiscard]] short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in, const char* path);
[[nodiscard]] short zelNeuralBindAgent(ZELNeuralAgent* agent, ZELDBasicDescrStatsResult* result, std::istream& in);
[[nodiscard]] short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text, long byteLength,
                                 int reserved, const ZELLangContext* context);
[[nodiscard]] short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text, long byteLength,
                                  int reserved, const ZELLangContext* context);
// The table of those four, for the shared code.
extern const ZELNeuralHooks zelNeuralClassificationHooks;

struct ZELNeuralClassifHandle {
    ClassificationAgent* agent = nullptr;             // owned
    ZELDSingleRecordFeeder* feeder = nullptr;         // owned
    ZELArray<char*>* classLabels = nullptr;           // owned with its texts
    long classCount = 0;
    ZELArray<ZELField*>* inputFields = nullptr;       // owned list, not the fields
    ZELModelPredictedClass record;
};

// Scores the current record: winner index (-1 for no decision, else
// classCount - 1 - w) and the network's confidence in single precision; 0,
// or -2 when the Import object or the network fails (reported by the
// library; winner -1, confidence 0).
[[nodiscard]] short zelNeuralClassifScoreRecord(ClassificationAgent* agent, Import* import,
                                                BackPropNetwork* network, long classCount,
                                                long& winner, float& confidence);

extern "C" {
[[nodiscard]] short zelNeuralClassifModelOpen(const void* modelText, long byteLength, int reserved,
                                const char* firstRow, ZELLangContext* context,
                                ZELNeuralClassifHandle** handle);
// 0, the feeder's warning, or -2 (record left as it was).
[[nodiscard]] short zelNeuralClassifModelFetch(ZELNeuralClassifHandle* handle, const char* rowString,
                                 ZELModelPredictedClass** record);
// Frees everything; a null handle does nothing. Always 1.
[[nodiscard]] short zelNeuralClassifModelFree(ZELNeuralClassifHandle* handle);
// Converts an old neural classification result file with the agent appended
// into a PMML file: the writer's status; -2 when the file cannot be read, or
// when the document is refused under the rule of every conversion
// (kernel/results/zel_old_result_import.h: a text or number it cannot carry,
// 8686 to 8688; a model that does not open, open's message). A refused
// document leaves no file.
[[nodiscard]] short zelNeuralClassifImportResultFile(const char* inputPath, const char* outputPath);
}

#endif
