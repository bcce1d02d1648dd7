// engines/neural/zel_neural_model.cc
#include "engines/neural/zel_neural_model.h"

#include "kernel/foundation/zel_status.h"

#include <memory>

#include "engines/neural/zel_neural_normalize_filter.h"
#include "engines/neural/zel_neural_results.h"
#include "kernel/data/zel_numeric_field.h"
#include "platform/tvk/tvk_kohonen.h"

namespace {

// Holds the fields of a neural model, connects them to the network through an Import object and
// writes a trained back-propagation network as a PMML document. setInputAndTargetFields comes
// first: it sorts the inputs by type and builds the normalized fields that later become
// NeuralInput and NeuralOutput elements. connectImport lays out the same inputs in the buffer and
// links it to the network. writeBackPropPMML drives the writing, while the classification and
// prediction classes supply their own output fields. Normalized fields and network units are
// matched by position alone, so their order matters.
ZELArray<ZELField*>* newFieldList(long capacity) { return new ZELArray<ZELField*>(nullptr, capacity); }

// Decides which normalized form a field gets: numeric types get a numeric map, all others, the
// general type included, get category indicators.
bool isNumeric(const ZELField* field) {
    return field->type == ZEL_CONTINUOUS || field->type == ZEL_DISCRETE_NUMERIC ||
           field->type == ZEL_NUMERIC;
}

// Describes the scaling by three points. With limits 10 and 90, middle 30, a = 0 and b = 1, the
// value 10 maps to 0, 30 to 0.5 and 90 to 1, so the two halves may have different slopes.
ZELDNormalizedField* numericNormalized(const ZELField* field, int outlierMode, double a, double b) {
    double lo = 0, middle = 0, hi = 0;
    zelNeuralFieldRange(field, outlierMode, lo, middle, hi);
    auto* normalized = new ZELDNormalizedField();
    normalized->setField(field);
    normalized->setNumMap(lo, a);
    normalized->setNumMap(middle, 0.5);
    normalized->setNumMap(hi, b);
    return normalized;
}

// A network trained on raw values (normalize-data 0) reads a numeric input
// as it is: the identity over the field's range, so that the document
// describes the network that scores.
ZELDNormalizedField* rawNormalized(const ZELField* field, int outlierMode) {
    double lo = 0, middle = 0, hi = 0;
    zelNeuralFieldRange(field, outlierMode, lo, middle, hi);
    // The negated test also catches a hi that is NaN. A constant field with lo = hi = 5 gets the
    // points 5 to 5 and 6 to 6.
    if (!(hi > lo)) hi = lo + 1;   // two distinct points still define the line
    auto* normalized = new ZELDNormalizedField();
    normalized->setField(field);
    normalized->setNumMap(lo, lo);
    normalized->setNumMap(hi, hi);
    return normalized;
}

ZELDNormalizedField* indicator(const ZELField* field, const char* category) {
    auto* normalized = new ZELDNormalizedField();
    normalized->setField(field);
    normalized->linkToCategory(category);
    return normalized;
}

// The indicators of a field's categories, appended to list: one of the
// second category when single is set and there are at most two (of "" with
// fewer than two), else one per category, last first.
void appendIndicators(const ZELField* field, bool single, ZELArray<ZELDNormalizedField*>* list) {
    std::unique_ptr<ZELArray<char*>> categories(field->getAllStringValues());
    const long n = categories != nullptr ? categories->size() : 0;
    // One cell is enough for two categories: Import writes the index 0 or 1 there, which is just
    // the indicator of the second category.
    if (single && n <= 2) {
        list->addAsLast(indicator(field, n == 2 ? categories->get(1) : ""));
    } else {
        // Import puts the first category in the last cell of an expanded field, so categories a,
        // b, c have to be listed as c, b, a to meet the cells in order.
        for (long i = n - 1; i >= 0; --i) list->addAsLast(indicator(field, categories->get(i)));
    }
    // The texts are deleted one by one here, after the last indicator has been linked to its
    // category; the array itself goes with the unique_ptr.
    for (long i = 0; i < n; ++i) delete[] categories->get(i);
}

}  // namespace

// ---- ZELNeuralModel ----------------------------------------------------------------

ZELNeuralModel::ZELNeuralModel() = default;

// The field lists are deleted without their fields, which the model does not own; the normalized
// fields and the result are its own.
ZELNeuralModel::~ZELNeuralModel() {
    releaseNormalizedFields();
    delete inputFields;
    delete continuousInputs;
    delete otherInputs;
    delete numericInputs;
    delete nonNumericInputs;
    delete result;
}

// Leaves every pointer null, so it can run before a rebuild as well as from the destructor, and a
// model without a target keeps no output fields from an earlier one.
void ZELNeuralModel::releaseNormalizedFields() {
    for (ZELArray<ZELDNormalizedField*>** list : {&normalizedInputs, &targetCategoryFields}) {
        if (*list == nullptr) continue;
        for (long i = 0; i < (*list)->size(); ++i) delete (*list)->get(i);
        delete *list;
        *list = nullptr;
    }
    delete targetNumericField;
    targetNumericField = nullptr;
}

// The base class has no document to write and reports failure; the classification and prediction
// models override this.
short ZELNeuralModel::writePMML(ZELUXMLostream&) { return -2; }

void ZELNeuralModel::setInputAndTargetFields(const ZELArray<ZELField*>* inputs, int normalization,
                                             ZELField* target, int targetNormalized) {
    const long n = inputs != nullptr ? inputs->size() : 0;
    // The copy is finished before the old list is deleted, so passing in the model's current list
    // would still work.
    ZELArray<ZELField*>* copy = newFieldList(n);
    for (long i = 0; i < n; ++i) copy->addAsLast(inputs->get(i));
    delete inputFields;
    inputFields = copy;
    normalizationMode = normalization;
    targetField = target;
    targetFlag = targetNormalized;
    for (ZELArray<ZELField*>** list : {&continuousInputs, &otherInputs, &numericInputs, &nonNumericInputs}) {
        delete *list;
        *list = newFieldList(n);
    }
    releaseNormalizedFields();
    normalizedInputs = new ZELArray<ZELDNormalizedField*>(nullptr, n);
    for (long i = 0; i < n; ++i) {
        ZELField* field = inputFields->get(i);
        // A null field stays in inputFields but enters none of the lists by type and gets no
        // normalized field.
        if (field == nullptr) continue;
        (field->type == ZEL_CONTINUOUS ? continuousInputs : otherInputs)->addAsLast(field);
        (isNumeric(field) ? numericInputs : nonNumericInputs)->addAsLast(field);
        if (isNumeric(field)) {
            normalizedInputs->addAsLast(normalization != 0 ? numericNormalized(field, outlierMode, 0.0, 1.0)
                                                           : rawNormalized(field, outlierMode));
        } else {
            appendIndicators(field, true, normalizedInputs);
        }
    }
    // Without a target both kinds of output field stay null, as releaseNormalizedFields left them,
    // and no NeuralOutputs element is written.
    if (target == nullptr) return;
    if (isNumeric(target)) {
        // The target is scaled to 0.1 to 0.9 because a logistic unit approaches 0 and 1 without
        // reaching them.
        targetNumericField = numericNormalized(target, outlierMode, 0.1, 0.9);
    } else {
        targetCategoryFields = new ZELArray<ZELDNormalizedField*>(nullptr, 2);
        appendIndicators(target, false, targetCategoryFields);
    }
}

// Also drops a target set earlier, together with its normalized fields.
void ZELNeuralModel::setInputFields(const ZELArray<ZELField*>* inputs, int normalization) {
    setInputAndTargetFields(inputs, normalization, nullptr, 0);
}

// Takes the fields from the result, not from inputFields, and returns null when there is no
// result. Continuous fields come first and discrete ones after them, so the order may differ from
// that of the inputs. The list is new at each call, but the fields in it are still those of the
// result.
ZELArray<ZELField*>* ZELNeuralModel::getInputFields() const {
    if (result == nullptr) return nullptr;
    ZELArray<ZELField*>* list = newFieldList(2);
    const ZELArray<ZELNumericField*>* continuous = result->continuousFields;
    for (long i = 0; continuous != nullptr && i < continuous->size(); ++i) {
        // A negative indicator leaves the field out; without an indicator array each field counts
        // as 0 and is kept.
        long use = result->continuousIndicators != nullptr ? result->continuousIndicators->get(i) : 0;
        if (use >= 0) list->addAsLast(continuous->get(i));
    }
    const ZELArray<ZELField*>* discrete = result->discreteFields;
    for (long i = 0; discrete != nullptr && i < discrete->size(); ++i) {
        long use = result->discreteIndicators != nullptr ? result->discreteIndicators->get(i) : 0;
        if (use >= 0) list->addAsLast(discrete->get(i));
    }
    return list;
}

short ZELNeuralModel::connectImport(ZELField* target) {
    auto* backProp = dynamic_cast<BackPropNetwork*>(getNetwork());
    auto* map = dynamic_cast<KohonenMapNetwork*>(getNetwork());
    if (importObject == nullptr || (backProp == nullptr && map == nullptr)) return -2;
    // Has to precede the linking, since this call lays out the cells and sizes the buffer. The
    // normalization mode doubles as the expand flag, so categories are spread over several cells
    // just when it is not 0.
    importObject->setInputFields(inputFields, normalizationMode, target);
    if (map != nullptr) {
        // A map is linked only if its input count equals the cells laid out, so a model that does
        // not fit the fields ends with -2.
        if (map->getInputCount() != importObject->getInputCells()) return -2;
        return map->linkInputBuffer(importObject->getOutputBuffer()) == 0 ? short(0) : short(-2);
    }
    return backProp->linkInputBuffer(importObject->getOutputBuffer()) == 0 ? short(0) : short(-2);
}

short ZELNeuralModel::writeNeuralInputs(ZELUXMLostream& out) const {
    if (inputFields == nullptr || normalizedInputs == nullptr) return 0;
    out.startElemCompact("NeuralInputs");
    // The ids count from 0 in list order, so the list must follow the order of the network's input
    // units.
    for (long i = 0; i < normalizedInputs->size(); ++i) {
        out.startElem("NeuralInput");
        out.writeAttr("id", i);
        result->writeNormalizedField(out, normalizedInputs->get(i));
        out.endElem("NeuralInput");
    }
    out.endElem("NeuralInputs");
    return 0;
}

// Writes the units first to end - 1, each with one connection from every unit of the layer before.
// Units are numbered through the layers, so the previous layer runs from previousFirst up to
// first.
short ZELNeuralModel::writeNeuralLayer(ZELUXMLostream& out, long previousFirst, long first,
                                       long end, const double* weights) const {
    out.startElemCompact("NeuralLayer");
    // Runs on across neurons, so weights must hold one row per neuron. With previousFirst 0, first
    // 3 and end 5 there are six weights, and the one from unit 1 to unit 4 is weights[4]. A null
    // array writes 0.0 throughout.
    long w = 0;
    for (long j = first; j < end; ++j) {
        out.startElem("Neuron");
        out.writeAttr("id", j);
        for (long k = previousFirst; k < first; ++k) {
            out.startElem("Con");
            out.writeAttr("from", k);
            out.writeAttr("weight", weights != nullptr ? weights[w] : 0.0);
            ++w;
            out.endElem("Con");
        }
        out.endElem("Neuron");
    }
    out.endElem("NeuralLayer");
    return 0;
}

// No outputs by default; writeNeuralNetwork calls this through the virtual method, so each kind of
// model adds its own.
short ZELNeuralModel::writeNeuralOutputs(ZELUXMLostream&, long) const { return 0; }

short ZELNeuralModel::writeNeuralOutputFields(ZELUXMLostream& out, long firstOutput,
                                              const std::vector<const ZELDNormalizedField*>& fields) const {
    if (fields.empty()) return 0;
    out.startElemCompact("NeuralOutputs");
    for (size_t i = 0; i < fields.size(); ++i) {
        out.startElem("NeuralOutput");
        // Field i belongs to unit firstOutput + i. With firstOutput 5 and three categories listed
        // last first, unit 5 stands for the third category and unit 7 for the first, as in the
        // target cells of Import.
        out.writeAttr("outputNeuron", firstOutput + static_cast<long>(i));
        result->writeNormalizedField(out, fields[i]);
        out.endElem("NeuralOutput");
    }
    out.endElem("NeuralOutputs");
    return 0;
}

short ZELNeuralModel::writeNeuralNetwork(ZELUXMLostream& out) const {
    short status = writeNeuralInputs(out);
    const auto* backProp = dynamic_cast<const BackPropNetwork*>(getNetwork());
    // Any other kind of network, or one with fewer than two layers, gets its inputs written and
    // nothing more.
    if (backProp == nullptr || backProp->getLayerCount() < 2) return status;
    const int layers = backProp->getLayerCount();
    // The input and output layers are not hidden, so four layers count as two here.
    if (layers - 2 > TVK_MAX_HIDDEN_LAYERS) return status;
    // Starts at 1 because layer 0 is the input layer, already written as NeuralInputs; each pass
    // needs the layer before it for the connections.
    for (int l = 1; l < layers; ++l) {
        // A failed layer does not stop the loop; zelWorseStatus carries the status on to the
        // caller.
        const long first = backProp->getFirstUnit(l);
        status = zelWorseStatus(status, writeNeuralLayer(out, backProp->getFirstUnit(l - 1), first,
                                                         first + backProp->getLayerSize(l),
                                                         backProp->getWeights(l)));
    }
    return zelWorseStatus(status, writeNeuralOutputs(out, backProp->getFirstUnit(layers - 1)));
}

// Writes the document from header to footer in a fixed order. A failure on the way returns at once
// with elements still open, so after a negative result the output is incomplete and must not be
// used. The helpers use result without a test of their own, which is why it is checked first.
short ZELNeuralModel::writeBackPropPMML(ZELUXMLostream& out) {
    if (result == nullptr) return -2;
    result->writeCommonXMLHeader(out, result->resultType);
    out.startElem("PMML");
    out.writeAttr("version", "1.1");
    result->writePMMLHeader(out);
    short status = result->writeDataDictionary(out);
    if (status < 0) return status;
    out.startElem("NeuralNetwork");
    out.writeAttr("modelName", result->name != nullptr ? result->name : "");
    out.writeAttr("activationFunction", "logistic");
    // Stops early when the stream has already failed, before the larger parts are written.
    if (out.getStream().fail()) return -2;
    result->writeMiningSchema(out);
    status = result->saveResultsXML(out);
    if (status < 0) return status;
    status = writeNeuralNetwork(out);
    if (status < 0) return status;
    out.endElem("NeuralNetwork");
    result->writePMMLFooterExtensions(out);
    out.endElem("PMML");
    // Pending output goes to the stream first and the stream is flushed after it, so that the
    // final test covers the whole text.
    out.flushPendingStuff(0);
    out.getStream().flush();
    // A disk that fills late must not pass for a whole document.
    return out.getStream().fail() ? short(-2) : short(0);
}

// ---- ZELNeuralClassificationModel ---------------------------------------------------

ZELNeuralClassificationModel::ZELNeuralClassificationModel() = default;
ZELNeuralClassificationModel::~ZELNeuralClassificationModel() = default;

short ZELNeuralClassificationModel::writePMML(ZELUXMLostream& out) { return writeBackPropPMML(out); }

short ZELNeuralClassificationModel::writeNeuralOutputs(ZELUXMLostream& out, long firstOutput) const {
    std::vector<const ZELDNormalizedField*> fields;
    // A null list, as for a numeric target, gives an empty vector, and then no NeuralOutputs
    // element is written.
    for (long i = 0; targetCategoryFields != nullptr && i < targetCategoryFields->size(); ++i) {
        fields.push_back(targetCategoryFields->get(i));
    }
    return writeNeuralOutputFields(out, firstOutput, fields);
}

// ---- ZELNeuralPredictionModel -------------------------------------------------------

ZELNeuralPredictionModel::ZELNeuralPredictionModel() = default;
ZELNeuralPredictionModel::~ZELNeuralPredictionModel() = default;

short ZELNeuralPredictionModel::writePMML(ZELUXMLostream& out) { return writeBackPropPMML(out); }

short ZELNeuralPredictionModel::writeNeuralOutputs(ZELUXMLostream& out, long firstOutput) const {
    // The vector below would otherwise hold one null entry and not count as empty, so a missing
    // field has to be caught here.
    if (targetNumericField == nullptr) return 0;
    return writeNeuralOutputFields(out, firstOutput, {targetNumericField});
}
