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
#ifndef ZEL_NEURAL_CLASSIFICATION_H
#define ZEL_NEURAL_CLASSIFICATION_H

#include <istream>

#include "engines/neural/zel_neural_agent.h"
#include "engines/neural/zel_neural_results.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "udf/zel_result_records.h"

class ClassificationAgent : public ZELNeuralAgent {
public:
    explicit ClassificationAgent(const IString& name);
    // Deletes the model container (and with it the result), then the
    // contained objects last first.
    ~ClassificationAgent() override;

    ZELNeuralModel* getModel() override { return model; }
    int getNormalizeData() const { return static_cast<int>(normalizeData.getValue()); }
    void setNormalizeData(int mode) { normalizeData.setValue(mode != 0 ? 1 : 0); }

    ZELNeuralClassificationModel* model = nullptr;   // owned

private:
    TVKDiscreteParameter normalizeData;
};

// The classification library's hook bodies.
short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in, const char* path);
short zelNeuralBindAgent(ZELNeuralAgent* agent, ZELDBasicDescrStatsResult* result, std::istream& in);
short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text, long byteLength,
                                 int reserved, const ZELLangContext* context);
short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text, long byteLength,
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
// classCount - 1 - w) and the network's confidence in single precision.
void zelNeuralClassifScoreRecord(ClassificationAgent* agent, Import* import,
                                 BackPropNetwork* network, long classCount, long& winner,
                                 float& confidence);

extern "C" {
short zelNeuralClassifModelOpen(const void* modelText, long byteLength, int reserved,
                                const char* firstRow, ZELLangContext* context,
                                ZELNeuralClassifHandle** handle);
// 0, the feeder's warning, or -2 (record left as it was).
short zelNeuralClassifModelFetch(ZELNeuralClassifHandle* handle, const char* rowString,
                                 ZELModelPredictedClass** record);
// Frees everything; a null handle does nothing. Always 1.
short zelNeuralClassifModelFree(ZELNeuralClassifHandle* handle);
// Converts an old neural classification result file with the agent appended
// into a PMML file: the writer's status; -2 when the file cannot be read.
short zelNeuralClassifImportResultFile(const char* inputPath, const char* outputPath);
}

#endif
