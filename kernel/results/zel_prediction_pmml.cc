// kernel/results/zel_prediction_pmml.cc
// The PMML RBFModel document of ZELDPredictionResult: writer and reader.
#include <memory>
#include <string>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_pmml_texts.h"
#include "kernel/results/zel_prediction_result.h"

namespace {

// Writes a prediction result as a PMML document built around an RBFModel, and rebuilds the result
// from such a document. Writing goes through the dictionary, mining schema, base statistics,
// regions and predicted values in that order. Loading checks the texts before it releases the old
// members, then reads dictionary, regions and predicted values, and finally turns zero field
// indicators into input positions. Quantile regions have their own writer and reader, which the
// main save and load methods do not call directly. Elements and attributes the readers insist on
// must stay in step with what the writers emit.
const char* regionTypeName(ZEL_RegionType type) {
    switch (type) {
        case ZEL_REGION_CONSTANT: return "CONSTANT";
        case ZEL_REGION_LEAF: return "LEAF";
        default: return "BRANCH";
    }
}

// The text of an attribute; false when absent.
bool attributeText(const ZELDOMDocument& doc, const DOM_Node& node, const char* name, std::string& text) {
    ZELString value;
    // Any nonzero status counts as absent, and text then keeps its former content.
    if (doc.getAttributeValue(node, ZELString(name), value) != 0) return false;
    text.assign(value.c_str(), value.length());
    return true;
}

// Arguments go out as region name first, then the attribute or child element concerned. Callers
// pass an empty region name when the name itself is what is missing.
short regionMessage(long number, const std::string& region, const char* what) {
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, number, region.c_str(), what);
}

// The Array of the first child element `child` of a region, read as reals;
// -2 with 2524 when either is missing or the array cannot be read.
short readRegionArray(const ZELDOMDocument& doc, const DOM_Node& region, const std::string& regionName,
                      const char* child, std::unique_ptr<ZELArray<double>>& array) {
    DOM_Node element;
    DOM_Node arrayNode;
    ZELArray<double>* items = nullptr;
    // The order matters: each lookup searches inside the node found by the one before it, and the
    // chain stops at the first failure.
    if (doc.getFirstElementChildWithName(region, ZELString(child), element) != 0 ||
        doc.getFirstElementChildWithName(element, ZELString("Array"), arrayNode) != 0 ||
        doc.getContentArray(arrayNode, items) != 0 || items == nullptr) {
        // items starts as null, so this does nothing after a failed lookup and frees an array that
        // came back together with a nonzero status.
        delete items;
        return regionMessage(2524, regionName, child);
    }
    // The caller's pointer changes only here, after every step has succeeded, and owns the array
    // from now on.
    array.reset(items);
    return 0;
}

}  // namespace

// ---- writer -------------------------------------------------------------------------

short ZELDPredictionResult::saveResultsXML(ZELUXMLostream& out) const {
    writeCommonXMLHeader(out, resultType);
    out.startElemPrettyCompact("PMML");
    out.writeAttr("version", "1.1");
    writePMMLHeader(out);
    short dictionary = writeDataDictionary(out);
    // The partitions are scanned beforehand because hasConstantRegions is an attribute of the
    // RBFModel start tag, which is written before any Region.
    bool constantRegions = false;
    for (long p = 0; partitions != nullptr && p < partitions->size(); ++p) {
        const ZELDRegion* region = static_cast<const ZELDRegion*>(partitions->get(p));
        if (region != nullptr && region->regionType == ZEL_REGION_CONSTANT) constantRegions = true;
    }
    out.startElemPrettyCompact("RBFModel");
    if (name != nullptr) out.writeAttr("modelName", name);
    out.writeAttr("meanPredictedValue", meanPredictedValue);
    out.writeAttr("hasConstantRegions", constantRegions ? 1L : 0L);
    if (!out.getStream().good()) return -2;
    writeMiningSchema(out);
    // The qualified call runs the base class version, which adds its part inside the open RBFModel
    // element. A negative status here or from the regions returns with RBFModel and PMML still
    // open, so the stream then holds no complete document.
    short status = ZELDBasicDescrStatsResult::saveResultsXML(out);
    if (status < 0) return status;
    status = saveRegionsXML(out);
    if (status < 0) return status;

    const ZELField* predicted = nullptr;
    for (long i = 0; discreteFields != nullptr && i < discreteFields->size(); ++i) {
        // Only the first discrete field marked as predicted is used.
        if (discreteIndicators != nullptr && discreteIndicators->get(i) == ZEL_USAGE_PREDICTED) {
            predicted = discreteFields->get(i);
            break;
        }
    }
    // For other targets the element is left out altogether. loadResultXML accepts that and sets
    // the number of predicted values to 0.
    if (predicted != nullptr && (predicted->type == ZEL_CATEGORICAL || predicted->type == ZEL_BINARY)) {
        // The first values of the field, as many as there are predicted
        // values, and never more than the field has.
        std::unique_ptr<ZELArray<char*>> values(predicted->getAllStringValues());
        ZELArray<char*> written(nullptr, 2);
        for (long i = 0; values != nullptr && i < values->size(); ++i) {
            // With nbCategoricalPredictedValues at 3, a field of five values contributes its first
            // three, and a field of two contributes both.
            if (i < nbCategoricalPredictedValues) written.addAsLast(values->get(i));
        }
        out.startElemPrettyCompact("categoricalPredictedValues");
        status = zelpmml::writeArray(out, &written);
        out.endElem("categoricalPredictedValues");
        // The strings are freed one by one, and only after writeArray has finished with the list
        // that was filled from them.
        for (long i = 0; values != nullptr && i < values->size(); ++i) delete[] values->get(i);
    }
    out.endElem("RBFModel");
    out.endElem("PMML");
    // A DataDictionary that could not be written leaves a document that
    // cannot be read back: its error is not passed off as success.
    return zelWorseStatus(status, dictionary);
}

short ZELDPredictionResult::saveRegionsXML(ZELUXMLostream& out) const {
    short status = 0;
    for (long p = 0; partitions != nullptr && p < partitions->size(); ++p) {
        const ZELDRegion* region = static_cast<const ZELDRegion*>(partitions->get(p));
        // Quantile regions share the partitions array with the others but belong to
        // saveQuantilesXML, so they are passed over here.
        if (region == nullptr || region->regionType == ZEL_REGION_QUANTILE) continue;
        out.startElemPrettyCompact("Region");
        // A null name or parent is written as an empty attribute rather than omitted, because
        // readRegionsXML refuses a Region that lacks either attribute.
        out.writeAttr("name", region->name != nullptr ? region->name : "");
        out.writeAttr("parentName", region->parentName != nullptr ? region->parentName : "");
        out.writeAttr("position", zelRegionPosition(region->name));
        out.writeAttr("type", regionTypeName(region->regionType));
        out.writeAttr("weight", region->weight);
        // Repeats what type already says. readRegionsXML takes the region type from the type
        // attribute and reads neither isConstant nor position.
        out.writeAttr("isConstant", region->regionType == ZEL_REGION_CONSTANT ? 1L : 0L);
        // Centers, Variances and CoVariances each wrap one Array, the nesting that readRegionArray
        // looks for. All three are required when the region is read back.
        out.startElemPrettyCompact("Centers");
        zelpmml::writeArray(out, region->getCenterCoordinates());
        out.endElem("Centers");
        out.startElemPrettyCompact("Variances");
        zelpmml::writeArray(out, region->getVariances());
        out.endElem("Variances");
        out.startElemPrettyCompact("CoVariances");
        status = zelpmml::writeArray(out, region->getCoVariances());
        out.endElem("CoVariances");
        savePartitionXML(out, region);
        out.endElem("Region");
    }
    return status;
}

short ZELDPredictionResult::saveQuantilesXML(ZELUXMLostream& out) const {
    for (long p = 0; partitions != nullptr && p < partitions->size(); ++p) {
        const ZELDRegion* region = static_cast<const ZELDRegion*>(partitions->get(p));
        // The counterpart of the filter in saveRegionsXML: a non-null region is written by exactly
        // one of the two methods.
        if (region == nullptr || region->regionType != ZEL_REGION_QUANTILE) continue;
        out.startElemPrettyCompact("QuantileRegion");
        out.writeAttr("name", region->name != nullptr ? region->name : "");
        // A quantile region carries its four error figures and its partition, but no centers,
        // weight or parent. readQuantilesXML passes nulls and 0.0 for those to the region
        // constructor.
        out.startElemPrettyCompact("RBFErrors");
        out.writeAttr("rootMeanSquaredError", region->rootMeanSquaredError);
        out.writeAttr("averageError", region->averageError);
        out.writeAttr("maxError", region->maxError);
        out.writeAttr("normalizedError", region->normalizedError);
        out.endElem("RBFErrors");
        savePartitionXML(out, region);
        out.endElem("QuantileRegion");
    }
    return 0;
}

short ZELDPredictionResult::saveResultsXMLFile(const char* path) const {
    // The document content comes from saveResultsXML through this callback, so file output and
    // stream output cannot drift apart.
    return replaceXMLFile(path, 16, [this](ZELUXMLostream& out) { return saveResultsXML(out); });
}

// ---- reader -------------------------------------------------------------------------

short ZELDPredictionResult::loadResultXML(ZELDMemData data, const ZELLangContext* context) {
    ZELDOMDocument doc;
    short status = ZELDOMDocument::parseDocument(data, 0, context, doc);
    if (status < 0) return status;
    // This runs while the old members are still in place, so a document refused for its texts
    // leaves the current result untouched.
    status = zelCheckPMMLTexts(doc);
    if (status < 0) return status;
    DOM_Element model = doc.getUniqueElementByTagName(ZELString("RBFModel"));
    DOM_Node predictedValues;
    DOM_Node predictedArray;
    bool hasPredictedValues = false;
    if (!model.isNull() &&
        doc.getFirstElementChildWithName(model, ZELString("categoricalPredictedValues"), predictedValues) == 0) {
        // The element and its Array are located now, so that the predicted values are also checked
        // before anything is released. Both nodes are used again further down for the actual
        // reading.
        hasPredictedValues = true;
        if (doc.getFirstElementChildWithName(predictedValues, ZELString("Array"), predictedArray) == 0) {
            status = zelCheckPMMLContent(doc, predictedArray, "categoricalPredictedValues");
            if (status < 0) return status;
        }
    }
    // From here on the former content is gone. A later failure returns with the object only partly
    // filled, not with its earlier state.
    releasePredictionMembers();
    status = readDataDictionaryMiningSchemaModelStats(doc);
    if (status < 0) return status;
    resultType = ZEL_RBF_PREDICTION_RESULT;
    if (model.isNull()) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2516, "RBFModel");
    std::string modelName;
    // A missing modelName is passed on as null, which keeps it distinct from an empty name.
    updateName(attributeText(doc, model, "modelName", modelName) ? modelName.c_str() : nullptr);
    double mean = 0.0;
    // The attribute is optional, and its absence gives 0.0.
    meanPredictedValue = doc.getAttributeValue(model, ZELString("meanPredictedValue"), mean) == 0 ? mean : 0.0;
    short regions = readRegionsXML(doc);
    if (regions < 0) return regions;
    // These model-level figures are not taken from the RBFModel attributes here, so -1.0 replaces
    // whatever an earlier result held.
    rootMeanSquaredError = -1.0;
    averageError = -1.0;
    maxError = -1.0;
    normalizedError = -1.0;
    // Cleared before the array is read, so the early returns below leave a count of 0 and not a
    // stale one.
    nbCategoricalPredictedValues = 0;
    if (hasPredictedValues) {
        // Leaving out the whole element is allowed, but an element without an Array is an error.
        if (predictedArray.isNull()) {
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2516, "categoricalPredictedValues Array");
        }
        ZELArray<char*>* values = nullptr;
        status = doc.getContentArray(predictedArray, values);
        // Stored before the status is tested, so an array handed back along with a failure is held
        // by the member and not lost.
        categoricalPredictedValues = values;
        if (status != 0) return status;
        nbCategoricalPredictedValues = values != nullptr ? static_cast<int32_t>(values->size()) : 0;
    }
    // Works on the field lists and their indicators, so it has to come after the dictionary and
    // mining schema have been read.
    status = assignInputPositions();
    if (status < 0) return status;
    statisticsValue = 0.0;
    useMode = ZEL_USE_APPLICATION;
    furtherCount1 = 0;
    furtherCount2 = 0;
    version = 6.1;
    // Returns the status of the region reading, so a nonzero but non-negative outcome there still
    // reaches the caller.
    return regions;
}

short ZELDPredictionResult::assignInputPositions() {
    // One counter runs through both field lists, continuous fields first. With two continuous
    // inputs, a categorical one of three values and a further discrete one of another type, the
    // positions are 0, 1, 2 and 5.
    long position = 0;
    for (long i = 0; continuousFields != nullptr && continuousIndicators != nullptr && i < continuousFields->size(); ++i) {
        // Only an indicator of 0 is replaced by a position. Others keep their value and take up no
        // slot.
        if (continuousIndicators->get(i) != 0) continue;
        continuousIndicators->replaceAtPosition(i, position);
        ++position;
    }
    // The positions of every discrete field are checked before any changes:
    // a field without values (no dictionary, or the empty one that a
    // DataField without Value elements gives) would share its slot with the
    // next field.
    for (long j = 0; discreteFields != nullptr && discreteIndicators != nullptr && j < discreteFields->size(); ++j) {
        const ZELField* field = discreteFields->get(j);
        if (discreteIndicators->get(j) != 0 || field == nullptr) continue;
        if ((field->type == ZEL_CATEGORICAL || field->type == ZEL_BINARY) && field->getNbValues() <= 0) {
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2523,
                                                    field->name != nullptr ? field->name : "");
        }
    }
    for (long j = 0; discreteFields != nullptr && discreteIndicators != nullptr && j < discreteFields->size(); ++j) {
        const ZELField* field = discreteFields->get(j);
        if (discreteIndicators->get(j) != 0 || field == nullptr) continue;
        discreteIndicators->replaceAtPosition(j, position);
        // The condition covers both type tests, so categorical and binary fields reserve one slot
        // per value and other types a single slot. The check above guarantees that the step is at
        // least 1.
        position += field->type == ZEL_CATEGORICAL || field->type == ZEL_BINARY ? field->getNbValues() : 1;
    }
    return 0;
}

short ZELDPredictionResult::readRegionsXML(ZELDOMDocument doc) {
    DOM_NodeList elements;
    doc.getElementsByTagName(doc.getDOMDocumentElement(), ZELString("Region"), elements);
    const unsigned nbRegions = elements.getLength();   // a walk of the document: taken once
    // A document without regions is refused, with a diagnostic line instead of a numbered message.
    if (nbRegions == 0) {
        zelDiagnostic("No Region tag\n");
        return -2;
    }
    zelDiagnostic("\nNumber of nodes with name 'Region' = " + std::to_string(nbRegions) + "\n\n");
    short status = 0;
    for (unsigned k = 0; k < nbRegions; ++k) {
        DOM_Node element = elements.item(k);
        std::string regionName;
        std::string parent;
        std::string typeText;
        // The name is read first because the messages that follow use it to identify the region.
        if (!attributeText(doc, element, "name", regionName)) return regionMessage(2521, "", "name");
        if (!attributeText(doc, element, "parentName", parent)) return regionMessage(2521, regionName, "parentName");
        if (!attributeText(doc, element, "type", typeText)) return regionMessage(2521, regionName, "type");
        // BRANCH, LEAF and CONSTANT are the only accepted spellings, matching regionTypeName. Any
        // other text is reported and ends the load, so BRANCH never serves as a silent fallback.
        ZEL_RegionType type = ZEL_REGION_BRANCH;
        if (typeText == "LEAF") {
            type = ZEL_REGION_LEAF;
        } else if (typeText == "CONSTANT") {
            type = ZEL_REGION_CONSTANT;
        } else if (typeText != "BRANCH") {
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2522, regionName.c_str(), typeText.c_str());
        }
        double weight = 0.0;
        if (doc.getAttributeValue(element, ZELString("weight"), weight) != 0) {
            return regionMessage(2521, regionName, "weight");
        }
        // These pointers own the arrays for one pass of the loop. The region constructor is given
        // the bare pointers, and the arrays are freed when the pass ends.
        std::unique_ptr<ZELArray<double>> centers;
        std::unique_ptr<ZELArray<double>> variances;
        std::unique_ptr<ZELArray<double>> coVariances;
        short arrays = readRegionArray(doc, element, regionName, "Centers", centers);
        // Each array is read only if the one before it succeeded, so the message names the first
        // one that fails.
        if (arrays == 0) arrays = readRegionArray(doc, element, regionName, "Variances", variances);
        if (arrays == 0) arrays = readRegionArray(doc, element, regionName, "CoVariances", coVariances);
        if (arrays < 0) return arrays;
        DOM_Node partition;
        if (doc.getFirstElementChildWithName(element, ZELString("Partition"), partition) != 0) {
            return regionMessage(2524, regionName, "Partition");
        }
        PartitionStatistics statistics;
        short regionStatus = readPartitionXML(doc, doc.castElement(partition), statistics);
        if (regionStatus >= 0) {
            short constructed = 0;
            ZELDRegion* region = new ZELDRegion(constructed, regionName.c_str(), this, &statistics.continuous,
                                                &statistics.discrete, centers.get(), coVariances.get(),
                                                variances.get(), parent.c_str(), weight, type);
            // Only a region whose constructor reported failure is deleted. A successful one stays
            // alive although no pointer to it is kept here; its link to this result is the pointer
            // passed to the constructor.
            if (constructed < 0) delete region;
            regionStatus = zelWorseStatus(regionStatus, constructed);
        }
        // The first failing region ends the reading, and regions constructed in earlier passes are
        // not undone here.
        if (regionStatus < 0) return regionStatus;
        status = regionStatus;
    }
    return status;
}

short ZELDPredictionResult::readQuantilesXML(ZELDOMDocument doc) {
    DOM_Element labels = doc.getUniqueElementByTagName(ZELString("QuantileLabels"));
    // No QuantileLabels means the document has no quantile part. That is no error, and the
    // existing labels and quantiles stay as they are.
    if (labels.isNull()) return 0;
    DOM_Element values = doc.getUniqueElementByTagName(ZELString("QuantileValues"));
    DOM_Node labelArray;
    DOM_Node valueArray;
    ZELArray<double>* readLabels = nullptr;
    ZELArray<double>* readValues = nullptr;
    // Both arrays are read into locals, and the members are replaced only once both are there. A
    // failure at any point frees whichever was read and leaves the old pair in place.
    if (doc.getFirstElementChildWithName(labels, ZELString("Array"), labelArray) != 0 ||
        doc.getContentArray(labelArray, readLabels) != 0 || values.isNull() ||
        doc.getFirstElementChildWithName(values, ZELString("Array"), valueArray) != 0 ||
        doc.getContentArray(valueArray, readValues) != 0) {
        delete readLabels;
        delete readValues;
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2516, "QuantileLabels or QuantileValues Array");
    }
    delete quantileLabels;
    quantileLabels = readLabels;
    delete quantiles;
    quantiles = readValues;
    DOM_NodeList elements;
    doc.getElementsByTagName(doc.getDOMDocumentElement(), ZELString("QuantileRegion"), elements);
    const unsigned nbRegions = elements.getLength();
    // Labels without any QuantileRegion are an error, reported after the new labels and values
    // have already been taken over.
    if (nbRegions == 0) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2516, "QuantileRegion");
    short status = 0;
    for (unsigned k = 0; k < nbRegions; ++k) {
        DOM_Node element = elements.item(k);
        std::string regionName;
        if (!attributeText(doc, element, "name", regionName)) return regionMessage(2521, "", "name");
        DOM_Node errorsNode;
        if (doc.getFirstElementChildWithName(element, ZELString("RBFErrors"), errorsNode) != 0) {
            return regionMessage(2524, regionName, "RBFErrors");
        }
        // errors and errorNames are matched by index, and the assignments below rely on the same
        // order: errors[2] belongs to maxError. All four attributes are required.
        double errors[4] = {0.0, 0.0, 0.0, 0.0};
        const char* errorNames[4] = {"rootMeanSquaredError", "averageError", "maxError", "normalizedError"};
        for (int e = 0; e < 4; ++e) {
            if (doc.getAttributeValue(errorsNode, ZELString(errorNames[e]), errors[e]) != 0) {
                return regionMessage(2521, regionName, errorNames[e]);
            }
        }
        DOM_Node partition;
        if (doc.getFirstElementChildWithName(element, ZELString("Partition"), partition) != 0) {
            return regionMessage(2524, regionName, "Partition");
        }
        PartitionStatistics statistics;
        short regionStatus = readPartitionXML(doc, doc.castElement(partition), statistics);
        zelDiagnostic("\n");
        if (regionStatus >= 0) {
            short constructed = 0;
            // The nulls and 0.0 stand for the arrays, parent and weight that a QuantileRegion
            // element does not carry. The type is fixed here because the element has no type
            // attribute.
            ZELDRegion* region = new ZELDRegion(constructed, regionName.c_str(), this, &statistics.continuous,
                                                &statistics.discrete, nullptr, nullptr, nullptr, nullptr, 0.0,
                                                ZEL_REGION_QUANTILE);
            if (constructed < 0) {
                delete region;
            } else {
                // The error figures are not constructor arguments, so they are filled in once
                // construction has succeeded.
                region->rootMeanSquaredError = errors[0];
                region->averageError = errors[1];
                region->maxError = errors[2];
                region->normalizedError = errors[3];
            }
            regionStatus = zelWorseStatus(regionStatus, constructed);
        }
        // As in readRegionsXML, the first failure stops the loop and its status goes to the
        // caller.
        if (regionStatus < 0) return regionStatus;
        status = regionStatus;
    }
    return status;
}
