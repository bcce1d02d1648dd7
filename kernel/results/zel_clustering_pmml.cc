// kernel/results/zel_clustering_pmml.cc
// The PMML ClusteringModel document of ZELDClusteringResult: writer and reader.
#include <memory>
#include <sstream>
#include <string>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_pmml_texts.h"

namespace {

// Writes a clustering result as a PMML ClusteringModel document and builds the result again from
// such a document. The result type steers both directions: 10 to 12 stand for a distribution-based
// model compared by similarity, 13 to 15 for a center-based one compared by distance. Weights,
// weighting types, distance units and comparison matrices are not indexed by field index but
// packed over the active fields, so writer and reader must compute slots in the same way. Reading
// depends on its order: field lists and usage indicators first, then the model class that sets the
// result type, then measure and clustering fields, which need both, and the clusters last.
bool isDemographic(ZEL_ResultType type) { return type >= 10 && type <= 12; }
bool isKohonen(ZEL_ResultType type) { return type >= 13 && type <= 15; }

// Field types compared as numbers: continuous, discrete numeric, numeric.
bool numericType(ZEL_FieldType type) { return type == 1 || type == 2 || type == 4; }

// Null for a type without a text, which makes the writer leave the attribute out. The texts must
// stay the exact counterparts of those in weightingOf, or a written document loses its weighting
// types on reading.
const char* weightingName(long type) {
    switch (type) {
        case ZEL_WEIGHTING_INFO: return "info";
        case ZEL_WEIGHTING_PROB: return "prob";
        case ZEL_WEIGHTING_COMP_INFO: return "compInfo";
        case ZEL_WEIGHTING_COMP_PROB: return "compProb";
        default: return nullptr;
    }
}

// Inverse of weightingName. An unknown text gives -1, and the reader stores only values above 0,
// so such a text leaves the field's slot untouched.
long weightingOf(const std::string& text) {
    if (text == "info") return ZEL_WEIGHTING_INFO;
    if (text == "prob") return ZEL_WEIGHTING_PROB;
    if (text == "compInfo") return ZEL_WEIGHTING_COMP_INFO;
    if (text == "compProb") return ZEL_WEIGHTING_COMP_PROB;
    return -1;
}

// The expected compareFunction of a field of the given type in a result of
// the given type (after reading: 10 or 13).
const char* expectedCompareFunction(ZEL_ResultType resultType, ZEL_FieldType fieldType) {
    // Only Kohonen types are tested; any other type falls through to the demographic names. A
    // discrete numeric field thus gives "absDiff" for type 13 and "gaussSim" for type 10.
    if (isKohonen(resultType)) return numericType(fieldType) ? "absDiff" : "delta";
    return numericType(fieldType) ? "gaussSim" : "equal";
}

// The text of an attribute; false when absent.
bool attributeText(const ZELDOMDocument& doc, const DOM_Node& node, const char* name, std::string& text) {
    ZELString value;
    // When the attribute is absent, text keeps what the caller put into it; readComparisonMatrix
    // relies on this by presetting "any".
    if (doc.getAttributeValue(node, ZELString(name), value) != 0) return false;
    text.assign(value.c_str(), value.length());
    return true;
}

// A real attribute; the fallback when absent or not a number.
double realAttribute(const ZELDOMDocument& doc, const DOM_Node& node, const char* name, double fallback) {
    double value = 0.0;
    // The clustering field reader passes -1.0 as fallback and takes it for "not given", so an
    // attribute that really holds -1 is treated as absent too.
    return doc.getAttributeValue(node, ZELString(name), value) == 0 ? value : fallback;
}

// The element children of node with that name, in document order.
std::vector<DOM_Node> childrenNamed(const ZELDOMDocument& doc, const DOM_Node& node, const char* name) {
    std::vector<DOM_Node> children;
    DOM_Node child;
    ZELString tag(name);
    if (doc.getFirstElementChildWithName(node, tag, child) != 0) return children;
    while (!child.isNull()) {
        children.push_back(child);
        DOM_Node next;
        // A failed sibling lookup ends the walk with the children found so far; a null node ends
        // it through the loop condition.
        if (doc.getNextElementSiblingWithName(child, tag, next) != 0) break;
        child = next;
    }
    return children;
}

// Stores value in the slot of the field at position, whatever the order in
// which the document lists its fields; slots not (yet) read keep the default.
template <class T>
void storeAt(ZELArray<T>*& array, long position, T value, T defaultValue, long capacity) {
    // The array is made on the first value only and, through the reference, becomes the result's
    // member. A member still null therefore means that no field gave such a value, which the
    // writer tests before it writes the attribute.
    if (array == nullptr) array = new ZELArray<T>(defaultValue, capacity < 2 ? 2 : capacity);
    array->replaceAtPosition(position, value);
}

}  // namespace

// ---- positions of the per-field arrays ---------------------------------------------

long ZELDClusteringResult::activeDiscretePosition(long index) const {
    // Counts the active fields before index, which is the slot of the field in the packed arrays.
    // With indicators 1, -1, 1 the field at index 2 has position 1. For an inactive field the
    // answer is the slot of the next active one, so callers must check that the field is active
    // before they use it.
    long position = 0;
    for (long i = 0; i < index; ++i) {
        if (discreteIndicators == nullptr || discreteIndicators->get(i) >= 0) ++position;
    }
    return position;
}

long ZELDClusteringResult::activeContinuousPosition(long index) const {
    // Same rule for continuous fields. Without indicators every field counts as active, and the
    // position equals the index.
    long position = 0;
    for (long i = 0; i < index; ++i) {
        if (continuousIndicators == nullptr || continuousIndicators->get(i) >= 0) ++position;
    }
    return position;
}

// ---- writer -------------------------------------------------------------------------

short ZELDClusteringResult::saveResultsXML(ZELUXMLostream& out) const {
    writeCommonXMLHeader(out, resultType);
    out.startElemPrettyCompact("PMML");
    out.writeAttr("version", "1.1");
    writePMMLHeader(out);
    // Kept aside while the rest of the document is written and merged into the answer at the end.
    short dictionary = writeDataDictionary(out);
    out.startElem("ClusteringModel");
    if (name != nullptr) out.writeAttr("modelName", name);
    // A type outside both groups gets no modelClass, and loadResults refuses a document without
    // that attribute with 2515.
    if (isDemographic(resultType)) out.writeAttr("modelClass", "distributionBased");
    if (isKohonen(resultType)) out.writeAttr("modelClass", "centerBased");
    out.writeAttr("numberOfClusters", clustersForApplication != nullptr ? clustersForApplication->size() : 0L);
    if (!out.getStream().good()) return -2;
    writeMiningSchema(out);
    short status = ZELDBasicDescrStatsResult::saveResultsXML(out);
    // Leaves with PMML and ClusteringModel still open, so after a negative status the output is no
    // complete document. save() turns this into a failed replacement.
    if (status < 0) return status;
    saveComparisonMeasure(out);
    saveClusteringFields(out);
    if (centerFields != nullptr) saveCenterFields(out);
    saveClusters(out, clustersForApplication);
    out.endElem("ClusteringModel");
    writePMMLFooterExtensions(out);
    out.endElem("PMML");
    // A DataDictionary that could not be written leaves a document that
    // cannot be read back: its error is not passed off as success.
    return zelWorseStatus(status, dictionary);
}

short ZELDClusteringResult::saveComparisonMeasure(ZELUXMLostream& out) const {
    // Kind and measure written here are the pairs readComparisonMeasure expects for the model
    // class; changing one side alone makes reading warn with 2505 or 2506.
    if (!isDemographic(resultType) && !isKohonen(resultType)) return 0;
    out.startElemCompact("ComparisonMeasure");
    out.writeAttr("kind", isDemographic(resultType) ? "similarity" : "distance");
    const char* measure = isDemographic(resultType) ? "cityBlock" : "squaredEuclidean";
    out.startElem(measure);
    out.endElem(measure);
    out.endElem("ComparisonMeasure");
    return 0;
}

short ZELDClusteringResult::saveClusteringFields(ZELUXMLostream& out) const {
    auto writeWeighting = [&out](const ZELArray<ZEL_WeightingType>* types, long position) {
        if (types == nullptr) return;
        const char* text = weightingName(types->get(position));
        if (text != nullptr) out.writeAttr("x-weightingType", text);
    };
    if (discreteFields != nullptr && discreteIndicators != nullptr) {
        // Distance units have one slot per active discrete numeric field, not one per active
        // discrete field, hence a counter of its own. With active fields categorical, numeric,
        // categorical, numeric, the last has position 3 but unit slot 1.
        long typeTwo = 0;   // active discrete numeric fields written before
        for (long j = 0; j < discreteFields->size(); ++j) {
            long indicator = discreteIndicators->get(j);
            const ZELField* field = discreteFields->get(j);
            // Supplementary fields get no element. A field with another negative indicator still
            // gets one, with its name and compare function but without weight, scale, weighting or
            // matrix, as it owns no slot in the packed arrays.
            if (indicator == ZEL_USAGE_SUPPLEMENTARY || field == nullptr) continue;
            bool active = indicator >= 0;
            long p = activeDiscretePosition(j);
            const ZELDMatrix<double>* matrix =
                active && comparisonMatrices != nullptr ? comparisonMatrices->get(p) : nullptr;
            out.startElemCompact("ClusteringField");
            out.writeAttr("field", field->name != nullptr ? field->name : "");
            if (active && discrFieldWeights != nullptr) out.writeAttr("fieldWeight", discrFieldWeights->get(p));
            if (active && field->type == ZEL_DISCRETE_NUMERIC) {
                if (discrFieldDistanceUnits != nullptr) {
                    out.writeAttr("similarityScale", discrFieldDistanceUnits->get(typeTwo));
                }
                // Advances for each active discrete numeric field, whether or not units exist, in
                // step with the count the reader makes before it stores a similarityScale.
                ++typeTwo;
            }
            if (isDemographic(resultType)) {
                // A matrix takes precedence over the field type: "table" is what makes the reader
                // look for the Comparisons element.
                out.writeAttr("compareFunction", matrix != nullptr ? "table" : numericType(field->type) ? "gaussSim" : "equal");
            } else if (isKohonen(resultType)) {
                out.writeAttr("compareFunction", numericType(field->type) ? "absDiff" : "delta");
            }
            if (active) writeWeighting(discrValueWeightingTypes, p);
            // Child elements have to follow all attributes of ClusteringField, so the matrix comes
            // after the weighting type.
            if (matrix != nullptr) {
                out.startElemCompact("Comparisons");
                matrix->saveXML(out);
                out.endElem("Comparisons");
            }
            out.endElem("ClusteringField");
        }
    }
    if (continuousFields != nullptr && continuousIndicators != nullptr) {
        for (long i = 0; i < continuousFields->size(); ++i) {
            long indicator = continuousIndicators->get(i);
            const ZELNumericField* field = continuousFields->get(i);
            if (indicator == ZEL_USAGE_SUPPLEMENTARY || field == nullptr) continue;
            bool active = indicator >= 0;
            long p = activeContinuousPosition(i);
            out.startElemCompact("ClusteringField");
            out.writeAttr("field", field->name != nullptr ? field->name : "");
            if (active && contFieldWeights != nullptr) out.writeAttr("fieldWeight", contFieldWeights->get(p));
            // Unlike the discrete units, these have a slot for every active continuous field, so
            // the ordinary position fits.
            if (active && contFieldDistanceUnits != nullptr) {
                out.writeAttr("similarityScale", contFieldDistanceUnits->get(p));
            }
            if (isDemographic(resultType)) out.writeAttr("compareFunction", "gaussSim");
            if (isKohonen(resultType)) out.writeAttr("compareFunction", "absDiff");
            if (active) writeWeighting(contValueWeightingTypes, p);
            out.endElem("ClusteringField");
        }
    }
    return 0;
}

short ZELDClusteringResult::saveCenterFields(ZELUXMLostream& out) const {
    // The 1 says that there was nothing to write; saveResultsXML does not pass it on.
    if (centerFields == nullptr) return 1;
    out.startElemPrettyCompact("CenterFields");
    for (long i = 0; i < centerFields->size(); ++i) writeNormalizedField(out, centerFields->get(i));
    out.endElem("CenterFields");
    return 0;
}

short ZELDClusteringResult::saveClusters(ZELUXMLostream& out, const ZELArray<ZELDCluster*>* clusters) const {
    if (clusters == nullptr) return 1;
    for (long i = 0; i < clusters->size(); ++i) {
        const ZELDCluster* cluster = clusters->get(i);
        if (cluster == nullptr) continue;
        out.startElemCompact("Cluster");
        if (cluster->name != nullptr) out.writeAttr("name", cluster->name);
        cluster->saveCenterVector(out);
        savePartitionXML(out, cluster);
        out.endElem("Cluster");
    }
    return 0;
}

short ZELDClusteringResult::save() const {
    if (resultFileName == nullptr || *resultFileName == '\0') {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2024);
    }
    short status = 0;
    // The callback's false reports the failure to zelReplaceFile, while status carries the reason
    // out of the lambda. Both are needed afterwards to tell a writer error from a file error.
    bool written = zelReplaceFile(resultFileName, [this, &status](std::ostream& file) {
        file.precision(16);
        {
            // The inner scope ends the XML stream before the rest text and embedded data go
            // straight to the same file, so nothing it does on destruction can land behind them.
            ZELUXMLostream out(file);
            status = saveResultsXML(out);
        }
        if (status < 0) return false;
        saveResultRest(file);
        // A PMML document has no old header whose offsets could be rewritten:
        // the embedded data samples follow as they are.
        if (embeddedData != nullptr) file << embeddedData;
        return file.good();
    });
    // An error of the document writer is returned as it is; 2023 is raised only when the document
    // itself succeeded and the file did not. A warning survives a successful write.
    if (status < 0) return status;
    if (!written) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2023, resultFileName);
    return status;
}

short ZELDClusteringResult::saveResultsXMLFile(const char* path) const {
    // The lambda writes the PMML document alone, without the rest text and embedded data that
    // save() appends.
    return replaceXMLFile(path, 6, [this](ZELUXMLostream& out) { return saveResultsXML(out); });
}

// ---- reader -------------------------------------------------------------------------

short ZELDClusteringResult::loadResults(ZELDMemData data, const ZELLangContext* context) {
    ZELDOMDocument doc;
    short status = ZELDOMDocument::parseDocument(data, 0, context, doc);
    if (status < 0) return status;
    return loadResults(doc);
}

short ZELDClusteringResult::loadResults(ZELDOMDocument doc) {
    // Checked before anything is released, so a document refused here leaves the clustering
    // members of this result as they were.
    short status = zelCheckPMMLTexts(doc);
    if (status < 0) return status;
    // The base reader deletes the clusters of an earlier reading: nothing of
    // it may stay listed.
    releaseClusteringMembers();
    // Has to come before readClusteringFields, which looks up each name in the discrete and
    // continuous field lists and reads their indicators.
    status = readDataDictionaryMiningSchemaModelStats(doc);
    if (status < 0) return status;
    DOM_Element model = doc.getUniqueElementByTagName(ZELString("ClusteringModel"));
    if (model.isNull()) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2516, "ClusteringModel");
    std::string modelClass;
    if (!attributeText(doc, model, "modelClass", modelClass)) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2515, "ClusteringModel", "modelClass");
    }
    // Any class other than "distributionBased" is taken as center-based. The type must be set
    // here, before the measure and the fields are read, because both choose their expected texts
    // by it.
    resultType = modelClass == "distributionBased" ? ZEL_DEMOGRAPHIC_CLUSTERING_RESULT : ZEL_NEURAL_CLUSTERING_RESULT;
    std::string modelName;
    updateName(attributeText(doc, model, "modelName", modelName) ? modelName.c_str() : nullptr);
    // The statuses of this call and the next are not passed on: a missing measure or an unmatched
    // field does not make loading fail. The answer is that of readClustersXML.
    readComparisonMeasure(doc);
    readClusteringFields(doc);
    return readClustersXML(doc);
}

short ZELDClusteringResult::readComparisonMeasure(ZELDOMDocument doc) {
    DOM_Element measure = doc.getUniqueElementByTagName(ZELString("ComparisonMeasure"));
    if (measure.isNull()) return -2;
    std::string kind;
    attributeText(doc, measure, "kind", kind);
    DOM_Node child;
    // PMML allows Extension elements ahead of the content, so they are skipped to find the
    // measure. Without any other child the name stays empty and draws warning 2506.
    short status = doc.getFirstElementChildWithoutName(measure, ZELString("Extension"), child);
    std::string measureName;
    if (status == 0) {
        ZELString tag = doc.DOMStringToZELString(doc.castElement(child).getTagName());
        measureName.assign(tag.c_str(), tag.length());
    }
    bool demographic = isDemographic(resultType);
    const char* expectedKind = demographic ? "similarity" : "distance";
    const char* expectedMeasure = demographic ? "cityBlock" : "squaredEuclidean";
    // Both texts are checked independently, so one document can raise both warnings. With
    // modelClass "distributionBased", a kind of "distance" gives 2505 with "similarity" as the
    // expected text.
    if (kind != expectedKind) {
        status = ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2505, kind.c_str(),
                                                  demographic ? "distributionBased" : "centerBased", expectedKind);
    }
    if (measureName != expectedMeasure) {
        status = ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2506, measureName.c_str(), expectedMeasure);
    }
    return status;
}

short ZELDClusteringResult::readClusteringFields(ZELDOMDocument doc) {
    long g = 0;
    long h = 0;
    // g and h count the active discrete and continuous fields. They serve as capacity of the
    // packed arrays and, summed, as the number of elements a demographic model must supply.
    for (long i = 0; discreteFields != nullptr && i < discreteFields->size(); ++i) g += discreteIndicators == nullptr || discreteIndicators->get(i) >= 0;
    for (long i = 0; continuousFields != nullptr && i < continuousFields->size(); ++i) h += continuousIndicators == nullptr || continuousIndicators->get(i) >= 0;
    DOM_NodeList elements;
    doc.getElementsByTagName(doc.getDOMDocumentElement(), ZELString("ClusteringField"), elements);
    short status = 0;
    long matched = 0;
    // The length of a list found by tag name costs a walk of the document:
    // taken once.
    const unsigned nbElements = elements.getLength();
    for (unsigned k = 0; k < nbElements; ++k) {
        DOM_Node element = elements.item(k);
        std::string fieldName;
        std::string compareFunction;
        std::string weighting;
        attributeText(doc, element, "field", fieldName);
        double weight = realAttribute(doc, element, "fieldWeight", -1.0);
        double scale = realAttribute(doc, element, "similarityScale", -1.0);
        bool hasCompare = attributeText(doc, element, "compareFunction", compareFunction);
        bool hasWeighting = attributeText(doc, element, "x-weightingType", weighting);
        // Discrete fields are searched first, and the continuous list only when that fails, so at
        // most one of d and c is an index. A name present in both lists is read as discrete.
        long d = findFirstIndexOfField(discreteFields, fieldName.c_str());
        long c = d < 0 ? findFirstIndexOfField(continuousFields, fieldName.c_str()) : -1;
        if (d < 0 && c < 0) {
            // An unknown field is skipped with status 1 and not counted as matched; the elements
            // after it are still read.
            status = 1;
            continue;
        }
        ++matched;
        const ZELField* field = d >= 0 ? discreteFields->get(d) : static_cast<const ZELField*>(continuousFields->get(c));
        bool discrete = d >= 0;
        long index = discrete ? d : c;
        const ZELArray<long>* indicators = discrete ? discreteIndicators : continuousIndicators;
        bool active = indicators == nullptr || indicators->get(index) >= 0;
        long p = discrete ? activeDiscretePosition(d) : activeContinuousPosition(c);
        long weightingType = hasWeighting ? weightingOf(weighting) : -1;
        // For an inactive field p is the slot of the next active one; storing without this test
        // would overwrite that field's values.
        if (active) {
            if (weight != -1.0) storeAt(discrete ? discrFieldWeights : contFieldWeights, p, weight, 0.0, discrete ? g : h);
            if (weightingType > 0) {
                storeAt(discrete ? discrValueWeightingTypes : contValueWeightingTypes, p,
                         static_cast<ZEL_WeightingType>(weightingType), ZEL_WEIGHTING_NONE, discrete ? g : h);
            }
            if (scale != -1.0) {
                long at = p;
                // Recomputes the writer's unit slot by counting the active discrete numeric fields
                // before d. With active fields categorical, numeric, numeric, the scale of the
                // third goes to slot 1 although p is 2.
                if (discrete) {
                    at = 0;
                    for (long i = 0; i < d; ++i) {
                        const ZELField* before = discreteFields->get(i);
                        at += before != nullptr && before->type == ZEL_DISCRETE_NUMERIC &&
                              (discreteIndicators == nullptr || discreteIndicators->get(i) >= 0);
                    }
                }
                storeAt(discrete ? discrFieldDistanceUnits : contFieldDistanceUnits, at, scale, -1.0, discrete ? g : h);
            }
        }
        if (hasCompare) {
            const char* expected = discrete ? expectedCompareFunction(resultType, field->type)
                                            : (isKohonen(resultType) ? "absDiff" : "gaussSim");
            // A different function is only a warning; the text is not stored, and the weight,
            // scale and weighting type read above stay in place.
            if (compareFunction != expected) {
                status = ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2507, compareFunction.c_str(),
                                                          fieldName.c_str(), expected);
            }
            if (discrete && active && compareFunction == "table") readComparisonMatrix(doc, element, field, p);
        }
    }
    // Only the demographic model needs its fields described: with 3 active discrete and 2 active
    // continuous fields, 4 matched elements give -2. A center-based model is not held to this.
    if (isDemographic(resultType) && matched < g + h) status = -2;
    return status;
}

// Reads the Matrix of a table-compared discrete field over the matrix's own
// setters. Whatever stops the reading, the matrix made is stored at the
// field's position with what was read so far; nothing is ever written
// outside it.
void ZELDClusteringResult::readComparisonMatrix(ZELDOMDocument& doc, const DOM_Node& clusteringField,
                                                const ZELField* field, long position) {
    // Sized by all discrete fields, active or not, which is enough for every position; slots
    // without a table stay null.
    if (comparisonMatrices == nullptr) {
        long n = discreteFields != nullptr ? discreteFields->size() : 0;
        comparisonMatrices = new ZELArray<ZELDMatrix<double>*>(nullptr, n < 2 ? 2 : n);
    }
    DOM_Node comparisons;
    DOM_Node matrixNode;
    if (doc.getFirstElementChildWithName(clusteringField, ZELString("Comparisons"), comparisons) != 0 ||
        doc.getFirstElementChildWithName(comparisons, ZELString("Matrix"), matrixNode) != 0) {
        // Returns before a matrix exists, so the slot keeps its former entry.
        return;
    }
    long n = field->getNbValues() > 0 ? field->getNbValues() : 0;
    ZELDSymmMatrix<double>* matrix = new ZELDSymmMatrix<double>(n);
    // Stored before its content is read, so each return below leaves the matrix in the array
    // instead of leaking it. The replaced entry is deleted because a second element for the same
    // field would otherwise lose the first matrix.
    delete comparisonMatrices->replaceAtPosition(position, matrix);
    std::string kind = "any";
    attributeText(doc, matrixNode, "kind", kind);
    // A missing kind counts as "any" as well. The matrix then stays as constructed, without
    // defaults or cells from the document.
    if (kind == "any") return;
    for (const char* dimension : {"nbRows", "nbCols"}) {
        long value = 0;
        ZELString text;
        // An absent dimension is accepted, but one that is given must be an integer equal to the
        // field's number of values: for 3 values, "4" or "abc" ends the reading.
        if (doc.getAttributeValue(matrixNode, ZELString(dimension), text) != 0) continue;
        int ok = 0;
        value = text.asInteger(ok);
        if (!ok || value != n) return;
    }
    double value = 0.0;
    if (zelReadMatrixDefault(doc, matrixNode, "diagDefault", value)) matrix->setDiagDefault(value);
    if (zelReadMatrixDefault(doc, matrixNode, "offDiagDefault", value)) matrix->setOffDiagDefault(value);
    std::vector<DOM_Node> rows = childrenNamed(doc, matrixNode, "Array");
    if (kind == "diagonal") {
        // A diagonal matrix comes as exactly one Array. It may hold fewer than n numbers, but not
        // more.
        if (rows.size() != 1) return;
        ZELArray<double>* items = nullptr;
        short status = doc.getContentArray(rows[0], items);
        // Takes over the array before the status is looked at, so it is freed on every return.
        std::unique_ptr<ZELArray<double>> owned(items);
        if (status != 0 || items == nullptr || items->size() > n) return;
        ZELArray<double> diagonal(0.0, items->size());
        for (long i = 0; i < items->size(); ++i) diagonal.addAsLast(items->get(i));
        matrix->setDiagonal(diagonal);
        return;
    }
    if (!rows.empty()) {
        // One Array per value is required, though each may be shorter than n. For n = 3, rows of
        // 1, 2 and 3 numbers are read in full; a row of 4 stops there, and the rows before it
        // remain set.
        if (static_cast<long>(rows.size()) != n) return;
        for (long l = 0; l < n; ++l) {
            ZELArray<double>* items = nullptr;
            short status = doc.getContentArray(rows[static_cast<size_t>(l)], items);
            std::unique_ptr<ZELArray<double>> owned(items);
            if (status != 0 || items == nullptr || items->size() > n) return;
            for (long m = 0; m < items->size(); ++m) matrix->setElement(l, m, items->get(m));
        }
        return;
    }
    // Single cells are read only when the Matrix has no Array child. The first cell refused with a
    // negative status ends the reading, and earlier cells stay.
    for (const DOM_Node& cell : childrenNamed(doc, matrixNode, "MatCell")) {
        if (matrix->readMatCellXML(doc, cell) < 0) return;
    }
}

short ZELDClusteringResult::readClustersXML(ZELDOMDocument doc) {
    DOM_NodeList clusters;
    doc.getElementsByTagName(doc.getDOMDocumentElement(), ZELString("Cluster"), clusters);
    const unsigned nbClusters = clusters.getLength();   // a walk of the document: taken once
    if (nbClusters == 0) {
        zelDiagnostic("No Cluster tag\n\n");
        return -2;
    }
    short status = 0;
    for (unsigned k = 0; k < nbClusters; ++k) {
        DOM_Node element = clusters.item(k);
        std::string clusterName;
        bool named = attributeText(doc, element, "name", clusterName);
        DOM_Node partition;
        // Array children are passed over; the first element of another name is read as the
        // cluster's partition.
        doc.getFirstElementChildWithoutName(element, ZELString("Array"), partition);
        PartitionStatistics statistics;
        short partitionStatus = readPartitionXML(doc, doc.castElement(partition), statistics);
        if (partitionStatus >= 0) {
            short clusterStatus = 0;
            // The pointer is not kept here after success: the cluster stays reachable only through
            // this result, which its constructor receives. An unnamed Cluster element passes null
            // as name.
            ZELDCluster* cluster = new ZELDCluster(clusterStatus, named ? clusterName.c_str() : nullptr, this,
                                                   &statistics.continuous, &statistics.discrete, ZEL_CLUSTER_BOTH);
            // A cluster whose construction failed is still an allocated object, so it is freed
            // here; its error then ends the loop below.
            if (clusterStatus < 0) delete cluster;
            partitionStatus = zelWorseStatus(partitionStatus, clusterStatus);
        }
        status = zelWorseStatus(status, partitionStatus);
        // A warning lets the loop go on and is kept in status; an error stops at this cluster, and
        // those built before it are not removed here.
        if (partitionStatus < 0) break;
    }
    return status;
}
