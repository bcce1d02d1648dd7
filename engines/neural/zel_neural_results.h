// engines/neural/zel_neural_results.h
// The neural layer's result classes: ZELDNeuralClassificationResult,
// ZELDNeuralPredictionResult and ZELDNeuralClusteringResult, results of their
// family that write the trained network into every PMML document of their
// model. Their writePMMLFooterExtensions, which the PMML writers call just
// before the closing "PMML" tag, writes
//   <Extension><X-ZELCheckSection><![CDATA[ the agent's save ]]>
//   </X-ZELCheckSection></Extension>
// The library's stream never holds "]]>" (platform/tvk/tvk_object.h), so it
// cannot end the section early. getnewV6Section reads the text back.
//
// The result refers to its model container (not owned: the container owns
// the result) and through it to the agent.
// Threads: a result belongs to one engine handle.
#ifndef ZEL_NEURAL_RESULTS_H
#define ZEL_NEURAL_RESULTS_H

#include <istream>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/results/zel_classification_result.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_prediction_result.h"

class ZELNeuralModel;

// The Extension with the serialised network of the model's agent; 0. Without
// a model or agent nothing is written and the answer is -2.
[[nodiscard]] short zelNeuralWriteNetworkExtension(ZELUXMLostream& out, const ZELNeuralModel* model);

// The model name of a NeuralNetwork document: the "modelName" of the first
// NeuralNetwork element (2498 when there are more) becomes the result's
// name; 0, -2 without a NeuralNetwork element.
[[nodiscard]] short zelNeuralReadNetworkName(ZELDBasicDescrStatsResult& result, ZELDOMDocument& doc);

class ZELDNeuralClassificationResult : public ZELDClassificationResult {
public:
    // Empty, for a model read from PMML.
    ZELDNeuralClassificationResult();
    // Reads an old classification result from the stream (the classification
    // result's stream constructor); path names the file in messages. A
    // negative status: the old result is unreadable.
    ZELDNeuralClassificationResult(short& status, std::istream& in, const char* path);

    // The Extension with the serialised network (see the top); 0. Without a
    // container or agent nothing is written and the answer is -2. A failed
    // save shows in the output stream's state.
    [[nodiscard]] short writePMMLFooterExtensions(ZELUXMLostream& out) const override;

    // Reads DataDictionary, MiningSchema and ModelStats, then the model name
    // of the NeuralNetwork element (the first one; 2498 when there are more),
    // and takes the class field from the field with usage indicator -4, else
    // -2. The status of the common sections; -2 without a NeuralNetwork
    // element or without a predicted field. Nothing else of the element is
    // read: the network comes back from the serialised stream.
    [[nodiscard]] short readNeuralNetworkPMML(ZELDOMDocument& doc);

    ZELNeuralModel* model = nullptr;   // not owned
};

class ZELDNeuralPredictionResult : public ZELDPredictionResult {
public:
    // Empty, for a model read from PMML.
    ZELDNeuralPredictionResult();
    // Reads an old prediction result from the stream (the prediction result's
    // stream constructor); path names the file in messages. A negative
    // status: the old result is unreadable.
    ZELDNeuralPredictionResult(short& status, std::istream& in, const char* path);

    // As for the classification result.
    [[nodiscard]] short writePMMLFooterExtensions(ZELUXMLostream& out) const override;

    // As for the classification result, but the predicted field is the field
    // with usage indicator -2 (-2 without one).
    [[nodiscard]] short readNeuralNetworkPMML(ZELDOMDocument& doc);

    ZELNeuralModel* model = nullptr;   // not owned
};

class ZELDNeuralClusteringResult : public ZELDClusteringResult {
public:
    ZELDNeuralClusteringResult();
    // Reads an old clustering result from the stream (the clustering
    // result's stream constructor); path names the file in messages.
    ZELDNeuralClusteringResult(short& status, std::istream& in, const char* path);

    // As for the classification result.
    [[nodiscard]] short writePMMLFooterExtensions(ZELUXMLostream& out) const override;
    // The ClusteringModel document with this result's Extension
    // (ZELDClusteringResult::saveResultsXML): its status.
    [[nodiscard]] short writeClusteringPMML(ZELUXMLostream& out) const { return saveResultsXML(out); }

    ZELNeuralModel* model = nullptr;   // not owned
};

// The readers of the container format (see above); -2 without a result.
[[nodiscard]] short zelNeuralReadClassificationPMML(ZELDNeuralClassificationResult* result, ZELDOMDocument& doc);
[[nodiscard]] short zelNeuralReadPredictionPMML(ZELDNeuralPredictionResult* result, ZELDOMDocument& doc);

#endif
