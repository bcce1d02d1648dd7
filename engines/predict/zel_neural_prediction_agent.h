// engines/predict/zel_neural_prediction_agent.h
// The neural value-prediction agent and the value-prediction library's
// bodies of the four per-engine neural hooks.
//
// ValuePredictionAgent is only restored and applied: the system trains no
// neural prediction models. Its record carries the normalize-data setting
// as the discrete parameter "normalizeData" (0 or 1; 1 for a stream that
// lacks it), and the bind gives it to the model container.
//
// The hook bodies keep the names that every scoring library uses, inside
// the namespace zelneuralpredict (the classification library's bodies hold
// them at global scope), and are published as zelNeuralPredictionHooks; the
// shared neural code calls them only through that table.
//   - restore from an old result stream: the prediction result's stream
//     constructor (4405 and -2 when it fails), then the bind;
//   - bind: restores the agent; a failing stream, an unknown object, an
//     eleventh object, or a stream without "Import" or without the
//     back-propagation network "PredictionNetwork" give 4002 ("",
//     "ValuePredictionAgent", the parameters' input result file) and -2.
//     Then the container is made and linked both ways with the agent and the
//     result (the container owns the result from then on, also on failure);
//   - load from PMML: the document's NeuralNetwork, fields and predicted
//     field (4405 and -2 without them), then the bind over the text of the
//     X-ZELCheckSection, read in the classic locale (no process-wide switch).
//
// Ownership: the agent owns its container (and through it the result), its
// contained objects and the filters it built. Threads: an agent belongs to
// one engine handle or one import.
#ifndef ZEL_NEURAL_PREDICTION_AGENT_H
#define ZEL_NEURAL_PREDICTION_AGENT_H

#include <cstdint>
#include <istream>

#include "engines/neural/zel_neural_agent.h"
#include "engines/neural/zel_neural_model.h"
#include "engines/neural/zel_neural_results.h"
#include "kernel/foundation/zel_array.h"

class ValuePredictionAgent : public ZELNeuralAgent {
public:
    explicit ValuePredictionAgent(const IString& name);
    // Deletes the filters, the model container (with the result), then the
    // contained objects last first.
    ~ValuePredictionAgent() override;

    ZELNeuralModel* getModel() override { return model; }
    int getNormalizeData() const { return static_cast<int>(normalizeData.getValue()); }
    void setNormalizeData(int mode) { (void)normalizeData.setValue(mode != 0 ? 1 : 0); }

    // With n limits: the smallest i in 0 .. n - 2 whose upper limit
    // intervalLimits[i + 1] is not below x, else (and for n <= 1) n - 2.
    // Writes i to interval and returns intervalValues[i], the list's default
    // element when i lies outside it.
    int32_t findInterval(double x, int& interval) const;

    ZELNeuralPredictionModel* model = nullptr;   // owned; null until bound
    ZELArray<double> intervalLimits{0.0, 2};
    ZELArray<int32_t> intervalValues{0, 2};

private:
    TVKDiscreteParameter normalizeData;
};

namespace zelneuralpredict {

[[nodiscard]] short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in,
                                                    const char* path);
// Takes over result (deleted when the bind fails before the container has it).
[[nodiscard]] short zelNeuralBindAgent(ZELNeuralAgent* agent, ZELDBasicDescrStatsResult* result,
                                       std::istream& in);
[[nodiscard]] short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text,
                                               long byteLength, int reserved,
                                               const ZELLangContext* context);
[[nodiscard]] short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text,
                                                long byteLength, int reserved,
                                                const ZELLangContext* context);

}  // namespace zelneuralpredict

// The table of the four bodies above, for the shared neural code.
extern const ZELNeuralHooks zelNeuralPredictionHooks;

#endif
