// engines/neural/zel_neural_model.h
// Model containers of the neural layer: what a neural model consists of
// outside the neural-network library. ZELNeuralModel holds the input and
// target fields, the normalized fields that describe each network input
// cell and output unit for PMML, the result (owned) and the agent, its
// Import object and its network (not owned). ZELNeuralClassificationModel
// and ZELNeuralPredictionModel write a back-propagation model as a PMML 1.1
// NeuralNetwork document. The clustering container, which writes a
// ClusteringModel, is in engines/neural/zel_neural_clustering_model.h.
//
// Normalized fields, built by setInputAndTargetFields in the order in which
// the Import object fills the cells:
//   - numeric fields (types 1, 2, 4): LinearNorm (lo, a), (m, 0.5), (hi, b)
//     with the range of zelNeuralFieldRange under the outlier mode; a = 0,
//     b = 1 for an input, a = 0.1, b = 0.9 for the target; an input of a
//     network without normalisation (normalize-data 0, which scores raw
//     values) gets the identity, LinearNorm (lo, lo), (hi, hi) (hi = lo + 1
//     when the range is empty);
//   - other fields (0, 3, 5): indicators (NormDiscrete). An input with at
//     most two categories gets one indicator of its second category ("" with
//     fewer than two); an input with more categories, and the target, one
//     per category, last category first, so output unit k stands for
//     category n - 1 - k.
//
// The NeuralNetwork document (writePMML):
//   declaration, PMML version 1.1, Header, DataDictionary,
//   NeuralNetwork modelName activationFunction="logistic":
//     MiningSchema, ModelStats,
//     NeuralInputs: NeuralInput id = cell number, holding its normalized field
//     per hidden layer, then the output layer: NeuralLayer with Neuron id =
//       unit number (inputs first, then each layer in turn), each holding
//       Con from = unit of the previous layer, weight
//     NeuralOutputs: NeuralOutput outputNeuron = output unit, holding the
//       target's indicator (classification) or, for the first output unit
//       only, the target's LinearNorm (prediction)
//   the result's Extension with the serialised network, end of PMML.
// Weights are written in the writer's default form (6 significant digits, C
// convention) and Neuron carries no bias: the library's units are logistic
// without biases, so the PMML network is faithful up to that precision.
// Scoring never reads the network from these elements but from the
// serialised stream in the Extension.
//
// Ownership: the container owns the result, its own field lists and the
// normalized fields it builds; not the fields, the agent or its objects.
// Threads: a container belongs to one engine handle.
#ifndef ZEL_NEURAL_MODEL_H
#define ZEL_NEURAL_MODEL_H

#include <vector>

#include "engines/neural/zel_neural_import.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "platform/tvk/tvk_backprop.h"
#include "platform/tvk/tvk_object.h"

class ZELDNeuralClassificationResult;
class ZELDNeuralPredictionResult;

class ZELNeuralModel {
public:
    ZELNeuralModel();
    virtual ~ZELNeuralModel();
    ZELNeuralModel(const ZELNeuralModel&) = delete;
    ZELNeuralModel& operator=(const ZELNeuralModel&) = delete;

    // The base writes nothing and answers -2.
    [[nodiscard]] virtual short writePMML(ZELUXMLostream& out);
    virtual TVKObject* getNetwork() const = 0;

    // Keeps a copy of the input list (not the fields), the modes and the
    // target (may be null), splits the inputs by type and builds the
    // normalized fields (see the top), replacing earlier ones.
    void setInputAndTargetFields(const ZELArray<ZELField*>* inputs, int normalization,
                                 ZELField* target, int targetNormalized);
    void setInputFields(const ZELArray<ZELField*>* inputs, int normalization);
    // A new list (the caller deletes it, not the fields) of the result's
    // active continuous fields, then its active discrete fields; null
    // without a result.
    ZELArray<ZELField*>* getInputFields() const;
    // Lays out the Import object's buffer for the input fields and the
    // target, and links the network's input to it. 0; -2 without Import
    // object, without a back-propagation network or Kohonen map, or when the
    // library refuses the link; for a Kohonen map also when its input count
    // differs from the Import object's input cells (the map would read only
    // some of the cells, or cells that are not there).
    [[nodiscard]] short connectImport(ZELField* target);

    // The parts of the NeuralNetwork element; 0.
    [[nodiscard]] short writeNeuralNetwork(ZELUXMLostream& out) const;
    [[nodiscard]] short writeNeuralInputs(ZELUXMLostream& out) const;
    [[nodiscard]] short writeNeuralLayer(ZELUXMLostream& out, long previousFirst, long first, long end,
                           const double* weights) const;
    [[nodiscard]] virtual short writeNeuralOutputs(ZELUXMLostream& out, long firstOutput) const;

    ZELArray<ZELField*>* inputFields = nullptr;          // owned list
    ZELArray<ZELField*>* continuousInputs = nullptr;     // type 1
    ZELArray<ZELField*>* otherInputs = nullptr;          // all others
    ZELArray<ZELField*>* numericInputs = nullptr;        // types 1, 2, 4
    ZELArray<ZELField*>* nonNumericInputs = nullptr;     // all others
    ZELField* targetField = nullptr;
    int normalizationMode = 1;
    int targetFlag = 0;
    int outlierMode = 0;
    ZELArray<ZELDNormalizedField*>* normalizedInputs = nullptr;       // owned with its fields
    ZELArray<ZELDNormalizedField*>* targetCategoryFields = nullptr;   // owned with its fields
    ZELDNormalizedField* targetNumericField = nullptr;                // owned
    ZELDBasicDescrStatsResult* result = nullptr;                      // owned
    TVKAgent* agent = nullptr;
    Import* importObject = nullptr;
    TVKObject* network = nullptr;

protected:
    // The back-propagation document of the classification and prediction
    // containers (see the top): 0; the DataDictionary's or ModelStats'
    // error; -2 when the output stream has failed at the NeuralNetwork start
    // tag or at the end.
    [[nodiscard]] short writeBackPropPMML(ZELUXMLostream& out);
    // NeuralOutputs with one NeuralOutput per field, outputNeuron counted
    // from firstOutput; nothing without fields. 0.
    [[nodiscard]] short writeNeuralOutputFields(ZELUXMLostream& out, long firstOutput,
                                  const std::vector<const ZELDNormalizedField*>& fields) const;

private:
    void releaseNormalizedFields();
};

class ZELNeuralClassificationModel : public ZELNeuralModel {
public:
    ZELNeuralClassificationModel();
    ~ZELNeuralClassificationModel() override;

    [[nodiscard]] short writePMML(ZELUXMLostream& out) override;
    TVKObject* getNetwork() const override { return network; }
    TVKObject* getBackPropNetwork() const { return network; }
    // One NeuralOutput per target indicator; nothing without them.
    [[nodiscard]] short writeNeuralOutputs(ZELUXMLostream& out, long firstOutput) const override;

    ZELDNeuralClassificationResult* networkResult = nullptr;   // the result, typed
    ZELField* target = nullptr;                                // the predicted field of the result
};

class ZELNeuralPredictionModel : public ZELNeuralModel {
public:
    ZELNeuralPredictionModel();
    ~ZELNeuralPredictionModel() override;

    [[nodiscard]] short writePMML(ZELUXMLostream& out) override;
    TVKObject* getNetwork() const override { return network; }
    TVKObject* getBackPropNetwork() const { return network; }
    // One NeuralOutput for the first output unit, holding the target's
    // normalized field; nothing without a numeric target.
    [[nodiscard]] short writeNeuralOutputs(ZELUXMLostream& out, long firstOutput) const override;

    ZELDNeuralPredictionResult* networkResult = nullptr;   // the result, typed
    ZELField* target = nullptr;                            // the predicted field of the result
};

#endif
