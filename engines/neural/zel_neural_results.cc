// engines/neural/zel_neural_results.cc
#include "engines/neural/zel_neural_results.h"

#include <memory>

#include "engines/neural/zel_neural_model.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_xml_ostream.h"

// Ties the three neural result classes to PMML in both directions. On writing, each class hands
// its model container to one shared function, which embeds the agent's serialised network. On
// reading, classification and prediction take the common sections first, then the model name, then
// the target field, and stop at the first part that is lacking.
ZELDNeuralClassificationResult::ZELDNeuralClassificationResult() = default;

ZELDNeuralClassificationResult::ZELDNeuralClassificationResult(short& status, std::istream& in,
                                                               const char* path)
    : ZELDClassificationResult(status, in, path) {}

short zelNeuralWriteNetworkExtension(ZELUXMLostream& out, const ZELNeuralModel* model) {
    if (model == nullptr || model->agent == nullptr) return -2;
    out.startElem("Extension");
    out.startElem("X-ZELCheckSection");
    out.startCDATAsect();
    // The agent writes straight to the underlying stream, past the writer, so whatever the writer
    // still holds back has to go out first to keep the network text inside the CDATA section.
    out.flushPendingStuff(0);
    model->agent->save(out.getStream());
    out.endCDATAsect();
    out.endElem("X-ZELCheckSection");
    out.endElem("Extension");
    return 0;
}

// The model pointer starts as null, so the container has to be attached before writing; otherwise
// the answer is -2.
short ZELDNeuralClassificationResult::writePMMLFooterExtensions(ZELUXMLostream& out) const {
    return zelNeuralWriteNetworkExtension(out, model);
}

ZELDNeuralClusteringResult::ZELDNeuralClusteringResult() = default;

ZELDNeuralClusteringResult::ZELDNeuralClusteringResult(short& status, std::istream& in, const char* path)
    : ZELDClusteringResult(status, in, path) {}

short ZELDNeuralClusteringResult::writePMMLFooterExtensions(ZELUXMLostream& out) const {
    return zelNeuralWriteNetworkExtension(out, model);
}

ZELDNeuralPredictionResult::ZELDNeuralPredictionResult() = default;

ZELDNeuralPredictionResult::ZELDNeuralPredictionResult(short& status, std::istream& in, const char* path)
    : ZELDPredictionResult(status, in, path) {}

short ZELDNeuralPredictionResult::writePMMLFooterExtensions(ZELUXMLostream& out) const {
    return zelNeuralWriteNetworkExtension(out, model);
}

short zelNeuralReadNetworkName(ZELDBasicDescrStatsResult& result, ZELDOMDocument& doc) {
    DOM_Element network = doc.getUniqueElementByTagName(ZELString("NeuralNetwork"));
    if (network.isNull()) return -2;
    // The name is an array owned here and deleted on return.
    std::unique_ptr<char[]> modelName(result.xmlGetnewStringAttrValue(doc, network, "modelName"));
    result.updateName(modelName.get());
    return 0;
}

// A failure can leave the result partly filled: when the target is lacking, the name has already
// been replaced.
short ZELDNeuralClassificationResult::readNeuralNetworkPMML(ZELDOMDocument& doc) {
    short status = readDataDictionaryMiningSchemaModelStats(doc);
    if (status < 0) return status;
    if (zelNeuralReadNetworkName(*this, doc) < 0) return -2;
    // Indicator -4 takes precedence; a field marked -2 serves only when no field has -4.
    const ZELField* target = findFieldByIndicator(-4);
    if (target == nullptr) target = findFieldByIndicator(-2);
    // Scoring without a target cannot work.
    if (target == nullptr) return -2;
    setClassFieldName(target->name);
    // Returns the status of the common sections rather than 0, so that a positive one still
    // reaches the caller.
    return status;
}

short zelNeuralReadClassificationPMML(ZELDNeuralClassificationResult* result, ZELDOMDocument& doc) {
    return result != nullptr ? result->readNeuralNetworkPMML(doc) : short(-2);
}

short ZELDNeuralPredictionResult::readNeuralNetworkPMML(ZELDOMDocument& doc) {
    short status = readDataDictionaryMiningSchemaModelStats(doc);
    if (status < 0) return status;
    if (zelNeuralReadNetworkName(*this, doc) < 0) return -2;
    // Unlike classification, there is no look at -4 here: a document whose only target carries
    // that indicator is refused.
    const ZELField* target = findFieldByIndicator(-2);
    // Scoring without a target cannot work.
    if (target == nullptr) return -2;
    setPredictedFieldName(target->name);
    return status;
}

short zelNeuralReadPredictionPMML(ZELDNeuralPredictionResult* result, ZELDOMDocument& doc) {
    return result != nullptr ? result->readNeuralNetworkPMML(doc) : short(-2);
}
